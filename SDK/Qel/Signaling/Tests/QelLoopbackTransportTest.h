// The network layer under stacks of ours on loopback: one transport of the
// test parameter's name ("UDP", "TCP", or "TLS" over TCP with a certificate
// made for the test), its socket loop, and a timer manager on a clock the
// test moves. Shared by the suites of the signalling stacks.
#pragma once

#include "Net/QelCsTlsModule.h"
#include "Net/QelCsTlsTransport.h"
#include "Net/QelSocketTimerLoop.h"
#include "Net/QelTcpTransport.h"
#include "Net/QelTransportCalls.h"
#include "Net/QelTransportManager.h"
#include "Net/QelUdpTransport.h"
#include "Os/QelMallocAllocator.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace qel::test {

constexpr QelTime kMs = 1000000;
constexpr QelTime kSecond = 1000 * kMs;

// A clock the test moves; it starts at one second.
struct TestClock {
  std::atomic<QelTime> now{kSecond};
  static QelTime Read(void* data) { return static_cast<TestClock*>(data)->now.load(); }
};

class LoopbackTransportTest : public ::testing::TestWithParam<const char*> {
 public:
  // A TLS listener presents the test's certificate; its clients do not
  // verify it. Nothing to do for the other transports.
  static bool PrepareListener(QelTransportAddress* local) {
    if (listenerCertificate_.empty()) return true;
    QelString certificate, key;
    QelStringConstructCStr(&certificate, listenerCertificate_.c_str(), QelAllocatorGetDefault());
    QelStringConstructCStr(&key, listenerKey_.c_str(), QelAllocatorGetDefault());
    const QelBool set = QelCsTlsTransportAddressSetTlsInfo(local, &certificate, &key, nullptr, nullptr, nullptr, 0, 0);
    QelStringDestruct(&key);
    QelStringDestruct(&certificate);
    return set;
  }

 protected:
  bool Datagram() const { return std::string(GetParam()) == "UDP"; }
  bool Secure() const { return std::string(GetParam()) == "TLS"; }

  // `loopName` names the socket loop's thread; `directoryTemplate` (ending in
  // XXXXXX) is where a TLS run keeps its certificate. With `registered`, the
  // transport is known to the default transport manager while the test runs.
  void SetUpTransport(const char* loopName, const char* directoryTemplate, bool registered) {
    ASSERT_NE(QelTimerManagerConstruct(&timers_, 64, 1, QelAllocatorGetDefault()), nullptr);
    QelTimerManagerSetClock(&timers_, TestClock::Read, &clock_);
    ASSERT_NE(QelSocketTimerLoopConstruct(&loop_, loopName, QelThreadGetNormalPriority(), QelAllocatorGetDefault()),
              nullptr);
    QelSocketEngine* engine = QelSocketTimerLoopGetSocketEngine(&loop_);
    if (Datagram()) {
      ASSERT_NE(QelUdpTransportConstructSingle(&udp_, engine, QelAllocatorGetDefault()), nullptr);
      transport_ = QelUdpTransportGetBase(&udp_);
    } else {
      ASSERT_NE(QelTcpTransportConstructSingle(&tcp_, engine, QelAllocatorGetDefault()), nullptr);
      transport_ = QelTcpTransportGetBase(&tcp_);
    }
    if (Secure()) {
      std::string directory = directoryTemplate;
      ASSERT_NE(mkdtemp(directory.data()), nullptr);
      certificateDirectory_ = directory;
      listenerCertificate_ = certificateDirectory_ + "/certificate.pem";
      listenerKey_ = certificateDirectory_ + "/key.pem";
      const std::string make =
          "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 -subj "
          "/CN=127.0.0.1 -keyout " +
          listenerKey_ + " -out " + listenerCertificate_ + " 2>/dev/null";
      ASSERT_EQ(std::system(make.c_str()), 0) << "openssl could not make the test certificate";
      ASSERT_TRUE(QelCsTlsInitialize());
      ASSERT_NE(QelCsTlsTransportConstruct(&tls_, nullptr, transport_, nullptr, QelAllocatorGetDefault()), nullptr);
      transport_ = QelCsTlsTransportGetBase(&tls_);
    }
    if (registered) {
      ASSERT_TRUE(QelTransportManagerRegisterTransport(QelTransportManagerGetDefault(), transport_));
      registered_ = true;
    }
  }

  // Undoes whatever SetUpTransport built, however far it came.
  void TearDownTransport() {
    QelSocketTimerLoopStop(&loop_);
    if (registered_) QelTransportManagerUnregisterTransport(QelTransportManagerGetDefault(), transport_);
    if (Secure() && transport_ == QelCsTlsTransportGetBase(&tls_)) {
      QelCsTlsTransportDestruct(&tls_);
      QelCsTlsUninitialize();
    }
    if (Secure()) {
      std::filesystem::remove_all(certificateDirectory_);
      listenerCertificate_.clear();
      listenerKey_.clear();
    }
    if (transport_ != nullptr) {
      if (Datagram()) {
        QelUdpTransportDestruct(&udp_);
      } else {
        QelTcpTransportDestruct(&tcp_);
      }
    }
    QelSocketTimerLoopDestruct(&loop_);
    QelTimerManagerDestruct(&timers_);
  }

  // Moves the clock and runs the timers that became due.
  void Advance(QelTime delta) {
    clock_.now += delta;
    QelTimerManagerExecute(&timers_, 0);
  }

  TestClock clock_;
  QelTimerManager timers_{};
  QelSocketTimerLoop loop_{};
  QelUdpTransport udp_{};
  QelTcpTransport tcp_{};
  QelCsTlsTransport tls_{};
  QelTransport* transport_ = nullptr;

 private:
  // The certificate and key of every TLS listener of the test; empty otherwise.
  static inline std::string listenerCertificate_;
  static inline std::string listenerKey_;
  std::string certificateDirectory_;
  bool registered_ = false;
};

}  // namespace qel::test
