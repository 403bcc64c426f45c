#include "Support/QelTestAllocators.h"
#include "WebProxy/QelWebProxyLists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qel::test::CountingAllocator;

// "address:port" per entry, or "invalid".
std::vector<std::string> Parse(const std::string& list, QelAllocator* allocator) {
  QelVector_QelWebProxyAddress proxies;
  QelVector_QelWebProxyAddressConstructDefault(&proxies, allocator);
  std::vector<std::string> entries;
  const bool parsed = QelWebProxyListParse_(list.data(), list.size(), &proxies);
  for (const QelWebProxyAddress* p = proxies.begin; p != proxies.end; ++p) {
    EXPECT_EQ(p->userName, nullptr);
    entries.push_back(std::string(QelStringCStr(&p->address)) + ":" + std::to_string(p->port));
  }
  QelVector_QelWebProxyAddressDestruct(&proxies);
  if (!parsed) entries.push_back("invalid");
  return entries;
}

TEST(QelWebProxyList, EntriesFollowTheGrammar) {
  CountingAllocator allocator;
  const struct {
    const char* list;
    std::vector<std::string> entries;
  } cases[] = {
      {"", {}},
      {" ;\t\n; ", {}},
      {"proxy1:8080; proxy2:3128", {"proxy1:8080", "proxy2:3128"}},
      {";proxy1:8080 \t\nproxy2;", {"proxy1:8080", "proxy2:0"}},
      {"http=web:80;https=secure:443", {"http://web:80", "https://secure:443"}},
      {"http=https://over.example:1", {"https://over.example:1"}},
      {"socks://10.0.0.1:1080", {"socks://10.0.0.1:1080"}},
      {"[2001:db8::1]:8080", {"[2001:db8::1]:8080"}},
      {"[::1]", {"[::1]:0"}},
      {"host:65535", {"host:65535"}},
      {"proxy!:8080", {"invalid"}},
      {"good:1 bad!", {"good:1", "invalid"}},
      {"host:", {"invalid"}},
      {"host:x", {"invalid"}},
      {"host:80x", {"invalid"}},
      {"host:65536", {"invalid"}},
      {"host:99999999999999999999", {"invalid"}},
      {"[::1", {"invalid"}},
      {"=host", {"invalid"}},
      {"http=", {"invalid"}},
      {"user:pw@host:8080", {"invalid"}},
      {"http://host:8080/", {"invalid"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Parse(c.list, allocator), c.entries) << c.list;
}

bool Bypassed(const char* uriText, const std::string& list, QelAllocator* allocator) {
  QelUri uri;
  EXPECT_NE(QelUriConstructCStr(&uri, uriText, allocator), nullptr) << uriText;
  const bool bypassed = QelWebProxyBypassMatches_(&uri, list.data(), list.size(), allocator);
  QelUriDestruct(&uri);
  return bypassed;
}

TEST(QelWebProxyBypass, TheFirstMatchingEntryDecides) {
  CountingAllocator allocator;
  const struct {
    const char* uri;
    const char* list;
    bool bypassed;
  } cases[] = {
      {"https://a.Example.COM/x", "*.example.com", true},
      {"https://A.B.EXAMPLE.com", "*.example.com", true},
      {"https://example.com", "*.example.com", false},
      {"https://other.net", "*.example.com", false},
      {"https://a.example.com", "https://*.example.com", true},
      {"https://a.example.com", "HTTPS://*.example.com", true},
      {"http://a.example.com", "https://*.example.com", false},
      {"https://a.example.com", "*.example.com:443", false},  // the URI names no port
      {"https://a.example.com:443", "*.example.com:443", true},
      {"https://a.example.com:8443", "*.example.com:443", false},
      {"https://a.example.com", "*.example.com/path/ignored", true},
      {"https://host1", "nothing; \thost?;host1", true},
      {"https://hostX", "host?", false},  // "?" is an ordinary character
      {"https://[::1]:8080", "[::1]:8080", true},
      {"https://[::1]:8080", "[::1", false},
      {"https://h", "h:port", false},
      {"https://anything", "", false},
      {"https://anything", "*", true},
      {"https://intranet", "<local>", false},  // no special meaning for local names
  };
  for (const auto& c : cases) EXPECT_EQ(Bypassed(c.uri, c.list, allocator), c.bypassed) << c.uri << " / " << c.list;
}

}  // namespace
