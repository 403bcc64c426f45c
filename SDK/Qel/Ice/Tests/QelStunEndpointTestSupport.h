// Endpoints of ours on loopback for the endpoint tests: a network thread with
// the UDP and TCP transports, a timer manager on a clock the test moves, and
// agents that record what their endpoint reports and may answer requests.
#pragma once

#include "Ice/Tests/QelStunTestSupport.h"
#include "Net/QelSocketTimerLoop.h"
#include "Net/QelTcpTransport.h"
#include "Net/QelTransportCalls.h"
#include "Net/QelUdpTransport.h"
#include "Os/QelMallocAllocator.h"
#include "Os/QelThread.h"
#include "Os/QelTimer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace qel::test {

// A Binding request (or another message) destroyed at the end of its scope.
struct OwnedStunMessage {
  QelStunMessage message{};
  bool built = false;
  OwnedStunMessage(QelAllocator* allocator, QelUint16 messageClass = QEL_STUN_CLASS_REQUEST) {
    built = QelStunMessageConstruct(&message, QEL_STUN_METHOD_BINDING, messageClass, allocator) != nullptr;
  }
  ~OwnedStunMessage() {
    if (built) QelStunMessageDestruct(&message);
  }
  OwnedStunMessage(const OwnedStunMessage&) = delete;
  OwnedStunMessage& operator=(const OwnedStunMessage&) = delete;
  QelStunMessage* operator->() { return &message; }
  QelStunMessage* get() { return &message; }
  Bytes Serialized(QelAllocator* allocator) const {
    QelDataBuffer out;
    QelDataBufferConstruct(&out, 0, allocator);
    QelStunMessageSerialize(&message, &out, allocator);
    Bytes bytes = Content(&out);
    QelDataBufferDestruct(&out);
    return bytes;
  }
};

// What an owner saw of one message.
struct SeenMessage {
  QelUint16 type;
  void* transactionUserData;
  void* connectionUserData;
  QelStunConnection* connection;
  bool hasIntegrity;
  QelUint16 errorCode;
  bool hasMapped;
  QelSocketAddress mapped;
};

// One endpoint on its own socket, with the owner callbacks recording into it.
class Agent {
 public:
  // Answers a request (from inside the message callback).
  using Answer = std::function<void(Agent*, QelStunMessage*, QelStunConnection*)>;

  Agent(QelTransport* transport, const char* local, QelTimerManager* timers, QelAllocator* allocator,
        const std::string& credential = "")
      : transport_(transport), allocator_(allocator) {
    QelTransportAddress address;
    if (local != nullptr) {
      QelTransportAddressConstructFromString(&address, transport, local, std::strlen(local));
    } else {
      QelTransportAddressConstruct(&address, transport);
    }
    QelInt status = 0;
    socket_ = QelTransportCreateSocket(transport, &address, &status);
    QelTransportAddressDestruct(&address);
    if (socket_ == nullptr) return;
    built_ = QelStunEndpointConstruct(&endpoint, transport, socket_, 1, credential.data(), credential.size(), OnMessage,
                                      OnNonStun, OnEnded, nullptr, nullptr, OnNewConnection, OnConnectComplete,
                                      OnConnectionClosed, timers, this, allocator) != nullptr;
    started_ = built_ && QelStunEndpointStart(&endpoint, nullptr, nullptr);
  }
  ~Agent() {
    for (QelStunConnection* connection : opened_) QelStunEndpointCloseConnection(&endpoint, connection);
    if (built_) {
      QelStunEndpointStop(&endpoint);
      for (QelStunConnection* connection : Accepted()) QelStunEndpointCloseConnection(&endpoint, connection);
      QelStunEndpointDestruct(&endpoint);
    }
    if (socket_ != nullptr) QelTransportDestroySocket(transport_, socket_);
  }
  Agent(const Agent&) = delete;
  Agent& operator=(const Agent&) = delete;

  bool ready() const { return started_; }
  QelSocketAddress Local() const {
    QelTransportAddress local;
    QelTransportAddressConstruct(&local, transport_);
    QelTransportSocketGetLocalAddress(socket_, &local);
    const QelSocketAddress address = *QelTransportAddressGetSocketAddress(&local);
    QelTransportAddressDestruct(&local);
    return address;
  }
  QelStunConnection* Open(const QelSocketAddress& remote, void* userData = nullptr) {
    QelTransportAddress address;
    QelTransportAddressConstructFromSocketAddress(&address, transport_, &remote);
    QelStunConnection* connection =
        QelStunEndpointOpenConnection(&endpoint, &address, nullptr, userData, nullptr, nullptr);
    QelTransportAddressDestruct(&address);
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // A connect callback may already have closed and forgotten it.
    if (connection != nullptr && forgotten_.erase(connection) == 0) opened_.push_back(connection);
    return connection;
  }

  template <class Condition>
  bool Wait(Condition condition) {
    std::unique_lock<std::recursive_mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), condition);
  }
  std::vector<SeenMessage> Messages() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return messages_;
  }
  std::size_t MessageCount() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return messages_.size();
  }
  std::vector<std::pair<QelStunTransactionStatus, void*>> Ended() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return ended_;
  }
  std::vector<std::string> NonStun() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return nonStun_;
  }
  std::vector<QelStunConnection*> Accepted() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return accepted_;
  }
  std::vector<QelInt> Closes() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return closes_;
  }
  // Runs inside the connect-complete callback.
  void SetOnConnectComplete(std::function<void(QelStunConnection*)> hook) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    onConnectComplete_ = std::move(hook);
  }
  // Runs inside the transaction-ended callback, before it is recorded.
  void SetOnEnded(std::function<void(QelStunTransactionStatus, void*)> hook) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    onEnded_ = std::move(hook);
  }
  int ConnectCompletes() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return connectCompletes_;
  }
  // A connection the test closed itself.
  void Forget(QelStunConnection* connection) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (std::erase(opened_, connection) == 0) forgotten_.insert(connection);
  }
  void SetAnswer(Answer answer) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    answer_ = std::move(answer);
  }

  // A response to the request through the connection it came on.
  void Respond(QelStunMessage* request, QelStunConnection* connection, QelUint16 errorCode = 0,
               const std::string& key = "") {
    QelStunMessage response;
    ASSERT_NE(QelStunMessageConstructResponse(
                  &response, errorCode == 0 ? QEL_STUN_CLASS_SUCCESS_RESPONSE : QEL_STUN_CLASS_ERROR_RESPONSE, request,
                  allocator_),
              nullptr);
    if (errorCode != 0) {
      QelStunAttribute error;
      ASSERT_NE(QelStunAttributeConstructErrorCode(&error, errorCode, nullptr, -1, allocator_), nullptr);
      QelVector_QelStunAttributePushBack(&response.attributes, &error);
      QelStunAttributeDestruct(&error);
    }
    if (!key.empty()) {
      QelStunMessageAddMessageIntegrity(&response, reinterpret_cast<const QelUint8*>(key.data()), key.size(),
                                        allocator_);
    }
    EXPECT_TRUE(QelStunEndpointSendResponse(&endpoint, &response, connection));
    QelStunMessageDestruct(&response);
  }

  QelStunEndpoint endpoint{};

 private:
  static Agent* Of(QelStunEndpoint* endpoint) { return static_cast<Agent*>(endpoint->userData); }
  static void OnMessage(QelStunEndpoint* endpoint, QelStunMessage* message, const QelDataBuffer*,
                        QelStunConnection* connection, void* connectionUserData, void* transactionUserData,
                        const QelSocketPacketInfo*) {
    Agent* self = Of(endpoint);
    SeenMessage seen{message->type, transactionUserData, connectionUserData, connection, false, 0, false, {}};
    for (const QelStunAttribute* a = message->attributes.begin; a != message->attributes.end; ++a) {
      if (a->type == QEL_STUN_ATTRIBUTE_MESSAGE_INTEGRITY) seen.hasIntegrity = true;
      if (a->type == QEL_STUN_ATTRIBUTE_ERROR_CODE) seen.errorCode = QelStunAttributeGetErrorCode(a)->code;
      if (a->type == QEL_STUN_ATTRIBUTE_XOR_MAPPED_ADDRESS) {
        seen.hasMapped = true;
        seen.mapped = *QelStunAttributeGetAddress(a);
      }
    }
    Answer answer;
    {
      std::lock_guard<std::recursive_mutex> lock(self->mutex_);
      answer = self->answer_;
    }
    if (answer && (message->type & QEL_STUN_CLASS_MASK) == QEL_STUN_CLASS_REQUEST) answer(self, message, connection);
    std::lock_guard<std::recursive_mutex> lock(self->mutex_);
    self->messages_.push_back(seen);
    self->changed_.notify_all();
  }
  static void OnNonStun(QelStunEndpoint* endpoint, const void* bytes, QelSizeT length, QelStunConnection*,
                        void* connectionUserData, const QelSocketPacketInfo*) {
    Agent* self = Of(endpoint);
    std::lock_guard<std::recursive_mutex> lock(self->mutex_);
    self->nonStun_.emplace_back(static_cast<const char*>(bytes), length);
    self->nonStunUserData_.push_back(connectionUserData);
    self->changed_.notify_all();
  }
  static void OnEnded(QelStunEndpoint* endpoint, QelStunTransactionStatus status, void* userData) {
    Agent* self = Of(endpoint);
    std::function<void(QelStunTransactionStatus, void*)> hook;
    {
      std::lock_guard<std::recursive_mutex> lock(self->mutex_);
      hook = self->onEnded_;
    }
    if (hook) hook(status, userData);
    std::lock_guard<std::recursive_mutex> lock(self->mutex_);
    self->ended_.emplace_back(status, userData);
    self->changed_.notify_all();
  }
  static void* OnNewConnection(QelStunEndpoint* endpoint, QelStunConnection* connection) {
    Agent* self = Of(endpoint);
    std::lock_guard<std::recursive_mutex> lock(self->mutex_);
    self->accepted_.push_back(connection);
    self->changed_.notify_all();
    return self;
  }
  static void OnConnectComplete(QelStunEndpoint* endpoint, QelStunConnection* connection, void*, QelUint8, QelInt) {
    Agent* self = Of(endpoint);
    std::function<void(QelStunConnection*)> hook;
    {
      std::lock_guard<std::recursive_mutex> lock(self->mutex_);
      hook = self->onConnectComplete_;
    }
    if (hook) hook(connection);
    std::lock_guard<std::recursive_mutex> lock(self->mutex_);
    ++self->connectCompletes_;
    self->changed_.notify_all();
  }
  static void OnConnectionClosed(QelStunEndpoint* endpoint, QelStunConnection*, void*, QelInt status) {
    Agent* self = Of(endpoint);
    std::lock_guard<std::recursive_mutex> lock(self->mutex_);
    self->closes_.push_back(status);
    self->changed_.notify_all();
  }

  QelTransport* transport_;
  QelAllocator* allocator_;
  QelTransportSocketBase* socket_ = nullptr;
  bool built_ = false;
  bool started_ = false;
  std::vector<QelStunConnection*> opened_;
  std::set<QelStunConnection*> forgotten_;  // closed before Open had recorded them
  // Recursive: wait conditions read the records through the accessors.
  std::recursive_mutex mutex_;
  std::condition_variable_any changed_;
  Answer answer_;
  std::function<void(QelStunConnection*)> onConnectComplete_;
  std::function<void(QelStunTransactionStatus, void*)> onEnded_;
  int connectCompletes_ = 0;
  std::vector<SeenMessage> messages_;
  std::vector<std::pair<QelStunTransactionStatus, void*>> ended_;
  std::vector<std::string> nonStun_;
  std::vector<void*> nonStunUserData_;
  std::vector<QelStunConnection*> accepted_;
  std::vector<QelInt> closes_;

 public:
  std::vector<void*> NonStunUserData() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return nonStunUserData_;
  }
};

// The transports on one network thread and transaction timers on a clock the
// test moves.
class EndpointTest : public StunTest {
 protected:
  void SetUp() override {
    StunTest::SetUp();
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
    agents_.clear();
    if (ready_) {
      QelSocketTimerLoopStop(&loop_);
      QelTimerManagerDestruct(&timers_);
      QelTcpTransportDestruct(&tcp_);
      QelUdpTransportDestruct(&udp_);
      QelSocketTimerLoopDestruct(&loop_);
    }
    StunTest::TearDown();
  }

  QelTransport* Udp() { return QelUdpTransportGetBase(&udp_); }
  QelTransport* Tcp() { return QelTcpTransportGetBase(&tcp_); }
  Agent* NewAgent(QelTransport* transport, const char* local, const std::string& credential = "") {
    agents_.push_back(std::make_unique<Agent>(transport, local, &timers_, allocator, credential));
    EXPECT_TRUE(agents_.back()->ready());
    return agents_.back().get();
  }

  // Moves the clock to `milliseconds` after the start and runs the timers due.
  void At(QelInt64 milliseconds) {
    now_ = kStart + milliseconds * 1'000'000;
    QelTimerManagerExecute(&timers_, 0);
  }

  static constexpr QelTime kStart = 1'000'000'000;

 private:
  static QelTime Clock(void* data) { return static_cast<std::atomic<QelTime>*>(data)->load(); }

  QelSocketTimerLoop loop_{};
  QelUdpTransport udp_{};
  QelTcpTransport tcp_{};
  QelTimerManager timers_{};
  std::atomic<QelTime> now_{kStart};
  bool ready_ = false;
  std::vector<std::unique_ptr<Agent>> agents_;
};

}  // namespace qel::test
