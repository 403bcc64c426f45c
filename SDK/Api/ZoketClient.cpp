// The client library's module table and the client module itself.
#include "Api/ZoketClient.h"

#include "Api/ZoketLocalRenderer.h"
#include "Api/ZoketTransport.h"
#include "Api/ZoketUserServices.h"
#include "AudioCodecs/QelAudioCodecsModule.h"
#include "Json/QelJson.h"
#include "Net/QelCsTlsModule.h"
#include "Net/QelNetModule.h"
#include "Os/QelCom.h"
#include "Os/QelLog.h"
#include "Os/QelMallocAllocator.h"
#include "Os/QelModule.h"
#include "Os/QelMutex.h"
#include "Os/QelOsModule.h"
#include "Os/QelStackTrace.h"
#include "Os/QelUtilsModule.h"
#include "Os/QelVersion.h"
#include "Rtp/QelSrtpModule.h"
#include "Turn/QelTurnModule.h"
#include "WebProxy/QelWebProxyModule.h"

#include <atomic>
#include <cstdlib>
#include <iterator>

namespace {

constexpr const char* kLibraryVersion = "4.1.12.8";
// Longest build tag kept.
constexpr QelSizeT kMaxBuildTag = 255;

struct ClientModule {
  QelInt logCategory = -1;
  QelString version{};
  QelString sdkVersion{};
  QelString buildTag{};
  ZoketTransport transport{};
  // Read by the accessors on any thread.
  std::atomic<bool> running{false};
};

ClientModule client;
// The last use of the library is often dropped on a thread of its own (an
// endpoint or connector whose last handle goes on its worker) while the page
// thread takes a new one: the count and the table run under one lock, so that
// a start never overlaps a stop and no use is lost.
QelMutex clientStartLock = QEL_MUTEX_INITIALIZER;
QelInt useCount = 0;
QelInt connectorLogCategory = -1;
QelInt transportStackUseCount = 0;

// COM: the library works in whatever apartment its threads are in, and the
// starting thread joins the multithreaded one unless it has one already.
QelBool StartComMode(void) {
  if (setenv("ZOKET_COM_MODE", "any", 1) != 0) return false;
  return QelComIsInitialized() || QelComEnter(QEL_COMMODE_Multi);
}

void StopComMode(void) {
  if (QelComIsInitialized()) QelComLeave();
}

void CrashReport(const char* trace) {
  QelLogPrintf(QEL_LOGLEVEL_Error, client.logCategory, __FILE_NAME__, __LINE__, "CrashHandler_", "CrashHandler: \n%s",
               trace);
}

// The build's release tag without its "$Name:" frame, cut to size.
bool AssignBuildTag(QelString* tag) {
  char name[kMaxBuildTag + 1];
  return QelStringAssignCStr(tag, QelVersionGetReleaseName(name, sizeof name)) != nullptr;
}

void FreeTexts() {
  QelStringDestruct(&client.version);
  QelStringDestruct(&client.sdkVersion);
  QelStringDestruct(&client.buildTag);
}

QelBool StartClientModule(void) {
  client.logCategory = QelLogRegisterCategory("ZoketClient", "Application Client library");
  if (client.logCategory < 0) return false;
  if (!QelCrashHandlerInstall(CrashReport)) {
    client.logCategory = -1;
    return false;
  }
  QelAllocator* heap = QelAllocatorGetDefault();
  QelStringConstructDefault(&client.version, heap);
  QelStringConstructDefault(&client.sdkVersion, heap);
  QelStringConstructDefault(&client.buildTag, heap);
  if (QelStringAssignCStr(&client.version, kLibraryVersion) == nullptr ||
      QelStringAssignCStr(&client.sdkVersion, QelVersionGetString()) == nullptr || !AssignBuildTag(&client.buildTag)) {
    FreeTexts();
    client.logCategory = -1;
    return false;
  }
  // Identifiers that logs mark as sensitive appear hashed until debugging
  // is switched on.
  if (ZoketTransportConstruct(&client.transport, 1, 1, heap) == nullptr) {
    FreeTexts();
    client.logCategory = -1;
    return false;
  }
  QelLogSetHashingEnabled(1);
  client.running = true;
  return true;
}

// The crash handler stays installed.
void StopClientModule(void) {
  client.running = false;
  // Its threads end first, while this reference still holds it: a callback
  // under way on one of them (a latency test's timer, say) may drop another
  // reference, and the last one must not go on a thread of the transport's
  // own, which cannot join itself.
  ZoketTransportStop(client.transport.object);
  ZoketTransportDestruct(&client.transport);
  client.transport = {};
  FreeTexts();
  client.logCategory = -1;
}

QelBool StartConnectorLogging(void) {
  connectorLogCategory = QelLogRegisterCategory("ZoketConnector", "Client Connector library");
  return connectorLogCategory >= 0;
}

void StopConnectorLogging(void) { connectorLogCategory = -1; }

// SRTP, the conference-server TLS transport, the network layer with HTTP,
// JSON and WebSocket, web-proxy discovery and TURN.
constexpr QelModuleTableEntry kTransportStack[] = {
    {SrtpPlugInInitialize, SrtpPlugInUninitialize},     {QelCsTlsInitialize, QelCsTlsUninitialize},
    {QelTransportInitialize, QelTransportUninitialize}, {QelJsonInitialize, QelJsonUninitialize},
    {QelWebProxyInitialize, QelWebProxyUninitialize},   {QelTurnInitialize, QelTurnUninitialize},
};

QelBool StartTransportStack(void) {
  return QelModuleInitialize(kTransportStack, std::size(kTransportStack), &transportStackUseCount);
}

void StopTransportStack(void) {
  QelModuleUninitialize(kTransportStack, std::size(kTransportStack), &transportStackUseCount);
}

// In start order; each module starts its own dependencies first and counts
// its own uses, so modules shared by several entries start once. The
// entries of rendering and capture, the device managers and the video codecs
// stay empty until those subsystems are part of the library; the table keeps
// their places so that the start order stays fixed.
constexpr QelModuleTableEntry kModules[] = {
    {QelOsInitialize, QelOsUninitialize},                            // 1 the foundation runtime
    {StartComMode, StopComMode},                                     // 2 COM mode
    {nullptr, nullptr},                                              // 3 user interface, rendering and capture
    {nullptr, nullptr},                                              // 4 device managers
    {QelUtilsInitialize, QelUtilsUninitialize},                      // 5 utilities
    {QelLogInitialize, QelLogUninitialize},                          // 6 logging
    {StartConnectorLogging, StopConnectorLogging},                   // 7 connector logging
    {ZoketUserInitialize, ZoketUserUninitialize},                    // 8 the user stack
    {ZoketLocalRendererInitialize, ZoketLocalRendererUninitialize},  // 9 local renderer registry
    {nullptr, nullptr},                                              // 10 video codecs
    {nullptr, nullptr},                                              // 11 H.263 plug-ins
    {QelOpusPlugInInitialize, QelOpusPlugInUninitialize},            // 12 Opus plug-in
    {QelSpeexPlugInInitialize, QelSpeexPlugInUninitialize},          // 13 Speex plug-in
    {QelRedPlugInInitialize, QelRedPlugInUninitialize},              // 14 RED plug-in
    {QelL16PlugInInitialize, QelL16PlugInUninitialize},              // 15 L16 plug-in
    {StartTransportStack, StopTransportStack},                       // 16 the transport stack
    {StartClientModule, StopClientModule},                           // 17 the client module
};
static_assert(std::size(kModules) == 17);

}  // namespace

QelBool ZoketClientInitialize(void) {
  qel::MutexLock hold(&clientStartLock);
  return QelModuleInitialize(kModules, std::size(kModules), &useCount);
}

QelBool ZoketClientInitializeIfRunning(void) {
  qel::MutexLock hold(&clientStartLock);
  if (useCount <= 0) return false;
  return QelModuleInitialize(kModules, std::size(kModules), &useCount);
}

// A stop without a start would drive the count below zero and make the next
// start count without starting anything: it is logged and ignored.
void ZoketClientUninitialize(void) {
  qel::MutexLock hold(&clientStartLock);
  if (useCount <= 0) {
    QEL_LOG(QEL_LOGLEVEL_Warning, client.logCategory, "ZoketClientUninitialize without a matching start: ignored");
    return;
  }
  QelModuleUninitialize(kModules, std::size(kModules), &useCount);
}

QelInt ZoketClientGetLogCategory(void) { return client.logCategory; }

QelInt ZoketConnectorGetLogCategory(void) { return connectorLogCategory; }

ZoketTransport* ZoketClientGetTransport(ZoketTransport* transport) {
  qel::MutexLock hold(&clientStartLock);
  if (!client.running) return nullptr;
  return ZoketTransportConstructCopy(transport, &client.transport);
}

const QelString* ZoketClientGetVersionString(void) { return client.running ? &client.version : nullptr; }

const QelString* ZoketClientGetSdkVersionString(void) { return client.running ? &client.sdkVersion : nullptr; }

const QelString* ZoketClientGetBuildTagString(void) { return client.running ? &client.buildTag : nullptr; }
