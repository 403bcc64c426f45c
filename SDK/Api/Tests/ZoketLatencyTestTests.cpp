// The reflector latency test: the pool list's reading, a run against nginx
// serving the list over HTTPS and coturn answering the probes, and the runs
// that end without an answer.
#include "Api/ZoketApi.h"
#include "Api/ZoketLatencyTest.h"
#include "Ice/Tests/QelStunPeerProcess.h"
#include "Json/QelJsonValue.h"
#include "Os/QelMallocAllocator.h"
#include "Support/QelLoopbackPeers.h"
#include "Support/QelPeerProcess.h"
#include "Turn/Tests/QelTurnServerProcess.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr const char* kLatencyNginx = "/usr/sbin/nginx";

struct LatencyTestSeen {
  std::string host;
  double latitude;
  double longitude;
};

std::vector<LatencyTestSeen> LatencyTestReflectors(const char* json) {
  std::vector<LatencyTestSeen> seen;
  QelJson body;
  EXPECT_NE(QelJsonConstruct(&body, json, QelAllocatorGetDefault()), nullptr) << json;
  ZoketLatencyTestForEachReflector(
      &body,
      [](const char* host, QelFloat64 latitude, QelFloat64 longitude, QelVoidPtr context) {
        static_cast<std::vector<LatencyTestSeen>*>(context)->push_back({host, latitude, longitude});
      },
      &seen);
  QelJsonDestruct(&body);
  return seen;
}

// The reports of one run.
struct LatencyTestRun {
  std::mutex lock;
  std::condition_variable changed;
  int firsts = 0;
  bool complete = false;
  bool noResponse = false;
  std::vector<std::string> results;  // reflector "=" result, per probe

  static void OnFirst(const ZoketLatencyTest*, const ZoketLatencyTestData*, QelVoidPtr data) {
    auto* run = static_cast<LatencyTestRun*>(data);
    std::lock_guard<std::mutex> hold(run->lock);
    ++run->firsts;
  }
  static void OnComplete(const ZoketLatencyTest*, const QelVector_ZoketLatencyTestData* probes, QelBool noResponse,
                         QelVoidPtr data) {
    auto* run = static_cast<LatencyTestRun*>(data);
    std::lock_guard<std::mutex> hold(run->lock);
    for (const ZoketLatencyTestData* probe = probes->begin; probe != probes->end; ++probe)
      run->results.push_back(std::string(QelStringCStr(ZoketLatencyTestDataGetReflector(probe->object))) + "=" +
                             QelStringCStr(ZoketLatencyTestDataGetResult(probe->object)));
    run->noResponse = noResponse;
    run->complete = true;
    run->changed.notify_all();
  }
  bool WaitComplete(std::chrono::seconds limit) {
    std::unique_lock<std::mutex> hold(lock);
    return changed.wait_for(hold, limit, [&] { return complete; });
  }
};

TEST(ZoketLatencyTestReflectors, AtMostTwoConsecutiveReflectorsOfEveryPoolWithItsLocation) {
  ASSERT_TRUE(ZoketClientInitialize());
  const auto one = LatencyTestReflectors(
      R"({"pools":[{"name":"a","location":{"lat":48.5,"lon":2.25},"reflectors":[{"fqdn":"r1.test"}]}]})");
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].host, "r1.test");
  EXPECT_EQ(one[0].latitude, 48.5);
  EXPECT_EQ(one[0].longitude, 2.25);

  const char* five = R"({"pools":[{"name":"b","reflectors":[{"fqdn":"0"},{"fqdn":"1"},{"fqdn":"2"},{"fqdn":"3"},)"
                     R"({"fqdn":"4"}]}]})";
  for (int draw = 0; draw < 20; ++draw) {
    const auto picked = LatencyTestReflectors(five);
    ASSERT_EQ(picked.size(), 2u);
    EXPECT_EQ((std::stoi(picked[0].host) + 1) % 5, std::stoi(picked[1].host));
    EXPECT_EQ(picked[0].latitude, 0.0);
  }
  const struct {
    const char* json;
    std::size_t probes;
  } cases[] = {
      {R"({"pools":[{"name":"empty","reflectors":[]},{"name":"c","reflectors":[{"fqdn":"x"}]}]})", 1},
      {R"({"pools":[{"reflectors":[{"host":"no fqdn"},{"fqdn":7}]}]})", 0},
      {R"({"pools":"not an array"})", 0},
      {R"({"other":1})", 0},
      {R"({"pools":[3,{"reflectors":[{"fqdn":"y"},{"fqdn":"z"}],"location":{"lat":"n"}}]})", 2},
  };
  for (const auto& c : cases) EXPECT_EQ(LatencyTestReflectors(c.json).size(), c.probes) << c.json;
  ZoketClientUninitialize();
}

class ZoketLatencyTestRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ZoketClientInitialize());
    library = true;
    ASSERT_NE(ZoketClientGetTransport(&transport), nullptr);
    ASSERT_NE(ZoketLatencyTestConstruct(&test, &transport, QelAllocatorGetDefault()), nullptr);
    ZoketLatencyTestSetUserData(test.object, &run);
  }
  void TearDown() override {
    // The completion wakes the test while the timer's callback still holds
    // the run: the stop waits for it, so that the test goes here and not on
    // the timer thread after the library stopped.
    if (test.ref != nullptr) ZoketLatencyTestStop(test.object);
    if (test.ref != nullptr) ZoketLatencyTestDestruct(&test);
    if (transport.ref != nullptr) ZoketTransportDestruct(&transport);
    if (library) ZoketClientUninitialize();
  }
  QelBool Run(const std::string& url, QelTime deadline, const ZoketTlsConfig* tlsConfig = nullptr) {
    QelString text;
    QelStringConstructCStr(&text, url.c_str(), QelAllocatorGetDefault());
    const QelBool sent = ZoketLatencyTestGetConfigAndRun(test.object, &text, deadline, tlsConfig,
                                                         LatencyTestRun::OnFirst, LatencyTestRun::OnComplete);
    QelStringDestruct(&text);
    return sent;
  }

  bool library = false;
  ZoketTransport transport{};
  ZoketLatencyTest test{};
  LatencyTestRun run;
};

TEST_F(ZoketLatencyTestRunTest, OnlyHttpAndHttpsAreFetched) {
  EXPECT_FALSE(Run("ftp://127.0.0.1/static/poolreflectors.json", QelTimeFromMilliseconds(100)));
  EXPECT_FALSE(Run("not a url", QelTimeFromMilliseconds(100)));
}

// The fault: a server that accepts and never answers held the run (and the
// log-in waiting for it) forever. The fetch deadline now completes it.
TEST_F(ZoketLatencyTestRunTest, AServerThatNeverAnswersEndsTheRunAtTheFetchDeadline) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  ZoketLatencyTestSetFetchTimeout(test.object, QelTimeFromMilliseconds(300));
  ASSERT_TRUE(Run("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/static/poolreflectors.json",
                  QelTimeFromMilliseconds(500)));
  EXPECT_TRUE(run.WaitComplete(std::chrono::seconds(10)));
  EXPECT_TRUE(run.noResponse);
  EXPECT_TRUE(run.results.empty());
  EXPECT_EQ(run.firsts, 0);
  close(listener);
}

// nginx serving the pool list over HTTPS, coturn's STUN port as the one
// reflector.
class ZoketLatencyTestInteropTest : public ZoketLatencyTestRunTest {
 protected:
  void SetUp() override {
    if (!qel::test::ProgramExists(kLatencyNginx)) {
      if (qel::test::RunningInCi()) FAIL() << kLatencyNginx << " is missing";
      GTEST_SKIP() << kLatencyNginx << " is missing";
    }
    turn.Start("latency-turn-");
    if (HasFatalFailure() || IsSkipped()) return;
    ZoketLatencyTestRunTest::SetUp();
    folder = std::filesystem::temp_directory_path() / ("zoket-latency-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder + "/www/static");
    ASSERT_TRUE(qel::test::MakeLocalhostCertificate(folder));
    std::ofstream(folder + "/www/static/poolreflectors.json")
        << R"({"pools":[{"name":"local","location":{"lat":1.5,"lon":-2.5},"reflectors":[{"fqdn":"127.0.0.1"}]}]})";
    std::ofstream(folder + "/www/static/broken.json") << "this is no JSON";
    port = qel::test::FreePort();
    std::ofstream(folder + "/nginx.conf")
        << "daemon off;\nmaster_process off;\npid " << folder << "/nginx.pid;\nerror_log " << folder
        << "/error.log;\nevents {}\nhttp {\n  access_log off;\n  server {\n    listen 127.0.0.1:" << port
        << " ssl;\n    root " << folder << "/www;\n    ssl_certificate " << folder
        << "/certificate.pem;\n    ssl_certificate_key " << folder << "/key.pem;\n  }\n}\n";
    nginx = std::make_unique<qel::test::PeerProcess>(
        std::vector<std::string>{kLatencyNginx, "-p", folder, "-c", folder + "/nginx.conf"}, folder + "/nginx.log");
    ASSERT_TRUE(qel::test::WaitForPort(port));
    ZoketLatencyTestSetReflectorPort(test.object, static_cast<QelUint16>(turn.port()));
    // The server's own certificate is the one authority the fetch trusts.
    std::ifstream certificate(folder + "/certificate.pem");
    const std::string pem((std::istreambuf_iterator<char>(certificate)), std::istreambuf_iterator<char>());
    ASSERT_NE(ZoketTlsConfigConstruct(&trust, nullptr, nullptr, nullptr, pem.c_str(), nullptr, nullptr, nullptr,
                                      QelAllocatorGetDefault()),
              nullptr);
    trusted = true;
  }
  void TearDown() override {
    if (trusted) ZoketTlsConfigDestruct(&trust);
    ZoketLatencyTestRunTest::TearDown();
    nginx.reset();
    turn.Stop();
    if (!folder.empty()) std::filesystem::remove_all(folder);
  }
  std::string Url(const char* path) { return "https://127.0.0.1:" + std::to_string(port) + path; }

  qel::test::TurnServerProcess turn;
  std::unique_ptr<qel::test::PeerProcess> nginx;
  std::string folder;
  unsigned port = 0;
  ZoketTlsConfig trust{};
  bool trusted = false;
};

TEST_F(ZoketLatencyTestInteropTest, TheReflectorAnswersFirstAndTheRunListsIt) {
  ASSERT_TRUE(Run(Url("/static/poolreflectors.json"), QelTimeFromMilliseconds(500), &trust));
  ASSERT_TRUE(run.WaitComplete(std::chrono::seconds(15)));
  EXPECT_EQ(run.firsts, 1);
  EXPECT_FALSE(run.noResponse);
  ASSERT_EQ(run.results.size(), 1u);
  EXPECT_EQ(run.results[0].rfind("127.0.0.1:" + std::to_string(turn.port()) + "=127.0.0.1:", 0), 0u) << run.results[0];
}

TEST_F(ZoketLatencyTestInteropTest, AMissingOrUnreadableListCompletesAtOnceWithNoResponse) {
  for (const char* path : {"/static/missing.json", "/static/broken.json"}) {
    SCOPED_TRACE(path);
    run.complete = false;
    run.results.clear();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(Run(Url(path), QelTimeFromSeconds(30), &trust));
    ASSERT_TRUE(run.WaitComplete(std::chrono::seconds(10)));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_TRUE(run.noResponse);
    EXPECT_TRUE(run.results.empty());
  }
  EXPECT_EQ(run.firsts, 0);
}

// The fault: the list was fetched from whatever server answered, its
// certificate unchecked. A server no trusted authority vouches for now gives
// no list: not with the system's roots, not with authorities that name
// someone else. The refused handshake may end the connection before the
// request is queued (the run is then not started) or after (the run completes
// with no response); either way no reflector is probed.
TEST_F(ZoketLatencyTestInteropTest, AServerNoTrustedAuthorityVouchesForGivesNoList) {
  std::filesystem::create_directories(folder + "/other");
  ASSERT_TRUE(qel::test::MakeLocalhostCertificate(folder + "/other"));
  ZoketTlsConfig stranger;
  ASSERT_NE(
      ZoketTlsConfigConstruct(&stranger, nullptr, nullptr, nullptr, nullptr,
                              (folder + "/other/certificate.pem").c_str(), nullptr, nullptr, QelAllocatorGetDefault()),
      nullptr);
  const ZoketTlsConfig* configs[] = {nullptr, &stranger};
  for (const ZoketTlsConfig* config : configs) {
    run.complete = false;
    if (Run(Url("/static/poolreflectors.json"), QelTimeFromSeconds(30), config)) {
      EXPECT_TRUE(run.WaitComplete(std::chrono::seconds(15)));
      EXPECT_TRUE(run.noResponse);
    }
    EXPECT_TRUE(run.results.empty());
  }
  EXPECT_EQ(run.firsts, 0);
  ZoketTlsConfigDestruct(&stranger);
}

}  // namespace
