// Relayed ChannelData through coturn's TURN server on loopback: our client
// beside coturn's own test client (turnutils_uclient), in the same run,
// against the same server and the same UDP echo peer (turnutils_peer).
// Both send 100-byte ChannelData messages over UDP to the server, which
// relays them to the echo peer and the echoes back; a packet counts when its
// echo came back.
// - Ours: windows of 32 messages on one channel, each window waited for
//   (bounded) before the next goes.
// - turnutils_uclient: one client, 2000 messages with no pacing interval; its
//   run is timed from the outside (start-up and allocation included, so its
//   figure is a lower bound of its relaying rate).
#include <benchmark/benchmark.h>

#include "Net/QelSocketTimerLoop.h"
#include "Net/QelTransportCalls.h"
#include "Net/QelUdpTransport.h"
#include "Os/QelMallocAllocator.h"
#include "Os/QelThread.h"
#include "Os/QelTimer.h"
#include "Turn/QelTurn.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr int kServerPort = 34791;
constexpr int kPeerPort = 34792;
constexpr QelSizeT kMessageSize = 100;
constexpr int kWindow = 32;
constexpr int kUclientMessages = 2000;

// A peer program in the foreground, its output in a file, stopped by its pid.
class Process {
 public:
  Process(const std::vector<std::string>& arguments, const std::string& log) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Process() {
    if (pid_ <= 0) return;
    kill(pid_, SIGINT);
    for (int i = 0; i < 200 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  bool started() const { return pid_ > 0; }
  // Waits for the program to end by itself.
  void Wait() {
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

bool ServerAnswers() {
  const int probe = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(kServerPort);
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

QelSocketAddress Loopback(int port) {
  QelSocketAddress address{};
  const std::string text = "127.0.0.1:" + std::to_string(port);
  QelSocketAddressConstructFromString(&address, text.c_str(), text.size());
  return address;
}

// The server, the echo peer, and one relay of ours with a bound channel.
class Relay {
 public:
  Relay()
      : server_({"/usr/bin/turnserver", "-n", "--listening-ip=127.0.0.1", "--relay-ip=127.0.0.1",
                 "--listening-port=" + std::to_string(kServerPort), "--min-port=46000", "--max-port=46100",
                 "--lt-cred-mech", "--user=u:p", "--realm=r", "--allow-loopback-peers", "--no-tls", "--no-dtls",
                 "--no-cli", "--log-file=stdout", "--pidfile=/tmp/qel-turn-bench.pid"},
                "/tmp/qel-turn-bench-server.log"),
        peer_({"/usr/bin/turnutils_peer", "-L", "127.0.0.1", "-p", std::to_string(kPeerPort)},
              "/tmp/qel-turn-bench-peer.log") {
    for (int i = 0; i < 50 && !ServerAnswers(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    QelAllocator* heap = QelAllocatorGetDefault();
    if (!QelTurnInitialize()) return;
    QelSocketTimerLoopConstruct(&loop_, "Sockets-0", QelThreadGetNormalPriority(), heap);
    QelUdpTransportConstructSingle(&udp_, QelSocketTimerLoopGetSocketEngine(&loop_), heap);
    QelTimerManagerConstructThreaded(&timers_, "TurnTimers", QelThreadGetNormalPriority(), 1, heap);
    QelTransport* transport = QelUdpTransportGetBase(&udp_);
    QelTransportAddress local;
    QelTransportAddressConstructFromString(&local, transport, "127.0.0.1:0", 11);
    QelInt status = 0;
    socket_ = QelTransportCreateSocket(transport, &local, &status);
    QelTransportAddressDestruct(&local);
    const QelSocketAddress server = Loopback(kServerPort);
    QelTransportAddress serverAddress;
    QelTransportAddressConstructFromSocketAddress(&serverAddress, transport, &server);
    QelTurnClientConstruct(&client_, transport, socket_, QelTimerManagerThreadedGetManager(&timers_), nullptr, heap);
    QelTurnDestinationConstruct(&destination_, &serverAddress, heap);
    QelTransportAddressDestruct(&serverAddress);
    QelTurnDestinationSetCredentials(&destination_, "u", "p");
    QelTurnAllocationListenerRecordConstruct(&listener_.base, &kTable);
    QelTurnAllocationConstruct(&allocation_, &client_, 1, QEL_TURN_TRANSPORT_UDP, false, nullptr, &destination_,
                               &listener_.base);
    QelUint16 reason = 0;
    QelTurnClientStart(&client_, &reason);
    QelTurnAllocationStart(&allocation_, &reason);
    const QelSocketAddress peer = Loopback(kPeerPort);
    QelTurnChannelConstruct(&channel_, &allocation_, &peer, nullptr);
    std::unique_lock<std::mutex> lock(listener_.mutex);
    ready_ = listener_.changed.wait_for(lock, std::chrono::seconds(5), [&] { return listener_.bound; });
  }
  ~Relay() {
    if (channel_.object != nullptr) QelSharedPtr_QelTurnChannelImplDestruct(&channel_);
    if (allocation_.object != nullptr) {
      QelTurnAllocationStopNow(&allocation_);
      QelSharedPtr_QelTurnAllocationImplDestruct(&allocation_);
    }
    if (destination_.object != nullptr) QelSharedPtr_QelTurnDestinationImplDestruct(&destination_);
    if (client_.object != nullptr) {
      QelTurnClientStop(&client_);
      QelSharedPtr_QelTurnClientImplDestruct(&client_);
    }
    if (socket_ != nullptr) QelTransportDestroySocket(QelUdpTransportGetBase(&udp_), socket_);
    QelTimerManagerThreadedStop(&timers_);
    QelTimerManagerDestructThreaded(&timers_);
    QelSocketTimerLoopStop(&loop_);
    QelUdpTransportDestruct(&udp_);
    QelSocketTimerLoopDestruct(&loop_);
    QelTurnUninitialize();
  }
  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;

  bool ready() const { return ready_; }
  // Sends a window of messages; returns how many echoes came back.
  int RoundTrip(int count) {
    const std::string message(kMessageSize, 'm');
    const QelTransportBuffer piece = {message.data(), message.size()};
    const std::uint64_t before = listener_.received.load();
    for (int i = 0; i < count; ++i) QelTurnChannelSendMsg(&channel_, &piece, 1);
    std::unique_lock<std::mutex> lock(listener_.mutex);
    listener_.changed.wait_for(lock, std::chrono::milliseconds(200),
                               [&] { return listener_.received.load() >= before + count; });
    return static_cast<int>(listener_.received.load() - before);
  }

 private:
  struct Listener {
    QelTurnAllocationListenerRecord base;
    std::mutex mutex;
    std::condition_variable changed;
    bool bound = false;
    std::atomic<std::uint64_t> received{0};
  };
  static Listener* Of(QelTurnAllocationListenerRecord* record) { return reinterpret_cast<Listener*>(record); }
  static void ChannelBindCompleted(QelTurnAllocationListenerRecord* record, QelTurnAllocation*, QelTurnChannel*,
                                   QelBool success, QelUint16) {
    std::lock_guard<std::mutex> lock(Of(record)->mutex);
    Of(record)->bound = success;
    Of(record)->changed.notify_all();
  }
  static void ChannelClosed(QelTurnAllocationListenerRecord*, QelTurnAllocation*, QelTurnChannel*, QelUint16) {}
  static void DataReceived(QelTurnAllocationListenerRecord* record, QelTurnAllocation*, const void*, QelSizeT,
                           QelTurnChannel*, const QelSocketAddress*, const QelSocketPacketInfo*) {
    Of(record)->received.fetch_add(1);
    std::lock_guard<std::mutex> lock(Of(record)->mutex);
    Of(record)->changed.notify_all();
  }
  static constexpr QelTurnAllocationListener kTable = {
      nullptr, nullptr, nullptr, nullptr, ChannelBindCompleted, ChannelClosed, DataReceived,
      nullptr, nullptr, nullptr, nullptr};

  Process server_;
  Process peer_;
  QelSocketTimerLoop loop_{};
  QelUdpTransport udp_{};
  QelTimerManagerThreaded timers_{};
  QelTransportSocketBase* socket_ = nullptr;
  QelTurnClient client_{};
  QelTurnDestination destination_{};
  QelTurnAllocation allocation_{};
  QelTurnChannel channel_{};
  Listener listener_;
  bool ready_ = false;
};

// Built on first use; destroyed at exit, which stops the server and the peer.
Relay* TheRelay() {
  static Relay relay;
  return &relay;
}

void BM_OursChannelDataRoundTrips(benchmark::State& state) {
  Relay* relay = TheRelay();
  if (!relay->ready()) {
    state.SkipWithError("the relay could not be set up (is coturn installed?)");
    return;
  }
  std::int64_t echoed = 0;
  std::int64_t lost = 0;
  for (auto _ : state) {
    const int back = relay->RoundTrip(kWindow);
    echoed += back;
    lost += kWindow - back;
  }
  state.SetItemsProcessed(echoed);
  state.counters["lost"] = static_cast<double>(lost);
}

std::int64_t ReceivedBy(const std::string& log) {
  std::ifstream in(log);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string key = "tot_recv_msgs=";
  const std::size_t at = text.rfind(key);
  return at == std::string::npos ? 0 : std::stoll(text.substr(at + key.size()));
}

void BM_UclientChannelDataRoundTrips(benchmark::State& state) {
  if (!TheRelay()->ready()) {
    state.SkipWithError("the relay could not be set up (is coturn installed?)");
    return;
  }
  std::int64_t echoed = 0;
  for (auto _ : state) {
    const std::string log = "/tmp/qel-turn-bench-uclient.log";
    const auto start = std::chrono::steady_clock::now();
    Process client({"/usr/bin/turnutils_uclient",
                    "-u",
                    "u",
                    "-w",
                    "p",
                    "-p",
                    std::to_string(kServerPort),
                    "-e",
                    "127.0.0.1",
                    "-r",
                    std::to_string(kPeerPort),
                    "-n",
                    std::to_string(kUclientMessages),
                    "-m",
                    "1",
                    "-l",
                    std::to_string(kMessageSize),
                    "-z",
                    "0",
                    "-c",
                    "127.0.0.1"},
                   log);
    client.Wait();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    echoed += ReceivedBy(log);
  }
  state.SetItemsProcessed(echoed);
}

}  // namespace

BENCHMARK(BM_OursChannelDataRoundTrips)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_UclientChannelDataRoundTrips)->UseManualTime()->Iterations(2);
