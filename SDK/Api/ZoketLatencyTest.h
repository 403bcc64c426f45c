// The reflector latency test: fetches the list of reflector pools from the
// log-in server, sends one STUN binding request to at most two reflectors of
// every pool, and reports the first reflector to answer at once and every
// probe with its time when the run's deadline passes. Everything goes through
// the process's transport; answers arrive on its network thread, the
// deadline on its timer thread.
#pragma once

#include "Api/ZoketApiHandle.h"
#include "Api/ZoketTlsConfig.h"
#include "Api/ZoketTransportHandle.h"
#include "Json/QelJson.h"
#include "Os/QelString.h"
#include "Os/QelStringVector.h"
#include "Os/QelTime.h"
#include "Os/QelVector.h"

ZOKET_API_HANDLE_DECLARE(ZoketLatencyTest)
ZOKET_API_HANDLE_DECLARE(ZoketLatencyTestData)
QEL_VECTOR_DECLARE(ZoketLatencyTestData)

typedef void (*ZoketLatencyTestFirstCallback)(const ZoketLatencyTest* test, const ZoketLatencyTestData* probe,
                                              QelVoidPtr userData);
// `probes` is the run's own vector, cleared when the callback returns;
// `noResponse` is true when no first result was reported before.
typedef void (*ZoketLatencyTestCompleteCallback)(const ZoketLatencyTest* test,
                                                 const QelVector_ZoketLatencyTestData* probes, QelBool noResponse,
                                                 QelVoidPtr userData);

ZoketLatencyTest* ZoketLatencyTestConstruct(ZoketLatencyTest* test, const ZoketTransport* transport,
                                            QelAllocator* allocator);
void ZoketLatencyTestSetUserData(ZoketLatencyTestImpl* test, QelVoidPtr userData);
QelVoidPtr ZoketLatencyTestGetUserData(ZoketLatencyTestImpl* test);
// How long the fetch of the pool list may take before the run completes with
// no response (10 s unless set): a server that never answers, or whose answer
// cannot be read, must not hold up whoever waits for the run.
void ZoketLatencyTestSetFetchTimeout(ZoketLatencyTestImpl* test, QelTime timeout);
// The port the reflectors of a fetched list are probed at: 443 unless set.
void ZoketLatencyTestSetReflectorPort(ZoketLatencyTestImpl* test, QelUint16 port);
// Ends any previous run silently and fetches the pool list from "http" or
// "https" `url`; the probes' deadline counts from the answer. Over "https"
// the server's certificate is verified against `tlsConfig`'s authorities, or
// the system's trusted roots when it is null. False when the URL does not
// parse, names another scheme, or the request cannot be sent.
QelBool ZoketLatencyTestGetConfigAndRun(ZoketLatencyTestImpl* test, const QelString* url, QelTime deadline,
                                        const ZoketTlsConfig* tlsConfig, ZoketLatencyTestFirstCallback onFirst,
                                        ZoketLatencyTestCompleteCallback onComplete);
// Probes the hosts at `port` at once.
QelBool ZoketLatencyTestRun(ZoketLatencyTestImpl* test, const QelVector_QelString* hosts, QelUint16 port,
                            QelTime deadline, ZoketLatencyTestFirstCallback onFirst,
                            ZoketLatencyTestCompleteCallback onComplete);
// Ends whatever runs and releases the probes; reports nothing. It waits for a
// report in progress on another thread, so an owner that stops the test
// before its last release has the test go on its own thread.
void ZoketLatencyTestStop(ZoketLatencyTestImpl* test);

// The probes of a pool list: for each pool with reflectors, the "fqdn" of at
// most two consecutive reflectors from a random start, with the pool's
// location. Calls `probe(host, latitude, longitude)` for each; entries of the
// wrong kind count as absent.
typedef void (*ZoketLatencyTestReflectorVisitor)(const char* host, QelFloat64 latitude, QelFloat64 longitude,
                                                 QelVoidPtr context);
void ZoketLatencyTestForEachReflector(const QelJson* pools, ZoketLatencyTestReflectorVisitor visit, QelVoidPtr context);

// One probe.
ZoketLatencyTestData* ZoketLatencyTestDataConstruct(ZoketLatencyTestData* probe, const ZoketLatencyTest* owner,
                                                    const ZoketTransport* transport, const char* host, QelUint16 port,
                                                    QelFloat64 latitude, QelFloat64 longitude, QelAllocator* allocator);
// "host:port".
const QelString* ZoketLatencyTestDataGetReflector(ZoketLatencyTestDataImpl* probe);
QelBool ZoketLatencyTestDataHasResult(ZoketLatencyTestDataImpl* probe);
// The mapped address the reflector saw, "a.b.c.d:port" or "[v6]:port".
const QelString* ZoketLatencyTestDataGetResult(ZoketLatencyTestDataImpl* probe);
// Nanoseconds from the request to the answer (or the give-up); the largest
// value before either.
QelTime ZoketLatencyTestDataGetTime(ZoketLatencyTestDataImpl* probe);
QelFloat64 ZoketLatencyTestDataGetLatitude(ZoketLatencyTestDataImpl* probe);
QelFloat64 ZoketLatencyTestDataGetLongitude(ZoketLatencyTestDataImpl* probe);
void ZoketLatencyTestDataStop(ZoketLatencyTestDataImpl* probe);
