// Helpers of the network tests: the module started for each test, loopback
// addresses, and a thread that runs an engine until told to stop.
#pragma once

#include "Net/QelNetModule.h"
#include "Net/QelNetworkInterface.h"
#include "Net/QelSocket.h"
#include "Net/QelSocketEngine.h"
#include "Os/QelMallocAllocator.h"
#include "Os/QelTimeInline.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

namespace qel::test {

class NetTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(QelTransportInitialize()); }
  void TearDown() override { QelTransportUninitialize(); }
};

inline QelSocketAddress Loopback(QelUint family, QelUint16 port = 0) {
  QelSocketAddress address{};
  EXPECT_TRUE(QelSocketAddressConstructFromString(&address, family == QEL_ADDRESSFAMILY_IPv4 ? "127.0.0.1" : "[::1]",
                                                  family == QEL_ADDRESSFAMILY_IPv4 ? 9 : 5));
  address.port = port;
  return address;
}

inline QelSocketAddress LocalAddressOf(QelSocket* socket) {
  QelSocketAddress address{};
  EXPECT_EQ(QelSocketGetLocalAddress(socket, &address), QEL_SOCKETSTATUS_Ok);
  return address;
}

// A connected TCP pair over loopback: client and accepted side, non-blocking.
struct TcpPair {
  QelSocket client{-1, 0, -1};
  QelSocket server{-1, 0, -1};
  bool Open(QelUint family) {
    QelSocket listening;
    const QelSocketAddress any = Loopback(family);
    if (QelSocketConstructTcpListening(&listening, &any, false) == nullptr) return false;
    const QelSocketAddress target = LocalAddressOf(&listening);
    bool ok =
        QelSocketConstructTcp(&client, family) != nullptr && QelSocketConnect(&client, &target) == QEL_SOCKETSTATUS_Ok;
    QelSocketAddress peer;
    QelInt status = 0;
    ok = ok && QelSocketConstructAccept(&server, &listening, &peer, &status) != nullptr;
    QelSocketDestruct(&listening);
    return ok && QelSocketSetNonBlocking(&client) == QEL_SOCKETSTATUS_Ok &&
           QelSocketSetNonBlocking(&server) == QEL_SOCKETSTATUS_Ok;
  }
  ~TcpPair() {
    QelSocketDestruct(&client);
    QelSocketDestruct(&server);
  }
};

// Runs cycles of an engine on its own thread until stopped.
class EngineThread {
 public:
  explicit EngineThread(QelSocketEngine* engine) : engine_(engine), thread_([this] { Run(); }) {}
  ~EngineThread() { Stop(); }
  void Stop() {
    if (!thread_.joinable()) return;
    stop_ = true;
    QelSocketEngineUserWakeup(engine_);
    thread_.join();
  }

 private:
  void Run() {
    while (!stop_) {
      if (QelSocketEngineExecute(engine_, QEL_TIME_INFINITE) == QEL_SOCKETENGINE_EXECUTESTATUS_Destructed) return;
    }
  }
  QelSocketEngine* engine_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Runs cycles on the calling thread until the condition holds (at most 2000 cycles of up to 10 ms).
template <class Condition>
bool RunUntil(QelSocketEngine* engine, Condition condition) {
  for (int i = 0; i < 2000 && !condition(); ++i) {
    QelSocketEngineExecute(engine, QelTimeGetCurrentMonotonicTime() + 10000000);
  }
  return condition();
}

// Runs the body on a thread of its own inside a new network namespace with
// its loopback up; false when namespaces are not available (the body did not
// run).
inline bool InNetworkNamespace(const std::function<void()>& body) {
  bool made = false;
  std::thread inside([&] {
    if (unshare(CLONE_NEWNET) != 0 || std::system("ip link set lo up") != 0) return;
    made = true;
    body();
  });
  inside.join();
  return made;
}

// Runs "ip <arguments>" quietly; its exit status.
inline int Ip(const std::string& arguments) { return std::system(("ip " + arguments + " >/dev/null 2>&1").c_str()); }

// Waits up to two seconds for the interface to be listed as operational: a
// veth pair reports itself running a moment after both ends are up, and
// until then its addresses count as gone.
inline bool WaitUntilInterfaceRuns(const char* name) {
  for (int tries = 0; tries < 200; ++tries) {
    QelVector_QelNetworkInterface interfaces;
    QelVector_QelNetworkInterfaceConstructDefault(&interfaces, QelAllocatorGetDefault());
    bool running = false;
    if (QelNetworkInterfaceGetInterfaces(&interfaces, QelAllocatorGetDefault())) {
      for (const QelNetworkInterface* e = interfaces.begin; e != interfaces.end && !running; ++e) {
        running = std::strcmp(QelStringCStr(&e->name), name) == 0 && e->up;
      }
    }
    QelVector_QelNetworkInterfaceDestruct(&interfaces);
    if (running) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The body inside a network namespace; skips, or fails under CI=true, when
// namespaces are not available.
class NamespaceTest : public NetTest {
 protected:
  void InNamespace(const std::function<void()>& body) {
    if (InNetworkNamespace(body)) return;
    const char* ci = std::getenv("CI");
    if (ci != nullptr && std::string(ci) == "true") FAIL() << "network namespaces are not available";
    GTEST_SKIP() << "network namespaces are not available";
  }
};

}  // namespace qel::test
