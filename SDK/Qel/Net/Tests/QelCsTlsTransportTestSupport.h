// Harness of the TLS transport tests: a network thread, the TCP transport
// on it and the TLS transport over TCP, both registered with the transport
// manager, and a receiver that records what sockets and connections report
// from the network thread.
#pragma once

#include "Net/QelCsTls.h"
#include "Net/QelSocketTimerLoop.h"
#include "Net/QelTcpTransport.h"
#include "Net/QelTransportCalls.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace qel::test {

struct RecordedConnection {
  QelTransportSocketBase* socket;
  QelTransportConnection* connection;
};

class TransportRecorder {
 public:
  TransportRecorder();
  QelTransportReceiver* receiver() { return &hook_.base; }

  // Waits (bounded) until the condition holds, checked under the lock.
  bool Wait(const std::function<bool()>& done);

  // Read and written under mutex.
  std::mutex mutex;
  std::vector<RecordedConnection> accepted;
  int connectCompletes = 0;
  bool connected = false;
  QelInt connectStatus = -1;
  int closes = 0;
  QelInt closeStatus = -1;
  std::string data;
  bool refuse = false;
  // Runs on the network thread inside ProcessData, without the lock.
  std::function<void(QelTransportConnection*)> onData;

 private:
  static TransportRecorder* Of(QelTransportReceiver* receiver);
  static void* OnNew(QelTransportReceiver* receiver, QelTransportSocketBase* socket, QelTransportConnection* connection,
                     QelTransport*);
  static void OnConnect(QelTransportReceiver* receiver, QelTransportConnection*, void*, QelUint8 success,
                        QelInt status);
  static void OnClosed(QelTransportReceiver* receiver, QelTransportConnection*, void*, QelInt status);
  static void OnData(QelTransportReceiver* receiver, QelTransportConnection* connection, void*, const void* bytes,
                     QelSizeT length, QelUint8, const QelSocketPacketInfo*);

  // What the transport holds and hands back.
  struct Hook {
    QelTransportReceiver base;
    TransportRecorder* owner;
  };
  Hook hook_;
  QelTransportReceiverPlugIn table_{};
  std::condition_variable changed_;
};

// The TLS transport over TCP on one network thread, with the accept-list
// timer on that thread's timer manager.
class TlsTransportTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // An address of the TLS transport from "host:port" text.
  bool MakeAddress(QelTransportAddress* address, const std::string& text);
  // A server with the certificate chain file and key, started on loopback;
  // its port in *port.
  QelTransportSocketBase* StartServer(const std::string& certificate, const std::string& key, int* port);
  // A client socket, verifying servers against the authority file when one
  // is given, and optionally checking the server's name.
  QelTransportSocketBase* StartClient(const std::string& authorityList, bool checkHostName = false);
  // An outgoing connection to 127.0.0.1:port (the name checked, when asked).
  QelTransportConnection* Connect(QelTransportSocketBase* socket, int port);
  // Forgets a connection destroyed by the test itself.
  void Forget(QelTransportConnection* connection);

  QelTransport* tls_ = nullptr;  // as found in the manager
  QelCsTlsTransport transport_{};
  TransportRecorder server_;
  TransportRecorder client_;

 private:
  QelSocketTimerLoop loop_{};
  QelTcpTransport tcp_{};
  bool started_ = false;
  std::vector<QelTransportSocketBase*> sockets_;
  std::vector<RecordedConnection> connections_;
};

}  // namespace qel::test
