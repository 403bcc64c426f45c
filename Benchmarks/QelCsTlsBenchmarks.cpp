// Our TLS engine beside a bare OpenSSL memory-buffer loop in one run: bulk
// throughput (16 KiB messages, read in 2048-byte pieces) and full
// handshakes (TLS 1.3, P-256 certificate, P-384 key exchange). Both sides
// use the same contexts and session settings and move the same bytes the
// same way (the output buffer's bytes copied into a wire buffer, which is
// then written into the peer's input buffer); ours adds its connection
// state, locking, queue checks and callbacks.
#include "Net/QelCsTls.h"
#include "Os/QelMallocAllocator.h"
#include "Support/QelStubTransport.h"

#include <benchmark/benchmark.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr size_t kMessage = 16384;
constexpr int kReadChunk = 2048;

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "benchmark set-up failed: %s\n", what);
    std::abort();
  }
}

// Bytes on their way to one side; the sending side's base connection.
struct Wire {
  QelTransportConnection base;
  std::string bytes;
};

struct Pair {
  QelCsTlsTransportConnection* client = nullptr;
  QelCsTlsTransportConnection* server = nullptr;
  Wire toClient;
  Wire toServer;
  bool connected = false;
  size_t received = 0;
};

Pair* gPair = nullptr;  // the pair being driven

// The stream below: a base connection is the wire to the peer.
QelBool ForwardToPeer(QelTransportConnection* base, const void* data, QelSizeT length) {
  reinterpret_cast<Wire*>(base)->bytes.append(static_cast<const char*>(data), length);
  return true;
}
QelTransportConnection* ConnectToServer(QelTransportSocketBase*, const QelTransportAddress*, void*, QelInt* state,
                                        QelInt* status) {
  *state = 2;
  *status = 0;
  return &gPair->toServer.base;
}
void ForgetBase(QelTransportSocketBase*, QelTransportConnection*) {}
QelStubTransport gWireTransport;

// The user above.
void* AcceptConnection(QelTransportReceiver*, QelTransportSocketBase*, QelTransportConnection*, QelTransport*) {
  return gPair;
}
void NoteConnect(QelTransportReceiver*, QelTransportConnection*, void*, QelUint8 connected, QelInt) {
  gPair->connected = connected;
}
void NoteClosed(QelTransportReceiver*, QelTransportConnection*, void*, QelInt) {}
void CountData(QelTransportReceiver*, QelTransportConnection*, void*, const void*, QelSizeT size, QelUint8,
               const QelSocketPacketInfo*) {
  gPair->received += size;
}
const QelTransportReceiverPlugIn kUser = {AcceptConnection, nullptr,   nullptr, NoteConnect,
                                          NoteClosed,       CountData, nullptr};
QelTransportReceiver gUser = {&kUser};

// The pair's sockets: a client and a server with a throw-away certificate.
struct Contexts {
  QelCsTlsTransport transport = {};
  QelCsTlsTransportSocket client = {};
  QelCsTlsTransportSocket server = {};
};

void Deliver(Wire* wire, QelCsTlsTransportConnection* connection) {
  std::string bytes;
  bytes.swap(wire->bytes);
  QelCsTlsReceiverProcessData(connection, reinterpret_cast<const QelUint8*>(bytes.data()), bytes.size());
}

// Delivers until both wires stay empty.
void Run(Pair* pair) {
  while (!pair->toServer.bytes.empty() || !pair->toClient.bytes.empty()) {
    if (!pair->toServer.bytes.empty()) Deliver(&pair->toServer, pair->server);
    if (!pair->toClient.bytes.empty()) Deliver(&pair->toClient, pair->client);
  }
}

std::string WriteCredential() {
  char folder[] = "/tmp/qel-tls-bench-XXXXXX";
  Check(mkdtemp(folder) != nullptr, "folder");
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* certificate = X509_new();
  ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
  X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
  X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(certificate), "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("bench.test"), -1, -1, 0);
  X509_set_issuer_name(certificate, X509_get_subject_name(certificate));
  X509_set_pubkey(certificate, key);
  Check(X509_sign(certificate, key, EVP_sha256()) > 0, "sign");
  const std::string base(folder);
  FILE* file = std::fopen((base + "/cert.pem").c_str(), "w");
  PEM_write_X509(file, certificate);
  std::fclose(file);
  file = std::fopen((base + "/key.pem").c_str(), "w");
  PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(file);
  X509_free(certificate);
  EVP_PKEY_free(key);
  return base;
}

void CreateSocket(QelCsTlsTransport* transport, QelCsTlsTransportSocket* socket, const std::string& certificate,
                  const std::string& key) {
  QelAllocator* allocator = QelAllocatorGetDefault();
  QelCsTlsTransportAddressData data;
  Check(QelCsTlsTransportAddressDataConstruct(&data, allocator) != nullptr, "settings");
  QelStringAssignCStr(&data.certificate, certificate.c_str());
  QelStringAssignCStr(&data.privateKey, key.c_str());
  socket->transport = &transport->base;
  socket->baseSocket = &gWireTransport.socket;
  socket->baseReceiver = {&transport->receiverTable, transport};
  socket->receiver = &gUser;
  socket->allocator = allocator;
  socket->references = 1;  // kept for the whole run
  socket->dhParameters = transport->dhParameters;
  QelInt status = 0;
  Check(QelCsTlsTransportOpenSslSocketCreate(socket, &data, &status), "socket");
  QelCsTlsTransportAddressDataDestruct(&data);
}

Contexts* GetContexts() {
  static Contexts* const contexts = [] {
    Check(QelCsTlsInitialize(), "start");
    auto* made = new Contexts;
    const std::string folder = WriteCredential();
    QelStubTransportConstruct(&gWireTransport, "WIRE", false, {ConnectToServer, ForgetBase, ForwardToPeer, nullptr});
    Check(QelCsTlsTransportConstruct(&made->transport, nullptr, &gWireTransport.transport, nullptr,
                                     QelAllocatorGetDefault()) != nullptr,
          "transport");
    CreateSocket(&made->transport, &made->client, "", "");
    CreateSocket(&made->transport, &made->server, folder + "/cert.pem", folder + "/key.pem");
    std::remove((folder + "/cert.pem").c_str());
    std::remove((folder + "/key.pem").c_str());
    std::remove(folder.c_str());
    return made;
  }();
  return contexts;
}

// Ours: the server is created first (its first step waits for the hello).
bool OpenPair(Pair* pair) {
  Contexts* contexts = GetContexts();
  gPair = pair;
  pair->toClient.base.table = &gWireTransport.connectionTable;
  pair->toServer.base.table = &gWireTransport.connectionTable;
  QelInt status = 0;
  pair->client = QelCsTlsTransportConnectionCreate(&contexts->client, nullptr, pair, &status);
  pair->server = QelCsTlsReceiverNewConnection(&contexts->server, &pair->toClient.base);
  QelTransportAddress remote;
  QelTransportAddressConstruct(&remote, &contexts->transport.base);
  QelInt state = 0;
  QelCsTlsTransportConnectionConnect(pair->client, &remote, &state, &status);
  QelTransportAddressDestruct(&remote);
  QelCsTlsReceiverConnectComplete(pair->client, true, 0);
  Run(pair);
  return pair->connected;
}

void ClosePair(Pair* pair) {
  QelCsTlsTransportConnectionDestroy(pair->client);
  QelCsTlsTransportConnectionDestroy(pair->server);
}

// The bare loop: the same contexts and session settings, no connection.
struct BarePair {
  SSL* client;
  SSL* server;
};

void Transfer(SSL* from, SSL* to) {
  BIO* output = SSL_get_wbio(from);
  char* data = nullptr;
  const long length = BIO_get_mem_data(output, &data);
  if (length <= 0) return;
  Wire wire;
  wire.bytes.append(data, static_cast<size_t>(length));
  (void)BIO_reset(output);
  BIO_write(SSL_get_rbio(to), wire.bytes.data(), static_cast<int>(wire.bytes.size()));
}

SSL* BareSession(SSL_CTX* context, bool server, EVP_PKEY* dh) {
  SSL* ssl = SSL_new(context);
  BIO* input = BIO_new(BIO_s_mem());
  BIO* output = BIO_new(BIO_s_mem());
  BIO_set_mem_eof_return(input, -1);
  BIO_set_mem_eof_return(output, -1);
  SSL_set_bio(ssl, input, output);
  SSL_set_verify(ssl, SSL_VERIFY_NONE, nullptr);
  SSL_set_cipher_list(ssl, "HIGH+AES256:!aNULL");
  SSL_set_options(ssl, SSL_OP_NO_COMPRESSION);
  if (server) {
    EVP_PKEY_up_ref(dh);
    SSL_set0_tmp_dh_pkey(ssl, dh);
    SSL_set1_groups_list(ssl, "P-384");
    SSL_set_accept_state(ssl);
  } else {
    SSL_set_connect_state(ssl);
  }
  return ssl;
}

bool OpenBarePair(BarePair* pair) {
  Contexts* contexts = GetContexts();
  pair->client = BareSession(contexts->client.sslContext, false, nullptr);
  pair->server = BareSession(contexts->server.sslContext, true, contexts->server.dhParameters);
  for (int round = 0; round < 10; ++round) {
    const int clientDone = SSL_do_handshake(pair->client);
    Transfer(pair->client, pair->server);
    const int serverDone = SSL_do_handshake(pair->server);
    Transfer(pair->server, pair->client);
    if (clientDone == 1 && serverDone == 1) return true;
  }
  return false;
}

void CloseBarePair(BarePair* pair) {
  SSL_free(pair->client);
  SSL_free(pair->server);
}

void OursHandshake(benchmark::State& state) {
  for (auto _ : state) {
    Pair pair;
    if (!OpenPair(&pair)) state.SkipWithError("handshake failed");
    ClosePair(&pair);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BareHandshake(benchmark::State& state) {
  for (auto _ : state) {
    BarePair pair;
    if (!OpenBarePair(&pair)) state.SkipWithError("handshake failed");
    CloseBarePair(&pair);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void OursBulk(benchmark::State& state) {
  Pair pair;
  if (!OpenPair(&pair)) state.SkipWithError("handshake failed");
  const std::vector<QelUint8> message(kMessage, 0x5a);
  for (auto _ : state) {
    QelCsTlsTransportConnectionSend(pair.client, message.data(), message.size());
    Run(&pair);
  }
  if (pair.received != state.iterations() * kMessage) state.SkipWithError("bytes lost");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kMessage));
  ClosePair(&pair);
}

void BareBulk(benchmark::State& state) {
  BarePair pair;
  if (!OpenBarePair(&pair)) state.SkipWithError("handshake failed");
  const std::vector<QelUint8> message(kMessage, 0x5a);
  unsigned char plaintext[kReadChunk];
  size_t received = 0;
  for (auto _ : state) {
    SSL_write(pair.client, message.data(), static_cast<int>(message.size()));
    Transfer(pair.client, pair.server);
    for (int n; (n = SSL_read(pair.server, plaintext, sizeof plaintext)) > 0;) {
      received += static_cast<size_t>(n);
      benchmark::DoNotOptimize(plaintext);
    }
  }
  if (received != state.iterations() * kMessage) state.SkipWithError("bytes lost");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kMessage));
  CloseBarePair(&pair);
}

BENCHMARK(OursBulk);
BENCHMARK(BareBulk);
BENCHMARK(OursHandshake);
BENCHMARK(BareHandshake);

}  // namespace
