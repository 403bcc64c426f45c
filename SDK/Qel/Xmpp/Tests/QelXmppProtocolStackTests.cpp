// The XMPP stream under the transaction stack over loopback TCP, against a
// scripted server in the test: iq answers complete our requests only from
// the party asked, and the server's requests reach the stack's handler.
#include "Net/QelSocketAddress.h"
#include "Net/QelSocketTimerLoop.h"
#include "Net/QelTcpTransport.h"
#include "Net/QelTransportAddress.h"
#include "Os/QelMallocAllocator.h"
#include "Os/Tests/QelOsTestRuntime.h"
#include "Signaling/QelTransaction.h"
#include "Xmpp/Bindings/QelXmppClient.h"
#include "Xmpp/QelXmppIqMessage.h"
#include "Xmpp/QelXmppModule.h"
#include "Xmpp/QelXmppProtocol.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace {

// One accepted TCP connection that the test writes the server's side of.
class ScriptedServer {
 public:
  ScriptedServer() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(listener_, 1) == 0 &&
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port_ = ntohs(address.sin_port);
    }
  }
  ~ScriptedServer() {
    if (client_ >= 0) close(client_);
    close(listener_);
  }
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  QelUint16 port() const { return port_; }
  bool Accept() {
    pollfd waiting{listener_, POLLIN, 0};
    if (poll(&waiting, 1, 10000) != 1) return false;
    client_ = accept(listener_, nullptr, nullptr);
    return client_ >= 0;
  }
  bool Write(const std::string& text) { return write(client_, text.data(), text.size()) == ssize_t(text.size()); }
  // Reads until the text received so far holds `marker`; returns all of it.
  std::string ReadUntil(const std::string& marker) {
    while (received_.find(marker) == std::string::npos) {
      pollfd waiting{client_, POLLIN, 0};
      char buffer[4096];
      if (poll(&waiting, 1, 10000) != 1) break;
      const ssize_t got = read(client_, buffer, sizeof buffer);
      if (got <= 0) break;
      received_.append(buffer, size_t(got));
    }
    return received_;
  }

 private:
  int listener_ = -1;
  int client_ = -1;
  QelUint16 port_ = 0;
  std::string received_;
};

struct StackRecorder {
  std::mutex lock;
  std::vector<std::string> events;
  std::vector<std::string> answers;   // ids of the iq answers our requests received
  std::vector<std::string> requests;  // "number id" of the requests the server sent

  static void Event(void* handler, QelXmppProtocol*, QelInt event, void*) {
    auto* self = static_cast<StackRecorder*>(handler);
    std::lock_guard<std::mutex> hold(self->lock);
    self->events.push_back(std::to_string(event));
  }
  static void Fault(void* handler, QelXmppProtocol*, QelInt fault) {
    auto* self = static_cast<StackRecorder*>(handler);
    std::lock_guard<std::mutex> hold(self->lock);
    self->events.push_back("fault:" + std::to_string(fault));
  }
  static void Lost(void* handler, QelXmppProtocol*) {
    auto* self = static_cast<StackRecorder*>(handler);
    std::lock_guard<std::mutex> hold(self->lock);
    self->events.push_back("lost");
  }
  static constexpr QelXmppProtocolHandlerOps kOps = {&Event, &Fault, &Lost};

  static void OnAnswer(QelTransaction* transaction, void* response, void* userData) {
    auto* self = static_cast<StackRecorder*>(userData);
    std::string seen = "none";
    if (response != nullptr) {
      const QelString* from = QelXmppIqGetFrom(&static_cast<QelXmppIqResponseMessage*>(response)->iq);
      seen = from != nullptr ? QelStringCStr(from) : "";
    }
    std::lock_guard<std::mutex> hold(self->lock);
    self->answers.push_back(seen);
    (void)transaction;
  }
  static void OnRequest(QelProtocolStack*, QelRemoteEntity* entity, QelTransaction* transaction, void* request,
                        void* userData) {
    auto* self = static_cast<StackRecorder*>(userData);
    auto* message = static_cast<QelXmppIqRequestMessage*>(request);
    const QelString* id = QelXmppIqGetId(&message->iq);
    {
      std::lock_guard<std::mutex> hold(self->lock);
      self->requests.push_back(std::to_string(message->base.ops->getTransactionNumber(&message->base)) + " " +
                               (id != nullptr ? QelStringCStr(id) : ""));
    }
    QelRemoteEntitySendResponse(entity, nullptr, transaction);
  }
  size_t Count(const std::vector<std::string>& list) {
    std::lock_guard<std::mutex> hold(lock);
    return list.size();
  }
};

class QelXmppProtocolStackTest : public qel::test::OsRuntimeTest {
 protected:
  void SetUp() override {
    OsRuntimeTest::SetUp();
    ASSERT_TRUE(QelXmppInitialize());
    allocator_ = QelAllocatorGetDefault();
    ASSERT_NE(QelTimerManagerConstruct(&timers_, 64, 1, allocator_), nullptr);
    ASSERT_NE(QelSocketTimerLoopConstruct(&loop_, "xmpp-stack-test", QelThreadGetNormalPriority(), allocator_),
              nullptr);
    ASSERT_NE(QelTcpTransportConstructSingle(&tcp_, QelSocketTimerLoopGetSocketEngine(&loop_), allocator_), nullptr);
    ASSERT_NE(QelXmppProtocolFactoryConstruct(&factory_, &StackRecorder::kOps, &recorder_, false, allocator_), nullptr);
    ASSERT_TRUE(QelXmppIqIdsSetAccount(&factory_.ids, "al@example.org", "example.org"));
    ASSERT_NE(QelProtocolStackConstruct(&stack_, &factory_.base, &timers_, &recorder_, allocator_), nullptr);
    stack_.requestCallback = &StackRecorder::OnRequest;
    QelProtocolStackConfig config;
    QelProtocolStackConfigConstructReliable(&config);
    config.packetCoalescingDelay = 0;
    QelProtocolStackAddTransport(&stack_, QelTcpTransportGetBase(&tcp_), &config);
    // The stack opens its connections through a socket of its own: one on
    // loopback, whose accepted connections get no stream.
    QelSocketAddress loopback{};
    ASSERT_TRUE(QelSocketAddressConstructFromString(&loopback, "127.0.0.1:0", 11));
    QelTransportAddress local;
    QelTransportAddressConstructFromSocketAddress(&local, QelTcpTransportGetBase(&tcp_), &loopback);
    EXPECT_NE(QelProtocolStackAddListener(&stack_, "xmpp:dummy", QelTcpTransportGetBase(&tcp_), &local), nullptr);
    QelTransportAddressDestruct(&local);
    ASSERT_TRUE(QelProtocolStackStart(&stack_));
    const std::string text = "127.0.0.1:" + std::to_string(server_.port());
    QelTransportAddress address;
    ASSERT_NE(
        QelTransportAddressConstructFromString(&address, QelTcpTransportGetBase(&tcp_), text.c_str(), text.size()),
        nullptr);
    entity_ = QelProtocolStackGetRemoteByAddress(&stack_, "xmpp:example.org", QelTcpTransportGetBase(&tcp_), &address);
    QelTransportAddressDestruct(&address);
    ASSERT_NE(entity_, nullptr);
  }
  void TearDown() override {
    if (entity_ != nullptr) QelRemoteEntityRelease(entity_);
    QelProtocolStackStop(&stack_);
    QelProtocolStackDestruct(&stack_);
    QelSocketTimerLoopStop(&loop_);
    QelTcpTransportDestruct(&tcp_);
    QelSocketTimerLoopDestruct(&loop_);
    QelXmppProtocolFactoryDestruct(&factory_);
    QelTimerManagerDestruct(&timers_);
    QelXmppUninitialize();
    OsRuntimeTest::TearDown();
  }

  // Sends an iq "get" to `to` (or the server) through the stack.
  QelTransaction* Ask(const char* to) {
    const std::string xml = std::string("<iq xmlns='jabber:client' type='get' id='x'") +
                            (to != nullptr ? std::string(" to='") + to + "'" : "") +
                            "><ping xmlns='urn:xmpp:ping'/></iq>";
    QelXmppIq* iq = QelXmppClientIqCreateFromXmlString(xml.c_str(), allocator_);
    EXPECT_NE(iq, nullptr);
    QelXmppIqRequestMessage message;
    QelXmppIqRequestMessageConstruct(&message, iq, &factory_.ids, 0, false);
    QelTransaction* transaction =
        QelRemoteEntitySendRequest(entity_, &message.base, &StackRecorder::OnAnswer, &recorder_);
    QelXmppIqRequestMessageDestruct(&message);
    QelXmppClientIqDelete(iq);
    return transaction;
  }

  QelAllocator* allocator_ = nullptr;
  QelTimerManager timers_{};
  QelSocketTimerLoop loop_{};
  QelTcpTransport tcp_{};
  StackRecorder recorder_;
  QelXmppProtocolFactory factory_{};
  QelProtocolStack stack_{};
  ScriptedServer server_;
  QelRemoteEntity* entity_ = nullptr;
};

std::string IdOfLastIq(const std::string& received) {
  const size_t iq = received.rfind("<iq");
  const size_t at = received.find("id=\"", iq);
  return received.substr(at + 4, received.find('"', at + 4) - at - 4);
}

TEST_F(QelXmppProtocolStackTest, AnswersCompleteRequestsOnlyFromThePartyAsked) {
  ASSERT_NE(server_.port(), 0);
  QelTransaction* toServer = Ask(nullptr);
  ASSERT_NE(toServer, nullptr);
  ASSERT_TRUE(server_.Accept());
  const std::string first = IdOfLastIq(server_.ReadUntil("</iq>"));
  ASSERT_TRUE(server_.Write(
      "<stream:stream xmlns='jabber:client' xmlns:stream='http://etherx.jabber.org/streams' id='s' version='1.0'>"
      // A contact forges the answer, then guesses a plain number.
      "<iq type='result' id='" +
      first +
      "' from='mallory@evil.example/x'/><iq type='result' id='1' from='example.org'/>"
      // The server's own answer, then a replay of it.
      "<iq type='result' id='" +
      first + "'/><iq type='result' id='" + first + "' from='example.org'/>"));
  ASSERT_TRUE(qel::test::WaitFor([&] { return recorder_.Count(recorder_.answers) == 1; }));
  QelTransactionRemoveReference(toServer);

  QelTransaction* toContact = Ask("bo@example.org/phone");
  ASSERT_NE(toContact, nullptr);
  const std::string second = IdOfLastIq(server_.ReadUntil("bo@example.org/phone"));
  EXPECT_NE(second, first);
  ASSERT_TRUE(server_.Write("<iq type='result' id='" + second + "' from='example.org'/><iq type='result' id='" +
                            second + "' from='bo@example.org/phone'/>"));
  ASSERT_TRUE(qel::test::WaitFor([&] { return recorder_.Count(recorder_.answers) == 2; }));
  QelTransactionRemoveReference(toContact);
  std::lock_guard<std::mutex> hold(recorder_.lock);
  EXPECT_EQ(recorder_.answers, (std::vector<std::string>{"", "bo@example.org/phone"}));
}

TEST_F(QelXmppProtocolStackTest, ServerRequestsAreNumberedByThisSide) {
  QelTransaction* ping = Ask(nullptr);
  ASSERT_NE(ping, nullptr);
  ASSERT_TRUE(server_.Accept());
  server_.ReadUntil("</iq>");
  ASSERT_TRUE(server_.Write(
      "<stream:stream xmlns='jabber:client' xmlns:stream='http://etherx.jabber.org/streams' id='s' version='1.0'>"
      "<iq type='get' id='77' from='example.org'><ping xmlns='urn:xmpp:ping'/></iq>"
      "<iq type='set' id='77' from='example.org'><ping xmlns='urn:xmpp:ping'/></iq>"
      "<message from='bo@example.org/phone'><body>hi</body></message>"));
  ASSERT_TRUE(qel::test::WaitFor([&] { return recorder_.Count(recorder_.requests) == 2; }));
  ASSERT_TRUE(qel::test::WaitFor([&] { return recorder_.Count(recorder_.events) == 2; }));
  QelTransactionRemoveReference(ping);
  std::lock_guard<std::mutex> hold(recorder_.lock);
  EXPECT_EQ(recorder_.requests, (std::vector<std::string>{"1 77", "2 77"}));
  EXPECT_EQ(recorder_.events, (std::vector<std::string>{"0", "14"}));
}

}  // namespace
