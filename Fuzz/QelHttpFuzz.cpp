// HTTP arrives from servers and browsers. Any bytes must parse or be refused
// by both head parsers, and a connection fed the same bytes in pieces of any
// size must deliver at most one exchange per message, with a body no larger
// than what arrived, or refuse the message, without reading or writing
// outside its buffers. The connection runs on an in-memory transport.
//
// Input: byte 0 picks the role (bit 7: server) and the number of split
// points (low 4 bits); that many bytes follow, each the length of the next
// piece; the rest is the received stream.
#include "Http/QelHttp.h"
#include "Net/QelTransportPlugIn.h"
#include "QelFuzzHeap.h"
#include "Support/QelStubTransport.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// The one connection of an in-memory transport: connected at once, it
// swallows what is sent; its destruction is recorded.
struct MemoryConnection {
  QelTransportConnection base;
  void* userData;
  bool destroyed;
};

MemoryConnection memoryConnection;
QelStubTransport memoryTransport;

QelTransportConnection* CreateConnection(QelTransportSocketBase*, const QelTransportAddress*, void* userData,
                                         QelInt* state, QelInt*) {
  memoryConnection.userData = userData;
  memoryConnection.destroyed = false;
  *state = 1;
  return &memoryConnection.base;
}
void DestroyConnection(QelTransportSocketBase*, QelTransportConnection* connection) {
  reinterpret_cast<MemoryConnection*>(connection)->destroyed = true;
}
QelInt ConnectionGetState(QelTransportConnection*) { return 1; }
QelBool ConnectionSend(QelTransportConnection*, const void*, QelSizeT) { return true; }

size_t deliveries;
size_t received;

void OnResponse(QelHttpClient*, QelHttpRequest*, QelHttpResponse* response, QelHttpConnectionHandle, void*) {
  ++deliveries;
  Check(QelHttpResponseGetBodySize(response) <= received);
}

void OnRequest(QelHttpServer*, QelHttpRequest* request, QelHttpResponse* response, void*) {
  ++deliveries;
  Check(QelStringLength(&request->body) <= received);
  QelHttpResponseSetStatusCode(response, 200);
}

// Feeds the pieces through the endpoint's receiver, as the transport would,
// then closes the stream from the peer's side (an answer may end there).
void Feed(QelHttpEndpoint* endpoint, const std::vector<std::pair<const uint8_t*, size_t>>& pieces) {
  QelTransportReceiver* receiver = &endpoint->receiver;
  for (const auto& [bytes, size] : pieces) {
    if (memoryConnection.destroyed) return;
    received += size;
    receiver->table->ProcessData(receiver, &memoryConnection.base, memoryConnection.userData, bytes, size, 0, nullptr);
  }
  if (!memoryConnection.destroyed) {
    receiver->table->ConnectionClosed(receiver, &memoryConnection.base, memoryConnection.userData, 0);
  }
}

void ParseHeads(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  QelHttpResponse response;
  QelHttpResponseConstruct(&response, QelFuzzHeap());
  QelHttpResponseParseHead(&response, text, size);
  QelHttpResponseDestruct(&response);
  QelHttpRequest request;
  if (QelHttpRequestConstructFromText(&request, text, size, QelFuzzHeap()) != nullptr) {
    QelString out;
    QelStringConstructDefault(&out, QelFuzzHeap());
    Check(QelHttpRequestFormat(&request, &out));
    QelStringDestruct(&out);
    QelHttpRequestDestruct(&request);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool server = (data[0] & 0x80) != 0;
  size_t splits = data[0] & 0x0f;
  size_t at = 1;
  std::vector<size_t> lengths;
  for (; splits > 0 && at < size; --splits) lengths.push_back(data[at++]);
  const uint8_t* stream = data + at;
  const size_t streamSize = size - at;
  ParseHeads(stream, streamSize);

  std::vector<std::pair<const uint8_t*, size_t>> pieces;
  size_t offset = 0;
  for (size_t length : lengths) {
    const size_t take = length < streamSize - offset ? length : streamSize - offset;
    pieces.emplace_back(stream + offset, take);
    offset += take;
  }
  pieces.emplace_back(stream + offset, streamSize - offset);

  deliveries = 0;
  received = 0;
  QelStubTransportConstruct(&memoryTransport, "MEMORY", true,
                            {CreateConnection, DestroyConnection, ConnectionSend, ConnectionGetState});
  memoryConnection.base.table = &memoryTransport.connectionTable;
  memoryConnection.destroyed = false;
  if (server) {
    QelHttpServer httpServer;
    QelTransportAddress local{};
    Check(QelHttpServerConstruct(&httpServer, &memoryTransport.transport, &local, OnRequest, nullptr, QelFuzzHeap()) !=
          nullptr);
    QelTransportReceiver* receiver = &httpServer.endpoint.receiver;
    memoryConnection.userData = receiver->table->NewConnection(receiver, &memoryTransport.socket,
                                                               &memoryConnection.base, &memoryTransport.transport);
    Check(memoryConnection.userData != nullptr);
    Feed(&httpServer.endpoint, pieces);
    QelHttpServerDestruct(&httpServer);
  } else {
    QelHttpClient client;
    Check(QelHttpClientConstruct(&client, &memoryTransport.transport, nullptr, OnResponse, nullptr, QelFuzzHeap()) !=
          nullptr);
    QelHttpConnectionHandle handle = nullptr;
    Check(QelHttpClientOpenConnection(&client, "server.test", 80, &handle));
    QelHttpRequest request;
    QelHttpResponse response;
    Check(QelHttpRequestConstruct(&request, "http://server.test/servers.json", "GET", QelFuzzHeap()) != nullptr);
    QelHttpResponseConstruct(&response, QelFuzzHeap());
    Check(QelHttpClientSendRequest(&client, handle, &request, &response));
    Feed(&client.endpoint, pieces);
    // One exchange was in flight: at most one answer (its failure at the
    // close included; a refused answer gives none).
    Check(deliveries <= 1);
    QelHttpClientDestruct(&client);
    QelHttpRequestDestruct(&request);
    QelHttpResponseDestruct(&response);
  }
  return 0;
}
