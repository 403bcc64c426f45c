// Transactions per second between two stacks of ours on loopback, over UDP
// and TCP, in batches of 32 requests each answered by the far stack, beside
// a plain request/response loop over two UDP sockets (a thread answering
// each datagram) doing the same exchange without any transaction layer; and
// the memory one open request transaction holds, beside a standard map of
// number to message text.
#include "Net/QelSocketTimerLoop.h"
#include "Net/QelTcpTransport.h"
#include "Net/QelTransportCalls.h"
#include "Net/QelUdpTransport.h"
#include "Os/QelMallocAllocator.h"
#include "Signaling/QelSignaling.h"
#include "Signaling/Tests/QelSignalingTestMessages.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>

namespace {

constexpr int kBatch = 32;
constexpr const char* kNamespace = "urn:zoket:test:signaling";
const std::string kText(100, 't');  // a request of about 150 bytes on the wire

// Counts the bytes the stacks hold.
struct CountingHeap {
  QelAllocator record;
  std::atomic<long long> bytes{0};
  CountingHeap()
      : record{[](QelAllocator* self, QelSizeT size) -> void* {
                 reinterpret_cast<CountingHeap*>(self)->bytes += static_cast<long long>(size);
                 return std::malloc(size);
               },
               [](QelAllocator* self, void* block, QelSizeT size) {
                 reinterpret_cast<CountingHeap*>(self)->bytes -= static_cast<long long>(size);
                 std::free(block);
               },
               static_cast<QelSizeT>(-1), nullptr} {}
};

struct Message {
  QelTransactionMessage base;
  const char* element;
  QelUint id;
  const std::string* text;
};

QelBool Serialize(QelTransactionMessage* base, QelString* text) {
  auto* message = reinterpret_cast<Message*>(base);
  return QelStringAppendPrintf(text, "<%s id=\"%u\">%s</%s>", message->element, message->id, message->text->c_str(),
                               message->element) != nullptr;
}
void SetNumber(QelTransactionMessage* base, QelUint number) { reinterpret_cast<Message*>(base)->id = number; }
QelUint GetNumber(QelTransactionMessage* base) { return reinterpret_cast<Message*>(base)->id; }
const QelTransactionMessageOps kMessageOps = {Serialize, SetNumber, GetNumber};

const QelXsdGenElement* Packet() { return &QelXsdGenElement_QelSignalingTestMessages_packet; }

QelBool BuildEnvelope(QelZoketProtocol*, const QelString* local, const QelString* remote, QelString* header,
                      QelString* trailer) {
  return QelStringAppendPrintf(header, "<packet xmlns=\"%s\" srcUri=\"%s\" dstUri=\"%s\">", kNamespace,
                               QelStringCStr(local), QelStringCStr(remote)) != nullptr &&
         QelStringAppendCStr(trailer, "</packet>") != nullptr;
}
const QelXsdParticle* const* StreamRoot(QelZoketProtocol*) { return Packet()->root; }
void* ParsePacket(QelZoketProtocol* protocol, const char* packet) {
  return QelXsdGenConstructFromXml(Packet(), packet, std::strlen(packet), 0, protocol->allocator);
}
const char* SenderUri(QelZoketProtocol*, void* message) {
  const auto* packet = static_cast<const QelSignalingTestPacket*>(message);
  return QelStringCStr(QelSignalingTestPacketAttrsGetSrcUri(QelSignalingTestPacketGetAttributes(packet)));
}
void ProcessMessage(QelZoketProtocol*, QelRemoteEntity* entity, void* message) {
  const QelVector_QelSignalingTestPacketContent* content =
      QelSignalingTestPacketGetContent(static_cast<const QelSignalingTestPacket*>(message));
  for (const QelSignalingTestPacketContent* item = content->begin; item != content->end; ++item) {
    const char* kind = QelSignalingTestPacketContentGetChoiceName(item);
    const QelSignalingTestMessage* body = std::strcmp(kind, "request") == 0
                                              ? QelSignalingTestPacketContentGetRequest(item)
                                              : QelSignalingTestPacketContentGetResponse(item);
    if (std::strcmp(kind, "ack") == 0) {
      QelRemoteEntityProcessResponseAck(entity, *QelSignalingTestPacketContentGetAck(item));
      continue;
    }
    Message received{
        {&kMessageOps}, kind, *QelSignalingTestMessageAttrsGetId(QelSignalingTestMessageGetAttributes(body)), &kText};
    if (std::strcmp(kind, "request") == 0) {
      QelRemoteEntityProcessRequest(entity, &received.base);
    } else {
      QelRemoteEntityProcessResponse(entity, &received.base);
    }
  }
}
void DestroyMessage(QelZoketProtocol*, void* message) {
  QelXsdGenDelete(static_cast<QelXsdHandle*>(message), Packet()->type);
}
const QelZoketProtocolHandler kHandler = {BuildEnvelope, StreamRoot,     ParsePacket,
                                          SenderUri,     ProcessMessage, DestroyMessage};

struct Peer {
  QelZoketProtocol protocol;
  QelProtocolStack stack;
  QelTransportAddress address;
  bool answer = true;
  std::atomic<long> responses{0};
  std::atomic<QelRemoteEntity*> contact{nullptr};

  Peer(const char* uri, QelTransport* transport, QelTimerManager* timers, QelAllocator* allocator) {
    QelProtocolStackConfig config;
    if (QelTransportIsReliable(transport)) {
      QelProtocolStackConfigConstructReliable(&config);
    } else {
      QelProtocolStackConfigConstructUnreliable(&config);
    }
    config.packetCoalescingDelay = 0;
    QelZoketProtocolConstruct(&protocol, &kHandler, allocator);
    QelProtocolStackConstruct(&stack, &protocol.base, timers, this, allocator);
    stack.requestCallback = OnRequest;
    QelProtocolStackAddTransport(&stack, transport, &config);
    QelTransportAddress local;
    QelTransportAddressConstructFromString(&local, transport, "127.0.0.1:0", 11);
    QelTransportSocketBase* socket = QelProtocolStackAddListener(&stack, uri, transport, &local);
    QelTransportAddressDestruct(&local);
    QelProtocolStackStart(&stack);
    QelTransportSocketGetLocalAddress(socket, &address);
  }
  ~Peer() {
    QelProtocolStackStop(&stack);
    if (QelRemoteEntity* held = contact.exchange(nullptr)) QelRemoteEntityRelease(held);
    QelProtocolStackDestruct(&stack);
    QelTransportAddressDestruct(&address);
  }
  static void OnRequest(QelProtocolStack*, QelRemoteEntity* entity, QelTransaction* transaction, void* request,
                        void* userData) {
    auto* self = static_cast<Peer*>(userData);
    QelRemoteEntity* none = nullptr;
    // Held like an embedding stack holds its peers, so the entity stays.
    if (self->contact.compare_exchange_strong(none, entity)) QelRemoteEntityAddReference(entity);
    if (!self->answer) {
      QelRemoteEntitySendResponse(entity, nullptr, transaction);
      return;
    }
    Message response{{&kMessageOps}, "response", reinterpret_cast<Message*>(request)->id, &kText};
    QelRemoteEntitySendResponse(entity, &response.base, transaction);
  }
  static void OnResponse(QelTransaction*, void*, void* userData) { ++static_cast<Peer*>(userData)->responses; }
  void Send(QelRemoteEntity* entity) {
    Message request{{&kMessageOps}, "request", 0, &kText};
    QelRemoteEntitySendRequest(entity, &request.base, OnResponse, this);
  }
};

// The network thread, the transport of the benchmark's kind and a threaded
// timer manager.
struct Network {
  QelSocketTimerLoop loop;
  QelUdpTransport udp;
  QelTcpTransport tcp;
  QelTransport* transport;
  bool datagram;
  explicit Network(bool useDatagrams) : datagram(useDatagrams) {
    QelSignalingInitialize();
    QelSocketTimerLoopConstruct(&loop, "SigBench-0", QelThreadGetNormalPriority(), QelAllocatorGetDefault());
    QelSocketEngine* engine = QelSocketTimerLoopGetSocketEngine(&loop);
    if (datagram) {
      QelUdpTransportConstructSingle(&udp, engine, QelAllocatorGetDefault());
      transport = QelUdpTransportGetBase(&udp);
    } else {
      QelTcpTransportConstructSingle(&tcp, engine, QelAllocatorGetDefault());
      transport = QelTcpTransportGetBase(&tcp);
    }
  }
  ~Network() {
    QelSocketTimerLoopStop(&loop);
    if (datagram) {
      QelUdpTransportDestruct(&udp);
    } else {
      QelTcpTransportDestruct(&tcp);
    }
    QelSocketTimerLoopDestruct(&loop);
    QelSignalingUninitialize();
  }
  QelTimerManager* timers() { return QelSocketTimerLoopGetTimerManager(&loop); }
};

void StackTransactions(benchmark::State& state) {
  Network network(state.range(0) == 0);
  {
    Peer alice("alice", network.transport, network.timers(), QelAllocatorGetDefault());
    Peer bob("bob", network.transport, network.timers(), QelAllocatorGetDefault());
    QelRemoteEntity* toBob = QelProtocolStackGetRemoteByAddress(&alice.stack, "bob", network.transport, &bob.address);
    for (auto _ : state) {
      const long goal = alice.responses + kBatch;
      for (int i = 0; i < kBatch; ++i) alice.Send(toBob);
      while (alice.responses < goal) std::this_thread::yield();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    QelRemoteEntityRelease(toBob);
  }
}

// The same exchange of request and answer datagrams, without transactions.
void PlainRequestResponse(benchmark::State& state) {
  const int server = socket(AF_INET, SOCK_DGRAM, 0);
  const int client = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(server, reinterpret_cast<sockaddr*>(&address), &length);
  connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
  std::atomic<bool> stop{false};
  std::thread answering([&] {
    char buffer[2048];
    timeval timeout{0, 100000};
    setsockopt(server, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    while (!stop) {
      sockaddr_storage source;
      socklen_t sourceLength = sizeof source;
      const ssize_t got =
          recvfrom(server, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&source), &sourceLength);
      if (got > 0)
        sendto(server, buffer, static_cast<size_t>(got), 0, reinterpret_cast<sockaddr*>(&source), sourceLength);
    }
  });
  const std::string request = std::string("<packet xmlns=\"") + kNamespace +
                              "\" srcUri=\"alice\" dstUri=\"bob\"><request id=\"1\">" + kText + "</request></packet>";
  char buffer[2048];
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) send(client, request.data(), request.size(), 0);
    for (int i = 0; i < kBatch; ++i) benchmark::DoNotOptimize(recv(client, buffer, sizeof buffer, 0));
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  stop = true;
  answering.join();
  close(client);
  close(server);
}

// Bytes held per request awaiting its response: requests to a peer that
// never answers, measured through a counting allocator after they were sent.
void OpenTransactionMemory(benchmark::State& state) {
  Network network(true);
  const int count = static_cast<int>(state.range(0));
  CountingHeap heap;
  double perTransaction = 0;
  {
    Peer alice("alice", network.transport, network.timers(), &heap.record);
    Peer bob("bob", network.transport, network.timers(), QelAllocatorGetDefault());
    bob.answer = false;
    QelRemoteEntity* toBob = QelProtocolStackGetRemoteByAddress(&alice.stack, "bob", network.transport, &bob.address);
    alice.Send(toBob);  // the entity's first transaction builds its tables
    for (auto _ : state) {
      const long long before = heap.bytes;
      for (int i = 0; i < count; ++i) alice.Send(toBob);
      perTransaction = static_cast<double>(heap.bytes - before) / count;
    }
    QelRemoteEntityRelease(toBob);
  }
  state.counters["bytes_per_transaction"] = perTransaction;
}

// The peer's figure: an ordered map from number to the same message text.
void StdMapMemory(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::size_t perEntry = 0;
  for (auto _ : state) {
    std::map<unsigned, std::string> open;
    for (int i = 0; i < count; ++i) open.emplace(i, "<request id=\"1\">" + kText + "</request>");
    // A red-black node (four words and the colour) beside the pair, and the
    // text's heap block.
    perEntry = sizeof(std::pair<const unsigned, std::string>) + 4 * sizeof(void*) + open.begin()->second.capacity() + 1;
  }
  state.counters["bytes_per_transaction"] = static_cast<double>(perEntry);
}

BENCHMARK(StackTransactions)->Arg(0)->Arg(1)->ArgName("tcp")->UseRealTime();
BENCHMARK(PlainRequestResponse)->UseRealTime();
BENCHMARK(OpenTransactionMemory)->Arg(1000)->Iterations(1);
BENCHMARK(StdMapMemory)->Arg(1000)->Iterations(1);

}  // namespace
