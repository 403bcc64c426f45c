// SCIP stacks of ours on loopback over the transport the test is run with
// ("UDP", "TCP", or "TLS" over TCP with a certificate made for the test), with
// every protocol timer on a manager whose clock the test advances, and
// listeners that record what the stacks report.
#pragma once

#include "ScipSignaling/QelScipSignaling.h"
#include "Signaling/Tests/QelLoopbackTransportTest.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace qel::test {

// What stacks report, on whatever thread; waited for with a bound.
class Events {
 public:
  void Add(const std::string& event);
  std::vector<std::string> All();
  bool WaitFor(const std::string& event);
  bool WaitForCount(const std::string& event, std::size_t count);
  std::size_t Count(const std::string& event);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> events_;
};

// The embedding code's side of a client registration.
struct ConnectionRecorder {
  QelSignalingConnectionListener base;
  Events* events;
  explicit ConnectionRecorder(Events* sink);
};

// The embedding code's side of a server: accepts every log-in whose secret
// is "good" as the user named by the identity with "-id" appended, with an
// access and a refresh token; answers "busy" with shutting down and
// everything else with a refusal.
struct RegistrationRecorder {
  QelScipRegistrationListener base;
  Events* events;
  QelScipSignalingCore* core = nullptr;  // routes to the users registered here
  std::mutex mutex;
  std::vector<QelScipServerConnectorHandle*> connectors;
  explicit RegistrationRecorder(Events* sink);
};

// A VUDU stack double that records the calls the SCIP stack makes.
struct VuduRecorder {
  QelScipVuduStack base;
  Events* events;
  QelAllocator* allocator;
};
QelScipVuduStack* CreateVuduRecorder(void* scipStack, QelTimerManager* timers, QelAllocator* allocator);
extern Events* vuduEvents;

class ScipPeer {
 public:
  ScipPeer(const char* user, QelTransport* transport, QelTimerManager* timers, QelAllocator* allocator,
           bool relay = false);
  ~ScipPeer();
  bool ok() const { return ok_; }
  QelScipSignalingStack* stack() { return stack_; }
  QelScipSignalingCore* core() { return &stack_->core; }
  QelSignalingConnectionHandle* connection() { return &stack_->connection.handle; }
  const std::string& uri() const { return uri_; }
  QelUint16 port() const { return port_; }
  // Stops and lets go of the stack now, as a peer that vanishes.
  void Vanish();

 private:
  QelScipSignalingStack* stack_ = nullptr;
  std::string uri_;
  QelUint16 port_ = 0;
  bool ok_ = false;
};

class ScipStackTest : public LoopbackTransportTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Points the client at the server (at another port when given) and logs in
  // with the identity and secret.
  bool SetServer(ScipPeer* client, ScipPeer* server, const char* identity, const char* secret, QelUint16 port = 0);
  std::string ServerUri(ScipPeer* server, QelUint16 port) const;
  // The entity through which one peer reaches another, with one reference.
  // A peer that holds none lets its connection go: the tests' servers hold
  // one, as a server with a registered client would.
  QelRemoteEntity* EntityOf(ScipPeer* from, ScipPeer* to);

  CountingAllocator heap_;
  Events events_;
};

// Polls a condition that changes on other threads after the event a test
// waited for; bounded.
bool WaitUntil(const std::function<bool()>& condition);

// How a raw request names its sender and addressee, and what runs while its
// answer is awaited (say, moving the clock).
struct RawOptions {
  const char* from = "scip:raw@127.0.0.1";
  const char* to = nullptr;
  std::function<void()> pump;
};

// The reply codes of the response to a request of the given commands, sent
// from one peer to another's endpoint; empty when no response came.
std::vector<QelUint> SendRaw(ScipPeer* from, QelRemoteEntity* entity, const std::vector<QelScipCommand>& commands,
                             QelUint atomic, const RawOptions& options = RawOptions());
// A command of the kind with the dialog identifiers (0: absent); a register
// carries the password "good".
QelScipCommand MakeCommand(QelUint kind, QelUint local, QelUint remote, QelAllocator* allocator);
// A sessionInitiate with empty capabilities, and a genericCommand.
QelScipCommand MakeOffer(QelUint local, QelUint remote, QelAllocator* allocator);
QelScipCommand MakeGeneric(const char* protocol, const char* content, QelUint local, QelUint remote,
                           QelAllocator* allocator);

}  // namespace qel::test
