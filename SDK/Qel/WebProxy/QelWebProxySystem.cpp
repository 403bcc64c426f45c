#include "WebProxy/QelWebProxySystem.h"

#include <stdlib.h>

#include <string_view>

namespace {

// A look-up session of the environment holds nothing; any non-null value will do.
char environmentSession;

const char* Variable(const char* lower, const char* upper) {
  const char* value = getenv(lower);
  if (value == nullptr || *value == '\0') value = getenv(upper);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

const char* ProxyVariable(const QelUri* target) {
  const std::string_view scheme(QelStringCStr(&target->scheme), QelStringLength(&target->scheme));
  const char* value = nullptr;
  if (scheme == "https" || scheme == "wss") value = Variable("https_proxy", "HTTPS_PROXY");
  if (scheme == "http" || scheme == "ws") value = Variable("http_proxy", "HTTP_PROXY");
  return value != nullptr ? value : Variable("all_proxy", "ALL_PROXY");
}

bool StoreProxy(QelString* list, const char* value) {
  std::string_view text(value);
  if (!text.empty() && text.back() == '/') text.remove_suffix(1);
  return QelStringAssignCStrLen(list, text.data(), text.size()) != nullptr;
}

bool AppendEntry(QelString* list, std::string_view prefix, std::string_view entry) {
  return (QelStringIsEmpty(list) || QelStringAppendCStrLen(list, ";", 1) != nullptr) &&
         QelStringAppendCStrLen(list, prefix.data(), prefix.size()) != nullptr &&
         QelStringAppendCStrLen(list, entry.data(), entry.size()) != nullptr;
}

// "example.com" covers itself and "*.example.com"; ".example.com" only the
// latter; "*" and "*.example.com" stay as they are.
bool AppendBypass(QelString* list, std::string_view item) {
  if (item.front() == '.') return AppendEntry(list, "*", item);
  if (item.front() == '*' || item.front() == '[') return AppendEntry(list, "", item);
  return AppendEntry(list, "", item) && AppendEntry(list, "*.", item);
}

bool StoreBypass(QelString* list, const char* value) {
  std::string_view rest(value);
  while (!rest.empty()) {
    const QelSizeT end = rest.find_first_of(", \t\n;");
    const std::string_view item = rest.substr(0, end);
    if (!item.empty() && !AppendBypass(list, item)) return false;
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return true;
}

void* OpenSession(void*, QelUint*) { return &environmentSession; }
void CloseSession(void*, void*) {}

QelBool GetUserSettings(void*, const QelUri* target, QelWebProxyUserSettings* settings) {
  settings->autoDetect = false;
  const char* proxy = ProxyVariable(target);
  if (proxy != nullptr && !StoreProxy(&settings->proxyList, proxy)) return false;
  const char* bypass = Variable("no_proxy", "NO_PROXY");
  return bypass == nullptr || StoreBypass(&settings->bypassList, bypass);
}

// Never asked: the environment configures neither detection nor scripts.
QelUint GetProxyForUrl(void*, void*, const QelUri*, const QelWebProxyAutoOptions*, QelString*, QelBool*) {
  return QEL_WEBPROXY_ERROR_AutodetectionFailed;
}

const QelWebProxySystem kEnvironment = {&OpenSession, &CloseSession, &GetUserSettings, &GetProxyForUrl, nullptr};

}  // namespace

void QelWebProxyUserSettingsConstruct(QelWebProxyUserSettings* settings, QelAllocator* allocator) {
  settings->autoDetect = false;
  QelStringConstructDefault(&settings->pacUrl, allocator);
  QelStringConstructDefault(&settings->proxyList, allocator);
  QelStringConstructDefault(&settings->bypassList, allocator);
}

void QelWebProxyUserSettingsDestruct(QelWebProxyUserSettings* settings) {
  QelStringDestruct(&settings->bypassList);
  QelStringDestruct(&settings->proxyList);
  QelStringDestruct(&settings->pacUrl);
}

const QelWebProxySystem* QelWebProxySystemGetEnvironment(void) { return &kEnvironment; }
