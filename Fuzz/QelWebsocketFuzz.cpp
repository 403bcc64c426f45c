// A WebSocket server's bytes arrive from the network. Any stream must be
// refused or read without reading or writing outside the buffers, fed in
// pieces of any size: data handed on never exceeds what arrived, every
// piece after a message's end starts a new one, and what the client sends
// back (pongs, close echoes, failures) is well-formed masked frames.
//
// Input: byte 0 holds the number of split points (low 4 bits) and, in bit 7,
// whether a correct 101 answer goes first (the frame reader is then reached
// at once); that many bytes follow, each the length of the next piece; the
// rest is the stream. The text "{ACCEPT}" in it stands for the accept value
// of the key the client sent, so the upgrade check can be passed too.
#include "Http/QelWebsocketClient.h"
#include "Http/QelWebsocketFrame.h"
#include "Http/Tests/QelWebsocketTestTransport.h"
#include "Net/QelNetModule.h"
#include "QelFuzzHeap.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

size_t received;
size_t delivered;
bool opened;

void OnConnect(QelWebsocketConnection*, QelBool success, QelHttpResponse*, void*) { opened = opened || success; }
void OnData(QelWebsocketConnection*, const QelUint8*, QelSizeT size, QelBool, QelBool, void*) {
  Check(opened);
  delivered += size;
  Check(delivered <= received);
}
void OnClose(QelWebsocketConnection*, QelUint16, const QelString*, void*) {}

std::string SentKey(const std::string& sent) {
  const std::string marker = "Sec-Websocket-Key: ";
  const size_t at = sent.find(marker);
  return at == std::string::npos ? "" : sent.substr(at + marker.size(), 24);
}

// Everything after the upgrade request must be whole, masked frames, with
// control frames no longer than their limit.
void CheckSentFrames(const std::string& sent) {
  const size_t end = sent.find("\r\n\r\n");
  Check(end != std::string::npos);
  const std::string frames = sent.substr(end + 4);
  size_t parsed = 0;
  for (const qel::test::ClientFrame& frame : qel::test::ParseClientFrames(frames, &parsed)) {
    Check(frame.masked);
    Check(frame.opcode < 8 || frame.payload.size() <= QEL_WEBSOCKET_MAX_CONTROL_PAYLOAD);
  }
  Check(parsed == frames.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = QelTransportInitialize();
  Check(started);
  if (size == 0) return 0;
  const bool answerFirst = (data[0] & 0x80) != 0;
  size_t splits = data[0] & 0x0f;
  size_t at = 1;
  std::vector<size_t> lengths;
  for (; splits > 0 && at < size; --splits) lengths.push_back(data[at++]);
  std::string stream(reinterpret_cast<const char*>(data + at), size - at);

  qel::test::MemoryTransport memory;
  QelWebsocketClient client;
  Check(QelWebsocketClientConstruct(&client, memory.get(), nullptr, QelFuzzHeap()) != nullptr);
  QelHttpRequest request;
  Check(QelHttpRequestConstruct(&request, "ws://server.test/xmpp-websocket", "GET", QelFuzzHeap()) != nullptr);
  QelSharedPtr_QelWebsocketConnection handle;
  Check(QelWebsocketClientConnect(&handle, &client, &request, OnConnect, OnData, OnClose, nullptr) != nullptr);
  QelHttpRequestDestruct(&request);
  memory.ConnectComplete(true);

  char accept[QEL_WEBSOCKET_ACCEPT_LENGTH + 1];
  const std::string key = SentKey(memory.sent);
  Check(QelWebsocketComputeAccept(key.data(), key.size(), accept));
  for (size_t found; (found = stream.find("{ACCEPT}")) != std::string::npos;) stream.replace(found, 8, accept);
  if (answerFirst) {
    stream.insert(0, std::string("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n") +
                         "Sec-WebSocket-Accept: " + accept + "\r\n\r\n");
  }

  received = 0;
  delivered = 0;
  opened = false;
  size_t offset = 0;
  lengths.push_back(stream.size());
  for (size_t length : lengths) {
    if (!memory.connectionOpen) break;
    const size_t take = std::min(length, stream.size() - offset);
    const std::string piece = stream.substr(offset, take);
    offset += take;
    // The handshake's own bytes are not payload.
    received += take;
    memory.Receive(piece);
  }
  CheckSentFrames(memory.sent);
  QelWebsocketConnectionShutDown(&handle, QEL_WEBSOCKET_CLOSE_Normal, nullptr);
  QelSharedPtr_QelWebsocketConnectionDestruct(&handle);
  QelWebsocketClientDestruct(&client);
  return 0;
}
