// The server side's request parser: request line, headers, body, and the URI
// rebuilt from the target and the "Host" header.
#include "Http/Private/QelHttpHeadText.h"
#include "Http/QelHttpRequest.h"

#include <string_view>

namespace {

using qel::http::HeadLines;
using qel::http::TakeWord;
using qel::http::Unescape;

// The words of a request line, still escaped.
struct RequestLine {
  std::string_view method;
  std::string_view target;
  std::string_view version;
};

bool ParseRequestLine(std::string_view line, RequestLine* parsed) {
  parsed->method = TakeWord(&line);
  parsed->target = TakeWord(&line);
  parsed->version = TakeWord(&line);
  if (parsed->method.empty() || parsed->target.empty() || parsed->version.empty()) return false;
  if (parsed->version.starts_with("HTTP/")) parsed->version.remove_prefix(5);
  return true;
}

// Assigns the unescaped word to the string.
bool AssignWord(QelString* string, std::string_view word, QelString* scratch) {
  std::string_view text;
  return Unescape(word, scratch, &text) && QelStringAssignCStrLen(string, text.data(), text.size()) != nullptr;
}

// Host text and port of a "Host" value; an IPv6 literal keeps its colons.
void SplitHost(std::string_view value, std::string_view* host, QelUint* port) {
  QelSizeT colon = value.find(':');
  if (value.starts_with('[')) {
    const QelSizeT close = value.find(']');
    colon = close == std::string_view::npos ? std::string_view::npos : value.find(':', close);
    *host = value.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
  } else {
    *host = value.substr(0, colon);
  }
  QelInt number = 0;
  *port =
      colon != std::string_view::npos && qel::http::ParseDecimal(value.substr(colon + 1), &number) && number <= 65535
          ? static_cast<QelUint>(number)
          : 0;
}

// A NUL-terminated copy of a part of the text, for the URI's constructor.
struct CText {
  QelString string;
  explicit CText(QelAllocator* allocator) { QelStringConstructDefault(&string, allocator); }
  ~CText() { QelStringDestruct(&string); }
  bool Assign(std::string_view text) { return QelStringAssignCStrLen(&string, text.data(), text.size()) != nullptr; }
  const char* c_str() const { return QelStringCStr(&string); }
};

// Target split at its first "#" (fragment) and then its first "?" (query).
bool BuildUri(QelHttpRequest* request, std::string_view target, std::string_view hostValue, QelAllocator* allocator) {
  std::string_view fragment;
  if (const QelSizeT hash = target.find('#'); hash != std::string_view::npos) {
    fragment = target.substr(hash + 1);
    target = target.substr(0, hash);
  }
  std::string_view query;
  if (const QelSizeT question = target.find('?'); question != std::string_view::npos) {
    query = target.substr(question + 1);
    target = target.substr(0, question);
  }
  std::string_view host;
  QelUint port = 0;
  SplitHost(hostValue, &host, &port);
  CText hostText(allocator), path(allocator), queryText(allocator), fragmentText(allocator);
  if (!hostText.Assign(host) || !path.Assign(target) || !queryText.Assign(query) || !fragmentText.Assign(fragment)) {
    return false;
  }
  return QelUriConstruct(&request->uri, "http", "", hostText.c_str(), port, nullptr, path.c_str(), queryText.c_str(),
                         fragmentText.c_str(), allocator) != nullptr;
}

// Headers and body into an already constructed request.
bool ReadHeadersAndBody(QelHttpRequest* request, HeadLines* lines, std::string_view body, QelString* nameScratch,
                        QelString* valueScratch) {
  std::string_view line, name, value;
  while (lines->Next(&line)) {
    if (!qel::http::SplitHeaderLine(line, &name, &value)) continue;
    if (!Unescape(name, nameScratch, &name) || !Unescape(value, valueScratch, &value) ||
        !qel::http::AppendHeader(&request->headers, name, value)) {
      return false;
    }
  }
  return QelStringAssignCStrLen(&request->body, body.data(), body.size()) != nullptr;
}

}  // namespace

QelHttpRequest* QelHttpRequestConstructFromText(QelHttpRequest* request, const char* text, QelSizeT length,
                                                QelAllocator* allocator) {
  const std::string_view head = qel::http::HeadOf(text, length);
  const std::string_view whole(text, length);
  const std::string_view body = head.size() + qel::http::kHeadEnd.size() <= whole.size() &&
                                        whole.substr(head.size()).starts_with(qel::http::kHeadEnd)
                                    ? whole.substr(head.size() + qel::http::kHeadEnd.size())
                                    : std::string_view();

  QelString nameScratch, valueScratch;
  QelStringConstructDefault(&nameScratch, allocator);
  QelStringConstructDefault(&valueScratch, allocator);
  HeadLines lines(head);
  std::string_view firstLine;
  RequestLine requestLine;
  QelHttpRequest* result = nullptr;
  if (lines.Next(&firstLine) && ParseRequestLine(firstLine, &requestLine)) {
    request->allocator = allocator;
    QelStringConstructDefault(&request->method, allocator);
    QelStringConstructDefault(&request->target, allocator);
    QelStringConstructDefault(&request->version, allocator);
    QelVector_QelPair_QelString__QelStringConstructDefault(&request->headers, allocator);
    QelStringConstructDefault(&request->body, allocator);
    const bool built = AssignWord(&request->method, requestLine.method, &nameScratch) &&
                       AssignWord(&request->target, requestLine.target, &nameScratch) &&
                       AssignWord(&request->version, requestLine.version, &nameScratch) &&
                       ReadHeadersAndBody(request, &lines, body, &nameScratch, &valueScratch);
    const char* host = built ? QelHttpRequestGetHeader(request, "host") : nullptr;
    if (built && BuildUri(request, std::string_view(QelStringCStr(&request->target), QelStringLength(&request->target)),
                          host != nullptr ? host : "", allocator)) {
      result = request;
    } else {
      QelStringDestruct(&request->body);
      QelVector_QelPair_QelString__QelStringDestruct(&request->headers);
      QelStringDestruct(&request->version);
      QelStringDestruct(&request->target);
      QelStringDestruct(&request->method);
    }
  }
  QelStringDestruct(&valueScratch);
  QelStringDestruct(&nameScratch);
  return result;
}
