// Our STUN messages against a real STUN server (coturn's turnserver) over UDP
// and TCP, IPv4 and IPv6 loopback, and a real STUN client
// (turnutils_stunclient) against a responder built from our codec.
#include "Crypto/QelMd5.h"
#include "Ice/Tests/QelStunPeerProcess.h"
#include "Ice/Tests/QelStunRawSocket.h"
#include "Ice/Tests/QelStunTestSupport.h"

#include <poll.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

using qel::test::Bytes;
using qel::test::Packet;
using qel::test::Parsed;

constexpr char kTurnServer[] = "/usr/bin/turnserver";
constexpr char kStunClient[] = "/usr/bin/turnutils_stunclient";
constexpr char kPython[] = "/usr/bin/python3";

#define QEL_REQUIRE_PEER(path)                                       \
  do {                                                               \
    if (!qel::test::ProgramExists(path)) {                           \
      if (qel::test::RunningInCi()) FAIL() << path << " is missing"; \
      GTEST_SKIP() << path << " is missing";                         \
    }                                                                \
  } while (false)

sockaddr_storage Loopback(int family, int port, socklen_t* length) {
  sockaddr_storage storage{};
  if (family == AF_INET) {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    v4->sin_family = AF_INET;
    v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    v4->sin_port = htons(static_cast<uint16_t>(port));
    *length = sizeof *v4;
  } else {
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    v6->sin6_family = AF_INET6;
    v6->sin6_addr = in6addr_loopback;
    v6->sin6_port = htons(static_cast<uint16_t>(port));
    *length = sizeof *v6;
  }
  return storage;
}

bool Readable(int fd, int milliseconds) {
  pollfd entry{fd, POLLIN, 0};
  return poll(&entry, 1, milliseconds) == 1;
}

// One socket to the server: datagrams are retried while the server starts,
// streams read whole messages by the header's length.
class Client {
 public:
  Client(int family, int type, int port) : type_(type) {
    socklen_t length;
    const sockaddr_storage server = Loopback(family, port, &length);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    do {
      if (fd_ >= 0) close(fd_);
      fd_ = socket(family, type, 0);
      if (connect(fd_, reinterpret_cast<const sockaddr*>(&server), length) == 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < deadline);
  }
  ~Client() {
    if (fd_ >= 0) close(fd_);
  }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Sends the request and returns the answer, empty when none came.
  Bytes Exchange(const Bytes& request) {
    const int attempts = type_ == SOCK_DGRAM ? 25 : 1;
    for (int i = 0; i < attempts; ++i) {
      if (send(fd_, request.data(), request.size(), 0) != static_cast<ssize_t>(request.size())) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        continue;
      }
      if (type_ == SOCK_DGRAM) {
        if (!Readable(fd_, 200)) continue;
        Bytes answer(2048);
        const ssize_t n = recv(fd_, answer.data(), answer.size(), 0);
        if (n > 0) return Bytes(answer.begin(), answer.begin() + n);
        // Refused: the server is not listening yet.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        continue;
      }
      Bytes answer = Read(20);
      if (answer.size() != 20) return {};
      const Bytes rest = Read(static_cast<std::size_t>(answer[2] << 8 | answer[3]));
      answer.insert(answer.end(), rest.begin(), rest.end());
      return answer;
    }
    return {};
  }

  QelSocketAddress LocalAddress() const { return qel::test::BoundAddress(fd_); }

 private:
  Bytes Read(std::size_t n) {
    Bytes bytes(n);
    std::size_t done = 0;
    while (done < n && Readable(fd_, 5000)) {
      const ssize_t got = recv(fd_, bytes.data() + done, n - done, 0);
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    return bytes;
  }

  int type_;
  int fd_ = -1;
};

// A request destroyed at the end of its scope.
struct OwnedMessage {
  QelStunMessage message{};
  bool built = false;
  ~OwnedMessage() {
    if (built) QelStunMessageDestruct(&message);
  }
};

class StunInteropTest : public qel::test::StunTest {
 protected:
  // Starts turnserver for STUN only on both loopback addresses.
  void StartServer(const std::vector<std::string>& extra = {}) {
    port_ = qel::test::FreeLoopbackPort();
    ASSERT_NE(port_, 0);
    const std::string directory = ::testing::TempDir();
    std::vector<std::string> argv = qel::test::StunServerCommand(port_, directory);
    argv.insert(argv.end(), extra.begin(), extra.end());
    server_ =
        std::make_unique<qel::test::PeerProcess>(argv, directory + "turnserver-" + std::to_string(port_) + ".log");
    ASSERT_TRUE(server_->started());
  }
  void TearDown() override {
    server_.reset();
    StunTest::TearDown();
  }

  // A new Binding request with the attributes that `add` appends.
  template <class Add>
  Bytes Request(OwnedMessage* owned, Add add, const Bytes& key = {}) {
    QelStunMessage* message = &owned->message;
    owned->built =
        QelStunMessageConstruct(message, QEL_STUN_METHOD_BINDING, QEL_STUN_CLASS_REQUEST, allocator) != nullptr;
    EXPECT_TRUE(owned->built);
    if (!owned->built) return {};
    add(message);
    if (!key.empty()) {
      EXPECT_TRUE(QelStunMessageAddMessageIntegrity(message, key.data(), key.size(), allocator));
    }
    QelDataBuffer out;
    QelDataBufferConstruct(&out, 0, allocator);
    EXPECT_TRUE(QelStunMessageSerialize(message, &out, allocator));
    Bytes bytes = qel::test::Content(&out);
    QelDataBufferDestruct(&out);
    return bytes;
  }
  Bytes Request(OwnedMessage* owned) {
    return Request(owned, [](QelStunMessage*) {});
  }

  void Append(QelStunMessage* message, QelUint16 type, const std::string& value) {
    QelStunAttribute attribute;
    ASSERT_NE(QelStunAttributeConstruct(&attribute, type, value.data(), value.size(), allocator), nullptr);
    EXPECT_TRUE(QelVector_QelStunAttributePushBack(&message->attributes, &attribute));
    QelStunAttributeDestruct(&attribute);
  }

  int port_ = 0;
  std::unique_ptr<qel::test::PeerProcess> server_;
};

struct StunInteropRoute {
  const char* name;
  int family;
  int type;
};

class StunInteropRouteTest : public StunInteropTest, public ::testing::WithParamInterface<StunInteropRoute> {};

TEST_P(StunInteropRouteTest, BindingResponseMapsOurAddress) {
  QEL_REQUIRE_PEER(kTurnServer);
  StartServer();
  Client client(GetParam().family, GetParam().type, port_);
  OwnedMessage request;
  Packet answer(client.Exchange(Request(&request)), allocator);
  Parsed parsed(&answer, allocator);
  ASSERT_NE(parsed.message, nullptr) << "no STUN answer";
  EXPECT_EQ(parsed.message->type, QEL_STUN_METHOD_BINDING | QEL_STUN_CLASS_SUCCESS_RESPONSE);
  EXPECT_TRUE(QelDataBufferEqual(&parsed.message->transactionBuffer, &request.message.transactionBuffer));
  const QelStunAttribute* mapped = parsed.Find(QEL_STUN_ATTRIBUTE_XOR_MAPPED_ADDRESS);
  ASSERT_NE(mapped, nullptr);
  const QelSocketAddress local = client.LocalAddress();
  EXPECT_TRUE(QelSocketAddressEqual(QelStunAttributeGetAddress(mapped), &local));
}

INSTANTIATE_TEST_SUITE_P(Routes, StunInteropRouteTest,
                         ::testing::Values(StunInteropRoute{"UdpIpv4", AF_INET, SOCK_DGRAM},
                                           StunInteropRoute{"UdpIpv6", AF_INET6, SOCK_DGRAM},
                                           StunInteropRoute{"TcpIpv4", AF_INET, SOCK_STREAM},
                                           StunInteropRoute{"TcpIpv6", AF_INET6, SOCK_STREAM}),
                         [](const ::testing::TestParamInfo<StunInteropRoute>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(StunInteropTest, UnknownRequiredAttributeIsAnsweredWith420) {
  QEL_REQUIRE_PEER(kTurnServer);
  StartServer();
  Client client(AF_INET, SOCK_DGRAM, port_);
  OwnedMessage request;
  const Bytes bytes = Request(&request, [&](QelStunMessage* m) { Append(m, 0x7F01, "what"); });
  Packet answer(client.Exchange(bytes), allocator);
  Parsed parsed(&answer, allocator);
  ASSERT_NE(parsed.message, nullptr);
  EXPECT_EQ(parsed.message->type, QEL_STUN_METHOD_BINDING | QEL_STUN_CLASS_ERROR_RESPONSE);
  EXPECT_EQ(parsed.ErrorCode(), 420);
  const QelStunAttribute* unknown = parsed.Find(QEL_STUN_ATTRIBUTE_UNKNOWN_ATTRIBUTES);
  ASSERT_NE(unknown, nullptr);
  const QelVector_QelUint16* types = QelStunAttributeGetUnknownAttributes(unknown);
  ASSERT_EQ(QelVector_QelUint16Size(types), 1u);
  EXPECT_EQ(types->begin[0], 0x7F01);
}

// With authenticated STUN the server refuses an unsigned request with 401
// (REALM, NONCE, no MESSAGE-INTEGRITY) and signs its answer to a request
// signed under the long-term key.
TEST_F(StunInteropTest, LongTermCredentialsAreCheckedBothWays) {
  QEL_REQUIRE_PEER(kTurnServer);
  StartServer({"--secure-stun", "--lt-cred-mech", "--user=alice:wonderland", "--realm=example.org"});
  for (int type : {SOCK_DGRAM, SOCK_STREAM}) {
    SCOPED_TRACE(type == SOCK_DGRAM ? "UDP" : "TCP");
    Client client(AF_INET, type, port_);
    OwnedMessage first;
    Packet challenge(client.Exchange(Request(&first)), allocator);
    Parsed refused(&challenge, allocator);
    ASSERT_NE(refused.message, nullptr);
    EXPECT_EQ(refused.ErrorCode(), 401);
    EXPECT_TRUE(QelStunMessageCheckMessageIntegrity(refused.message, &challenge, nullptr, 0, true));
    EXPECT_FALSE(QelStunMessageCheckMessageIntegrity(refused.message, &challenge, nullptr, 0, false));
    const std::string realm = qel::test::Text(&refused.Find(QEL_STUN_ATTRIBUTE_REALM)->value);
    const std::string nonce = qel::test::Text(&refused.Find(QEL_STUN_ATTRIBUTE_NONCE)->value);
    EXPECT_EQ(realm, "example.org");

    const std::string credentials = "alice:" + realm + ":wonderland";
    QelMd5 md5;
    QelMd5Construct(&md5);
    QelMd5Update(&md5, credentials.data(), credentials.size());
    Bytes key(16);
    QelMd5Final(&md5, key.data());
    OwnedMessage second;
    const Bytes bytes = Request(
        &second,
        [&](QelStunMessage* m) {
          Append(m, QEL_STUN_ATTRIBUTE_USERNAME, "alice");
          Append(m, QEL_STUN_ATTRIBUTE_REALM, realm);
          Append(m, QEL_STUN_ATTRIBUTE_NONCE, nonce);
        },
        key);
    Packet answer(client.Exchange(bytes), allocator);
    Parsed accepted(&answer, allocator);
    ASSERT_NE(accepted.message, nullptr);
    EXPECT_EQ(accepted.message->type, QEL_STUN_METHOD_BINDING | QEL_STUN_CLASS_SUCCESS_RESPONSE);
    EXPECT_TRUE(QelStunMessageCheckMessageIntegrity(accepted.message, &answer, key.data(), key.size(), false));
    key[0] ^= 1;
    EXPECT_FALSE(QelStunMessageCheckMessageIntegrity(accepted.message, &answer, key.data(), key.size(), false));
    const QelSocketAddress local = client.LocalAddress();
    EXPECT_TRUE(QelSocketAddressEqual(QelStunAttributeGetAddress(accepted.Find(QEL_STUN_ATTRIBUTE_XOR_MAPPED_ADDRESS)),
                                      &local));
  }
}

std::string ReadFile(const std::string& path) {
  std::string text;
  if (FILE* file = std::fopen(path.c_str(), "r")) {
    char chunk[512];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, n);
    std::fclose(file);
  }
  return text;
}

// The first request is lost on the way to the server; the same bytes sent
// again (the same transaction) are answered.
TEST_F(StunInteropTest, RetransmittedRequestIsAnsweredWhenTheFirstIsDropped) {
  QEL_REQUIRE_PEER(kTurnServer);
  QEL_REQUIRE_PEER(kPython);
  StartServer();
  // Once the server answers, its start-up is over and only the relay drops.
  {
    Client direct(AF_INET, SOCK_DGRAM, port_);
    OwnedMessage probe;
    ASSERT_FALSE(direct.Exchange(Request(&probe)).empty());
  }
  const int relayPort = qel::test::FreeLoopbackPort();
  const std::string log = ::testing::TempDir() + "relay-" + std::to_string(relayPort) + ".log";
  Bytes answerBytes;
  OwnedMessage request;
  {
    qel::test::PeerProcess relay({kPython, QEL_IMPAIRMENT_RELAY, "--listen=127.0.0.1:" + std::to_string(relayPort),
                                  "--target=127.0.0.1:" + std::to_string(port_), "--seed=19", "--drop-first=1"},
                                 log);
    ASSERT_TRUE(relay.started());
    Client client(AF_INET, SOCK_DGRAM, relayPort);
    answerBytes = client.Exchange(Request(&request));
  }
  Packet answer(answerBytes, allocator);
  Parsed parsed(&answer, allocator);
  ASSERT_NE(parsed.message, nullptr);
  EXPECT_TRUE(QelDataBufferEqual(&parsed.message->transactionBuffer, &request.message.transactionBuffer));
  EXPECT_NE(ReadFile(log).find("up: seen=2 forwarded=1 dropped=1"), std::string::npos) << ReadFile(log);
}

// A Binding responder made of our codec on a UDP socket, answering until stopped.
class Responder {
 public:
  explicit Responder(QelAllocator* allocator) : allocator_(allocator) {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    socklen_t length;
    sockaddr_storage address = Loopback(AF_INET, 0, &length);
    bind(fd_, reinterpret_cast<sockaddr*>(&address), length);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  ~Responder() {
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  int port() const { return port_; }
  int answered() const { return answered_; }

 private:
  void Run() {
    while (!stop_) {
      if (!Readable(fd_, 50)) continue;
      Bytes bytes(2048);
      sockaddr_storage source{};
      socklen_t length = sizeof source;
      const ssize_t n = recvfrom(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&source), &length);
      if (n <= 0) continue;
      bytes.resize(static_cast<std::size_t>(n));
      const Bytes answer = Answer(bytes, reinterpret_cast<sockaddr*>(&source));
      if (answer.empty()) continue;
      // Counted first: the client may have read the answer and exited before
      // this thread runs again.
      ++answered_;
      sendto(fd_, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&source), length);
    }
  }

  Bytes Answer(const Bytes& bytes, const sockaddr* source) {
    Packet packet(bytes, allocator_);
    Parsed parsed(&packet, allocator_);
    if (parsed.message == nullptr) return {};
    QelStunMessage response;
    QelStunMessage* answer = parsed.message;
    if (!parsed.sendErrorResponse) {
      if (QelStunMessageConstructResponse(&response, QEL_STUN_CLASS_SUCCESS_RESPONSE, parsed.message, allocator_) ==
          nullptr)
        return {};
      QelSocketAddress mapped;
      QelSocketAddressConstructFromSockaddr(&mapped, source);
      QelStunAttribute attribute;
      if (QelStunAttributeConstructXorAddress(&attribute, QEL_STUN_ATTRIBUTE_XOR_MAPPED_ADDRESS, &mapped,
                                              &response.transactionBuffer, allocator_) != nullptr) {
        QelVector_QelStunAttributePushBack(&response.attributes, &attribute);
        QelStunAttributeDestruct(&attribute);
      }
      answer = &response;
    }
    QelDataBuffer out;
    QelDataBufferConstruct(&out, 0, allocator_);
    Bytes written;
    if (QelStunMessageSerialize(answer, &out, allocator_)) written = qel::test::Content(&out);
    QelDataBufferDestruct(&out);
    if (answer == &response) QelStunMessageDestruct(&response);
    return written;
  }

  QelAllocator* allocator_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> answered_{0};
  std::thread thread_;
};

TEST_F(StunInteropTest, StunClientLearnsItsAddressFromOurResponder) {
  QEL_REQUIRE_PEER(kStunClient);
  std::string output;
  int answered;
  {
    Responder responder(allocator);
    const std::string command =
        std::string("timeout 10 ") + kStunClient + " -p " + std::to_string(responder.port()) + " 127.0.0.1 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) output += line;
    pclose(pipe);
    answered = responder.answered();
  }
  EXPECT_GT(answered, 0);
  EXPECT_NE(output.find("UDP reflexive addr: 127.0.0.1:"), std::string::npos) << output;
}

}  // namespace
