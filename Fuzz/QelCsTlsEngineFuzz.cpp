// Bytes from the network reach OpenSSL through a TLS connection's input
// buffer before anything about the peer is known. Any bytes, offered to a
// client that has sent its hello or to a server waiting for one, must end in
// a clean outcome: still handshaking, open, or closed, and the end reported
// exactly once.
//
// Input: the first byte picks the role (bit 0: server) and, for a server,
// the credential (bit 1: pre-shared key, else a certificate); the rest is
// what the peer sent, offered in two pieces split where the second byte says.
#include "Net/QelCsTls.h"
#include "QelFuzzHeap.h"
#include "Support/QelStubTransport.h"

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

struct Outcome {
  int endings = 0;         // failed connects and closes together
  bool destroyed = false;  // the connection took its base connection down with it
};
Outcome* gOutcome = nullptr;  // the current input's

// The stream below: takes every byte, connects later.
QelTransportConnection gBase = {};
QelTransportConnection* BaseConnect(QelTransportSocketBase*, const QelTransportAddress*, void*, QelInt* state,
                                    QelInt* status) {
  *state = 2;
  *status = 0;
  return &gBase;
}
void BaseDestroy(QelTransportSocketBase*, QelTransportConnection*) { gOutcome->destroyed = true; }
QelBool BaseSend(QelTransportConnection*, const void*, QelSizeT) { return true; }
QelStubTransport gBaseTransport;

// The user above.
void* Accept(QelTransportReceiver*, QelTransportSocketBase*, QelTransportConnection*, QelTransport*) {
  return gOutcome;
}
void ConnectComplete(QelTransportReceiver*, QelTransportConnection*, void*, QelUint8 connected, QelInt) {
  if (!connected) ++gOutcome->endings;
}
void Closed(QelTransportReceiver*, QelTransportConnection*, void*, QelInt) { ++gOutcome->endings; }
void Data(QelTransportReceiver*, QelTransportConnection*, void*, const void*, QelSizeT size, QelUint8,
          const QelSocketPacketInfo*) {
  Check(size > 0 && size <= QEL_CSTLS_READ_CHUNK);
}
const QelTransportReceiverPlugIn kUserTable = {Accept, nullptr, nullptr, ConnectComplete, Closed, Data, nullptr};
QelTransportReceiver gUser = {&kUserTable};

// A throw-away P-256 certificate, written once to a private folder.
std::string MakeCertificateFolder() {
  char folder[] = "/tmp/qel-tls-fuzz-XXXXXX";
  Check(mkdtemp(folder) != nullptr);
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* certificate = X509_new();
  ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
  X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
  X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(certificate), "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("fuzz.test"), -1, -1, 0);
  X509_set_issuer_name(certificate, X509_get_subject_name(certificate));
  X509_set_pubkey(certificate, key);
  Check(X509_sign(certificate, key, EVP_sha256()) > 0);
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

struct Sockets {
  QelCsTlsTransport transport = {};
  QelCsTlsTransportSocket client = {};
  QelCsTlsTransportSocket certificateServer = {};
  QelCsTlsTransportSocket keyServer = {};
};

void CreateSocket(QelCsTlsTransport* transport, QelCsTlsTransportSocket* socket, const char* certificate,
                  const char* key, bool preSharedKey) {
  QelAllocator* heap = QelFuzzHeap();
  QelCsTlsTransportAddressData data;
  Check(QelCsTlsTransportAddressDataConstruct(&data, heap) != nullptr);
  QelStringAssignCStr(&data.certificate, certificate);
  QelStringAssignCStr(&data.privateKey, key);
  if (preSharedKey) {
    QelDataBufferConstruct(&data.preSharedKey, 16, heap);
    for (QelUint i = 0; i < 16; ++i) data.preSharedKey.data[i] = static_cast<QelUint8>(i);
    data.preSharedKey.length = 16;
    QelStringAssignCStr(&data.pskIdentity, "endpoint-7");
    QelStringAssignCStr(&data.pskHint, "conference");
  }
  socket->transport = &transport->base;
  socket->baseSocket = &gBaseTransport.socket;
  socket->baseReceiver = {&transport->receiverTable, transport};
  socket->receiver = &gUser;
  socket->allocator = heap;
  socket->references = 1;  // kept for the whole run
  socket->dhParameters = transport->dhParameters;
  QelInt status = 0;
  Check(QelCsTlsTransportOpenSslSocketCreate(socket, &data, &status));
  QelCsTlsTransportAddressDataDestruct(&data);
}

Sockets* Setup() {
  Check(QelCsTlsInitialize());
  const std::string folder = MakeCertificateFolder();
  const std::string certificate = folder + "/cert.pem";
  const std::string key = folder + "/key.pem";
  QelStubTransportConstruct(&gBaseTransport, "FUZZ", false, {BaseConnect, BaseDestroy, BaseSend, nullptr});
  gBase.table = &gBaseTransport.connectionTable;
  auto* sockets = new Sockets;
  Check(QelCsTlsTransportConstruct(&sockets->transport, nullptr, &gBaseTransport.transport, nullptr, QelFuzzHeap()) !=
        nullptr);
  CreateSocket(&sockets->transport, &sockets->client, "", "", false);
  CreateSocket(&sockets->transport, &sockets->certificateServer, certificate.c_str(), key.c_str(), false);
  CreateSocket(&sockets->transport, &sockets->keyServer, "", "", true);
  std::remove(certificate.c_str());
  std::remove(key.c_str());
  std::remove(folder.c_str());
  return sockets;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Sockets* const sockets = Setup();
  if (size < 2) return 0;
  const bool server = (data[0] & 1) != 0;
  QelCsTlsTransportSocket* socket = !server              ? &sockets->client
                                    : (data[0] & 2) != 0 ? &sockets->keyServer
                                                         : &sockets->certificateServer;
  Outcome outcome;
  gOutcome = &outcome;

  QelCsTlsTransportConnection* connection = nullptr;
  if (server) {
    connection = QelCsTlsReceiverNewConnection(socket, &gBase);
  } else {
    QelInt status = 0;
    connection = QelCsTlsTransportConnectionCreate(socket, nullptr, nullptr, &status);
    Check(connection != nullptr);
    QelTransportAddress remote;
    Check(QelTransportAddressConstruct(&remote, socket->transport) != nullptr);
    auto* settings = static_cast<QelCsTlsTransportAddressData*>(QelTransportAddressGetPlugInData(&remote));
    QelStringAssignCStr(&settings->hostName, "fuzz.test");
    QelInt state = 0;
    Check(QelCsTlsTransportConnectionConnect(connection, &remote, &state, &status));
    QelTransportAddressDestruct(&remote);
    QelCsTlsReceiverConnectComplete(connection, true, 0);
  }
  Check(connection != nullptr);

  const std::uint8_t* peer = data + 2;
  const std::size_t peerSize = size - 2;
  const std::size_t split = peerSize * data[1] / 255;
  QelCsTlsReceiverProcessData(connection, peer, split);
  // A server connection whose handshake failed is destroyed at once.
  if (!outcome.destroyed) QelCsTlsReceiverProcessData(connection, peer + split, peerSize - split);
  if (!outcome.destroyed) {
    const QelInt state = QelCsTlsTransportConnectionGetState(connection);
    Check(state >= 0 && state <= 2);
    if (state == 1) QelCsTlsTransportConnectionSend(connection, data, size);
    QelCsTlsReceiverConnectionClosed(connection, 19);
    if (!outcome.destroyed) QelCsTlsTransportConnectionDestroy(connection);
  }
  // Every client ends exactly once; a server only once it was accepted.
  Check(server ? outcome.endings <= 1 : outcome.endings == 1);
  return 0;
}
