// A fresh XMPP service per input for the service's fuzz targets: its iq
// requests go to a recorder instead of a connection, its rooms are recording
// memberships, and one component is registered. Built on one loopback
// transport and a timer manager whose clock never moves.
#pragma once

#include "Net/QelSocketTimerLoop.h"
#include "Net/QelTcpTransport.h"
#include "Os/QelOs.h"
#include "QelFuzzHeap.h"
#include "Utils/QelUri.h"
#include "Xmpp/QelXmppModule.h"
#include "Xmpp/Tests/QelXmppServiceHarness.h"

#include <cstdlib>

inline void QelXmppServiceFuzzCheck(bool condition) {
  if (!condition) std::abort();
}

struct QelXmppServiceFuzzRuntime {
  QelTimerManager timers{};
  QelSocketTimerLoop loop{};
  QelTcpTransport tcp{};

  static QelTime Clock(void*) { return 1000000000LL; }
  static QelXmppServiceFuzzRuntime* Get() {
    static QelXmppServiceFuzzRuntime* runtime = [] {
      QelXmppServiceFuzzCheck(QelOsInitialize() && QelXmppInitialize());
      auto* r = new QelXmppServiceFuzzRuntime;
      QelXmppServiceFuzzCheck(QelTimerManagerConstruct(&r->timers, 64, 1, QelFuzzHeap()) != nullptr);
      QelTimerManagerSetClock(&r->timers, &QelXmppServiceFuzzRuntime::Clock, nullptr);
      QelXmppServiceFuzzCheck(QelSocketTimerLoopConstruct(&r->loop, "xmpp-service-fuzz", QelThreadGetNormalPriority(),
                                                          QelFuzzHeap()) != nullptr);
      QelXmppServiceFuzzCheck(QelTcpTransportConstructSingle(&r->tcp, QelSocketTimerLoopGetSocketEngine(&r->loop),
                                                             QelFuzzHeap()) != nullptr);
      return r;
    }();
    return runtime;
  }

  // A service of `role` for `user` ("alice@example.org", or a component's
  // name), not started, with the recorder and the memberships installed.
  QelXmppService* Make(QelXmppServiceRole role, const char* user, qel::test::XmppIqRecorder* recorder) {
    QelAllocator* heap = QelFuzzHeap();
    QelTransport* transport = QelTcpTransportGetBase(&tcp);
    QelVector_QelTransportAddress locals;
    QelVector_QelTransportAddressConstructDefault(&locals, heap);
    QelTransportAddress local;
    QelTransportAddressConstructFromString(&local, transport, "127.0.0.1:0", 11);
    QelVector_QelTransportAddressPushBack(&locals, &local);
    QelTransportAddressDestruct(&local);
    // A server address that nothing is sent to: the recorder takes the iqs.
    QelTransportAddress server;
    QelTransportAddressConstructFromString(&server, transport, "127.0.0.1:9", 11);
    QelUri uri;
    QelUriConstructCStr(&uri, "xmpp://example.org", heap);
    QelLoginCredentials credentials;
    QelLoginCredentialsConstruct(&credentials, user, "secret", QEL_LOGINCREDENTIALSTYPE_Password, "", heap);
    QelXmppService* service = QelXmppServiceCreate(&uri, &server, &credentials, &locals, "Fuzz", role, &timers, heap);
    QelLoginCredentialsDestruct(&credentials);
    QelUriDestruct(&uri);
    QelTransportAddressDestruct(&server);
    QelVector_QelTransportAddressDestruct(&locals);
    QelXmppServiceFuzzCheck(service != nullptr);
    recorder->Install(service);
    QelXmppServiceSetMembershipFunctions(service, qel::test::FakeXmppMemberships::Functions());
    return service;
  }

  // Every request still open ends unanswered, as transactions time out;
  // then the service goes.
  static void Finish(QelXmppService* service, qel::test::XmppIqRecorder* recorder) {
    recorder->AnswerAll([](const std::string&) { return std::string(); }, QelFuzzHeap());
    QelXmppServiceStop(service);
    QelXmppServiceRelease(service);
  }
};
