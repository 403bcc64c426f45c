// Building a request and writing it for the wire.
#include "Http/QelHttpRequest.h"

#include "Http/Private/QelHttpHeadText.h"

QelHttpRequest* QelHttpRequestConstruct(QelHttpRequest* request, const char* uri, const char* method,
                                        QelAllocator* allocator) {
  request->allocator = allocator;
  if (QelUriConstructCStr(&request->uri, uri, allocator) == nullptr) return nullptr;
  if (QelStringConstructCStr(&request->method, method, allocator) == nullptr) goto failMethod;
  if (QelStringConstructCStr(&request->target, uri, allocator) == nullptr) goto failTarget;
  if (QelStringConstructCStr(&request->version, "1.1", allocator) == nullptr) goto failVersion;
  QelVector_QelPair_QelString__QelStringConstructDefault(&request->headers, allocator);
  QelStringConstructDefault(&request->body, allocator);
  return request;
failVersion:
  QelStringDestruct(&request->target);
failTarget:
  QelStringDestruct(&request->method);
failMethod:
  QelUriDestruct(&request->uri);
  return nullptr;
}

QelHttpRequest* QelHttpRequestConstructCopy(QelHttpRequest* request, const QelHttpRequest* other) {
  QelAllocator* allocator = other->allocator;
  request->allocator = allocator;
  if (QelStringConstructCopy(&request->method, &other->method) == nullptr) return nullptr;
  if (QelStringConstructCopy(&request->target, &other->target) == nullptr) goto failTarget;
  if (QelStringConstructCopy(&request->version, &other->version) == nullptr) goto failVersion;
  if (QelVector_QelPair_QelString__QelStringConstructCopy(&request->headers, &other->headers) == nullptr) {
    goto failHeaders;
  }
  if (QelStringConstructCopy(&request->body, &other->body) == nullptr) goto failBody;
  if (QelUriConstructCopy(&request->uri, &other->uri) == nullptr) goto failUri;
  return request;
failUri:
  QelStringDestruct(&request->body);
failBody:
  QelVector_QelPair_QelString__QelStringDestruct(&request->headers);
failHeaders:
  QelStringDestruct(&request->version);
failVersion:
  QelStringDestruct(&request->target);
failTarget:
  QelStringDestruct(&request->method);
  return nullptr;
}

void QelHttpRequestDestruct(QelHttpRequest* request) {
  QelUriDestruct(&request->uri);
  QelStringDestruct(&request->body);
  QelVector_QelPair_QelString__QelStringDestruct(&request->headers);
  QelStringDestruct(&request->version);
  QelStringDestruct(&request->target);
  QelStringDestruct(&request->method);
}

QelHttpRequest* QelHttpRequestAssign(QelHttpRequest* request, const QelHttpRequest* other) {
  if (request == other) return request;
  // Built aside first, so that a failure leaves the request as it was.
  QelHttpRequest copy;
  if (QelHttpRequestConstructCopy(&copy, other) == nullptr) return nullptr;
  QelHttpRequestDestruct(request);
  *request = copy;
  return request;
}

QelUri* QelHttpRequestGetUri(QelHttpRequest* request) { return &request->uri; }

QelAllocator* QelHttpRequestGetAllocator(const QelHttpRequest* request) { return request->allocator; }

QelHttpRequest* QelHttpRequestAddHeader(QelHttpRequest* request, const char* name, const char* value) {
  return qel::http::AppendHeader(&request->headers, name, value) ? request : nullptr;
}

const char* QelHttpRequestGetHeader(const QelHttpRequest* request, const char* name) {
  return qel::http::FindHeader(&request->headers, name);
}

QelHttpRequest* QelHttpRequestSetBody(QelHttpRequest* request, const QelString* body) {
  return QelStringAssign(&request->body, body) != nullptr ? request : nullptr;
}

QelBool QelHttpRequestFormat(const QelHttpRequest* request, QelString* out) {
  if (QelStringAppend(out, &request->method) == nullptr || QelStringAppendChar(out, ' ') == nullptr) return false;
  // The URI writes its leading "/" only before a path; the request line always
  // has one.
  const QelSizeT pathStart = QelStringLength(out);
  if (!QelUriAppendPathQueryFragment(&request->uri, 0, out, true)) return false;
  if ((QelStringLength(out) == pathStart || QelStringCStr(out)[pathStart] != '/') &&
      QelStringInsertChar(out, pathStart, '/') == nullptr) {
    return false;
  }
  if (QelStringAppendCStr(out, " HTTP/1.1\r\nHost: ") == nullptr) return false;
  if (QelStringAppend(out, &request->uri.host) == nullptr) return false;
  for (const QelPair_QelString__QelString* header = request->headers.begin; header != request->headers.end; ++header) {
    if (QelStringAppendCStrLen(out, "\r\n", 2) == nullptr || QelStringAppend(out, &header->first) == nullptr ||
        QelStringAppendCStrLen(out, ": ", 2) == nullptr || QelStringAppend(out, &header->second) == nullptr) {
      return false;
    }
  }
  // A body needs its length on the wire: without a framing header a server
  // takes the request as bodiless and the body as the start of another one.
  if (!QelStringIsEmpty(&request->body) && QelHttpRequestGetHeader(request, "Content-Length") == nullptr &&
      QelHttpRequestGetHeader(request, "Transfer-Encoding") == nullptr &&
      QelStringAppendPrintf(out, "\r\nContent-Length: %zu", static_cast<size_t>(QelStringLength(&request->body))) ==
          nullptr) {
    return false;
  }
  return QelStringAppendCStrLen(out, "\r\n\r\n", 4) != nullptr && QelStringAppend(out, &request->body) != nullptr;
}
