// The network thread of the media tests on loopback: a UDP transport,
// optionally a TCP transport beside it, and the SRTP plug-in.
#pragma once

#include "Net/QelSocketTimerLoop.h"
#include "Net/QelTcpTransport.h"
#include "Net/QelUdpTransport.h"
#include "Os/QelThread.h"
#include "Rtp/QelSrtpPlugIn.h"

#include <gtest/gtest.h>

namespace qel::test {

class MediaTestNetwork {
 public:
  void Start(const char* threadName, bool withTcp) {
    withTcp_ = withTcp;
    ASSERT_NE(nullptr,
              QelSocketTimerLoopConstruct(&loop_, threadName, QelThreadGetNormalPriority(), QelAllocatorGetDefault()));
    ASSERT_NE(nullptr, QelUdpTransportConstructSingle(&udp_, QelSocketTimerLoopGetSocketEngine(&loop_),
                                                      QelAllocatorGetDefault()));
    udp = QelUdpTransportGetBase(&udp_);
    if (withTcp) {
      ASSERT_NE(nullptr, QelTcpTransportConstructSingle(&tcp_, QelSocketTimerLoopGetSocketEngine(&loop_),
                                                        QelAllocatorGetDefault()));
      tcp = QelTcpTransportGetBase(&tcp_);
    }
    ASSERT_TRUE(SrtpPlugInInitialize());
    ASSERT_NE(nullptr, SrtpPlugInConstruct(&srtp_, QelAllocatorGetDefault()));
    srtpFactory = SrtpPlugInGetFactory(&srtp_);
    timers = QelSocketTimerLoopGetTimerManager(&loop_);
  }
  // The thread stops before the transports go, so that no callback runs on
  // a transport being taken apart.
  void Stop() {
    SrtpPlugInDestruct(&srtp_);
    SrtpPlugInUninitialize();
    QelSocketTimerLoopStop(&loop_);
    if (withTcp_) QelTcpTransportDestruct(&tcp_);
    QelUdpTransportDestruct(&udp_);
    QelSocketTimerLoopDestruct(&loop_);
  }

  QelTransport* udp = nullptr;
  QelTransport* tcp = nullptr;
  QelTimerManager* timers = nullptr;
  QelSrtpFactory* srtpFactory = nullptr;

 private:
  QelSocketTimerLoop loop_{};
  QelUdpTransport udp_{};
  QelTcpTransport tcp_{};
  SrtpPlugIn srtp_{};
  bool withTcp_ = false;
};

}  // namespace qel::test
