#include "Net/Tests/QelCsTlsTransportTestSupport.h"

#include "Net/QelTransportManager.h"
#include "Os/QelMallocAllocator.h"
#include "Os/QelThread.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace qel::test {

TransportRecorder::TransportRecorder() {
  table_.NewConnection = OnNew;
  table_.ConnectComplete = OnConnect;
  table_.ConnectionClosed = OnClosed;
  table_.ProcessData = OnData;
  hook_ = {{&table_}, this};
}

bool TransportRecorder::Wait(const std::function<bool()>& done) {
  std::unique_lock<std::mutex> lock(mutex);
  return changed_.wait_for(lock, std::chrono::seconds(15), done);
}

TransportRecorder* TransportRecorder::Of(QelTransportReceiver* receiver) {
  return reinterpret_cast<Hook*>(receiver)->owner;
}

void* TransportRecorder::OnNew(QelTransportReceiver* receiver, QelTransportSocketBase* socket,
                               QelTransportConnection* connection, QelTransport*) {
  TransportRecorder* self = Of(receiver);
  std::lock_guard<std::mutex> lock(self->mutex);
  if (self->refuse) return nullptr;
  self->accepted.push_back({socket, connection});
  self->changed_.notify_all();
  return self;
}

void TransportRecorder::OnConnect(QelTransportReceiver* receiver, QelTransportConnection*, void*, QelUint8 success,
                                  QelInt status) {
  TransportRecorder* self = Of(receiver);
  std::lock_guard<std::mutex> lock(self->mutex);
  ++self->connectCompletes;
  self->connected = success;
  self->connectStatus = status;
  self->changed_.notify_all();
}

void TransportRecorder::OnClosed(QelTransportReceiver* receiver, QelTransportConnection*, void*, QelInt status) {
  TransportRecorder* self = Of(receiver);
  std::lock_guard<std::mutex> lock(self->mutex);
  ++self->closes;
  self->closeStatus = status;
  self->changed_.notify_all();
}

void TransportRecorder::OnData(QelTransportReceiver* receiver, QelTransportConnection* connection, void*,
                               const void* bytes, QelSizeT length, QelUint8, const QelSocketPacketInfo*) {
  TransportRecorder* self = Of(receiver);
  if (self->onData) self->onData(connection);
  std::lock_guard<std::mutex> lock(self->mutex);
  self->data.append(static_cast<const char*>(bytes), length);
  self->changed_.notify_all();
}

void TlsTransportTest::SetUp() {
  ASSERT_TRUE(QelCsTlsInitialize());
  started_ = true;
  QelAllocator* allocator = QelAllocatorGetDefault();
  ASSERT_NE(QelSocketTimerLoopConstruct(&loop_, "Sockets-0", QelThreadGetNormalPriority(), allocator), nullptr);
  ASSERT_NE(QelTcpTransportConstructSingle(&tcp_, QelSocketTimerLoopGetSocketEngine(&loop_), allocator), nullptr);
  ASSERT_NE(QelCsTlsTransportConstruct(&transport_, nullptr, QelTcpTransportGetBase(&tcp_),
                                       QelSocketTimerLoopGetTimerManager(&loop_), allocator),
            nullptr);
  QelTransportManager* manager = QelTransportManagerGetDefault();
  ASSERT_TRUE(QelTransportManagerRegisterTransport(manager, QelTcpTransportGetBase(&tcp_)));
  ASSERT_TRUE(QelTransportManagerRegisterTransport(manager, QelCsTlsTransportGetBase(&transport_)));
  tls_ = QelTransportManagerGetTransport(manager, "TLS");
  ASSERT_EQ(tls_, QelCsTlsTransportGetBase(&transport_));
}

void TlsTransportTest::TearDown() {
  if (!started_) return;
  for (const RecordedConnection& entry : connections_)
    QelTransportSocketDestroyConnection(entry.socket, entry.connection);
  std::vector<RecordedConnection> accepted;
  {
    // Not held while destroying: that waits for callbacks, which take it.
    // A handshake that ends from now on is refused (the transport drops that
    // connection) instead of landing in a list nobody reads any more.
    std::lock_guard<std::mutex> lock(server_.mutex);
    server_.refuse = true;
    accepted.swap(server_.accepted);
  }
  for (const RecordedConnection& entry : accepted) QelTransportSocketDestroyConnection(entry.socket, entry.connection);
  for (QelTransportSocketBase* socket : sockets_) {
    QelTransportSocketStop(socket);
    QelTransportDestroySocket(tls_, socket);
  }
  QelSocketTimerLoopStop(&loop_);
  QelTransportManager* manager = QelTransportManagerGetDefault();
  QelTransportManagerUnregisterTransport(manager, QelCsTlsTransportGetBase(&transport_));
  QelTransportManagerUnregisterTransport(manager, QelTcpTransportGetBase(&tcp_));
  QelCsTlsTransportDestruct(&transport_);
  QelTcpTransportDestruct(&tcp_);
  QelSocketTimerLoopDestruct(&loop_);
  QelCsTlsUninitialize();
}

bool TlsTransportTest::MakeAddress(QelTransportAddress* address, const std::string& text) {
  return QelTransportAddressConstructFromString(address, tls_, text.c_str(), text.size()) != nullptr;
}

QelTransportSocketBase* TlsTransportTest::StartServer(const std::string& certificate, const std::string& key,
                                                      int* port) {
  QelTransportAddress local;
  if (!MakeAddress(&local, "127.0.0.1:0")) return nullptr;
  QelString certificateText, keyText;
  QelStringConstructCStr(&certificateText, certificate.c_str(), QelAllocatorGetDefault());
  QelStringConstructCStr(&keyText, key.c_str(), QelAllocatorGetDefault());
  const bool configured =
      QelCsTlsTransportAddressSetTlsInfo(&local, &certificateText, &keyText, nullptr, nullptr, nullptr, 0, 0);
  QelStringDestruct(&certificateText);
  QelStringDestruct(&keyText);
  QelInt status = 0;
  QelTransportSocketBase* socket = configured ? QelTransportCreateSocket(tls_, &local, &status) : nullptr;
  QelTransportAddressDestruct(&local);
  EXPECT_NE(socket, nullptr) << std::hex << status;
  if (socket == nullptr) return nullptr;
  sockets_.push_back(socket);
  EXPECT_TRUE(QelTransportSocketStart(socket, server_.receiver(), &status));
  QelTransportAddress bound;
  if (!QelTransportSocketGetLocalAddress(socket, &bound)) return nullptr;
  char text[64];
  QelTransportAddressGetAddressAsStr(&bound, text, sizeof text);
  QelTransportAddressDestruct(&bound);
  const char* colon = std::strrchr(text, ':');
  *port = colon != nullptr ? std::atoi(colon + 1) : 0;
  return socket;
}

QelTransportSocketBase* TlsTransportTest::StartClient(const std::string& authorityList, bool checkHostName) {
  QelTransportAddress local;
  if (QelTransportAddressConstruct(&local, tls_) == nullptr) return nullptr;
  if (checkHostName) QelCsTlsTransportAddressEnableHostNameCheck(&local);
  if (!authorityList.empty()) {
    QelString authority;
    QelStringConstructCStr(&authority, authorityList.c_str(), QelAllocatorGetDefault());
    EXPECT_TRUE(QelCsTlsTransportAddressSetTlsInfo(&local, nullptr, nullptr, nullptr, &authority, nullptr, 0, 1));
    QelStringDestruct(&authority);
  }
  QelInt status = 0;
  QelTransportSocketBase* socket = QelTransportCreateSocket(tls_, &local, &status);
  QelTransportAddressDestruct(&local);
  EXPECT_NE(socket, nullptr) << std::hex << status;
  if (socket == nullptr) return nullptr;
  sockets_.push_back(socket);
  EXPECT_TRUE(QelTransportSocketStart(socket, client_.receiver(), &status));
  return socket;
}

QelTransportConnection* TlsTransportTest::Connect(QelTransportSocketBase* socket, int port) {
  QelTransportAddress remote;
  if (!MakeAddress(&remote, "127.0.0.1:" + std::to_string(port))) return nullptr;
  QelInt state = 0;
  QelInt status = 0;
  QelTransportConnection* connection = QelTransportSocketCreateConnection(socket, &remote, nullptr, &state, &status);
  QelTransportAddressDestruct(&remote);
  EXPECT_NE(connection, nullptr) << std::hex << status;
  if (connection != nullptr) connections_.push_back({socket, connection});
  return connection;
}

void TlsTransportTest::Forget(QelTransportConnection* connection) {
  connections_.erase(std::remove_if(connections_.begin(), connections_.end(),
                                    [&](const RecordedConnection& entry) { return entry.connection == connection; }),
                     connections_.end());
}

}  // namespace qel::test
