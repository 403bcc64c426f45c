// Response records: construction, headers and body.
#include "Http/QelHttpResponse.h"

#include "Http/Private/QelHttpHeadText.h"
#include "Http/Private/QelHttpResponseBody.h"

#include <cstring>

QelHttpResponse* QelHttpResponseConstruct(QelHttpResponse* response, QelAllocator* allocator) {
  response->allocator = allocator;
  response->statusCode = 0;
  if (QelStringConstructCStr(&response->contentType, "text/html", allocator) == nullptr) return nullptr;
  response->contentLength = 0;
  QelDataBufferConstruct(&response->body, 0, allocator);
  QelVector_QelPair_QelString__QelStringConstructDefault(&response->headers, allocator);
  return response;
}

void QelHttpResponseDestruct(QelHttpResponse* response) {
  QelVector_QelPair_QelString__QelStringDestruct(&response->headers);
  QelDataBufferDestruct(&response->body);
  QelStringDestruct(&response->contentType);
}

QelInt QelHttpResponseGetStatusCode(const QelHttpResponse* response) { return response->statusCode; }

void QelHttpResponseSetStatusCode(QelHttpResponse* response, QelInt code) { response->statusCode = code; }

QelBool QelHttpResponseAddHeader(QelHttpResponse* response, const char* name, const char* value) {
  return qel::http::AppendHeader(&response->headers, name, value);
}

const char* QelHttpResponseGetHeader(const QelHttpResponse* response, const char* name) {
  return qel::http::FindHeader(&response->headers, name);
}

const QelUint8* QelHttpResponseGetBody(const QelHttpResponse* response) { return response->body.data; }

QelSizeT QelHttpResponseGetBodySize(const QelHttpResponse* response) { return response->body.length; }

QelBool QelHttpResponseSetBody(QelHttpResponse* response, const char* contentType, const QelString* body) {
  if (QelStringAssignCStr(&response->contentType, contentType) == nullptr) return false;
  const QelSizeT length = QelStringLength(body);
  if (!QelDataBufferReserveEmpty(&response->body, length, response->allocator)) return false;
  response->body.length = 0;
  response->body.bitPosition = 0;
  return qel::http::AppendResponseBody(response, QelStringCStr(body), length);
}

QelBool QelHttpResponseAppendBody(QelHttpResponse* response, const char* text) {
  const QelSizeT count =
      response->contentLength != 0 ? static_cast<QelSizeT>(response->contentLength) : std::strlen(text);
  return qel::http::AppendResponseBody(response, text, count);
}

namespace qel::http {

bool AppendResponseBody(QelHttpResponse* response, const char* bytes, QelSizeT count) {
  if (count == 0) return true;
  QelDataBuffer* body = &response->body;
  const QelSizeT length = body->length;
  if (length + count > UINT32_MAX) return false;
  // Grows geometrically: a chunked body arrives in many appends.
  const QelSizeT wanted = length + count > 2 * length ? length + count : 2 * length;
  if (!QelDataBufferReserve(body, wanted, response->allocator) &&
      !QelDataBufferReserve(body, length + count, response->allocator)) {
    return false;
  }
  std::memcpy(body->data + length, bytes, count);
  body->length = static_cast<QelUint>(length + count);
  body->bitPosition = static_cast<QelUint>((length + count) * 8);
  return true;
}

}  // namespace qel::http
