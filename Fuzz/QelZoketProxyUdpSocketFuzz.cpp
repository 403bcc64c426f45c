// A socket of the proxy UDP transport driven by what its proxy sends and by
// what happens to its streams, over a carrier transport of this target's own.
// After the socket is open, each operation of the input either feeds bytes to
// one of the streams, moves the clock a second on (pings, replacements),
// completes a pending stream's connection, or closes a stream. Whatever the
// order, nothing may be read or freed out of place and every stream the
// transport opened must be gone once the socket is destroyed. The first
// input byte chooses whether replacement streams connect at once and whether
// the receiver destroys the socket from inside its first datagram.
#include "Net/QelTransportCalls.h"
#include "Net/QelTransportPlugIn.h"
#include "Os/QelTimer.h"
#include "QelFuzzCheckedHeap.h"
#include "WebProxy/QelCsZoketProxyUdpTransport.h"
#include "WebProxy/QelWebProxyModule.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

struct FakeConnection {
  QelTransportConnection base;
  void* userData;
};

struct FakeSocket {
  QelTransportSocketBase base;
};

// The carrier: sockets that connect to nothing and record what is sent.
struct FakeCarrier {
  QelTransport base;
  QelTransportPlugIn table{};
  QelTransportSocketPlugIn socketTable{};
  QelTransportConnectionPlugIn connectionTable{};
  QelTransportReceiver* receiver = nullptr;
  bool connectAtOnce = true;
  std::mutex lock;
  std::condition_variable changed;
  std::vector<FakeConnection*> connections;
  std::size_t sockets = 0;
  std::size_t sentMessages = 0;

  static FakeCarrier* Of(QelTransport* transport) { return reinterpret_cast<FakeCarrier*>(transport); }

  FakeCarrier() {
    base.table = &table;
    table.CreateSocket = [](QelTransport* transport, const QelTransportAddress*, QelInt*) -> QelTransportSocketBase* {
      FakeCarrier* self = Of(transport);
      auto* socket = new FakeSocket;
      QelTransportSocketBaseConstruct(&socket->base, &self->socketTable);
      std::lock_guard<std::mutex> hold(self->lock);
      ++self->sockets;
      return &socket->base;
    };
    table.DestroySocket = [](QelTransport* transport, QelTransportSocketBase* socket) {
      FakeCarrier* self = Of(transport);
      QelTransportSocketBaseDestruct(socket);
      delete reinterpret_cast<FakeSocket*>(socket);
      std::lock_guard<std::mutex> hold(self->lock);
      --self->sockets;
    };
    table.GetAddressType = [](QelTransport*) { return "FAKE"; };
    table.GetPlugInName = [](QelTransport*) { return "Fake"; };
    table.IsReliable = table.IsDatagram = table.PreservesMessageBoundaries =
        table.IsRelayed = [](QelTransport*) -> QelBool { return false; };
    socketTable.Start = [](QelTransportSocketBase*, QelTransportReceiver*, QelInt*) -> QelBool { return true; };
    socketTable.Stop = [](QelTransportSocketBase*) -> QelBool { return true; };
    socketTable.CreateConnection = &CreateConnection;
    socketTable.DestroyConnection = &DestroyConnection;
    connectionTable.SendMsg = &SendMsg;
  }

  static FakeCarrier* current;

  static QelTransportConnection* CreateConnection(QelTransportSocketBase*, const QelTransportAddress*, void* userData,
                                                  QelInt* state, QelInt*) {
    FakeCarrier* self = current;
    auto* connection = new FakeConnection{{&self->connectionTable}, userData};
    std::lock_guard<std::mutex> hold(self->lock);
    // The first stream always connects at once.
    *state = self->connectAtOnce || self->connections.empty() ? 1 : 2;
    self->connections.push_back(connection);
    return &connection->base;
  }
  static void DestroyConnection(QelTransportSocketBase*, QelTransportConnection* base) {
    FakeCarrier* self = current;
    std::lock_guard<std::mutex> hold(self->lock);
    for (FakeConnection*& connection : self->connections) {
      if (connection == nullptr || &connection->base != base) continue;
      delete connection;
      connection = nullptr;
      return;
    }
    Check(false);  // destroyed twice, or never made
  }
  static QelBool SendMsg(QelTransportConnection*, const QelTransportBuffer*, QelSizeT) {
    FakeCarrier* self = current;
    std::lock_guard<std::mutex> hold(self->lock);
    ++self->sentMessages;
    self->changed.notify_all();
    return true;
  }

  FakeConnection* Connection(std::size_t index) {
    std::lock_guard<std::mutex> hold(lock);
    return connections.empty() ? nullptr : connections[index % connections.size()];
  }
  // The stream made last that still lives: the current one, mostly.
  FakeConnection* Newest() {
    std::lock_guard<std::mutex> hold(lock);
    for (auto it = connections.rbegin(); it != connections.rend(); ++it)
      if (*it != nullptr) return *it;
    return nullptr;
  }
  std::size_t LiveConnections() {
    std::lock_guard<std::mutex> hold(lock);
    std::size_t live = 0;
    for (FakeConnection* connection : connections) live += connection != nullptr;
    return live;
  }
};

FakeCarrier* FakeCarrier::current = nullptr;

std::string Framed(QelUint type, const std::string& body) {
  std::string message(16, '\0');
  message[2] = static_cast<char>(type >> 8);
  message[3] = static_cast<char>(type);
  message += body;
  std::string frame = {
      'L', 'M', '\0', '\0', 0, 0, static_cast<char>(message.size() >> 8), static_cast<char>(message.size())};
  return frame + message;
}

void Feed(FakeCarrier* carrier, FakeConnection* connection, const std::string& bytes) {
  if (connection == nullptr) return;
  const QelTransportReceiverPlugIn* table = carrier->receiver->table;
  table->ProcessData(carrier->receiver, &connection->base, connection->userData, bytes.data(), bytes.size(), 0,
                     nullptr);
}

struct Receiver {
  QelTransportReceiver base;
  QelTransportReceiverPlugIn table{};
  QelTransport* transport = nullptr;
  QelTransportSocketBase** socket = nullptr;
  bool destroyInside = false;
};

std::atomic<QelTime> now{1000000000000};

QelTime Clock(void*) { return now.load(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool started = QelWebProxyInitialize();
  Check(started);
  if (size == 0) return 0;
  FakeCarrier carrier;
  FakeCarrier::current = &carrier;
  carrier.connectAtOnce = (data[0] & 1) != 0;
  QelTimerManager timers;
  Check(QelTimerManagerConstruct(&timers, 4, 1, QelFuzzCheckedHeap()) != nullptr);
  QelTimerManagerSetClock(&timers, &Clock, nullptr);
  QelCsZoketProxyUdpTransport transport;
  Check(QelCsZoketProxyUdpTransportConstruct(&transport, nullptr, &carrier.base, false, false, nullptr, "127.0.0.1:1",
                                             &timers, QelFuzzCheckedHeap()) != nullptr);
  carrier.receiver = &transport.carrierReceiver;

  // Opening: the create request is answered with the proxy-side address.
  QelTransportSocketBase* socket = nullptr;
  QelInt status = 0;
  std::thread creator([&] {
    QelTransportAddress local;
    QelTransportAddressConstruct(&local, &transport.base);
    socket = QelTransportCreateSocket(&transport.base, &local, &status);
    QelTransportAddressDestruct(&local);
  });
  {
    std::unique_lock<std::mutex> hold(carrier.lock);
    carrier.changed.wait(hold, [&] { return carrier.sentMessages > 0; });
  }
  Feed(&carrier, carrier.Connection(0), Framed(20040, "127.0.0.1:5000"));
  creator.join();
  Check(socket != nullptr);

  Receiver receiver;
  receiver.base.table = &receiver.table;
  receiver.transport = &transport.base;
  receiver.socket = &socket;
  receiver.destroyInside = (data[0] & 2) != 0;
  receiver.table.ProcessPacket = [](QelTransportReceiver* base, QelTransportSocketBase* from, const void*, QelSizeT,
                                    QelTransport*, const QelTransportAddress*, const QelSocketPacketInfo*) {
    Receiver* self = reinterpret_cast<Receiver*>(base);
    if (!self->destroyInside) return;
    self->destroyInside = false;
    QelTransportDestroySocket(self->transport, from);
    *self->socket = nullptr;
  };
  QelTransportSocketStart(socket, &receiver.base, &status);

  for (std::size_t at = 1; at < size && socket != nullptr;) {
    const std::uint8_t operation = data[at++];
    FakeConnection* connection = carrier.Connection(operation >> 2);
    switch (operation & 3) {
      case 0: {
        const std::size_t length = std::min<std::size_t>(1 + (operation >> 3) % 32, size - at);
        Feed(&carrier, (operation & 4) != 0 ? connection : carrier.Newest(),
             std::string(reinterpret_cast<const char*>(data + at), length));
        at += length;
        break;
      }
      case 1:
        now += QEL_CSZOKETPROXYUDP_PING_INTERVAL * ((operation >> 2) % 16 + 1);
        QelTimerManagerExecute(&timers, 0);
        break;
      case 2:
        if (connection != nullptr)
          carrier.receiver->table->ConnectComplete(carrier.receiver, &connection->base, connection->userData,
                                                   (operation & 4) != 0, (operation & 4) != 0 ? 0 : 14);
        break;
      case 3:
        if (connection != nullptr)
          carrier.receiver->table->ConnectionClosed(carrier.receiver, &connection->base, connection->userData, 19);
        break;
    }
  }
  if (socket != nullptr) QelTransportDestroySocket(&transport.base, socket);
  // Every stream and carrier socket the transport opened is gone with it.
  Check(carrier.LiveConnections() == 0 && carrier.sockets == 0);
  QelCsZoketProxyUdpTransportDestruct(&transport);
  QelTimerManagerDestruct(&timers);
  FakeCarrier::current = nullptr;
  return 0;
}
