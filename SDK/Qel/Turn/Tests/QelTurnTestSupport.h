// TURN relays of ours against real peers on loopback: the transports on a
// network thread, a timer manager on a clock the test moves, a listener that
// records every report, and one relay (base socket, client, destination,
// allocation) built and torn down in order.
#pragma once

#include "Net/QelSocketTimerLoop.h"
#include "Net/QelTcpTransport.h"
#include "Net/QelTransportCalls.h"
#include "Net/QelUdpTransport.h"
#include "Os/QelLog.h"
#include "Os/QelLogConsumer.h"
#include "Os/QelMallocAllocator.h"
#include "Os/QelThread.h"
#include "Os/QelTimer.h"
#include "Support/QelTestAllocators.h"
#include "Turn/QelTurn.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace qel::test {

// Everything the allocation told its listener.
class TurnRecorder {
 public:
  struct Completion {
    bool success;
    QelUint16 reason;
  };
  struct Received {
    std::string data;
    bool onChannel;
    QelSocketAddress peer;
  };

  TurnRecorder() { QelTurnAllocationListenerRecordConstruct(&record.base, &kTable); }

  template <class Condition>
  bool Wait(Condition condition) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return condition(*this); });
  }
  // Snapshots, read under the lock by Wait's conditions or after it.
  std::vector<Completion> allocated;
  std::vector<std::string> credentialsRequired;  // realm, "(none)" without one
  std::vector<QelUint16> closed;
  std::vector<std::pair<std::size_t, bool>> permissions;  // peers, success
  std::vector<Completion> channelBinds;
  std::vector<QelUint16> channelClosures;
  std::vector<Received> received;
  std::vector<Completion> connects;
  std::vector<QelUint16> connectionClosures;
  std::vector<std::string> connectionData;  // per delivery
  std::vector<QelTurnConnection> accepted;  // handles kept by the owner
  bool refuseIncoming = false;

  ~TurnRecorder() { ReleaseAccepted(); }
  void ReleaseAccepted() {
    std::vector<QelTurnConnection> handles;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      handles.swap(accepted);
    }
    for (QelTurnConnection& handle : handles) QelSharedPtr_QelTurnConnectionImplDestruct(&handle);
  }

  struct Record {
    QelTurnAllocationListenerRecord base;
    TurnRecorder* owner;
  } record{{}, this};
  QelTurnAllocationListenerRecord* listener() { return &record.base; }

 private:
  static TurnRecorder* Of(QelTurnAllocationListenerRecord* listener) {
    return reinterpret_cast<Record*>(listener)->owner;
  }
  template <class Change>
  static void Note(QelTurnAllocationListenerRecord* listener, Change change) {
    TurnRecorder* self = Of(listener);
    std::lock_guard<std::mutex> lock(self->mutex_);
    change(self);
    self->changed_.notify_all();
  }
  static void AllocateCompleted(QelTurnAllocationListenerRecord* l, QelTurnAllocation*, QelBool success,
                                QelUint16 reason) {
    Note(l, [&](TurnRecorder* self) { self->allocated.push_back({success != 0, reason}); });
  }
  static void CredentialsRequired(QelTurnAllocationListenerRecord* l, QelTurnAllocation*, QelTurnDestination*,
                                  const char* realm) {
    Note(l, [&](TurnRecorder* self) { self->credentialsRequired.push_back(realm != nullptr ? realm : "(none)"); });
  }
  static void AllocationClosed(QelTurnAllocationListenerRecord* l, QelTurnAllocation*, QelUint16 reason) {
    Note(l, [&](TurnRecorder* self) { self->closed.push_back(reason); });
  }
  static void PermissionCreated(QelTurnAllocationListenerRecord* l, QelTurnAllocation*,
                                const QelVector_QelIpAddress* peers, QelBool success) {
    Note(l,
         [&](TurnRecorder* self) { self->permissions.emplace_back(QelVector_QelIpAddressSize(peers), success != 0); });
  }
  static void ChannelBindCompleted(QelTurnAllocationListenerRecord* l, QelTurnAllocation*, QelTurnChannel*,
                                   QelBool success, QelUint16 reason) {
    Note(l, [&](TurnRecorder* self) { self->channelBinds.push_back({success != 0, reason}); });
  }
  static void ChannelClosed(QelTurnAllocationListenerRecord* l, QelTurnAllocation*, QelTurnChannel*, QelUint16 reason) {
    Note(l, [&](TurnRecorder* self) { self->channelClosures.push_back(reason); });
  }
  static void DataReceived(QelTurnAllocationListenerRecord* l, QelTurnAllocation*, const void* data, QelSizeT length,
                           QelTurnChannel* channel, const QelSocketAddress* peer, const QelSocketPacketInfo*) {
    Note(l, [&](TurnRecorder* self) {
      self->received.push_back({std::string(static_cast<const char*>(data), length), channel != nullptr, *peer});
    });
  }

  static void* IncomingConnection(QelTurnAllocationListenerRecord* l, QelTurnAllocation*,
                                  QelTurnConnection* connection) {
    TurnRecorder* self = Of(l);
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->changed_.notify_all();
    if (self->refuseIncoming) return nullptr;
    self->accepted.emplace_back();
    QelSharedPtr_QelTurnConnectionImplConstructCopy(&self->accepted.back(), connection);
    return self;
  }
  static void ConnectCompleted(QelTurnAllocationListenerRecord* l, QelTurnAllocation*, QelTurnConnection*,
                               QelBool success, QelUint16 reason) {
    Note(l, [&](TurnRecorder* self) { self->connects.push_back({success != 0, reason}); });
  }
  static void ConnectionClosed(QelTurnAllocationListenerRecord* l, QelTurnAllocation*, QelTurnConnection*,
                               QelUint16 reason) {
    Note(l, [&](TurnRecorder* self) { self->connectionClosures.push_back(reason); });
  }
  static void ConnectionDataReceived(QelTurnAllocationListenerRecord* l, QelTurnAllocation*, const void* data,
                                     QelSizeT length, QelTurnConnection*) {
    Note(l, [&](TurnRecorder* self) { self->connectionData.emplace_back(static_cast<const char*>(data), length); });
  }

  static constexpr QelTurnAllocationListener kTable = {
      AllocateCompleted, CredentialsRequired, AllocationClosed, PermissionCreated, ChannelBindCompleted,  ChannelClosed,
      DataReceived,      IncomingConnection,  ConnectCompleted, ConnectionClosed,  ConnectionDataReceived};
  std::mutex mutex_;
  std::condition_variable changed_;
};

// Our requests are retransmitted only on the test's clock: a server must
// answer a UDP Binding request on loopback before a test starts.
inline bool TurnServerAnswers(int port) {
  const int probe = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(static_cast<std::uint16_t>(port));
  server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const timeval wait = {0, 100'000};
  setsockopt(probe, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  const std::uint8_t binding[20] = {0x00, 0x01, 0x00, 0x00, 0x21, 0x12, 0xA4, 0x42, 1,  2,
                                    3,    4,    5,    6,    7,    8,    9,    10,   11, 12};
  sendto(probe, binding, sizeof binding, 0, reinterpret_cast<const sockaddr*>(&server), sizeof server);
  std::uint8_t answer[512];
  const bool answered = recv(probe, answer, sizeof answer, 0) >= 20;
  close(probe);
  return answered;
}

// coturn's server on 127.0.0.1 `port`, relaying from the hundred ports from
// `relayBase`, with the long-term credentials u:p in realm r and loopback
// peers allowed; its pid file goes to `directory`.
inline std::vector<std::string> TurnServerCommand(int port, int relayBase, const std::string& directory) {
  return {"/usr/bin/turnserver",
          "-n",
          "--listening-ip=127.0.0.1",
          "--relay-ip=127.0.0.1",
          "--listening-port=" + std::to_string(port),
          "--min-port=" + std::to_string(relayBase),
          "--max-port=" + std::to_string(relayBase + 99),
          "--lt-cred-mech",
          "--user=u:p",
          "--realm=r",
          "--allow-loopback-peers",
          "--no-tls",
          "--no-dtls",
          "--no-cli",
          "--log-file=stdout",
          "--pidfile=" + directory + "turnserver-" + std::to_string(port) + ".pid"};
}

inline QelSocketAddress SocketAddress(const std::string& text) {
  QelSocketAddress address{};
  EXPECT_TRUE(QelSocketAddressConstructFromString(&address, text.c_str(), text.size()));
  return address;
}

// One allocation on its own base socket and client, to a destination of
// its own or to one it shares; torn down as an owner going away does (stop
// now, then the client).
class TurnRelay {
 public:
  TurnRelay(QelTransport* transport, const QelSocketAddress& server, const char* user, const char* password,
            QelTimerManager* timers, QelAllocator* allocator, QelUint8 relayed = QEL_TURN_TRANSPORT_UDP,
            bool portPair = false, QelTurnAllocation* other = nullptr, const QelTurnDestination* shared = nullptr)
      : transport_(transport) {
    QelTransportAddress local;
    QelTransportAddressConstructFromString(&local, transport, "127.0.0.1:0", 11);
    QelInt status = 0;
    socket_ = QelTransportCreateSocket(transport, &local, &status);
    QelTransportAddressDestruct(&local);
    if (socket_ == nullptr) return;
    clientBuilt_ = QelTurnClientConstruct(&client, transport, socket_, timers, nullptr, allocator) != nullptr;
    QelTransportAddress serverAddress;
    QelTransportAddressConstructFromSocketAddress(&serverAddress, transport, &server);
    destinationBuilt_ = shared != nullptr
                            ? QelSharedPtr_QelTurnDestinationImplConstructCopy(&destination, shared) != nullptr
                            : QelTurnDestinationConstruct(&destination, &serverAddress, allocator) != nullptr;
    QelTransportAddressDestruct(&serverAddress);
    if (!clientBuilt_ || !destinationBuilt_) return;
    if (user != nullptr && shared == nullptr) QelTurnDestinationSetCredentials(&destination, user, password);
    allocationBuilt_ = QelTurnAllocationConstruct(&allocation, &client, 1, relayed, portPair, other, &destination,
                                                  recorder.listener()) != nullptr;
  }
  ~TurnRelay() {
    for (QelTurnChannel& channel : channels_) QelSharedPtr_QelTurnChannelImplDestruct(&channel);
    for (QelTurnConnection& connection : connections_) QelSharedPtr_QelTurnConnectionImplDestruct(&connection);
    recorder.ReleaseAccepted();
    if (allocationBuilt_) {
      QelTurnAllocationStopNow(&allocation);
      QelSharedPtr_QelTurnAllocationImplDestruct(&allocation);
    }
    if (destinationBuilt_) QelSharedPtr_QelTurnDestinationImplDestruct(&destination);
    if (clientBuilt_) {
      QelTurnClientStop(&client);
      QelSharedPtr_QelTurnClientImplDestruct(&client);
    }
    if (socket_ != nullptr) QelTransportDestroySocket(transport_, socket_);
  }
  TurnRelay(const TurnRelay&) = delete;
  TurnRelay& operator=(const TurnRelay&) = delete;

  bool built() const { return allocationBuilt_; }
  // Starts the client and the allocation and waits for the outcome.
  bool Allocate() {
    QelUint16 reason = 0;
    if (!QelTurnClientStart(&client, &reason) || !QelTurnAllocationStart(&allocation, &reason)) return false;
    return recorder.Wait([](const TurnRecorder& r) { return !r.allocated.empty() || !r.credentialsRequired.empty(); });
  }
  QelTurnChannel* Channel(const QelSocketAddress& peer) {
    channels_.emplace_back();
    if (QelTurnChannelConstruct(&channels_.back(), &allocation, &peer, this) == nullptr) {
      channels_.pop_back();
      return nullptr;
    }
    return &channels_.back();
  }
  QelTurnConnection* Connect(const QelSocketAddress& peer) {
    connections_.emplace_back();
    if (QelTurnConnectionConstruct(&connections_.back(), &allocation, &peer, this) == nullptr) {
      connections_.pop_back();
      return nullptr;
    }
    return &connections_.back();
  }
  // The base socket's own address.
  QelSocketAddress Local() {
    QelTransportAddress local;
    QelTransportAddressConstruct(&local, transport_);
    QelTransportSocketGetLocalAddress(socket_, &local);
    const QelSocketAddress address = *QelTransportAddressGetSocketAddress(&local);
    QelTransportAddressDestruct(&local);
    return address;
  }
  QelSocketAddress Relayed() {
    QelSocketAddress address{};
    QelTurnAllocationGetRelayedAddress(&allocation, &address);
    return address;
  }

  TurnRecorder recorder;
  QelTurnClient client{};
  QelTurnDestination destination{};
  QelTurnAllocation allocation{};

 private:
  QelTransport* transport_;
  QelTransportSocketBase* socket_ = nullptr;
  bool clientBuilt_ = false;
  bool destinationBuilt_ = false;
  bool allocationBuilt_ = false;
  std::deque<QelTurnChannel> channels_;  // stable addresses
  std::deque<QelTurnConnection> connections_;
};

// The TURN module's log records, to tell what our side sent and was granted.
class TurnLog {
 public:
  TurnLog() {
    QelLogConsumerConstruct(&consumer_, Record, this, QelAllocatorGetDefault());
    for (QelLogLevel level : {QEL_LOGLEVEL_Error, QEL_LOGLEVEL_Warning, QEL_LOGLEVEL_Info, QEL_LOGLEVEL_Sent})
      QelLogConsumerSetEnabled(&consumer_, level, QelLogCategoryFind("QelTurn"), true);
    QelLogAddConsumer(&consumer_);
  }
  ~TurnLog() {
    QelLogRemoveConsumer(&consumer_);
    QelLogConsumerDestruct(&consumer_);
  }
  TurnLog(const TurnLog&) = delete;
  TurnLog& operator=(const TurnLog&) = delete;

  std::size_t Count(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::size_t count = 0;
    for (const std::string& message : messages_) count += message.find(text) != std::string::npos;
    return count;
  }
  // Waits (up to ten seconds) for a record containing the text.
  bool Wait(const std::string& text) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] {
      for (const std::string& message : messages_)
        if (message.find(text) != std::string::npos) return true;
      return false;
    });
  }
  std::string All() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string all;
    for (const std::string& message : messages_) all += message + "\n";
    return all;
  }

 private:
  static QelBool Record(QelLogConsumer* consumer, const QelLogRecord* record) {
    TurnLog* self = static_cast<TurnLog*>(consumer->userData);
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->messages_.push_back(record->message);
    self->changed_.notify_all();
    return true;
  }
  QelLogConsumer consumer_{};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> messages_;
};

// The transports on one network thread; TURN timers on a clock the test moves.
class TurnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QelTurnInitialize());
    ASSERT_NE(QelSocketTimerLoopConstruct(&loop_, "Sockets-0", QelThreadGetNormalPriority(), QelAllocatorGetDefault()),
              nullptr);
    QelSocketEngine* engine = QelSocketTimerLoopGetSocketEngine(&loop_);
    ASSERT_NE(QelUdpTransportConstructSingle(&udp_, engine, QelAllocatorGetDefault()), nullptr);
    ASSERT_NE(QelTcpTransportConstructSingle(&tcp_, engine, QelAllocatorGetDefault()), nullptr);
    ASSERT_NE(QelTimerManagerConstruct(&timers_, 16, 1, allocator), nullptr);
    QelTimerManagerSetClock(&timers_, Clock, &now_);
    ready_ = true;
  }
  void TearDown() override {
    if (ready_) {
      QelSocketTimerLoopStop(&loop_);
      QelTimerManagerDestruct(&timers_);
      QelTcpTransportDestruct(&tcp_);
      QelUdpTransportDestruct(&udp_);
      QelSocketTimerLoopDestruct(&loop_);
    }
    QelTurnUninitialize();
  }

  QelTransport* Udp() { return QelUdpTransportGetBase(&udp_); }
  QelTransport* Tcp() { return QelTcpTransportGetBase(&tcp_); }
  QelTimerManager* Timers() { return &timers_; }
  // Moves the clock on by `seconds` and runs the timers due.
  void Advance(QelInt64 seconds) {
    now_ += seconds * 1'000'000'000;
    QelTimerManagerExecute(&timers_, 0);
  }

  CountingAllocator allocator;

 private:
  static QelTime Clock(void* data) { return static_cast<std::atomic<QelTime>*>(data)->load(); }

  QelSocketTimerLoop loop_{};
  QelUdpTransport udp_{};
  QelTcpTransport tcp_{};
  QelTimerManager timers_{};
  std::atomic<QelTime> now_{1'000'000'000};
  bool ready_ = false;
};

}  // namespace qel::test
