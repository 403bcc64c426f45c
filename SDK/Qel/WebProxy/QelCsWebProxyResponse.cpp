#include "WebProxy/QelCsWebProxyResponse.h"

#include "Os/QelLog.h"
#include "Utils/QelBase64.h"
#include "WebProxy/Private/QelWebProxyLog.h"
#include "WebProxy/QelCsWebProxyNtlm.h"

#include <string_view>

namespace {

using qel::webproxy::ClientCategory;

constexpr QelSizeT kScanLimit = 0x10000;
constexpr char kHttp[] = "HTTP";
constexpr char kTerminator[] = "\r\n\r\n";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (QelSizeT i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

std::string_view SkipBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  return text;
}

// The value of a header line "name: value" whose name matches, or false.
bool HeaderValue(std::string_view line, std::string_view name, bool ignoreCase, std::string_view* value) {
  if (line.size() <= name.size() || line[name.size()] != ':') return false;
  const std::string_view lineName = line.substr(0, name.size());
  if (ignoreCase ? !EqualIgnoringCase(lineName, name) : lineName != name) return false;
  *value = SkipBlanks(line.substr(name.size() + 1));
  return true;
}

// "HTTP/" version, a blank, three digits, then a blank or the end.
bool StatusCode(std::string_view line, QelInt* code) {
  if (line.substr(0, 5) != "HTTP/") return false;
  const QelSizeT blank = line.find(' ');
  if (blank == std::string_view::npos || line.size() < blank + 4) return false;
  QelInt value = 0;
  for (QelSizeT i = blank + 1; i < blank + 4; ++i) {
    if (line[i] < '0' || line[i] > '9') return false;
    value = value * 10 + (line[i] - '0');
  }
  if (line.size() > blank + 4 && !IsBlank(line[blank + 4])) return false;
  *code = value;
  return true;
}

// The body length a Content-Length header gives; 0 when absent or unreadable.
QelSizeT ContentLength(std::string_view headers) {
  while (!headers.empty()) {
    const QelSizeT end = headers.find("\r\n");
    const std::string_view line = headers.substr(0, end);
    std::string_view value;
    if (HeaderValue(line, "Content-Length", true, &value)) {
      QelSizeT length = 0;
      for (char c : value) {
        if (c < '0' || c > '9' || length > kScanLimit) break;
        length = length * 10 + static_cast<QelSizeT>(c - '0');
      }
      return length;
    }
    if (end == std::string_view::npos) break;
    headers.remove_prefix(end + 2);
  }
  return 0;
}

// A scheme word at the start of value, followed by the end or a blank.
bool StartsWithScheme(std::string_view value, std::string_view scheme, std::string_view* rest) {
  if (value.size() < scheme.size() || !EqualIgnoringCase(value.substr(0, scheme.size()), scheme)) return false;
  if (value.size() > scheme.size() && !IsBlank(value[scheme.size()])) return false;
  *rest = SkipBlanks(value.substr(scheme.size()));
  return true;
}

bool Decode(std::string_view token, QelString* challenge, QelInt* status) {
  if (QelBase64DecodeAppend(token.data(), token.size(), challenge)) return true;
  QEL_LOG(QEL_LOGLEVEL_Error, ClientCategory(),
          "WebProxyTransportParseConnectResponse: Base64Decode failed for challengeInfo.");
  *status = QEL_CSWEBPROXY_STATUS_MalformedResponse;
  return false;
}

bool Fail(QelCsWebProxyConnectAnswer* answer, QelInt status) {
  answer->status = status;
  return false;
}

}  // namespace

void QelCsWebProxyResponseScannerConstruct(QelCsWebProxyResponseScanner* scanner, QelAllocator* allocator) {
  QelStringConstructDefault(&scanner->saved, allocator);
  QelCsWebProxyResponseScannerReset(scanner, 0);
}

void QelCsWebProxyResponseScannerDestruct(QelCsWebProxyResponseScanner* scanner) { QelStringDestruct(&scanner->saved); }

void QelCsWebProxyResponseScannerReset(QelCsWebProxyResponseScanner* scanner, QelSizeT bodyToSkip) {
  scanner->httpMatched = 0;
  scanner->terminatorMatched = 0;
  scanner->scanned = 0;
  scanner->bodyToSkip = bodyToSkip;
  QelStringClear(&scanner->saved);
}

QelCsWebProxyResponseResult QelCsWebProxyTransportRecvConnectResponse(QelCsWebProxyResponseScanner* scanner,
                                                                      const char* data, QelSizeT length,
                                                                      QelString* response, QelSizeT* consumed) {
  QelSizeT i = 0;
  const QelSizeT skipped = scanner->bodyToSkip < length ? scanner->bodyToSkip : length;
  scanner->bodyToSkip -= skipped;
  i = skipped;
  QelSizeT headerStart = length;  // where this chunk's header bytes begin
  if (scanner->httpMatched == 4) headerStart = i;
  for (; i < length; ++i) {
    if (++scanner->scanned > kScanLimit) {
      QEL_LOG(QEL_LOGLEVEL_Warning, ClientCategory(),
              "WebProxyTransportRecvConnectResponse: Too much data, saftey limit reached. Aborting response wait.");
      return QEL_CSWEBPROXY_RESPONSE_Failed;
    }
    const char c = data[i];
    if (scanner->httpMatched < 4) {
      scanner->httpMatched = c == kHttp[scanner->httpMatched] ? scanner->httpMatched + 1 : (c == 'H' ? 1 : 0);
      if (scanner->httpMatched == 4) headerStart = i + 1;
      continue;
    }
    scanner->terminatorMatched =
        c == kTerminator[scanner->terminatorMatched] ? scanner->terminatorMatched + 1 : (c == '\r' ? 1 : 0);
    if (scanner->terminatorMatched == 4) {
      const QelSizeT end = i + 1;
      QelStringClear(response);
      if (QelStringAppendCStr(response, kHttp) == nullptr || QelStringAppend(response, &scanner->saved) == nullptr ||
          QelStringAppendCStrLen(response, data + headerStart, end - headerStart) == nullptr) {
        QEL_LOG(QEL_LOGLEVEL_Error, ClientCategory(),
                "WebProxyTransportRecvConnectResponse: StringAppendCStrLen of data failed.");
        return QEL_CSWEBPROXY_RESPONSE_Failed;
      }
      QelStringClear(&scanner->saved);
      *consumed = end;
      return QEL_CSWEBPROXY_RESPONSE_Complete;
    }
  }
  if (headerStart < length &&
      QelStringAppendCStrLen(&scanner->saved, data + headerStart, length - headerStart) == nullptr) {
    QEL_LOG(QEL_LOGLEVEL_Error, ClientCategory(),
            "WebProxyTransportRecvConnectResponse: WebProxyTransportResponseProcessorWrite failed.");
    return QEL_CSWEBPROXY_RESPONSE_Failed;
  }
  return QEL_CSWEBPROXY_RESPONSE_Incomplete;
}

QelBool QelCsWebProxyTransportParseConnectResponse(const QelString* response,
                                                   const QelCsWebProxySchemePermissions* permissions,
                                                   QelCsWebProxyConnectAnswer* answer, QelString* challenge) {
  *answer = {false, QEL_CSWEBPROXY_AUTH_None, 0, 0};
  const std::string_view text(QelStringCStr(response), QelStringLength(response));
  const QelSizeT lineEnd = text.find("\r\n");
  if (lineEnd == std::string_view::npos) return Fail(answer, QEL_CSWEBPROXY_STATUS_MalformedResponse);
  const std::string_view statusLine = text.substr(0, lineEnd);
  std::string_view headers = text.substr(lineEnd + 2);
  QelInt code = 0;
  if (!StatusCode(statusLine, &code)) {
    QEL_LOG(QEL_LOGLEVEL_Warning, ClientCategory(), "WebProxyTransportParseConnectResponse: Unexpected response: %.*s",
            static_cast<int>(statusLine.size()), statusLine.data());
    return Fail(answer, QEL_CSWEBPROXY_STATUS_MalformedResponse);
  }
  answer->bodyLength = ContentLength(headers);
  if (code >= 200 && code <= 299) {
    answer->success = true;
    return true;
  }
  if (code != 407) {
    QEL_LOG(QEL_LOGLEVEL_Warning, ClientCategory(), "WebProxyTransportParseConnectResponse: Unexpected response: %.*s",
            static_cast<int>(statusLine.size()), statusLine.data());
    return Fail(answer,
                code == 401 ? QEL_CSWEBPROXY_STATUS_AuthenticationRefused : QEL_CSWEBPROXY_STATUS_UnexpectedStatus);
  }
  bool credentialsNeeded = false;
  while (!headers.empty()) {
    const QelSizeT end = headers.find("\r\n");
    if (end == std::string_view::npos) break;
    const std::string_view line = headers.substr(0, end);
    headers.remove_prefix(end + 2);
    std::string_view value, rest;
    if (!HeaderValue(line, "Proxy-Authenticate", false, &value)) continue;
    if (value.empty()) {
      QEL_LOG(QEL_LOGLEVEL_Warning, ClientCategory(),
              "WebProxyTransportParseConnectResponse: Proxy-Authenticate parameter did not have any data.");
      return Fail(answer, QEL_CSWEBPROXY_STATUS_MalformedResponse);
    }
    if (StartsWithScheme(value, "basic", &rest)) {
      if (permissions->basic) {
        answer->scheme = QEL_CSWEBPROXY_AUTH_Basic;
        return true;
      }
      credentialsNeeded = true;
    } else if (StartsWithScheme(value, "ntlm", &rest)) {
      if (permissions->ntlm) {
        answer->scheme = QEL_CSWEBPROXY_AUTH_Ntlm;
        return Decode(rest, challenge, &answer->status);
      }
      credentialsNeeded = credentialsNeeded || QelCsWebProxyNtlmIsAvailable();
    } else if (permissions->negotiate && StartsWithScheme(value, "negotiate", &rest)) {
      answer->scheme = QEL_CSWEBPROXY_AUTH_Negotiate;
      return Decode(rest, challenge, &answer->status);
    } else {
      QEL_LOG(QEL_LOGLEVEL_Info, ClientCategory(),
              "WebProxyTransportParseConnectResponse: Skipping unsupported authentication scheme: %.*s",
              static_cast<int>(value.size()), value.data());
    }
  }
  if (credentialsNeeded) {
    QEL_LOG(QEL_LOGLEVEL_Warning, ClientCategory(),
            "WebProxyTransportParseConnectResponse: Could not connect. authorization info required.");
    return Fail(answer, QEL_CSWEBPROXY_STATUS_AuthorizationRequired);
  }
  QEL_LOG(QEL_LOGLEVEL_Warning, ClientCategory(),
          "WebProxyTransportParseConnectResponse: Supported Proxy-Authenticate field not found in 407 response.");
  return Fail(answer, QEL_CSWEBPROXY_STATUS_UnsupportedScheme);
}
