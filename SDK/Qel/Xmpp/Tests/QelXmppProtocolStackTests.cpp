// The XMPP stream under the transaction stack over loopback TCP, against a
// scripted server in the test: iq answers complete our requests only from
// the party asked, and the server's requests reach the stack's handler.
#include "Signaling/QelTransaction.h"
#include "Xmpp/Bindings/QelXmppClient.h"
#include "Xmpp/QelXmppIqMessage.h"
#include "Xmpp/QelXmppProtocol.h"
#include "Xmpp/Tests/QelXmppLoopbackStack.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace {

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

class QelXmppProtocolStackTest : public qel::test::XmppLoopbackStackTest {
 protected:
  void SetUp() override {
    XmppLoopbackStackTest::SetUp();
    StartStack(&StackRecorder::kOps, &recorder_, &StackRecorder::OnRequest, &recorder_);
    ASSERT_TRUE(QelXmppIqIdsSetAccount(&factory_.ids, "al@example.org", "example.org"));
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
        QelRemoteEntitySendRequestHeld(entity_, &message.base, &StackRecorder::OnAnswer, &recorder_);
    QelXmppIqRequestMessageDestruct(&message);
    QelXmppClientIqDelete(iq);
    return transaction;
  }

  StackRecorder recorder_;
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
