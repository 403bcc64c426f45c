// Two protocol stacks of ours over a loopback transport, speaking the tests'
// own message vocabulary, with the transaction timers on a manager whose
// clock the test advances.
#pragma once

#include "Signaling/QelSignaling.h"
#include "Signaling/Tests/QelLoopbackTransportTest.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace qel::test {

// A request or response of the tests' vocabulary.
struct TestMessage {
  QelTransactionMessage base;
  std::string element;  // "request" or "response"
  QelUint id = 0;
  std::string text;
  TestMessage(std::string elementName, std::string body);
};

// The handler of the tests' vocabulary: the packet element from one URI to
// another holding requests, responses and acknowledgements.
const QelZoketProtocolHandler* TestHandler();
// The packet text a peer of the URI would send.
std::string TestPacket(const std::string& from, const std::string& to, const std::string& body);
std::string Framed(const std::string& payload, bool last = true);

// One stack with its protocol, listening on loopback under its URI, and what
// it received.
class TestPeer {
 public:
  TestPeer(const char* uri, QelTransport* transport, const QelProtocolStackConfig* config, QelTimerManager* timers,
           QelAllocator* allocator);
  ~TestPeer();
  bool ok() const { return ok_; }
  QelProtocolStack* stack() { return &stack_; }
  QelZoketProtocol* protocol() { return &protocol_; }
  QelTransportAddress* address() { return &address_; }
  QelUint16 port() const { return address_.socketAddress.port; }

  // Answers each request with "re:" and its text, unless told otherwise.
  std::function<bool(QelRemoteEntity*, QelTransaction*, const TestMessage&)> onRequest;
  // What the network thread recorded so far, copied under the peer's mutex.
  std::vector<std::string> Requests();
  std::vector<QelTransaction*> Held();  // requests kept unanswered, with their references

  // Like an embedding stack, the peer holds every entity that sent it a
  // request until told to let go.
  void ForgetContacts();

  // Sends a request to the peer; the result is recorded by Responses().
  QelTransaction* Send(QelRemoteEntity* entity, const std::string& text);
  std::vector<std::string> Responses();  // "null" for a failed request
  bool WaitFor(const std::function<bool()>& condition);
  void Notify() { changed_.notify_all(); }
  std::mutex& mutex() { return mutex_; }

 private:
  static void OnRequest(QelProtocolStack* stack, QelRemoteEntity* entity, QelTransaction* transaction, void* request,
                        void* userData);
  static void OnResponse(QelTransaction* transaction, void* response, void* userData);

  QelZoketProtocol protocol_;
  QelProtocolStack stack_;
  QelTransportAddress address_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> requests_;
  std::vector<QelTransaction*> held_;
  std::vector<std::string> responses_;
  std::vector<QelRemoteEntity*> contacts_;
  bool ok_ = false;
};

// The network layer on loopback and the counting allocator for both stacks.
class SignalingTest : public LoopbackTransportTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  QelProtocolStackConfig Config() const;
  QelRemoteEntity* RemoteOf(TestPeer* from, TestPeer* to, QelUint16 port = 0);

  CountingAllocator heap_;
};

}  // namespace qel::test
