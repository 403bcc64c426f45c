// The latency test's run: the fetch of the pool list, the probes, the
// deadline and the two reports.
#include "Api/Private/ZoketLatencyTestImpl.h"
#include "Api/ZoketClient.h"
#include "Api/ZoketTransport.h"
#include "Http/QelHttpClient.h"
#include "Json/QelJsonValue.h"
#include "Os/QelLog.h"
#include "Os/QelMutex.h"
#include "Os/QelRandom.h"
#include "Os/QelSharedPtrTraits.h"
#include "Os/QelTimeInline.h"
#include "Os/QelTimer.h"
#include "Os/QelVectorDefine.h"

#include <cstring>

QEL_VECTOR_DEFINE(ZoketLatencyTestData)

namespace {

constexpr QelInt64 kLatencyFetchSeconds = 10;
constexpr QelUint16 kLatencyReflectorPort = 443;
constexpr QelSizeT kLatencyProbesPerPool = 2;

// Where a run is: the timer's callback and the fetch's answer each act only
// in the phase they belong to, so that a late answer starts nothing.
enum LatencyPhase : QelInt { kLatencyIdle, kLatencyFetching, kLatencyProbing };

}  // namespace

struct ZoketLatencyTestImpl {
  QelBool constructed;
  QelWeakPtr_ZoketLatencyTestImpl self;
  QelAllocator* allocator;
  QelVoidPtr userData;
  ZoketTransport transport;
  QelVector_ZoketLatencyTestData probes;
  QelTimer timer;
  QelBool reported;
  QelMutex lock;  // guards reported, phase and due
  QelBool fetchPresent;
  QelHttpRequest request;
  QelHttpResponse response;
  QelHttpConnectionHandle connection;
  QelHttpClient client;
  QelTime deadline;
  ZoketLatencyTestFirstCallback onFirst;
  ZoketLatencyTestCompleteCallback onComplete;
  QelTime fetchTimeout;
  QelUint16 reflectorPort;
  QelInt phase;
  QelTime due;  // when the armed timer is meant to end the phase
};

namespace {

// Arms the timer for the phase; `delay` counts from now.
void LatencyArm(ZoketLatencyTestImpl* test, QelInt phase, QelTime delay) {
  {
    qel::MutexLock hold(&test->lock);
    test->phase = phase;
    test->due = QelTimeGetCurrentMonotonicTime() + delay;
  }
  QelTimerStart(&test->timer, delay);
}

void LatencyFreeFetch(ZoketLatencyTestImpl* test) {
  if (!test->fetchPresent) return;
  test->fetchPresent = false;
  QelHttpClientCloseConnection(&test->client, test->connection);
  QelHttpClientDestruct(&test->client);
  QelHttpResponseDestruct(&test->response);
  QelHttpRequestDestruct(&test->request);
}

void LatencyStopProbes(ZoketLatencyTestImpl* test) {
  for (ZoketLatencyTestData* probe = test->probes.begin; probe != test->probes.end; ++probe)
    ZoketLatencyTestDataStop(probe->object);
}

void LatencyOnTimer(QelTimer*, void* data) {
  auto* impl = static_cast<ZoketLatencyTestImpl*>(data);
  ZoketLatencyTest test;
  if (QelSharedPtr_ZoketLatencyTestImplConstructFromWeakPtr(&test, &impl->self) == nullptr) return;
  bool complete = false;
  bool noResponse = false;
  {
    qel::MutexLock hold(&impl->lock);
    // A stale firing: the phase moved on, or the timer was armed again.
    if (impl->phase != kLatencyIdle && QelTimeGetCurrentMonotonicTime() >= impl->due) {
      complete = true;
      impl->phase = kLatencyIdle;
      noResponse = !impl->reported;
      impl->reported = true;
    }
  }
  if (complete) {
    const QelInt category = ZoketClientGetLogCategory();
    QEL_LOG(QEL_LOGLEVEL_Debug, category, "ZoketLatencyTestTimerCallback results");
    LatencyStopProbes(impl);
    for (ZoketLatencyTestData* probe = impl->probes.begin; probe != impl->probes.end; ++probe) {
      const char* reflector = QelStringCStr(ZoketLatencyTestDataGetReflector(probe->object));
      if (ZoketLatencyTestDataHasResult(probe->object))
        QEL_LOG(QEL_LOGLEVEL_Debug, category, "ZoketLatencyTestTimerCallback success from: %s result: %s time: %lldms",
                reflector, QelStringCStr(ZoketLatencyTestDataGetResult(probe->object)),
                static_cast<long long>(ZoketLatencyTestDataGetTime(probe->object) / 1000000));
      else
        QEL_LOG(QEL_LOGLEVEL_Debug, category, "ZoketLatencyTestTimerCallback failed from: %s ", reflector);
    }
    if (impl->onComplete != nullptr) impl->onComplete(&test, &impl->probes, noResponse, impl->userData);
    QelVector_ZoketLatencyTestDataClear(&impl->probes);
  }
  ZoketLatencyTestDestruct(&test);
}

struct LatencyProbing {
  ZoketLatencyTest* test;
};

void LatencyAddProbe(const char* host, QelFloat64 latitude, QelFloat64 longitude, QelVoidPtr context) {
  ZoketLatencyTest* test = static_cast<LatencyProbing*>(context)->test;
  ZoketLatencyTestImpl* impl = test->object;
  ZoketLatencyTestData probe;
  if (ZoketLatencyTestDataConstruct(&probe, test, &impl->transport, host, impl->reflectorPort, latitude, longitude,
                                    impl->allocator) == nullptr)
    return;
  QelVector_ZoketLatencyTestDataPushBack(&impl->probes, &probe);
  ZoketLatencyTestDataDestruct(&probe);
}

void LatencyOnResponse(QelHttpClient*, QelHttpRequest*, QelHttpResponse* response, QelHttpConnectionHandle,
                       void* data) {
  auto* impl = static_cast<ZoketLatencyTestImpl*>(data);
  ZoketLatencyTest test;
  if (QelSharedPtr_ZoketLatencyTestImplConstructFromWeakPtr(&test, &impl->self) == nullptr) return;
  bool claimed = false;
  {
    qel::MutexLock hold(&impl->lock);
    claimed = impl->phase == kLatencyFetching;
    if (claimed) impl->phase = kLatencyProbing;
  }
  if (claimed) {
    const QelSizeT size = response != nullptr ? QelHttpResponseGetBodySize(response) : 0;
    QelString text;
    QelStringConstructDefault(&text, impl->allocator);
    QelJson body;
    if (response == nullptr || QelHttpResponseGetStatusCode(response) != 200 || size == 0 ||
        QelStringAssignCStrLen(&text, reinterpret_cast<const char*>(QelHttpResponseGetBody(response)), size) ==
            nullptr) {
      LatencyArm(impl, kLatencyProbing, 1);
    } else if (QelJsonConstruct(&body, QelStringCStr(&text), impl->allocator) == nullptr) {
      QEL_LOG(QEL_LOGLEVEL_Warning, ZoketClientGetLogCategory(),
              "ZoketLatencyTestProcessHttpResponse Unable to parse response %s", QelStringCStr(&text));
      QelJsonDestruct(&body);
      LatencyArm(impl, kLatencyProbing, 1);
    } else {
      LatencyProbing probing{&test};
      ZoketLatencyTestForEachReflector(&body, LatencyAddProbe, &probing);
      QelJsonDestruct(&body);
      LatencyArm(impl, kLatencyProbing, impl->deadline);
    }
    QelStringDestruct(&text);
  }
  ZoketLatencyTestDestruct(&test);
}

void LatencyBegin(ZoketLatencyTestImpl* test, QelTime deadline, ZoketLatencyTestFirstCallback onFirst,
                  ZoketLatencyTestCompleteCallback onComplete) {
  ZoketLatencyTestStop(test);
  test->deadline = deadline;
  test->onFirst = onFirst;
  test->onComplete = onComplete;
  qel::MutexLock hold(&test->lock);
  test->reported = false;
}

// The fetch of `uri` over `transport`; false when it cannot be sent.
bool LatencyFetch(ZoketLatencyTestImpl* test, QelUri* uri, QelTransport* transport, QelTransportAddress* local,
                  QelInt port) {
  if (QelHttpClientConstruct(&test->client, transport, local, LatencyOnResponse, test, test->allocator) == nullptr)
    return false;
  if (QelHttpRequestConstruct(&test->request, QelUriGetCStr(uri), "GET", test->allocator) == nullptr) {
    QelHttpClientDestruct(&test->client);
    return false;
  }
  if (QelHttpResponseConstruct(&test->response, test->allocator) == nullptr) {
    QelHttpRequestDestruct(&test->request);
    QelHttpClientDestruct(&test->client);
    return false;
  }
  test->fetchPresent = true;
  LatencyArm(test, kLatencyFetching, test->fetchTimeout);
  if (QelHttpClientOpenConnection(&test->client, QelStringCStr(&uri->host), port, &test->connection) &&
      QelHttpClientSendRequest(&test->client, test->connection, &test->request, &test->response))
    return true;
  ZoketLatencyTestStop(test);
  return false;
}

// The local address of the fetch: on the TLS transport with the given
// authorities, or the system's when none are given, so that the list is
// never taken from a server whose certificate went unchecked.
QelTransportAddress* LatencyBuildTlsAddress(ZoketLatencyTestImpl* test, QelTransportAddress* local,
                                            const ZoketTlsConfig* tlsConfig) {
  if (tlsConfig != nullptr)
    return ZoketTransportBuildLocalTransportAddress(test->transport.object, local, nullptr, tlsConfig);
  ZoketTlsConfig systemTrust;
  if (ZoketTlsConfigConstructDefault(&systemTrust, test->allocator) == nullptr) return nullptr;
  QelTransportAddress* built =
      ZoketTransportBuildLocalTransportAddress(test->transport.object, local, nullptr, &systemTrust);
  ZoketTlsConfigDestruct(&systemTrust);
  return built;
}

void LatencyImplDestruct(ZoketLatencyTestImpl* test) {
  ZoketLatencyTestStop(test);
  QelTimerDestruct(&test->timer);
  QelVector_ZoketLatencyTestDataDestruct(&test->probes);
  QelMutexDestruct(&test->lock);
  ZoketTransportDestruct(&test->transport);
  QelWeakPtr_ZoketLatencyTestImplDestruct(&test->self);
}

// A JSON member of the given kind, or null.
const QelJson* LatencyMember(const QelJson* object, const char* name, bool (*kind)(const QelJson*)) {
  const QelJson* member = object != nullptr && QelJsonIsObject(object) ? QelJsonObjectGet(object, name) : nullptr;
  return member != nullptr && kind(member) ? member : nullptr;
}

bool LatencyIsArray(const QelJson* value) { return QelJsonIsArray(value); }
bool LatencyIsObject(const QelJson* value) { return QelJsonIsObject(value); }
bool LatencyIsString(const QelJson* value) { return QelJsonIsString(value); }
bool LatencyIsNumber(const QelJson* value) { return QelJsonIsNumber(value); }

QelFloat64 LatencyCoordinate(const QelJson* location, const char* name) {
  const QelJson* number = LatencyMember(location, name, LatencyIsNumber);
  return number != nullptr ? QelJsonGetFloat64(number) : 0.0;
}

}  // namespace

void ZoketLatencyTestForEachReflector(const QelJson* body, ZoketLatencyTestReflectorVisitor visit, QelVoidPtr context) {
  const QelJson* pools = LatencyMember(body, "pools", LatencyIsArray);
  const QelSizeT poolCount = pools != nullptr ? QelJsonArrayGetSize(pools) : 0;
  const QelInt category = ZoketClientGetLogCategory();
  for (QelSizeT p = 0; p < poolCount; ++p) {
    const QelJson* pool = QelJsonArrayGetAt(pools, p);
    const QelJson* reflectors = LatencyMember(pool, "reflectors", LatencyIsArray);
    const QelJson* nameMember = LatencyMember(pool, "name", LatencyIsString);
    const char* name = nameMember != nullptr ? QelStringCStr(QelJsonGetString(nameMember)) : "";
    const QelJson* location = LatencyMember(pool, "location", LatencyIsObject);
    const QelFloat64 latitude = LatencyCoordinate(location, "lat");
    const QelFloat64 longitude = LatencyCoordinate(location, "lon");
    QEL_LOG(QEL_LOGLEVEL_Debug, category, "ZoketLatencyTestProcessHttpResponse Pool: %s ", name);
    const QelSizeT count = reflectors != nullptr ? QelJsonArrayGetSize(reflectors) : 0;
    if (count == 0) {
      QEL_LOG(QEL_LOGLEVEL_Warning, category, "ZoketLatencyTestProcessHttpResponse Pool: %s has no reflectors", name);
      continue;
    }
    QelUint draw = 0;
    QelRandomGetBytes(&draw, sizeof draw);
    QelSizeT index = draw % count;
    for (QelSizeT i = 0; i < count && i < kLatencyProbesPerPool; ++i, index = (index + 1) % count) {
      const QelJson* fqdn = LatencyMember(QelJsonArrayGetAt(reflectors, index), "fqdn", LatencyIsString);
      if (fqdn != nullptr) visit(QelStringCStr(QelJsonGetString(fqdn)), latitude, longitude, context);
    }
  }
}

void ZoketLatencyTestReportFirst(const ZoketLatencyTest* owner, const ZoketLatencyTestData* probe) {
  ZoketLatencyTestImpl* test = owner->object;
  bool reports = false;
  {
    qel::MutexLock hold(&test->lock);
    reports = !test->reported;
    test->reported = true;
  }
  if (reports && test->onFirst != nullptr) test->onFirst(owner, probe, test->userData);
}

ZoketLatencyTest* ZoketLatencyTestConstruct(ZoketLatencyTest* test, const ZoketTransport* transport,
                                            QelAllocator* allocator) {
  return qel::api::MakeObject<ZoketLatencyTestImpl, LatencyImplDestruct>(
      test, allocator, [&](ZoketLatencyTestImpl* impl, const ZoketLatencyTest* self) {
        if (QelMutexConstruct(&impl->lock) == nullptr) return false;
        QelWeakPtr_ZoketLatencyTestImplConstructFromSharedPtr(&impl->self, self);
        impl->allocator = allocator;
        impl->userData = nullptr;
        ZoketTransportConstructCopy(&impl->transport, transport);
        QelVector_ZoketLatencyTestDataConstructDefault(&impl->probes, allocator);
        QelTimerConstruct(&impl->timer, LatencyOnTimer, impl, ZoketTransportGetTimerManager(transport->object));
        impl->reported = false;
        impl->fetchPresent = false;
        impl->connection = nullptr;
        impl->deadline = QEL_TIME_INFINITE;
        impl->onFirst = nullptr;
        impl->onComplete = nullptr;
        impl->fetchTimeout = QelTimeFromSeconds(kLatencyFetchSeconds);
        impl->reflectorPort = kLatencyReflectorPort;
        impl->phase = kLatencyIdle;
        impl->due = QEL_TIME_INFINITE;
        impl->constructed = true;
        return true;
      });
}

void ZoketLatencyTestSetUserData(ZoketLatencyTestImpl* test, QelVoidPtr userData) { test->userData = userData; }

QelVoidPtr ZoketLatencyTestGetUserData(ZoketLatencyTestImpl* test) { return test->userData; }

void ZoketLatencyTestSetReflectorPort(ZoketLatencyTestImpl* test, QelUint16 port) { test->reflectorPort = port; }

void ZoketLatencyTestSetFetchTimeout(ZoketLatencyTestImpl* test, QelTime timeout) { test->fetchTimeout = timeout; }

QelBool ZoketLatencyTestGetConfigAndRun(ZoketLatencyTestImpl* test, const QelString* url, QelTime deadline,
                                        const ZoketTlsConfig* tlsConfig, ZoketLatencyTestFirstCallback onFirst,
                                        ZoketLatencyTestCompleteCallback onComplete) {
  QelUri uri;
  if (QelUriConstructCStr(&uri, QelStringCStr(url), test->allocator) == nullptr) return false;
  LatencyBegin(test, deadline, onFirst, onComplete);
  const char* scheme = QelStringCStr(&uri.scheme);
  const bool secure = strcmp(scheme, "https") == 0;
  if (!secure && strcmp(scheme, "http") != 0) {
    QEL_LOG(QEL_LOGLEVEL_Warning, ZoketClientGetLogCategory(), "ZoketLatencyTestGetConfigAndRun Invalid Scheme %s",
            scheme);
    QelUriDestruct(&uri);
    return false;
  }
  ZoketTransportImpl* shared = test->transport.object;
  QelTransport* transport = secure ? QelCsTlsTransportGetBase(ZoketTransportGetTlsTransport(shared))
                                   : QelTcpTransportGetBase(ZoketTransportGetBaseTransport(shared));
  const QelInt port = uri.port != 0 ? static_cast<QelInt>(uri.port) : secure ? 443 : 80;
  QelTransportAddress local;
  const bool addressed = secure ? LatencyBuildTlsAddress(test, &local, tlsConfig) != nullptr
                                : ZoketTransportBuildLocalTransportAddress(shared, &local, nullptr, nullptr) != nullptr;
  const bool sent = addressed && LatencyFetch(test, &uri, transport, &local, port);
  if (addressed) QelTransportAddressDestruct(&local);
  QelUriDestruct(&uri);
  return sent;
}

QelBool ZoketLatencyTestRun(ZoketLatencyTestImpl* test, const QelVector_QelString* hosts, QelUint16 port,
                            QelTime deadline, ZoketLatencyTestFirstCallback onFirst,
                            ZoketLatencyTestCompleteCallback onComplete) {
  LatencyBegin(test, deadline, onFirst, onComplete);
  ZoketLatencyTest self;
  if (QelSharedPtr_ZoketLatencyTestImplConstructFromWeakPtr(&self, &test->self) == nullptr) return true;
  for (const QelString* host = hosts->begin; host != hosts->end; ++host) {
    ZoketLatencyTestData probe;
    if (ZoketLatencyTestDataConstruct(&probe, &self, &test->transport, QelStringCStr(host), port, 0.0, 0.0,
                                      test->allocator) == nullptr)
      continue;
    QelVector_ZoketLatencyTestDataPushBack(&test->probes, &probe);
    ZoketLatencyTestDataDestruct(&probe);
  }
  ZoketLatencyTestDestruct(&self);
  LatencyArm(test, kLatencyProbing, deadline);
  return true;
}

void ZoketLatencyTestStop(ZoketLatencyTestImpl* test) {
  {
    qel::MutexLock hold(&test->lock);
    test->phase = kLatencyIdle;
    test->reported = true;
  }
  LatencyFreeFetch(test);
  QelTimerStop(&test->timer);
  LatencyStopProbes(test);
  QelVector_ZoketLatencyTestDataClear(&test->probes);
}
