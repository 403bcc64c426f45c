#include "Os/Tests/QelOsTestRuntime.h"
#include "Support/QelTestAllocators.h"
#include "WebProxy/QelWebProxyModule.h"
#include "WebProxy/QelWebProxyResolver.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::RecordingConsumer;

// What a stand-in system answers.
struct FakeSystem {
  bool settingsReadable = true;
  bool autoDetect = false;
  std::string pacUrl, proxyList, bypassList;
  // Answers of the automatic look-ups in turn: an error code, or 0 with a list
  // ("" for a direct connection).
  std::vector<std::pair<QelUint, std::string>> lookUps;
  std::vector<std::string> asked;  // "detect", "pac <url>", with " logon" when automatic log-on was on
  int sessionsOpened = 0;
  int sessionsClosed = 0;
  bool reopenFails = false;
};

FakeSystem* Fake(void* context) { return static_cast<FakeSystem*>(context); }

void* Open(void* context, QelUint* error) {
  FakeSystem* fake = Fake(context);
  if (fake->reopenFails && fake->sessionsOpened > 0) {
    *error = 5;
    return nullptr;
  }
  ++fake->sessionsOpened;
  return fake;
}
void Close(void* context, void*) { ++Fake(context)->sessionsClosed; }

QelBool Settings(void* context, const QelUri*, QelWebProxyUserSettings* settings) {
  FakeSystem* fake = Fake(context);
  settings->autoDetect = fake->autoDetect;
  QelStringAssignCStr(&settings->pacUrl, fake->pacUrl.c_str());
  QelStringAssignCStr(&settings->proxyList, fake->proxyList.c_str());
  QelStringAssignCStr(&settings->bypassList, fake->bypassList.c_str());
  return fake->settingsReadable;
}

QelUint LookUp(void* context, void*, const QelUri*, const QelWebProxyAutoOptions* options, QelString* list,
               QelBool* direct) {
  FakeSystem* fake = Fake(context);
  std::string question =
      options->flags == QEL_WEBPROXY_AUTO_DETECT ? "detect" : std::string("pac ") + QelStringCStr(options->pacUrl);
  if (options->autoLogon) question += " logon";
  fake->asked.push_back(question);
  if (fake->lookUps.empty()) return QEL_WEBPROXY_ERROR_ProxyNotFound;
  const auto answer = fake->lookUps.front();
  fake->lookUps.erase(fake->lookUps.begin());
  *direct = answer.first == 0 && answer.second.empty();
  QelStringAssignCStr(list, answer.second.c_str());
  return answer.first;
}

// One look-up's outcome, handed over from the worker.
struct Outcome {
  std::mutex lock;
  std::condition_variable changed;
  bool done = false;
  std::string target;
  std::vector<std::string> proxies;  // "address:port"
};

void Deliver(QelWebProxyResolver*, const QelUri* target, const QelVector_QelWebProxyAddress* proxies, void* data) {
  auto* outcome = static_cast<Outcome*>(data);
  std::lock_guard<std::mutex> hold(outcome->lock);
  outcome->target = QelUriGetCStr(target);
  for (const QelWebProxyAddress* p = proxies->begin; p != proxies->end; ++p)
    outcome->proxies.push_back(std::string(QelStringCStr(&p->address)) + ":" + std::to_string(p->port));
  outcome->done = true;
  outcome->changed.notify_all();
}

class QelWebProxyResolverTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(QelWebProxyInitialize()); }
  void TearDown() override { QelWebProxyUninitialize(); }

  // Runs one look-up of the target through a resolver over `system`.
  std::vector<std::string> Discover(const QelWebProxySystem* system,
                                    const char* target = "https://portal.example.com") {
    CountingAllocator allocator;
    QelWebProxyResolver resolver;
    EXPECT_NE(QelWebProxyResolverConstructWithSystem(&resolver, this, system, allocator), nullptr);
    QelUri uri;
    EXPECT_NE(QelUriConstructCStr(&uri, target, allocator), nullptr);
    Outcome outcome;
    EXPECT_TRUE(QelWebProxyResolverDiscover(&resolver, &uri, &Deliver, &outcome));
    QelUriDestruct(&uri);
    {
      std::unique_lock<std::mutex> hold(outcome.lock);
      EXPECT_TRUE(outcome.changed.wait_for(hold, std::chrono::seconds(10), [&] { return outcome.done; }));
    }
    QelWebProxyResolverDestruct(&resolver);
    EXPECT_EQ(outcome.target, target);
    return outcome.proxies;
  }

  std::vector<std::string> Discover(FakeSystem* fake) {
    const QelWebProxySystem system = {&Open, &Close, &Settings, &LookUp, fake};
    std::vector<std::string> proxies = Discover(&system);
    EXPECT_EQ(fake->sessionsOpened, fake->sessionsClosed);
    return proxies;
  }
};

TEST_F(QelWebProxyResolverTest, DetectionThenScriptThenManualListDecide) {
  const std::string kPac = "http://wpad/p.pac";
  const std::string kFailed = "Web proxy resolver for target URL https://portal.example.com failed";
  const struct {
    const char* name;
    void (*configure)(FakeSystem* fake);
    std::vector<std::string> proxies;
    std::vector<std::string> asked;
    std::vector<std::string> messages;
  } cases[] = {
      {"nothing configured", [](FakeSystem*) {}, {}, {}, {}},
      {"detection finds a proxy",
       [](FakeSystem* f) {
         f->autoDetect = true;
         f->pacUrl = "http://wpad/p.pac";
         f->proxyList = "manual:1";
         f->lookUps = {{0, "auto:8080"}};
       },
       {"auto:8080"},
       {"detect"},
       {}},
      {"detection says direct",
       [](FakeSystem* f) {
         f->autoDetect = true;
         f->proxyList = "manual:1";
         f->lookUps = {{0, ""}};
       },
       {},
       {"detect"},
       {}},
      {"detection fails, the script answers",
       [](FakeSystem* f) {
         f->autoDetect = true;
         f->pacUrl = "http://wpad/p.pac";
         f->lookUps = {{QEL_WEBPROXY_ERROR_AutodetectionFailed, ""}, {0, "http=a:1;https=b:2"}};
       },
       {"http://a:1", "https://b:2"},
       {"detect", "pac " + kPac},
       {"WinHttpGetProxyForUrl failed: The Web Proxy Autodiscovery Protocol (WPAD) server could not be found."}},
      {"both fail, the manual list answers",
       [](FakeSystem* f) {
         f->autoDetect = true;
         f->pacUrl = "http://wpad/p.pac";
         f->proxyList = "manual:3128";
         f->lookUps = {{12999, ""}, {QEL_WEBPROXY_ERROR_ScriptDownload, ""}};
       },
       {"manual:3128"},
       {"detect", "pac " + kPac},
       {"WinHttpGetProxyForUrl failed (error=12999)",
        "WinHttpGetProxyForUrl failed: The PAC file could not be downloaded. For example, the server referenced by the "
        "PAC URL may not have been reachable, or the server returned a 404 NOT FOUND response."}},
      {"detection fails with nothing else configured",
       [](FakeSystem* f) { f->autoDetect = true; },
       {},
       {"detect"},
       {"WinHttpGetProxyForUrl failed: A proxy for the specified URL cannot be located.", kFailed}},
      {"a detected list that does not parse leaves nothing behind",
       [](FakeSystem* f) {
         f->autoDetect = true;
         f->lookUps = {{0, "good:1 bad!"}};
       },
       {},
       {"detect"},
       {"Unable to parse proxy addresses from the Web Proxy Autodiscovery Protocol (WPAD) server. On Windows proxy "
        "addresses must conform to: [<scheme>=][<scheme>://]<host>[:<port>] where <host> can be a domain name, IPv4 "
        "address, or IPv6 address (enclosed in square backets). Proxy address string: good:1 bad!",
        kFailed}},
      {"a failed log-in is retried once with automatic log-on",
       [](FakeSystem* f) {
         f->autoDetect = true;
         f->lookUps = {{QEL_WEBPROXY_ERROR_LoginFailure, ""}, {0, "after:1"}};
       },
       {"after:1"},
       {"detect", "detect logon"},
       {"WinHttpGetProxyForUrl failed: The login attempt failed."}},
      {"a second failed log-in gives up",
       [](FakeSystem* f) {
         f->autoDetect = true;
         f->lookUps = {{QEL_WEBPROXY_ERROR_LoginFailure, ""}, {QEL_WEBPROXY_ERROR_LoginFailure, ""}};
       },
       {},
       {"detect", "detect logon"},
       {"WinHttpGetProxyForUrl failed: The login attempt failed.",
        "WinHttpGetProxyForUrl failed: The login attempt failed.",
        "WinHttpOpen failed while recreating session after failed login attempt.", kFailed}},
      {"the manual list is bypassed for the target",
       [](FakeSystem* f) {
         f->proxyList = "manual:1";
         f->bypassList = "*.example.com";
       },
       {},
       {},
       {}},
      {"the manual list applies elsewhere",
       [](FakeSystem* f) {
         f->proxyList = "manual:1";
         f->bypassList = "*.other.net";
       },
       {"manual:1"},
       {},
       {}},
      {"an overlong bypass list means a direct connection",
       [](FakeSystem* f) {
         f->proxyList = "manual:1";
         f->bypassList = std::string(65537, 'a');
       },
       {},
       {},
       {"Proxy bypass string too long (max string size is 65536 characters)."}},
      {"unreadable settings fail",
       [](FakeSystem* f) {
         f->settingsReadable = false;
         f->proxyList = "manual:1";
       },
       {},
       {},
       {kFailed}},
  };
  for (const auto& c : cases) {
    FakeSystem fake;
    c.configure(&fake);
    RecordingConsumer recording("warning@QelWebProxyResolver");
    EXPECT_EQ(Discover(&fake), c.proxies) << c.name;
    EXPECT_EQ(fake.asked, c.asked) << c.name;
    EXPECT_EQ(recording.messages(), c.messages) << c.name;
  }
}

TEST_F(QelWebProxyResolverTest, SuccessIsLoggedWithEveryProxy) {
  FakeSystem fake;
  fake.proxyList = "one:8080;two";
  RecordingConsumer recording("info@QelWebProxyResolver");
  EXPECT_EQ(Discover(&fake), (std::vector<std::string>{"one:8080", "two:0"}));
  EXPECT_EQ(
      recording.messages(),
      (std::vector<std::string>{
          "Web proxy resolver discovered 2 proxies for target URL https://portal.example.com: \"one:8080; two; \""}));
}

TEST_F(QelWebProxyResolverTest, ASessionThatCannotBeOpenedFailsConstruction) {
  FakeSystem fake;
  fake.reopenFails = true;
  fake.sessionsOpened = 1;  // the next opening fails
  const QelWebProxySystem system = {&Open, &Close, &Settings, &LookUp, &fake};
  CountingAllocator allocator;
  RecordingConsumer recording("error@QelWebProxyResolver");
  QelWebProxyResolver resolver;
  EXPECT_EQ(QelWebProxyResolverConstructWithSystem(&resolver, nullptr, &system, allocator), nullptr);
  EXPECT_EQ(recording.messages(), (std::vector<std::string>{"Error: WinHttpOpen Failed (error=5)"}));
}

using Variables = std::vector<std::pair<const char*, const char*>>;

// The environment's settings, variable by variable.
class ScopedEnvironment {
 public:
  explicit ScopedEnvironment(const Variables& values) {
    for (const char* name : kNames) unsetenv(name);
    for (const auto& [name, value] : values) setenv(name, value, 1);
  }
  ~ScopedEnvironment() {
    for (const char* name : kNames) unsetenv(name);
  }

 private:
  static constexpr const char* kNames[] = {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY",
                                           "all_proxy",   "ALL_PROXY",   "no_proxy",   "NO_PROXY"};
};

TEST_F(QelWebProxyResolverTest, TheEnvironmentNamesProxiesAndBypassesPerScheme) {
  const struct {
    Variables environment;
    const char* target;
    std::vector<std::string> proxies;
  } cases[] = {
      {{}, "https://portal.example.com", {}},
      {{{"https_proxy", "http://secure.proxy:3128/"}, {"http_proxy", "plain.proxy:80"}},
       "https://portal.example.com",
       {"http://secure.proxy:3128"}},
      {{{"https_proxy", "secure.proxy:3128"}, {"http_proxy", "plain.proxy:80"}},
       "http://portal.example.com",
       {"plain.proxy:80"}},
      {{{"HTTPS_PROXY", "upper:1"}}, "wss://portal.example.com", {"upper:1"}},
      {{{"https_proxy", "lower:1"}, {"HTTPS_PROXY", "upper:1"}}, "https://portal.example.com", {"lower:1"}},
      {{{"ALL_PROXY", "every:9"}}, "https://portal.example.com", {"every:9"}},
      {{{"all_proxy", "every:9"}}, "ws://portal.example.com", {"every:9"}},
      {{{"https_proxy", "p:1"}, {"no_proxy", "localhost,example.com"}}, "https://portal.example.com", {}},
      {{{"https_proxy", "p:1"}, {"no_proxy", "localhost, example.com"}}, "https://example.com", {}},
      {{{"https_proxy", "p:1"}, {"no_proxy", ".example.com"}}, "https://example.com", {"p:1"}},
      {{{"https_proxy", "p:1"}, {"NO_PROXY", ".example.com"}}, "https://a.example.com", {}},
      {{{"https_proxy", "p:1"}, {"no_proxy", "*"}}, "https://anything.net", {}},
      {{{"https_proxy", "p:1"}, {"no_proxy", "notexample.com"}}, "https://example.com", {"p:1"}},
      {{{"https_proxy", "http://user:pw@p:1"}}, "https://portal.example.com", {}},  // credentials do not parse
  };
  for (const auto& c : cases) {
    ScopedEnvironment environment(c.environment);
    EXPECT_EQ(Discover(QelWebProxySystemGetEnvironment(), c.target), c.proxies) << c.target;
  }
}

TEST_F(QelWebProxyResolverTest, DestructionDropsQueuedLookUpsWithoutLeaks) {
  CountingAllocator allocator;
  ScopedEnvironment environment(Variables{{"https_proxy", "p:1"}});
  QelWebProxyResolver resolver;
  ASSERT_NE(QelWebProxyResolverConstruct(&resolver, nullptr, allocator), nullptr);
  QelUri uri;
  ASSERT_NE(QelUriConstructCStr(&uri, "https://portal.example.com", allocator), nullptr);
  Outcome outcomes[8];
  for (Outcome& outcome : outcomes) ASSERT_TRUE(QelWebProxyResolverDiscover(&resolver, &uri, &Deliver, &outcome));
  QelUriDestruct(&uri);
  QelWebProxyResolverDestruct(&resolver);
  // Look-ups run in the order asked: those delivered come first.
  bool dropped = false;
  for (Outcome& outcome : outcomes) {
    std::lock_guard<std::mutex> hold(outcome.lock);
    if (outcome.done) {
      EXPECT_FALSE(dropped);
      EXPECT_EQ(outcome.proxies, (std::vector<std::string>{"p:1"}));
    }
    dropped = dropped || !outcome.done;
  }
  allocator.ExpectNoLeaks();
}

}  // namespace
