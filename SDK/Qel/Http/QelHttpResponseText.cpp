// Responses as text: the client's head parser and the server's writer.
#include "Http/Private/QelHttpHeadText.h"
#include "Http/QelHttpResponse.h"

#include <cstring>
#include <string_view>

namespace {

// The next space-separated token of a status line.
std::string_view TakeToken(std::string_view* rest) {
  while (!rest->empty() && rest->front() == ' ') rest->remove_prefix(1);
  const std::string_view token = rest->substr(0, rest->find(' '));
  rest->remove_prefix(token.size());
  return token;
}

}  // namespace

QelBool QelHttpResponseParseHead(QelHttpResponse* response, const char* text, QelSizeT length) {
  QelString scratch;
  QelStringConstructDefault(&scratch, response->allocator);
  qel::http::HeadLines lines(qel::http::HeadOf(text, length), &scratch);
  std::string_view line;
  bool parsed = false;
  if (lines.Next(&line)) {
    const std::string_view version = TakeToken(&line);
    const std::string_view code = TakeToken(&line);
    const std::string_view reason = TakeToken(&line);
    QelInt status = 0;
    // A code that is no number is as bad as a missing one: delivering it as
    // status 0 would pass a broken answer for a real one.
    parsed = !version.empty() && !reason.empty() && qel::http::ParseDecimal(code, &status);
    if (parsed) response->statusCode = status;
  }
  std::string_view name, value;
  while (parsed && lines.Next(&line)) {
    if (!qel::http::SplitHeaderLine(line, &name, &value)) continue;
    if (qel::http::EqualIgnoringCase(name, "Content-Type")) {
      QelStringAssignCStrLen(&response->contentType, value.data(), value.size());
    } else if (qel::http::EqualIgnoringCase(name, "Content-Length")) {
      QelInt contentLength = 0;
      if (qel::http::ParseDecimal(value, &contentLength)) response->contentLength = contentLength;
    }
    qel::http::AppendHeader(&response->headers, name, value);
  }
  QelStringDestruct(&scratch);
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
