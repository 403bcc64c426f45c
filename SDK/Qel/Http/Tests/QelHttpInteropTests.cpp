// Our client and server against real peers on loopback: a raw Python server
// for framing edge cases, curl against our server, nginx serving static files
// over keep-alive connections, and lighttpd answering HEAD, conditional
// requests and a streamed CGI script.
#include "Http/Tests/QelHttpPeerFiles.h"
#include "Http/Tests/QelHttpTestNetwork.h"
#include "Net/QelCsTlsModule.h"
#include "Net/QelCsTlsTransport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using qel::test::Exchange;
using qel::test::MakeWorkFolder;
using qel::test::PeerProcess;
using qel::test::ReadFile;
using qel::test::RecordingClient;
using qel::test::WarningWatch;

constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kCurl = "/usr/bin/curl";
constexpr const char* kNginx = "/usr/sbin/nginx";
constexpr const char* kLighttpd = "/usr/sbin/lighttpd";
const std::string kStubBody = "{\"servers\":[\"a.example\",\"b.example\"]}";

// The Python stub, with one client connection to it.
class HttpStubInterop : public qel::test::HttpNetworkTest {
 protected:
  void SetUp() override {
    QEL_HTTP_REQUIRE_PEER(kPython);
    HttpNetworkTest::SetUp();
    folder_ = MakeWorkFolder("stub");
    ASSERT_FALSE(folder_.empty());
    stub_ = std::make_unique<PeerProcess>(
        std::vector<std::string>{kPython, std::string(QEL_TEST_SUPPORT_DIR) + "/QelHttpEdgeCaseServer.py"},
        folder_ + "/stub.log");
    for (int i = 0; i < 250 && port_ == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      port_ = static_cast<unsigned>(std::atoi(ReadFile(folder_ + "/stub.log").c_str()));
    }
    ASSERT_NE(port_, 0u);
    client_ = std::make_unique<RecordingClient>(transport_);
    ASSERT_TRUE(client_->constructed());
    ASSERT_TRUE(QelHttpClientOpenConnection(client_->get(), "127.0.0.1", static_cast<QelInt>(port_), &handle_));
  }
  void TearDown() override {
    if (handle_ != nullptr) QelHttpClientCloseConnection(client_->get(), handle_);
    client_.reset();
    stub_.reset();
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
    if (port_ != 0) HttpNetworkTest::TearDown();
  }
  bool Send(Exchange* exchange) {
    return QelHttpClientSendRequest(client_->get(), handle_, &exchange->request, &exchange->response);
  }
  std::string Uri(const char* path) { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  std::string folder_;
  std::unique_ptr<PeerProcess> stub_;
  unsigned port_ = 0;
  std::unique_ptr<RecordingClient> client_;
  QelHttpConnectionHandle handle_ = nullptr;
};

TEST_F(HttpStubInterop, ChunkExtensionsTrailersAndBytewiseAnswersOnOneConnection) {
  const char* paths[] = {"/ext", "/split", "/split-chunked", "/ext"};
  size_t done = 0;
  for (const char* path : paths) {
    Exchange exchange(Uri(path));
    ASSERT_TRUE(Send(&exchange)) << path;
    ASSERT_TRUE(client_->WaitFor(++done)) << path;
    EXPECT_EQ(QelHttpResponseGetStatusCode(&exchange.response), 200) << path;
    EXPECT_EQ(exchange.body(), kStubBody) << path;
    EXPECT_EQ(exchange.response.contentLength, static_cast<QelInt>(kStubBody.size())) << path;
  }
}

struct StepCase {
  const char* method;
  const char* path;
  int status;
  std::string body;
};

// Unasked interim answers, a trailer that comes in later reads, and answers
// that announce a body they do not carry, in turn on one keep-alive
// connection: every exchange gets its own final answer, and the next one
// still finds the connection in step.
TEST_F(HttpStubInterop, InterimAnswersLateTrailersAndBodilessAnswersKeepTheConnectionInStep) {
  const StepCase cases[] = {
      {"GET", "/continue", 200, kStubBody},     {"GET", "/interims", 200, kStubBody},
      {"GET", "/late-trailer", 200, kStubBody}, {"GET", "/ext", 200, kStubBody},
      {"HEAD", "/servers.json", 200, ""},       {"GET", "/no-content", 204, ""},
      {"GET", "/not-modified", 304, ""},        {"GET", "/ext", 200, kStubBody},
  };
  size_t done = 0;
  for (const StepCase& c : cases) {
    Exchange exchange(Uri(c.path), c.method);
    ASSERT_TRUE(Send(&exchange)) << c.method << " " << c.path;
    ASSERT_TRUE(client_->WaitFor(++done)) << c.method << " " << c.path;
    EXPECT_EQ(client_->count(), done) << c.method << " " << c.path;
    EXPECT_EQ(client_->exchange(done - 1).request, &exchange.request) << c.method << " " << c.path;
    EXPECT_EQ(QelHttpResponseGetStatusCode(&exchange.response), c.status) << c.method << " " << c.path;
    EXPECT_EQ(exchange.body(), c.body) << c.method << " " << c.path;
  }
}

// No length and no chunks: the body is everything until the server closes.
TEST_F(HttpStubInterop, BodyEndingWithTheConnectionIsReadUntilTheClose) {
  Exchange exchange(Uri("/until-close"));
  ASSERT_TRUE(Send(&exchange));
  ASSERT_TRUE(client_->WaitFor(1));
  std::string expected;
  for (int i = 0; i < 5000; ++i) expected.push_back(static_cast<char>('a' + i % 26));
  EXPECT_EQ(QelHttpResponseGetStatusCode(&exchange.response), 200);
  EXPECT_EQ(exchange.body(), expected);
  EXPECT_EQ(exchange.response.contentLength, 5000);
  // The connection ended with the answer: it takes no further exchange.
  Exchange next(Uri("/ext"));
  EXPECT_FALSE(Send(&next));
  EXPECT_EQ(client_->count(), 1u);
}

// Each refused answer is reported by a warning and never delivered.
TEST_F(HttpStubInterop, MalformedAndOversizedAnswersAreDropped) {
  struct Case {
    const char* path;
    const char* warning;
  };
  for (const Case& c : {Case{"/bad-status", "cannot be parsed"}, Case{"/huge-chunk", "cannot be framed"},
                        Case{"/oversized", "exceeded maximum size"}}) {
    WarningWatch warnings;
    QelHttpConnectionHandle handle = nullptr;
    ASSERT_TRUE(QelHttpClientOpenConnection(client_->get(), "127.0.0.1", static_cast<QelInt>(port_), &handle));
    Exchange exchange(Uri(c.path));
    ASSERT_TRUE(QelHttpClientSendRequest(client_->get(), handle, &exchange.request, &exchange.response));
    EXPECT_TRUE(warnings.WaitFor(c.warning)) << c.path;
    QelHttpClientCloseConnection(client_->get(), handle);
  }
  EXPECT_EQ(client_->count(), 0u);
}

// A server that never answers: nothing is reported, and the connection
// closes cleanly with the request still in flight.
TEST_F(HttpStubInterop, SilentServerReportsNothingAndClosesCleanly) {
  Exchange exchange(Uri("/never"));
  ASSERT_TRUE(Send(&exchange));
  Exchange second(Uri("/ext"));
  EXPECT_FALSE(Send(&second));  // one exchange at a time
  QelHttpClientCloseConnection(client_->get(), handle_);
  handle_ = nullptr;
  EXPECT_EQ(client_->count(), 0u);
}

// The portal's blocking call against a server that never answers: the
// time-out (30 s of real time: the timers run on the monotonic clock) ends
// it, and an answer arriving later would find nothing waiting.
TEST_F(HttpStubInterop, PortalCallTimesOutOnASilentServer) {
  QelTimerManagerThreaded timers;
  ASSERT_NE(QelTimerManagerConstructThreaded(&timers, "PortalTimers", QelThreadGetNormalPriority(), 1,
                                             QelAllocatorGetDefault()),
            nullptr);
  QelPortalHttpClient portal;
  ASSERT_NE(QelPortalHttpClientConstruct(&portal, nullptr, nullptr, false, QelAllocatorGetDefault()), nullptr);
  QelString host;
  QelStringConstructCStr(&host, "127.0.0.1", QelAllocatorGetDefault());
  const QelPortalHttpTarget target{&host, static_cast<QelInt>(port_), QelTimerManagerThreadedGetManager(&timers),
                                   QelAllocatorGetDefault()};
  Exchange exchange(Uri("/never"), "POST");
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(QelPortalHttpClientSendRequestSync(&portal, &target, &exchange.request, &exchange.response),
            QEL_PORTALHTTP_RESULT_TimedOut);
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::nanoseconds(QEL_PORTALHTTP_TIMEOUT));
  QelStringDestruct(&host);
  QelPortalHttpClientDestruct(&portal);
  QelTimerManagerThreadedStop(&timers);
  QelTimerManagerDestructThreaded(&timers);
}

// Our server with a fixed answer, driven by curl.
class HttpCurlInterop : public qel::test::HttpNetworkTest {
 protected:
  void SetUp() override {
    QEL_HTTP_REQUIRE_PEER(kCurl);
    HttpNetworkTest::SetUp();
    QelTransportAddress local;
    ASSERT_TRUE(qel::test::LoopbackAddress(transport_, 0, &local));
    ASSERT_NE(QelHttpServerConstruct(&server_, transport_, &local, Handle, this, QelAllocatorGetDefault()), nullptr);
    QelTransportAddressDestruct(&local);
    constructed_ = true;
  }
  void TearDown() override {
    if (constructed_) QelHttpServerDestruct(&server_);
    if (constructed_) HttpNetworkTest::TearDown();
  }
  static void Handle(QelHttpServer*, QelHttpRequest* request, QelHttpResponse* response, void*) {
    QelHttpResponseSetStatusCode(response, QelStringEqualCStr(&request->target, "/missing") ? 404 : 200);
    QelString body;
    QelStringConstructFormat(&body, QelAllocatorGetDefault(), "%s %s", QelStringCStr(&request->method),
                             QelStringCStr(&request->target));
    QelHttpResponseSetBody(response, "text/plain", &body);
    QelStringDestruct(&body);
  }
  // curl's output for the arguments; its exit status must be 0.
  std::string Curl(const std::string& arguments) {
    const std::string command = std::string(kCurl) + " -sS --max-time 10 " + arguments;
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    char buffer[512];
    for (size_t n; pipe != nullptr && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    EXPECT_EQ(pipe != nullptr ? pclose(pipe) : -1, 0) << command;
    return output;
  }
  std::string Url(const char* path) {
    return "http://127.0.0.1:" + std::to_string(qel::test::ListeningPort(&server_.endpoint)) + path;
  }

  QelHttpServer server_;
  bool constructed_ = false;
};

TEST_F(HttpCurlInterop, KeepAliveRequestsShareOneConnection) {
  const std::string format = "-w ' %{http_code} %{num_connects} %header{connection}\\n' ";
  const std::string output = Curl("-H 'Connection: keep-alive' " + format + Url("/first") + " " + Url("/missing") +
                                  " --next -H 'Connection: keep-alive' " + format + "-d posted " + Url("/third"));
  EXPECT_EQ(output, "GET /first 200 1 Keep-Alive\nGET /missing 404 0 Keep-Alive\nPOST /third 200 0 Keep-Alive\n");
}

TEST_F(HttpCurlInterop, WithoutKeepAliveEachRequestGetsItsOwnConnection) {
  const std::string output =
      Curl("-w ' %{http_code} %{num_connects} %header{connection}\\n' " + Url("/a") + " " + Url("/b"));
  EXPECT_EQ(output, "GET /a 200 1 close\nGET /b 200 1 close\n");
}

// nginx serving static files from a folder of its own.
class HttpNginxInterop : public qel::test::HttpNetworkTest {
 protected:
  void SetUp() override { StartNginx(false); }

  // With `tls`, nginx answers over TLS with a certificate made for the test.
  void StartNginx(bool tls) {
    QEL_HTTP_REQUIRE_PEER(kNginx);
    HttpNetworkTest::SetUp();
    started_ = true;
    folder_ = MakeWorkFolder("nginx");
    ASSERT_FALSE(folder_.empty());
    mkdir((folder_ + "/www").c_str(), 0755);
    std::ofstream(folder_ + "/www/servers.json") << kStubBody;
    std::ofstream(folder_ + "/www/large.txt") << std::string(300000, 'L');
    port_ = qel::test::FreePort();
    if (tls) {
      const std::string make =
          "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 -subj "
          "/CN=127.0.0.1 -keyout " +
          folder_ + "/key.pem -out " + folder_ + "/certificate.pem 2>/dev/null";
      ASSERT_EQ(std::system(make.c_str()), 0) << "openssl could not make the test certificate";
    }
    std::ofstream(folder_ + "/nginx.conf")
        << "daemon off;\nworker_processes 1;\nuser nobody nogroup;\n"
        << "error_log " << folder_ << "/error.log;\npid " << folder_ << "/nginx.pid;\n"
        << "events { worker_connections 64; }\n"
        << "http {\n  log_format connection '$connection $request_uri';\n"
        << "  access_log " << folder_ << "/access.log connection;\n"
        << "  client_body_temp_path " << folder_ << "/body;\n  proxy_temp_path " << folder_ << "/proxy;\n"
        << "  fastcgi_temp_path " << folder_ << "/fastcgi;\n  uwsgi_temp_path " << folder_ << "/uwsgi;\n"
        << "  scgi_temp_path " << folder_ << "/scgi;\n"
        << "  types { application/json json; text/plain txt; }\n  keepalive_requests 100;\n"
        << "  server {\n    listen 127.0.0.1:" << port_ << (tls ? " ssl" : "") << ";\n    root " << folder_ << "/www;\n"
        << (tls ? "    ssl_certificate " + folder_ + "/certificate.pem;\n    ssl_certificate_key " + folder_ +
                      "/key.pem;\n"
                : std::string())
        << "    location = /old { return 301 /servers.json; }\n  }\n}\n";
    nginx_ = std::make_unique<PeerProcess>(
        std::vector<std::string>{kNginx, "-p", folder_, "-c", folder_ + "/nginx.conf"}, folder_ + "/nginx.out");
    ASSERT_TRUE(qel::test::WaitForPort(port_)) << ReadFile(folder_ + "/error.log");
  }
  void TearDown() override {
    nginx_.reset();
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
    if (started_) HttpNetworkTest::TearDown();
  }

  std::string folder_;
  unsigned port_ = 0;
  bool started_ = false;
  std::unique_ptr<PeerProcess> nginx_;
};

// As the client fetches its server list: a JSON file, then a redirect, a
// missing file and a larger file, all on one keep-alive connection.
// nginx over TLS: the client fetches its server list through the TLS
// transport over TCP, as it does from its portal.
class HttpsNginxInterop : public HttpNginxInterop {
 protected:
  void SetUp() override {
    StartNginx(true);
    if (HasFatalFailure() || IsSkipped()) return;
    ASSERT_TRUE(QelCsTlsInitialize());
    ASSERT_NE(QelCsTlsTransportConstruct(&tls_, nullptr, transport_, nullptr, QelAllocatorGetDefault()), nullptr);
    secure_ = QelCsTlsTransportGetBase(&tls_);
  }
  void TearDown() override {
    if (secure_ != nullptr) {
      QelCsTlsTransportDestruct(&tls_);
      QelCsTlsUninitialize();
    }
    HttpNginxInterop::TearDown();
  }

  QelCsTlsTransport tls_{};
  QelTransport* secure_ = nullptr;
};

TEST_F(HttpsNginxInterop, TheServerListComesOverTls) {
  RecordingClient client(secure_);
  ASSERT_TRUE(client.constructed());
  QelHttpConnectionHandle handle = nullptr;
  ASSERT_TRUE(QelHttpClientOpenConnection(client.get(), "127.0.0.1", static_cast<QelInt>(port_), &handle));
  size_t done = 0;
  for (const char* path : {"/servers.json", "/large.txt"}) {
    Exchange exchange("https://127.0.0.1:" + std::to_string(port_) + path);
    QelHttpRequestAddHeader(&exchange.request, "Connection", "keep-alive");
    ASSERT_TRUE(QelHttpClientSendRequest(client.get(), handle, &exchange.request, &exchange.response)) << path;
    ASSERT_TRUE(client.WaitFor(++done)) << path;
    EXPECT_EQ(QelHttpResponseGetStatusCode(&exchange.response), 200) << path;
    EXPECT_EQ(exchange.body(), std::string(path) == "/large.txt" ? std::string(300000, 'L') : std::string(kStubBody));
  }
  QelHttpClientCloseConnection(client.get(), handle);
}

TEST_F(HttpNginxInterop, StaticFilesRedirectAndMissingOnOneConnection) {
  RecordingClient client(transport_);
  ASSERT_TRUE(client.constructed());
  QelHttpConnectionHandle handle = nullptr;
  ASSERT_TRUE(QelHttpClientOpenConnection(client.get(), "127.0.0.1", static_cast<QelInt>(port_), &handle));
  struct Case {
    const char* path;
    int status;
    const char* contentType;
  };
  const Case cases[] = {{"/servers.json", 200, "application/json"},
                        {"/old", 301, "text/html"},
                        {"/nothing-here", 404, "text/html"},
                        {"/large.txt", 200, "text/plain"},
                        {"/servers.json", 200, "application/json"}};
  size_t done = 0;
  for (const Case& c : cases) {
    Exchange exchange("http://127.0.0.1:" + std::to_string(port_) + c.path);
    QelHttpRequestAddHeader(&exchange.request, "Connection", "keep-alive");
    ASSERT_TRUE(QelHttpClientSendRequest(client.get(), handle, &exchange.request, &exchange.response)) << c.path;
    ASSERT_TRUE(client.WaitFor(++done)) << c.path;
    EXPECT_EQ(QelHttpResponseGetStatusCode(&exchange.response), c.status) << c.path;
    EXPECT_STREQ(QelStringCStr(&exchange.response.contentType), c.contentType) << c.path;
    if (std::string(c.path) == "/servers.json") {
      EXPECT_EQ(exchange.body(), kStubBody);
    } else if (std::string(c.path) == "/large.txt") {
      EXPECT_EQ(exchange.body(), std::string(300000, 'L'));
    }
    if (c.status == 301) {
      const char* location = QelHttpResponseGetHeader(&exchange.response, "location");
      ASSERT_NE(location, nullptr);
      EXPECT_NE(std::string(location).find("/servers.json"), std::string::npos);
    }
  }
  QelHttpClientCloseConnection(client.get(), handle);
  // nginx logs a request after answering it.
  std::string log;
  for (int i = 0; i < 250 && std::count(log.begin(), log.end(), '\n') < 5; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    log = ReadFile(folder_ + "/access.log");
  }
  ASSERT_EQ(std::count(log.begin(), log.end(), '\n'), 5) << log;
  // One connection (the first field) carried every request.
  std::istringstream lines(log);
  std::string line, first;
  while (std::getline(lines, line)) {
    const std::string connection = line.substr(0, line.find(' '));
    if (first.empty()) first = connection;
    EXPECT_EQ(connection, first) << log;
  }
}

// lighttpd serving a file and a CGI script whose output it streams in chunks.
class HttpLighttpdInterop : public qel::test::HttpNetworkTest {
 protected:
  void SetUp() override {
    QEL_HTTP_REQUIRE_PEER(kLighttpd);
    QEL_HTTP_REQUIRE_PEER(kPython);
    HttpNetworkTest::SetUp();
    started_ = true;
    folder_ = MakeWorkFolder("lighttpd");
    ASSERT_FALSE(folder_.empty());
    mkdir((folder_ + "/www").c_str(), 0755);
    std::ofstream(folder_ + "/www/servers.json") << kStubBody;
    // The pauses keep the script running after its head, so that lighttpd
    // cannot know the length and streams the body chunked however late it
    // reads (a loaded machine let it see the whole output at once).
    std::ofstream(folder_ + "/www/stream.py")
        << "import sys, time\nsys.stdout.write('Content-Type: text/plain\\r\\n\\r\\n')\nsys.stdout.flush()\n"
        << "for i in range(3):\n    time.sleep(0.3)\n    sys.stdout.write('part %d\\n' % i)\n    sys.stdout.flush()\n";
    port_ = qel::test::FreePort();
    std::ofstream(folder_ + "/lighttpd.conf")
        << "server.document-root = \"" << folder_ << "/www\"\n"
        << "server.bind = \"127.0.0.1\"\nserver.port = " << port_ << "\n"
        << "server.errorlog = \"" << folder_ << "/error.log\"\n"
        << "server.modules = (\"mod_cgi\")\ncgi.assign = (\".py\" => \"" << kPython << "\")\n"
        << "server.stream-response-body = 2\n"
        << "mimetype.assign = (\".json\" => \"application/json\")\n";
    lighttpd_ = std::make_unique<PeerProcess>(
        std::vector<std::string>{kLighttpd, "-D", "-f", folder_ + "/lighttpd.conf"}, folder_ + "/lighttpd.out");
    ASSERT_TRUE(qel::test::WaitForPort(port_))
        << ReadFile(folder_ + "/lighttpd.out") << ReadFile(folder_ + "/error.log");
  }
  void TearDown() override {
    lighttpd_.reset();
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
    if (started_) HttpNetworkTest::TearDown();
  }

  std::string folder_;
  unsigned port_ = 0;
  bool started_ = false;
  std::unique_ptr<PeerProcess> lighttpd_;
};

// A file, HEAD for it, a conditional GET answered 304, the CGI script's
// chunked output, a missing file and the file again, in turn on one
// keep-alive connection.
TEST_F(HttpLighttpdInterop, HeadNotModifiedAndStreamedCgiOnOneConnection) {
  RecordingClient client(transport_);
  ASSERT_TRUE(client.constructed());
  QelHttpConnectionHandle handle = nullptr;
  ASSERT_TRUE(QelHttpClientOpenConnection(client.get(), "127.0.0.1", static_cast<QelInt>(port_), &handle));
  std::string entityTag;
  struct Case {
    const char* method;
    const char* path;
    bool conditional;
    int status;
    std::string body;
  };
  const Case cases[] = {
      {"GET", "/servers.json", false, 200, kStubBody}, {"HEAD", "/servers.json", false, 200, ""},
      {"GET", "/servers.json", true, 304, ""},         {"GET", "/stream.py", false, 200, "part 0\npart 1\npart 2\n"},
      {"GET", "/nothing-here", false, 404, ""},        {"GET", "/servers.json", false, 200, kStubBody},
  };
  size_t done = 0;
  for (const Case& c : cases) {
    Exchange exchange("http://127.0.0.1:" + std::to_string(port_) + c.path, c.method);
    QelHttpRequestAddHeader(&exchange.request, "Connection", "keep-alive");
    if (c.conditional) QelHttpRequestAddHeader(&exchange.request, "If-None-Match", entityTag.c_str());
    ASSERT_TRUE(QelHttpClientSendRequest(client.get(), handle, &exchange.request, &exchange.response))
        << c.method << " " << c.path;
    ASSERT_TRUE(client.WaitFor(++done)) << c.method << " " << c.path;
    EXPECT_EQ(QelHttpResponseGetStatusCode(&exchange.response), c.status) << c.method << " " << c.path;
    if (c.status != 404) {
      EXPECT_EQ(exchange.body(), c.body) << c.method << " " << c.path;
    }
    if (done == 1) {
      const char* tag = QelHttpResponseGetHeader(&exchange.response, "ETag");
      ASSERT_NE(tag, nullptr);
      entityTag = tag;
    }
    if (std::string(c.method) == "HEAD") {
      EXPECT_STREQ(QelHttpResponseGetHeader(&exchange.response, "Content-Length"),
                   std::to_string(kStubBody.size()).c_str());
    }
    if (std::string(c.path) == "/stream.py") {
      EXPECT_STREQ(QelHttpResponseGetHeader(&exchange.response, "Transfer-Encoding"), "chunked");
    }
  }
  QelHttpClientCloseConnection(client.get(), handle);
}

}  // namespace
