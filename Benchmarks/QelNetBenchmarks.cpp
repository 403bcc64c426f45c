// The network layer's two hot paths beside what a hand-written program does
// with the bare system calls, in the same process on loopback:
// - UDP receive: datagrams waiting in a socket are taken through the socket
//   engine and a packet-info listener, beside a minimal epoll_wait + recvmsg
//   loop. Both read one datagram per readiness report (the engine's
//   packet-info mode polls again at once), or, in the "Drain" pair, every
//   waiting datagram per report.
// - TCP throughput: 16 MiB in 64 KiB messages through the asynchronous
//   sender driven by an engine, beside a plain blocking send loop; a reader
//   thread drains the other end in both.
#include <benchmark/benchmark.h>

#include "Net/QelAsyncSender.h"
#include "Net/QelNetModule.h"
#include "Net/QelSocket.h"
#include "Net/QelSocketEngine.h"
#include "QelBenchmarkHeap.h"

#include <sys/epoll.h>
#include <sys/socket.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

namespace {

constexpr int kDatagrams = 20000;
constexpr QelSizeT kDatagramSize = 200;
constexpr QelSizeT kReceiveBuffer = 65536;  // one buffer, as the UDP transport keeps
constexpr QelSizeT kStreamBytes = 16 << 20;
constexpr QelSizeT kMessage = 64 << 10;

bool Started() {
  static const bool started = QelBenchmarkHeap() != nullptr && QelTransportInitialize();
  return started;
}

QelSocketAddress LoopbackAny() {
  QelSocketAddress address{};
  QelSocketAddressConstructFromString(&address, "127.0.0.1", 9);
  return address;
}

// A receiving UDP socket with room for a whole batch, and a sender aimed at it.
struct UdpPair {
  QelSocket receiver{-1, 0, -1};
  QelSocket sender{-1, 0, -1};
  QelSocketAddress target{};
  bool Open() {
    const QelSocketAddress any = LoopbackAny();
    if (QelSocketConstructUdpBound(&receiver, &any) == nullptr ||
        QelSocketConstructUdpBound(&sender, &any) == nullptr) {
      return false;
    }
    const int room = 64 << 20;
    setsockopt(receiver.handle, SOL_SOCKET, SO_RCVBUFFORCE, &room, sizeof room);
    QelSocketSetNonBlocking(&receiver);
    return QelSocketGetLocalAddress(&receiver, &target) == QEL_SOCKETSTATUS_Ok;
  }
  // Fills the receiver's queue; false when the system dropped some.
  bool Fill() {
    char payload[kDatagramSize] = {};
    for (int i = 0; i < kDatagrams; ++i) {
      QelSizeT sent = 0;
      if (QelSocketSendTo(&sender, payload, sizeof payload, 0, &sent, &target) != QEL_SOCKETSTATUS_Ok) return false;
    }
    return true;
  }
  ~UdpPair() {
    QelSocketDestruct(&receiver);
    QelSocketDestruct(&sender);
  }
};

struct Receiver {
  char* buffer;
  int received = 0;
  bool drain = false;
};

// One datagram per call, or all waiting ones.
void OnDatagram(QelSocketListener* listener, const QelSocketPacketInfo*, void* data) {
  Receiver* receiver = static_cast<Receiver*>(data);
  QelSocketAddress source;
  QelSizeT count = 0;
  do {
    if (QelSocketReceiveFrom(listener->socket, receiver->buffer, kReceiveBuffer, 0, &count, &source) !=
        QEL_SOCKETSTATUS_Ok) {
      return;
    }
    ++receiver->received;
  } while (receiver->drain);
}

void UdpReceiveEngine(benchmark::State& state, bool drain) {
  UdpPair pair;
  QelSocketEngine engine;
  if (!Started() || !pair.Open() || QelSocketEngineConstruct(&engine, QelBenchmarkHeap()) == nullptr) {
    state.SkipWithError("set-up failed");
    return;
  }
  std::string buffer(kReceiveBuffer, '\0');
  Receiver receiver{buffer.data(), 0, drain};
  QelSocketListener listener;
  QelSocketListenerConstruct(&listener, &pair.receiver);
  QelSocketListenerSetCallbackWithPacketInfo(&listener, OnDatagram, QEL_SOCKETCONDITION_Readable, &receiver);
  QelSocketEngineAddListener(&engine, &listener);
  for (auto _ : state) {
    state.PauseTiming();
    if (!pair.Fill()) state.SkipWithError("datagrams dropped");
    receiver.received = 0;
    state.ResumeTiming();
    while (receiver.received < kDatagrams) QelSocketEngineExecute(&engine, QEL_TIME_INFINITE);
  }
  state.SetItemsProcessed(state.iterations() * kDatagrams);
  QelSocketEngineRemoveListener(&engine, &listener);
  QelSocketEngineDestruct(&engine);
}

void UdpReceiveEpoll(benchmark::State& state, bool drain) {
  UdpPair pair;
  if (!Started() || !pair.Open()) {
    state.SkipWithError("set-up failed");
    return;
  }
  const int poller = epoll_create1(EPOLL_CLOEXEC);
  epoll_event watch{};
  watch.events = EPOLLIN;
  epoll_ctl(poller, EPOLL_CTL_ADD, pair.receiver.handle, &watch);
  std::string buffer(kReceiveBuffer, '\0');
  for (auto _ : state) {
    state.PauseTiming();
    if (!pair.Fill()) state.SkipWithError("datagrams dropped");
    state.ResumeTiming();
    int received = 0;
    while (received < kDatagrams) {
      epoll_event ready[16];
      if (epoll_wait(poller, ready, 16, -1) <= 0) continue;
      do {
        sockaddr_storage from;
        iovec piece{buffer.data(), buffer.size()};
        msghdr message{};
        message.msg_name = &from;
        message.msg_namelen = sizeof from;
        message.msg_iov = &piece;
        message.msg_iovlen = 1;
        if (recvmsg(pair.receiver.handle, &message, 0) < 0) break;
        ++received;
      } while (drain);
    }
  }
  state.SetItemsProcessed(state.iterations() * kDatagrams);
  close(poller);
}

BENCHMARK_CAPTURE(UdpReceiveEngine, OnePerWake, false)->UseRealTime();
BENCHMARK_CAPTURE(UdpReceiveEpoll, OnePerWake, false)->UseRealTime();
BENCHMARK_CAPTURE(UdpReceiveEngine, Drain, true)->UseRealTime();
BENCHMARK_CAPTURE(UdpReceiveEpoll, Drain, true)->UseRealTime();

// A loopback TCP connection whose far end a thread reads and counts.
struct TcpStream {
  QelSocket client{-1, 0, -1};
  QelSocket server{-1, 0, -1};
  std::atomic<QelSizeT> received{0};
  std::atomic<bool> stop{false};
  std::thread reader;
  bool Open() {
    QelSocket listening;
    const QelSocketAddress any = LoopbackAny();
    if (QelSocketConstructTcpListening(&listening, &any, false) == nullptr) return false;
    QelSocketAddress target, peer;
    QelInt status = 0;
    const bool ok = QelSocketGetLocalAddress(&listening, &target) == QEL_SOCKETSTATUS_Ok &&
                    QelSocketConstructTcp(&client, QEL_ADDRESSFAMILY_IPv4) != nullptr &&
                    QelSocketConnect(&client, &target) == QEL_SOCKETSTATUS_Ok &&
                    QelSocketConstructAccept(&server, &listening, &peer, &status) != nullptr;
    QelSocketDestruct(&listening);
    if (!ok) return false;
    QelSocketSetNoDelay(&client, 1);
    reader = std::thread([this] {
      std::string buffer(1 << 20, '\0');
      QelSizeT count = 0;
      while (QelSocketReceive(&server, buffer.data(), buffer.size(), 0, &count) == QEL_SOCKETSTATUS_Ok && count > 0) {
        received += count;
      }
    });
    return true;
  }
  void WaitFor(QelSizeT total) {
    while (received.load() < total) std::this_thread::yield();
  }
  ~TcpStream() {
    if (client.handle >= 0) QelSocketShutdown(&client, SHUT_WR);
    if (reader.joinable()) reader.join();
    QelSocketDestruct(&client);
    QelSocketDestruct(&server);
  }
};

void TcpAsyncSender(benchmark::State& state) {
  TcpStream stream;
  QelSocketEngine engine;
  if (!Started() || !stream.Open() || QelSocketEngineConstruct(&engine, QelBenchmarkHeap()) == nullptr) {
    state.SkipWithError("set-up failed");
    return;
  }
  QelSocketSetNonBlocking(&stream.client);
  QelSocketListener listener;
  QelSocketListenerConstruct(&listener, &stream.client);
  QelSocketEngineAddListener(&engine, &listener);
  QelAsyncSender sender;
  QelAsyncSenderConstruct(
      &sender, &listener, [](QelAsyncSender*, QelInt) {}, nullptr, QelBenchmarkHeap());
  const std::string message(kMessage, 'x');
  const QelTransportBuffer piece{message.data(), message.size()};
  QelSizeT total = 0;
  for (auto _ : state) {
    QelSizeT queued = 0;
    while (queued < kStreamBytes || !QelStringIsEmpty(&sender.buffer)) {
      // Keep a few messages queued, as a busy connection would.
      while (queued < kStreamBytes && QelStringLength(&sender.buffer) < 4 * kMessage) {
        QelAsyncSenderSendMsg(&sender, &piece, 1);
        queued += kMessage;
      }
      QelSocketEngineExecute(&engine, QEL_TIME_INFINITE);
    }
    total += kStreamBytes;
    stream.WaitFor(total);
  }
  state.SetBytesProcessed(static_cast<int64_t>(total));
  QelAsyncSenderDestruct(&sender);
  QelSocketEngineRemoveListener(&engine, &listener);
  QelSocketEngineDestruct(&engine);
}

void TcpBlockingSend(benchmark::State& state) {
  TcpStream stream;
  if (!Started() || !stream.Open()) {
    state.SkipWithError("set-up failed");
    return;
  }
  const std::string message(kMessage, 'x');
  QelSizeT total = 0;
  for (auto _ : state) {
    for (QelSizeT queued = 0; queued < kStreamBytes; queued += kMessage) {
      QelSizeT offset = 0;
      while (offset < message.size()) {
        const ssize_t sent = send(stream.client.handle, message.data() + offset, message.size() - offset, MSG_NOSIGNAL);
        if (sent <= 0) break;
        offset += static_cast<QelSizeT>(sent);
      }
    }
    total += kStreamBytes;
    stream.WaitFor(total);
  }
  state.SetBytesProcessed(static_cast<int64_t>(total));
}

BENCHMARK(TcpAsyncSender)->UseRealTime();
BENCHMARK(TcpBlockingSend)->UseRealTime();

}  // namespace
