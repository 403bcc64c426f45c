// The ICE stream tests' world: UDP and TCP transports on one network thread,
// ICE timers on a clock the test moves, one multimedia session, and streams
// whose callbacks are recorded.
#pragma once

#include "Ice/Private/QelIceStreamInternal.h"
#include "Ice/Tests/QelStunTestSupport.h"
#include "Net/QelSocketTimerLoop.h"
#include "Net/QelTcpTransport.h"
#include "Net/QelUdpTransport.h"
#include "Os/QelMallocAllocator.h"
#include "Os/QelThread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qel::test {

// What a stream reported to its user.
struct StreamEvents {
  std::mutex mutex;
  std::condition_variable changed;
  struct Gathering {
    bool complete;
    bool success;
    int instance;
  };
  std::vector<Gathering> gathering;
  std::vector<QelUint> notifications;  // components
  struct Media {
    QelUint component;
    Bytes bytes;
    QelSocketAddress source;
  };
  std::vector<Media> media;

  template <class Condition>
  bool Wait(Condition condition) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(5), condition);
  }
  std::size_t NotificationCount() {
    std::lock_guard<std::mutex> lock(mutex);
    return notifications.size();
  }
  std::size_t MediaCount() {
    std::lock_guard<std::mutex> lock(mutex);
    return media.size();
  }
};

// A stream embedded with its recorded events.
struct TestStream {
  QelIceMediaStream stream{};
  StreamEvents events;
  bool built = false;
};

inline void OnGathering(QelIceMediaStream* stream, QelBool complete, QelBool success, QelIceInstanceReference* instance,
                        void*) {
  auto* owner = static_cast<TestStream*>(stream->userData);
  std::lock_guard<std::mutex> lock(owner->events.mutex);
  owner->events.gathering.push_back({complete != 0, success != 0, QelIceMediaStreamGetInstanceNumber(instance)});
  owner->events.changed.notify_all();
}

inline void OnNotification(QelIceMediaStream* stream, QelUint component, const QelSocketPacketInfo*) {
  auto* owner = static_cast<TestStream*>(stream->userData);
  std::lock_guard<std::mutex> lock(owner->events.mutex);
  owner->events.notifications.push_back(component);
  owner->events.changed.notify_all();
}

inline void OnPacket(QelIceMediaStream* stream, QelUint component, const void* data, QelSizeT length,
                     const QelTransportAddress* source, const QelSocketPacketInfo*) {
  auto* owner = static_cast<TestStream*>(stream->userData);
  const auto* bytes = static_cast<const QelUint8*>(data);
  std::lock_guard<std::mutex> lock(owner->events.mutex);
  const QelSocketAddress* address = QelTransportAddressGetSocketAddress(source);
  owner->events.media.push_back(
      {component, Bytes(bytes, bytes + length), address != nullptr ? *address : QelSocketAddress{}});
  owner->events.changed.notify_all();
}

inline void OnComponentClosed(QelIceMediaStream*, QelUint) {}

inline QelSocketAddress LoopbackAddress(QelUint family, QelUint16 port = 0, QelUint8 last = 1) {
  QelSocketAddress address{};
  address.address.family = family;
  if (family == QEL_ADDRESSFAMILY_IPv4) {
    address.address.address[0] = 127;
    address.address.address[3] = last;
  } else {
    address.address.address[15] = 1;
  }
  address.port = port;
  return address;
}

class IceStreamTest : public StunTest {
 protected:
  void SetUp() override {
    StunTest::SetUp();
    ASSERT_TRUE(QelIceInitialize());
    ASSERT_NE(QelSocketTimerLoopConstruct(&loop_, "Sockets-0", QelThreadGetNormalPriority(), QelAllocatorGetDefault()),
              nullptr);
    QelSocketEngine* engine = QelSocketTimerLoopGetSocketEngine(&loop_);
    ASSERT_NE(QelUdpTransportConstructSingle(&udp_, engine, QelAllocatorGetDefault()), nullptr);
    ASSERT_NE(QelTcpTransportConstructSingle(&tcp_, engine, QelAllocatorGetDefault()), nullptr);
    ASSERT_NE(QelTimerManagerConstruct(&timers_, 16, 1, allocator), nullptr);
    QelTimerManagerSetClock(&timers_, Clock, &now_);
    ASSERT_TRUE(QelIceMultimediaSessionConstruct(&session_, &timers_, allocator));
    ready_ = true;
  }
  void TearDown() override {
    if (ready_) {
      for (auto& stream : streams_) {
        if (stream->built) QelIceMediaStreamDestruct(&stream->stream);
      }
      streams_.clear();
      QelIceMultimediaSessionRelease(&session_);
      QelSocketTimerLoopStop(&loop_);
      QelTimerManagerDestruct(&timers_);
      QelTcpTransportDestruct(&tcp_);
      QelUdpTransportDestruct(&udp_);
      QelSocketTimerLoopDestruct(&loop_);
    }
    QelIceUninitialize();
    StunTest::TearDown();
  }

  QelTransport* Udp() { return QelUdpTransportGetBase(&udp_); }
  QelTransport* Tcp() { return QelTcpTransportGetBase(&tcp_); }
  QelIceMultimediaSession* Session() { return session_.object; }
  QelSharedPtr_QelIceMultimediaSession* SharedSession() { return &session_; }

  // A stream gathering on the given local addresses of one transport.
  TestStream* NewStream(QelTransport* transport, const std::vector<QelSocketAddress>& addresses,
                        QelUint components = 2) {
    QelVector_QelTransportAddress interfaces;
    QelVector_QelTransportAddressConstructDefault(&interfaces, allocator);
    for (const QelSocketAddress& address : addresses) {
      QelTransportAddress entry;
      EXPECT_NE(QelTransportAddressConstructFromSocketAddress(&entry, transport, &address), nullptr);
      EXPECT_TRUE(QelVector_QelTransportAddressPushBack(&interfaces, &entry));
      QelTransportAddressDestruct(&entry);
    }
    streams_.push_back(std::make_unique<TestStream>());
    TestStream* owner = streams_.back().get();
    owner->built = QelIceMediaStreamConstruct(&owner->stream, components, &session_, &interfaces, OnNotification,
                                              OnPacket, OnComponentClosed, owner, allocator) != nullptr;
    QelVector_QelTransportAddressDestruct(&interfaces);
    EXPECT_TRUE(owner->built);
    return owner;
  }
  TestStream* NewLoopbackStream(QelUint components = 2) {
    return NewStream(Udp(), {LoopbackAddress(QEL_ADDRESSFAMILY_IPv4)}, components);
  }

  // Moves the clock to `milliseconds` after the start and runs the timers due.
  void At(QelInt64 milliseconds) {
    now_ = kStart + milliseconds * 1'000'000;
    QelTimerManagerExecute(&timers_, 0);
  }

  // The local candidates of a component of the current instance.
  std::vector<QelIceLocalCandidate*> Candidates(TestStream* owner, QelUint component) {
    std::vector<QelIceLocalCandidate*> result;
    QelIceMultimediaSession* session = Session();
    QelMutexLock(&session->lock);
    QelIceComponent* entry = QelIceStreamInstanceGetComponent(owner->stream.current.object, component);
    for (auto* node = QelList_QelIceLocalCandidateBegin(&entry->localCandidates);
         node != QelList_QelIceLocalCandidateEnd(&entry->localCandidates);
         node = QelList_QelIceLocalCandidateNext(node)) {
      result.push_back(&node->element);
    }
    QelMutexUnlock(&session->lock);
    return result;
  }

  static std::string Foundation(const QelIceLocalCandidate* candidate) {
    const QelString* foundation = QelTransportAddressGetFoundation(&candidate->address);
    return foundation != nullptr ? std::string(QelStringCStr(foundation)) : "";
  }
  static QelUint Priority(const QelIceLocalCandidate* candidate) {
    return *QelTransportAddressGetPriority(&candidate->address);
  }
  static QelUint Type(const QelIceLocalCandidate* candidate) {
    return *QelTransportAddressGetType(&candidate->address);
  }
  static QelSocketAddress AddressOf(const QelIceLocalCandidate* candidate) {
    return *QelTransportAddressGetSocketAddress(&candidate->address);
  }

  // A selected pair on `local` to `peer` (a UDP address) in the current
  // instance, which becomes the active one as if its checks had completed.
  QelIceCandidatePair* SelectPair(TestStream* owner, QelUint componentId, QelIceLocalCandidate* local,
                                  const QelSocketAddress& peer) {
    qel::MutexLock lock(&Session()->lock);
    QelIceStreamInstance* instance = owner->stream.current.object;
    QelIceComponent* component = QelIceStreamInstanceGetComponent(instance, componentId);
    QelTransportAddress address;
    EXPECT_NE(QelTransportAddressConstructFromSocketAddress(&address, Udp(), &peer), nullptr);
    QelTransportAddressSetFoundation(&address, "R1", allocator);
    QelIceRemoteCandidate remote;
    QelIceRemoteCandidateConstruct(&remote, componentId, &address, &owner->stream.current, false);
    QelTransportAddressDestruct(&address);
    auto* remoteNode = QelList_QelIceRemoteCandidateInsert(
        &component->remoteCandidates, QelList_QelIceRemoteCandidateEnd(&component->remoteCandidates), &remote);
    QelIceRemoteCandidateDestruct(&remote);
    QelIceCandidatePair prepared{};
    prepared.state = QEL_ICECHECKSTATE_Selected;
    prepared.local = local;
    prepared.remote = &remoteNode->element;
    prepared.checkTime = QEL_TIME_INFINITE;
    auto* pairNode = QelList_QelIceCandidatePairInsert(
        &component->checkList, QelList_QelIceCandidatePairEnd(&component->checkList), &prepared);
    QelIceCandidatePair* pair = &pairNode->element;
    QelInt state = 0;
    QelInt status = 0;
    pair->connection = QelStunEndpointOpenConnection(QelIceLocalCandidateGetEndpoint(local), &pair->remote->address,
                                                     nullptr, &pair->context, &state, &status);
    EXPECT_NE(pair->connection, nullptr);
    pair->context.use = QEL_ICECONNECTIONUSE_ConnectivityCheck;
    component->selectedPair = pair;
    instance->checkingState = QEL_ICEPROGRESS_Finished;
    QelSharedPtr_QelIceStreamInstanceAssign(&owner->stream.active, &owner->stream.current);
    return pair;
  }

  static constexpr QelTime kStart = 1'000'000'000;

 private:
  static QelTime Clock(void* data) { return static_cast<std::atomic<QelTime>*>(data)->load(); }

  QelSocketTimerLoop loop_{};
  QelUdpTransport udp_{};
  QelTcpTransport tcp_{};
  QelTimerManager timers_{};
  std::atomic<QelTime> now_{kStart};
  QelSharedPtr_QelIceMultimediaSession session_{};
  std::vector<std::unique_ptr<TestStream>> streams_;
  bool ready_ = false;
};

}  // namespace qel::test
