// WebSocket frames: ours encoding through an open client connection and
// decoding through its frame reader, both over an in-memory transport,
// beside a plain hand loop over the same bytes; and the opening handshake's
// accept value beside libwebsockets' SHA-1 and Base64 helpers (Debian
// libwebsockets-dev), which offer no frame codec outside a live connection.
//
// Encode: ours draws each mask key from the process's secure generator,
// builds the frame in a block of its own and hands it to the transport; the
// hand loop takes its key from a xorshift generator and writes into one
// reused buffer. Decode: ours appends the arrival to its receive buffer and
// hands each frame's payload to a callback (unlocking its connection around
// it); the hand loop appends to a buffer of its own and reads the headers in
// place. Both sides deliver the same spans.
#include "Http/QelWebsocketClient.h"
#include "Http/QelWebsocketFrame.h"
#include "Http/Tests/QelWebsocketTestTransport.h"
#include "Net/QelNetModule.h"
#include "Os/QelMallocAllocator.h"

#include <benchmark/benchmark.h>
#include <libwebsockets.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kStreamBytes = 256 * 1024;

// An open client connection over the in-memory transport.
class OpenConnection {
 public:
  OpenConnection() {
    QelTransportInitialize();
    QelWebsocketClientConstruct(&client_, memory_.get(), nullptr, QelAllocatorGetDefault());
    QelHttpRequest request;
    QelHttpRequestConstruct(&request, "ws://bench.test/socket", "GET", QelAllocatorGetDefault());
    QelWebsocketClientConnect(&handle_, &client_, &request, OnConnect, OnData, OnClose, this);
    QelHttpRequestDestruct(&request);
    memory_.ConnectComplete(true);
    const std::string marker = "Sec-Websocket-Key: ";
    const std::string key = memory_.sent.substr(memory_.sent.find(marker) + marker.size(), 24);
    char accept[QEL_WEBSOCKET_ACCEPT_LENGTH + 1];
    QelWebsocketComputeAccept(key.data(), key.size(), accept);
    memory_.Receive(std::string("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n") +
                    "Sec-WebSocket-Accept: " + accept + "\r\n\r\n");
    memory_.sent.clear();
  }
  ~OpenConnection() {
    QelWebsocketConnectionShutDown(&handle_, QEL_WEBSOCKET_CLOSE_Normal, nullptr);
    QelSharedPtr_QelWebsocketConnectionDestruct(&handle_);
    QelWebsocketClientDestruct(&client_);
    QelTransportUninitialize();
  }
  OpenConnection(const OpenConnection&) = delete;
  OpenConnection& operator=(const OpenConnection&) = delete;

  bool open() { return QelWebsocketConnectionGetState(handle_.object) == QEL_WEBSOCKET_STATE_Open; }
  QelSharedPtr_QelWebsocketConnection* handle() { return &handle_; }
  qel::test::MemoryTransport& memory() { return memory_; }
  size_t delivered = 0;

 private:
  static void OnConnect(QelWebsocketConnection*, QelBool, QelHttpResponse*, void*) {}
  static void OnData(QelWebsocketConnection*, const QelUint8* data, QelSizeT size, QelBool, QelBool, void* user) {
    benchmark::DoNotOptimize(data);
    static_cast<OpenConnection*>(user)->delivered += size;
  }
  static void OnClose(QelWebsocketConnection*, QelUint16, const QelString*, void*) {}

  qel::test::MemoryTransport memory_;
  QelWebsocketClient client_;
  QelSharedPtr_QelWebsocketConnection handle_{};
};

std::string Payload(size_t size) {
  std::string payload(size, '\0');
  for (size_t i = 0; i < size; ++i) payload[i] = static_cast<char>(i * 31);
  return payload;
}

// Server frames of one size, back to back, about kStreamBytes in all.
std::string Stream(size_t size) {
  std::string stream;
  const std::string payload = Payload(size);
  while (stream.size() < kStreamBytes) stream += qel::test::ServerFrame(2, payload);
  return stream;
}

void Encode_Qel(benchmark::State& state) {
  OpenConnection connection;
  if (!connection.open()) return state.SkipWithError("handshake failed");
  const std::string payload = Payload(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    connection.memory().sent.clear();
    benchmark::DoNotOptimize(
        QelWebsocketConnectionSend(connection.handle(), payload.data(), payload.size(), false, true));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * payload.size()));
}
BENCHMARK(Encode_Qel)->Arg(16)->Arg(1024)->Arg(65536);

void Encode_HandLoop(benchmark::State& state) {
  const std::string payload = Payload(static_cast<size_t>(state.range(0)));
  std::vector<uint8_t> frame(QEL_WEBSOCKET_MAX_HEADER_SIZE + payload.size());
  std::string sink;
  uint32_t seed = 2463534242u;
  for (auto _ : state) {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    uint8_t key[4];
    std::memcpy(key, &seed, 4);
    size_t at = 0;
    frame[at++] = 0x82;
    const size_t n = payload.size();
    if (n < 126) {
      frame[at++] = static_cast<uint8_t>(0x80 | n);
    } else if (n < 65536) {
      frame[at++] = 0x80 | 126;
      frame[at++] = static_cast<uint8_t>(n >> 8);
      frame[at++] = static_cast<uint8_t>(n);
    } else {
      frame[at++] = 0x80 | 127;
      for (int shift = 56; shift >= 0; shift -= 8) frame[at++] = static_cast<uint8_t>(uint64_t{n} >> shift);
    }
    std::memcpy(&frame[at], key, 4);
    at += 4;
    for (size_t i = 0; i < n; ++i) frame[at + i] = static_cast<uint8_t>(payload[i] ^ key[i & 3]);
    sink.clear();
    sink.append(reinterpret_cast<const char*>(frame.data()), at + n);
    benchmark::DoNotOptimize(sink.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * payload.size()));
}
BENCHMARK(Encode_HandLoop)->Arg(16)->Arg(1024)->Arg(65536);

void Decode_Qel(benchmark::State& state) {
  OpenConnection connection;
  if (!connection.open()) return state.SkipWithError("handshake failed");
  const std::string stream = Stream(static_cast<size_t>(state.range(0)));
  for (auto _ : state) connection.memory().Receive(stream);
  if (connection.delivered == 0) state.SkipWithError("nothing delivered");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(Decode_Qel)->Arg(16)->Arg(1024)->Arg(65536);

void Decode_HandLoop(benchmark::State& state) {
  const std::string stream = Stream(static_cast<size_t>(state.range(0)));
  std::string buffer;
  size_t delivered = 0;
  for (auto _ : state) {
    // Kept across arrivals as any reader must, then read in place.
    buffer.append(stream);
    const auto* bytes = reinterpret_cast<const uint8_t*>(buffer.data());
    size_t at = 0;
    while (at + 2 <= buffer.size()) {
      uint64_t length = bytes[at + 1] & 0x7f;
      size_t header = 2;
      if (length >= 126) {
        const size_t count = length == 126 ? 2 : 8;
        length = 0;
        for (size_t i = 0; i < count; ++i) length = length << 8 | bytes[at + 2 + i];
        header += count;
      }
      benchmark::DoNotOptimize(bytes + at + header);
      delivered += length;
      at += header + length;
    }
    buffer.erase(0, at);
  }
  benchmark::DoNotOptimize(delivered);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(Decode_HandLoop)->Arg(16)->Arg(1024)->Arg(65536);

const std::string kKey = "dGhlIHNhbXBsZSBub25jZQ==";

void Accept_Qel(benchmark::State& state) {
  QelTransportInitialize();
  char accept[QEL_WEBSOCKET_ACCEPT_LENGTH + 1];
  for (auto _ : state) benchmark::DoNotOptimize(QelWebsocketComputeAccept(kKey.data(), kKey.size(), accept));
  QelTransportUninitialize();
}
BENCHMARK(Accept_Qel);

void Accept_Libwebsockets(benchmark::State& state) {
  const std::string text = kKey + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  unsigned char digest[20];
  char accept[QEL_WEBSOCKET_ACCEPT_LENGTH + 1];
  for (auto _ : state) {
    lws_SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    benchmark::DoNotOptimize(lws_b64_encode_string(reinterpret_cast<const char*>(digest), 20, accept, sizeof accept));
  }
}
BENCHMARK(Accept_Libwebsockets);

}  // namespace
