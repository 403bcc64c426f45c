// Test harness for TLS connections: settings built from plain values, an
// endpoint that runs one of our TLS connections over a loopback TCP socket
// or straight into another endpoint's input, and an `openssl` child
// process as the real peer.
#pragma once

#include "Net/QelCsTls.h"
#include "Support/QelPeerProcess.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace qel::test {

// What the base stream reports when the peer's TCP side is gone.
constexpr int kBaseClosedStatus = 19;  // "Connection reset"

struct TlsSettings {
  std::string certificate;
  std::string privateKey;
  std::string password;
  std::string authorityList;
  std::string authorityString;
  bool requireClientCertificate = false;
  bool verifyServerCertificate = false;
  bool checkHostName = false;
  bool tls12Only = false;
  bool startPlain = false;
  std::string hostName;
  std::string cipherList;
  std::string preSharedKey;  // binary
  std::string pskIdentity;
  std::string pskHint;
};

// Fills a TLS data record (constructed here) from the settings.
void FillAddressData(QelCsTlsTransportAddressData* data, const TlsSettings& settings, QelAllocator* allocator);

// Skips the test without the `openssl` program, or fails it when CI=true.
#define QEL_REQUIRE_OPENSSL_PROGRAM()                                                   \
  do {                                                                                  \
    if (!::qel::test::OpensslProgramAvailable()) {                                      \
      if (::qel::test::RunningInCi()) FAIL() << "the openssl program is missing in CI"; \
      GTEST_SKIP() << "the openssl program is missing";                                 \
    }                                                                                   \
  } while (0)

bool OpensslProgramAvailable();

// `openssl` with the given arguments; stdout and stderr both read through
// one pipe; stdin is a pipe, or the file `inputFile` when given. Killed and
// reaped at destruction if still running.
class OpensslProcess {
 public:
  explicit OpensslProcess(const std::vector<std::string>& arguments, const std::string& inputFile = "");
  ~OpensslProcess();
  OpensslProcess(const OpensslProcess&) = delete;
  OpensslProcess& operator=(const OpensslProcess&) = delete;

  bool started() const { return pid_ > 0; }
  int outputFd() const { return output_; }
  // Reads what is waiting without blocking; false at end of output.
  bool Drain();
  const std::string& output() const { return text_; }
  // Waits (bounded) until the output contains `needle`.
  bool WaitForOutput(const std::string& needle, int timeoutMs = 10000);
  // The port of s_server's "ACCEPT host:port" line; 0 when none came.
  int WaitForAcceptPort(int timeoutMs = 10000);
  void Write(const std::string& text);
  void CloseInput();
  // Exit status, or -1 when it did not end in time (it is then killed).
  int WaitForExit(int timeoutMs = 10000);

 private:
  int pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string text_;
  bool exited_ = false;
  int exitStatus_ = -1;
};

// A listening loopback socket on a free port.
class LoopbackListener {
 public:
  LoopbackListener();
  ~LoopbackListener();
  int port() const { return port_; }
  // The accepted connection, or -1 after the time-out.
  int Accept(int timeoutMs = 10000);

 private:
  int fd_ = -1;
  int port_ = 0;
};

int ConnectLoopback(int port);

// One TLS socket with at most one connection.
class TlsEndpoint {
 public:
  explicit TlsEndpoint(QelAllocator* allocator);
  ~TlsEndpoint();
  TlsEndpoint(const TlsEndpoint&) = delete;
  TlsEndpoint& operator=(const TlsEndpoint&) = delete;

  bool CreateSocket(const TlsSettings& local, int* status);
  // Incoming connections wait on `list` (set before they are accepted).
  void UseAcceptList(QelCsTlsAcceptList* list) { socket_.acceptList = list; }
  // Client: over a connected socket fd, or into `peer` when fd is -1.
  bool Connect(int fd, const TlsSettings& remote, TlsEndpoint* peer = nullptr);
  // Server: over an accepted socket fd, or fed by `peer`.
  bool Accept(int fd, TlsEndpoint* peer = nullptr);
  bool Send(const std::string& data);

  // One round of I/O (at most `waitMs` waiting); extra fd is drained when given.
  void Pump(int waitMs, OpensslProcess* process = nullptr);
  // Pumps until the condition holds; false after the time-out.
  bool PumpUntil(const std::function<bool()>& done, OpensslProcess* process = nullptr, int timeoutMs = 15000);
  // Both endpoints of a memory pair.
  static bool PumpPair(TlsEndpoint& a, TlsEndpoint& b, const std::function<bool()>& done, int maxRounds = 100000);

  QelCsTlsTransportConnection* connection() const { return connection_; }
  QelCsTlsTransportSocket* socket() { return &socket_; }
  // What stands for the stream below, for incoming connections made by hand.
  QelTransportConnection* baseConnection() { return &base_.connection; }
  bool connectionAlive() const { return connection_ != nullptr && !baseDestroyed_; }

  // Events.
  bool connectCompleted = false;
  bool connected = false;
  int connectStatus = -1;
  int closedCount = 0;
  int closedStatus = -1;
  bool accepted = false;
  std::string received;
  size_t largestChunk = 0;
  // Behaviour.
  bool acceptNewConnections = true;
  // The base connects at once (and still reports its completion, as TCP does).
  bool baseConnectsAtOnce = false;
  std::function<void(TlsEndpoint&)> onData;
  // Memory pairs: when set, the next message sent is cut to this many bytes
  // and the stream then ends.
  long truncateNextSendTo = -1;
  // Sockets: when set, only this many more received bytes are delivered and
  // the stream then ends, as if the peer had gone away mid-record.
  long deliverOnly = -1;
  bool streamEnded = false;

 private:
  // The stream below and the user above, as the TLS connection sees them.
  struct BaseSocket {
    QelTransportSocketBase socket;
    TlsEndpoint* owner;
  };
  struct BaseConnection {
    QelTransportConnection connection;
    TlsEndpoint* owner;
  };
  struct User {
    QelTransportReceiver receiver;
    TlsEndpoint* owner;
  };
  static QelTransportConnection* BaseCreateConnection(QelTransportSocketBase* socket, const QelTransportAddress*, void*,
                                                      QelInt* state, QelInt* status);
  static void BaseDestroy(QelTransportSocketBase* socket, QelTransportConnection*);
  static QelBool BaseSend(QelTransportConnection* connection, const void* data, QelSizeT length);
  static void* NewConnection(QelTransportReceiver* receiver, QelTransportSocketBase*, QelTransportConnection*,
                             QelTransport*);
  static void ConnectComplete(QelTransportReceiver* receiver, QelTransportConnection*, void*, QelUint8 connected,
                              QelInt status);
  static void ConnectionClosed(QelTransportReceiver* receiver, QelTransportConnection*, void*, QelInt status);
  static void ProcessData(QelTransportReceiver* receiver, QelTransportConnection*, void*, const void* data,
                          QelSizeT size, QelUint8, const QelSocketPacketInfo*);
  static const QelTransportPlugIn kBaseTransportTable;
  static const QelTransportSocketPlugIn kBaseSocketTable;
  static const QelTransportConnectionPlugIn kBaseConnectionTable;
  static const QelTransportReceiverPlugIn kUserTable;
  void DeliverInbox();
  void ReportBaseClosed();

  QelTransport baseTransport_ = {&kBaseTransportTable};
  BaseSocket baseSocket_ = {};
  BaseConnection base_ = {};
  User user_ = {};
  QelCsTlsTransport transport_ = {};
  bool transportMade_ = false;
  QelAllocator* allocator_;
  QelCsTlsTransportSocket socket_ = {};
  bool socketCreated_ = false;
  QelCsTlsTransportConnection* connection_ = nullptr;
  bool baseDestroyed_ = false;
  bool baseClosedReported_ = false;
  int fd_ = -1;
  TlsEndpoint* peer_ = nullptr;
  std::string inbox_;
  std::string outbox_;
};

}  // namespace qel::test
