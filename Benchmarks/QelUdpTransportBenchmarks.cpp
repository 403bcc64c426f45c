// Datagrams per second over loopback: the UDP transport (send through a
// connection, receive through the engine's callback) beside a plain loop of
// sendto and recvfrom on two sockets, both in batches of 32 datagrams.
#include "Net/QelNetModule.h"
#include "Net/QelSocketEngine.h"
#include "Net/QelTransportCalls.h"
#include "Net/QelUdpTransport.h"
#include "Os/QelMallocAllocator.h"
#include "Os/QelTimeInline.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace {

constexpr int kBatch = 32;

struct Counter {
  QelTransportReceiver base;
  QelTransportReceiverPlugIn table{};
  long received = 0;
  static void OnPacket(QelTransportReceiver* receiver, QelTransportSocketBase*, const void*, QelSizeT, QelTransport*,
                       const QelTransportAddress*, const QelSocketPacketInfo*) {
    ++reinterpret_cast<Counter*>(receiver)->received;
  }
  Counter() {
    table.ProcessPacket = OnPacket;
    base.table = &table;
  }
};

void UdpTransport(benchmark::State& state) {
  QelTransportInitialize();
  QelSocketEngine engine;
  QelSocketEngineConstruct(&engine, QelAllocatorGetDefault());
  QelUdpTransport udp;
  QelUdpTransportConstructSingle(&udp, &engine, QelAllocatorGetDefault());
  QelTransport* transport = QelUdpTransportGetBase(&udp);
  QelTransportAddress local;
  QelTransportAddressConstructFromString(&local, transport, "127.0.0.1:0", 11);
  QelInt status = 0;
  QelTransportSocketBase* receiving = QelTransportCreateSocket(transport, &local, &status);
  QelTransportSocketBase* sending = QelTransportCreateSocket(transport, &local, &status);
  Counter counter;
  QelTransportSocketStart(receiving, &counter.base, nullptr);
  QelTransportAddress target;
  QelTransportSocketGetLocalAddress(receiving, &target);
  QelInt connectionState = 0;
  QelTransportConnection* connection =
      QelTransportSocketCreateConnection(sending, &target, nullptr, &connectionState, nullptr);
  const std::vector<char> payload(static_cast<size_t>(state.range(0)), 'p');
  for (auto _ : state) {
    const long goal = counter.received + kBatch;
    for (int i = 0; i < kBatch; ++i) QelTransportConnectionSend(connection, payload.data(), payload.size());
    while (counter.received < goal) QelSocketEngineExecute(&engine, QelTimeGetCurrentMonotonicTime() + 1000000000);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  QelTransportSocketDestroyConnection(sending, connection);
  QelTransportSocketStop(receiving);
  QelTransportAddressDestruct(&target);
  QelTransportAddressDestruct(&local);
  QelTransportDestroySocket(transport, sending);
  QelTransportDestroySocket(transport, receiving);
  QelUdpTransportDestruct(&udp);
  QelSocketEngineDestruct(&engine);
  QelTransportUninitialize();
}

void PlainSockets(benchmark::State& state) {
  const int receiving = socket(AF_INET, SOCK_DGRAM, 0);
  const int sending = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(receiving, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(receiving, reinterpret_cast<sockaddr*>(&address), &length);
  const std::vector<char> payload(static_cast<size_t>(state.range(0)), 'p');
  std::vector<char> buffer(65536);
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) {
      sendto(sending, payload.data(), payload.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    for (int i = 0; i < kBatch; ++i) {
      sockaddr_storage source;
      socklen_t sourceLength = sizeof source;
      benchmark::DoNotOptimize(
          recvfrom(receiving, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&source), &sourceLength));
    }
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  close(sending);
  close(receiving);
}

BENCHMARK(UdpTransport)->Arg(200)->Arg(1200);
BENCHMARK(PlainSockets)->Arg(200)->Arg(1200);

}  // namespace
