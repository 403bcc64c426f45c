// Two or more ICE agents of ours on loopback: UDP on one network thread, the
// ICE timers on a clock the test moves one millisecond at a time, and agents
// that record what their stream reports.
#pragma once

#include "Ice/QelIceMediaStream.h"
#include "Ice/QelIceModule.h"
#include "Ice/Tests/QelStunTestSupport.h"
#include "Net/QelSocketTimerLoop.h"
#include "Net/QelTcpTransport.h"
#include "Net/QelTransportCalls.h"
#include "Net/QelUdpTransport.h"
#include "Os/QelLog.h"
#include "Os/QelLogConsoleConsumer.h"
#include "Os/QelLogConsumer.h"
#include "Os/QelMallocAllocator.h"
#include "Os/QelThread.h"
#include "Os/QelTimer.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qel::test {

inline std::string Text(const QelString* string) { return std::string(QelStringCStr(string), QelStringLength(string)); }

inline std::string AddressText(const QelTransportAddress* address) {
  char text[QEL_SOCKETADDRESS_STRING_SIZE];
  const QelSocketAddress* socket = QelTransportAddressGetSocketAddress(address);
  return socket == nullptr ? "" : QelSocketAddressToString(socket, text, sizeof text);
}

inline std::string SocketAddressText(const QelSocketAddress& address) {
  char text[QEL_SOCKETADDRESS_STRING_SIZE];
  return QelSocketAddressToString(&address, text, sizeof text);
}

// A socket address from its text ("127.0.0.1:0", "[2001:db8::1]:0").
inline QelSocketAddress SocketAddressFrom(const std::string& text) {
  QelSocketAddress address{};
  EXPECT_TRUE(QelSocketAddressConstructFromString(&address, text.c_str(), text.size())) << text;
  return address;
}

// Transport addresses destroyed with the record.
struct Addresses {
  QelVector_QelTransportAddress vector{};
  explicit Addresses(QelAllocator* allocator) { QelVector_QelTransportAddressConstructDefault(&vector, allocator); }
  ~Addresses() { QelVector_QelTransportAddressDestruct(&vector); }
  Addresses(const Addresses&) = delete;
  Addresses& operator=(const Addresses&) = delete;
  QelSizeT size() const { return QelVector_QelTransportAddressSize(&vector); }
  QelTransportAddress* at(QelSizeT i) { return vector.begin + i; }
};

// Where an agent asks for its server-reflexive candidates.
struct StunServer {
  const char* host;
  QelUint16 port;
};

// One ICE session with one stream on one local address.
class IceAgent {
 public:
  // A connection mode other than 0 restricts a stream transport's candidates
  // to that mode.
  IceAgent(QelTimerManager* timers, QelTransport* transport, const char* local, QelUint components,
           QelAllocator* allocator, const StunServer* stun = nullptr, QelUint connectionMode = 0)
      : transport_(transport), allocator_(allocator), components_(components) {
    if (!QelIceMultimediaSessionConstruct(&session_, timers, allocator)) return;
    // The stream takes the server as the session has it when built.
    if (stun != nullptr && !QelIceMultimediaSessionSetStunServer(session_.object, stun->host, stun->port)) return;
    Addresses interfaces(allocator);
    QelTransportAddress address;
    QelTransportAddressConstructFromString(&address, transport, local, std::strlen(local));
    if (connectionMode != 0) QelTransportAddressSetConnectionMode(&address, connectionMode);
    QelVector_QelTransportAddressPushBack(&interfaces.vector, &address);
    QelTransportAddressDestruct(&address);
    built_ = QelIceMediaStreamConstruct(&stream, components, &session_, &interfaces.vector, OnNotification, OnPacket,
                                        OnComponentClosed, this, allocator) != nullptr;
  }
  ~IceAgent() {
    Close();
    if (session_.object != nullptr) QelIceMultimediaSessionRelease(&session_);
  }
  // Destroys the stream early: its sockets and connections close.
  void Close() {
    if (built_) QelIceMediaStreamDestruct(&stream);
    built_ = false;
  }
  IceAgent(const IceAgent&) = delete;
  IceAgent& operator=(const IceAgent&) = delete;

  bool built() const { return built_; }
  QelIceMultimediaSession* session() { return session_.object; }

  bool Gather() {
    QelBool complete = false;
    return QelIceMediaStreamStartAddressGathering(&stream, nullptr, OnGathering, this, &complete) && complete;
  }
  // Gathering that waits for a STUN server: gathered() tells when it ended.
  bool StartGathering() {
    QelBool complete = false;
    if (!QelIceMediaStreamStartAddressGathering(&stream, nullptr, OnGathering, this, &complete)) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    gathered_ = gathered_ || complete;
    return true;
  }
  bool gathered() {
    std::lock_guard<std::mutex> lock(mutex_);
    return gathered_;
  }
  struct Candidate {
    QelUint type;
    std::string address;
  };
  std::vector<Candidate> LocalCandidates(QelUint component) {
    Addresses candidates(allocator_);
    QelIceMediaStreamGetLocalCandidates(&stream, component, nullptr, &candidates.vector, true);
    return Described(&candidates);
  }
  std::vector<Candidate> RemoteCandidates(QelUint component) {
    Addresses candidates(allocator_);
    QelIceMediaStreamGetRemoteCandidates(&stream, component, nullptr, &candidates.vector);
    return Described(&candidates);
  }
  std::string Ufrag() { return Credential(true); }
  std::string Password() { return Credential(false); }
  // The peer's credentials, and its candidates unless left out.
  bool Learn(IceAgent* peer, bool offerer, bool withCandidates = true) {
    QelIceMultimediaSessionSetOfferer(session(), offerer);
    const std::string ufrag = peer->Ufrag(), password = peer->Password();
    if (!QelIceMediaStreamSetRemoteIceState(&stream, ufrag.c_str(), password.c_str(), false, offerer, nullptr)) {
      return false;
    }
    for (QelUint component = 1; withCandidates && component <= components_; ++component) {
      Addresses candidates(allocator_);
      if (!QelIceMediaStreamGetLocalCandidates(&peer->stream, component, nullptr, &candidates.vector, true) ||
          !QelIceMediaStreamSetRemoteAddresses(&stream, component, nullptr, &candidates.vector)) {
        return false;
      }
    }
    return true;
  }
  // Replaces the socket address of every remote candidate (a relay between).
  bool LearnThrough(IceAgent* peer, bool offerer, const std::vector<QelSocketAddress>& through) {
    QelIceMultimediaSessionSetOfferer(session(), offerer);
    const std::string ufrag = peer->Ufrag(), password = peer->Password();
    if (!QelIceMediaStreamSetRemoteIceState(&stream, ufrag.c_str(), password.c_str(), false, offerer, nullptr)) {
      return false;
    }
    for (QelUint component = 1; component <= components_; ++component) {
      Addresses candidates(allocator_);
      QelIceMediaStreamGetLocalCandidates(&peer->stream, component, nullptr, &candidates.vector, true);
      for (QelSizeT i = 0; i < candidates.size(); ++i) {
        QelTransportAddressSetSocketAddress(candidates.at(i), &through[component - 1]);
      }
      if (!QelIceMediaStreamSetRemoteAddresses(&stream, component, nullptr, &candidates.vector)) return false;
    }
    return true;
  }
  bool StartChecks() { return QelIceMediaStreamStartConnectivityChecking(&stream, nullptr, OnChecking, this); }

  bool checked() {
    std::lock_guard<std::mutex> lock(mutex_);
    return checked_;
  }
  bool success() {
    std::lock_guard<std::mutex> lock(mutex_);
    return success_;
  }
  bool controlling() { return QelIceMediaStreamIsControlling(&stream, nullptr); }
  // "local -> remote" of the selected pair's valid candidates, "" when none.
  std::string Selected(QelUint component) { return DescribeSelected(component, AddressText); }
  // "local type -> remote type" of the selected pair ("host -> srflx"), "" when none.
  std::string SelectedTypes(QelUint component) { return DescribeSelected(component, TypeText); }
  // "describe(local) -> describe(remote)" of the selected pair, "" when none.
  template <class Describe>
  std::string DescribeSelected(QelUint component, Describe describe) {
    QelTransportAddress local, remote;
    QelTransportAddressConstruct(&local, transport_);
    QelTransportAddressConstruct(&remote, transport_);
    std::string text;
    if (QelIceMediaStreamGetSelectedLocalCandidate(&stream, component, nullptr, &local) &&
        QelIceMediaStreamGetSelectedRemoteCandidate(&stream, component, nullptr, &remote)) {
      text = describe(&local) + " -> " + describe(&remote);
    }
    QelTransportAddressDestruct(&local);
    QelTransportAddressDestruct(&remote);
    return text;
  }
  // The selected pair's remote candidate (the transport's empty address when none).
  void SelectedRemote(QelUint component, QelTransportAddress* remote) {
    QelTransportAddressConstruct(remote, transport_);
    QelIceMediaStreamGetSelectedRemoteCandidate(&stream, component, nullptr, remote);
  }
  bool Send(QelUint component, const std::string& data) {
    return QelIceMediaStreamSend(&stream, component, data.data(), data.size());
  }
  // STUN messages and media packets the stream handled.
  int Notifications() {
    std::lock_guard<std::mutex> lock(mutex_);
    return notifications_;
  }
  std::vector<std::string> Received() {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
  }
  // The components the stream reported closed, in order.
  std::vector<QelUint> ClosedComponents() {
    std::lock_guard<std::mutex> lock(mutex_);
    return closed_;
  }

  QelIceMediaStream stream{};

 private:
  std::string Credential(bool ufrag) {
    QelString u, p;
    QelStringConstructDefault(&u, allocator_);
    QelStringConstructDefault(&p, allocator_);
    QelBool lite = false;
    QelIceMediaStreamGetLocalCredentials(&stream, nullptr, &u, &p, &lite);
    std::string text = ufrag ? Text(&u) : Text(&p);
    QelStringDestruct(&u);
    QelStringDestruct(&p);
    return text;
  }
  static std::vector<Candidate> Described(Addresses* candidates) {
    std::vector<Candidate> described;
    for (QelSizeT i = 0; i < candidates->size(); ++i) {
      const QelUint* type = QelTransportAddressGetType(candidates->at(i));
      described.push_back({type != nullptr ? *type : 0u, AddressText(candidates->at(i))});
    }
    return described;
  }
  static std::string TypeText(const QelTransportAddress* address) {
    const QelUint* type = QelTransportAddressGetType(address);
    return type != nullptr ? QelTransportAddressTypeToString(*type) : "none";
  }
  static IceAgent* Of(QelIceMediaStream* stream) { return static_cast<IceAgent*>(stream->userData); }
  static void OnGathering(QelIceMediaStream*, QelBool complete, QelBool, QelIceInstanceReference*, void* data) {
    IceAgent* self = static_cast<IceAgent*>(data);
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->gathered_ = self->gathered_ || complete;
  }
  static void OnChecking(QelIceMediaStream* stream, QelBool success, QelIceInstanceReference*, void*) {
    IceAgent* self = Of(stream);
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->checked_ = true;
    self->success_ = success;
  }
  static void OnPacket(QelIceMediaStream* stream, QelUint, const void* data, QelSizeT length,
                       const QelTransportAddress*, const QelSocketPacketInfo*) {
    IceAgent* self = Of(stream);
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->received_.emplace_back(static_cast<const char*>(data), length);
  }
  static void OnComponentClosed(QelIceMediaStream* stream, QelUint component) {
    IceAgent* self = Of(stream);
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->closed_.push_back(component);
  }
  static void OnNotification(QelIceMediaStream* stream, QelUint, const QelSocketPacketInfo*) {
    IceAgent* self = Of(stream);
    std::lock_guard<std::mutex> lock(self->mutex_);
    ++self->notifications_;
  }

  QelTransport* transport_;
  QelAllocator* allocator_;
  QelUint components_;
  QelSharedPtr_QelIceMultimediaSession session_{};
  bool built_ = false;
  std::mutex mutex_;
  bool gathered_ = false;
  bool checked_ = false;
  bool success_ = false;
  int notifications_ = 0;
  std::vector<std::string> received_;
  std::vector<QelUint> closed_;
};

// With QEL_ICE_TEST_LOG set, every level of the ICE and STUN categories goes
// to the console, for reading a failing run.
inline void ShowIceLogWhenAsked() {
  static QelLogConsoleConsumer console;
  static bool added = false;
  if (added || std::getenv("QEL_ICE_TEST_LOG") == nullptr) return;
  QelLogConsoleConsumerConstruct(&console, QelAllocatorGetDefault());
  for (const char* name : {"QelIce", "QelStun"}) {
    QelLogConsumerSetLevels(QelLogConsoleConsumerGetBase(&console), 0x1FF, QelLogCategoryFind(name));
  }
  added = QelLogAddConsumer(QelLogConsoleConsumerGetBase(&console));
}

// The network thread, UDP, and the ICE timers on a clock that Run moves.
class IceAgentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QelIceInitialize());
    ShowIceLogWhenAsked();
    ASSERT_NE(QelSocketTimerLoopConstruct(&loop_, "Sockets-0", QelThreadGetNormalPriority(), QelAllocatorGetDefault()),
              nullptr);
    ASSERT_NE(
        QelUdpTransportConstructSingle(&udp_, QelSocketTimerLoopGetSocketEngine(&loop_), QelAllocatorGetDefault()),
        nullptr);
    ASSERT_NE(
        QelTcpTransportConstructSingle(&tcp_, QelSocketTimerLoopGetSocketEngine(&loop_), QelAllocatorGetDefault()),
        nullptr);
    ASSERT_NE(QelTimerManagerConstruct(&timers_, 64, 1, QelAllocatorGetDefault()), nullptr);
    QelTimerManagerSetClock(&timers_, Clock, &now_);
    ready_ = true;
  }
  void TearDown() override {
    agents_.clear();
    if (ready_) {
      QelSocketTimerLoopStop(&loop_);
      QelTimerManagerDestruct(&timers_);
      QelTcpTransportDestruct(&tcp_);
      QelUdpTransportDestruct(&udp_);
      QelSocketTimerLoopDestruct(&loop_);
    }
    allocator.ExpectNoLeaks();
    QelIceUninitialize();
  }

  IceAgent* NewAgent(const char* local, QelUint components = 1, QelTransport* transport = nullptr,
                     const StunServer* stun = nullptr, QelUint connectionMode = 0) {
    agents_.push_back(std::make_unique<IceAgent>(&timers_, transport != nullptr ? transport : Udp(), local, components,
                                                 allocator, stun, connectionMode));
    EXPECT_TRUE(agents_.back()->built());
    return agents_.back().get();
  }
  QelTransport* Udp() { return QelUdpTransportGetBase(&udp_); }
  QelTransport* Tcp() { return QelTcpTransportGetBase(&tcp_); }
  // The ICE timers, for other modules' timers that should run on the same clock.
  QelTimerManager* Timers() { return &timers_; }

  // Moves the clock a millisecond at a time, running due timers and letting
  // the network thread deliver, until `done` or `limitMs` passed. Returns the
  // simulated milliseconds used.
  QelInt64 Run(const std::function<bool()>& done, QelInt64 limitMs = 10000) {
    QelInt64 elapsed = 0;
    while (!done() && elapsed < limitMs) {
      now_ += 1'000'000;
      ++elapsed;
      QelTimerManagerExecute(&timers_, 0);
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    return elapsed;
  }
  // Gathers both, exchanges what the test asks for, starts both checks and
  // runs until both checked.
  void Connect(IceAgent* a, IceAgent* b, bool aOffers, bool bOffers, bool bLearnsCandidates = true) {
    ASSERT_TRUE(a->Gather());
    ASSERT_TRUE(b->Gather());
    ASSERT_TRUE(a->Learn(b, aOffers));
    ASSERT_TRUE(b->Learn(a, bOffers, bLearnsCandidates));
    ASSERT_TRUE(a->StartChecks());
    ASSERT_TRUE(b->StartChecks());
    Run([&] { return a->checked() && b->checked(); });
    ASSERT_TRUE(a->checked());
    ASSERT_TRUE(b->checked());
  }
  // Moves the clock by `ms` in steps of 100 ms, for long quiet stretches.
  void Advance(QelInt64 ms) {
    for (QelInt64 moved = 0; moved < ms; moved += 100) {
      now_ += 100'000'000;
      QelTimerManagerExecute(&timers_, 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  QelTime Now() const { return now_.load(); }

  CountingAllocator allocator;

 private:
  static QelTime Clock(void* data) { return static_cast<std::atomic<QelTime>*>(data)->load(); }

  QelSocketTimerLoop loop_{};
  QelUdpTransport udp_{};
  QelTcpTransport tcp_{};
  QelTimerManager timers_{};
  std::atomic<QelTime> now_{1'000'000'000};
  bool ready_ = false;
  std::vector<std::unique_ptr<IceAgent>> agents_;
};

}  // namespace qel::test
