// Responses as text: the client's head parser and the server's writer.
#include "Http/Private/QelHttpHeadText.h"
#include "Http/QelHttpResponse.h"

#include <cstring>
#include <string_view>

QelBool QelHttpResponseParseHead(QelHttpResponse* response, const char* text, QelSizeT length) {
  QelString nameScratch, valueScratch;
  QelStringConstructDefault(&nameScratch, response->allocator);
  QelStringConstructDefault(&valueScratch, response->allocator);
  qel::http::HeadLines lines(qel::http::HeadOf(text, length));
  std::string_view line;
  QelInt status = 0;
  const bool parsed = lines.Next(&line) && qel::http::ReadStatusLine(line, &status, &nameScratch);
  if (parsed) response->statusCode = status;
  std::string_view name, value;
  while (parsed && lines.Next(&line)) {
    if (!qel::http::SplitHeaderLine(line, &name, &value) || !qel::http::Unescape(name, &nameScratch, &name) ||
        !qel::http::Unescape(value, &valueScratch, &value)) {
      continue;
    }
    if (qel::http::EqualIgnoringCase(name, "Content-Type")) {
      QelStringAssignCStrLen(&response->contentType, value.data(), value.size());
    } else if (qel::http::EqualIgnoringCase(name, "Content-Length")) {
      QelInt contentLength = 0;
      if (qel::http::ParseDecimal(value, &contentLength)) response->contentLength = contentLength;
    }
    qel::http::AppendHeader(&response->headers, name, value);
  }
  QelStringDestruct(&valueScratch);
  QelStringDestruct(&nameScratch);
  return parsed;
}

QelBool QelHttpResponseFormat(const QelHttpResponse* response, QelDataBuffer* out) {
  QelString head;
  QelStringConstructDefault(&head, response->allocator);
  const char* reason = QelHttpStatusGetReason(response->statusCode);
  bool written =
      QelStringAppendCStr(&head, "HTTP/1.1 ") != nullptr &&
      (reason != nullptr ? QelStringAppendPrintf(&head, "%u %s\r\n", static_cast<QelUint>(response->statusCode), reason)
                         : QelStringAppendCStr(&head, "500 Internal Server Error\r\n")) != nullptr;
  for (const QelPair_QelString__QelString* header = response->headers.begin; written && header != response->headers.end;
       ++header) {
    written = QelStringAppendPrintf(&head, "%s: %s\r\n", QelStringCStr(&header->first),
                                    QelStringCStr(&header->second)) != nullptr;
  }
  written = written && QelStringAppendPrintf(&head, "Content-Type: %s\r\nContent-Length: %lu\r\n\r\n",
                                             QelStringCStr(&response->contentType),
                                             static_cast<unsigned long>(response->body.length)) != nullptr;
  const QelSizeT total = QelStringLength(&head) + response->body.length;
  written = written && QelDataBufferReserveEmpty(out, total, response->allocator);
  if (written) {
    std::memcpy(out->data, QelStringCStr(&head), QelStringLength(&head));
    if (response->body.length != 0) {
      std::memcpy(out->data + QelStringLength(&head), response->body.data, response->body.length);
    }
    out->length = static_cast<QelUint>(total);
    out->bitPosition = static_cast<QelUint>(total * 8);
  }
  QelStringDestruct(&head);
  return written;
}
