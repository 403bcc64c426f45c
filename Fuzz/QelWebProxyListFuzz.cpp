// Proxy and bypass lists come from the user's settings and from automatic
// detection. Any text must either parse or be refused; a parsed list, written
// back entry by entry, must parse to the same entries; and any text must work
// as a bypass list without harm.
#include "QelFuzzHeap.h"
#include "WebProxy/QelWebProxyLists.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

std::vector<std::string> Entries(const std::string& list, bool* parsed) {
  QelVector_QelWebProxyAddress proxies;
  QelVector_QelWebProxyAddressConstructDefault(&proxies, QelFuzzHeap());
  *parsed = QelWebProxyListParse_(list.data(), list.size(), &proxies);
  std::vector<std::string> entries;
  for (const QelWebProxyAddress* p = proxies.begin; p != proxies.end; ++p) {
    Check(QelStringLength(&p->address) != 0 && p->userName == nullptr && p->password == nullptr);
    std::string entry = QelStringCStr(&p->address);
    if (p->port != 0) entry += ":" + std::to_string(p->port);
    entries.push_back(entry);
  }
  QelVector_QelWebProxyAddressDestruct(&proxies);
  return entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  bool parsed = false;
  const std::vector<std::string> entries = Entries(text, &parsed);
  if (parsed) {
    std::string written;
    for (const std::string& entry : entries) written += entry + "; ";
    bool again = false;
    Check(Entries(written, &again) == entries && again);
  }

  QelUri uri;
  Check(QelUriConstructCStr(&uri, "https://a.Example.com:8443/x", QelFuzzHeap()) != nullptr);
  QelWebProxyBypassMatches_(&uri, text.data(), text.size(), QelFuzzHeap());
  QelUriDestruct(&uri);
  return 0;
}
