// The endpoint's construction, destruction and small services.
#include "Api/Private/ZoketEndpointImpl.h"
#include "Api/ZoketClient.h"
#include "Os/QelLog.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr QelUint kEndpointWorkerThreads = 1;
constexpr QelSizeT kEndpointWorkerQueue = 1000;

// Where the endpoint id's seed is kept on machines without a readable
// machine id.
bool EndpointIdFallbackPath(char* path, QelSizeT size) {
  const char* state = std::getenv("XDG_STATE_HOME");
  const char* home = std::getenv("HOME");
  int length = -1;
  if (state != nullptr && *state != '\0')
    length = snprintf(path, size, "%s/Zoket/endpoint-id", state);
  else if (home != nullptr && *home != '\0')
    length = snprintf(path, size, "%s/.local/state/Zoket/endpoint-id", home);
  return length > 0 && static_cast<QelSizeT>(length) < size;
}

bool EndpointObtainId(ZoketEndpointImpl* endpoint) {
  char fallback[PATH_MAX];
  const bool hasFallback = EndpointIdFallbackPath(fallback, sizeof fallback);
  return ZoketEndpointIdGet("/etc/machine-id", hasFallback ? fallback : nullptr, &endpoint->id);
}

// Steps 2 and 3 of construction, each undone by EndpointUndo when a later
// one fails.
struct EndpointBuilt {
  bool console = false, fileLogger = false, guard = false, lock = false, renderers = false, texts = false,
       codecs = false, worker = false;
};

void EndpointUndo(ZoketEndpointImpl* endpoint, const EndpointBuilt& built) {
  if (built.worker && !endpoint->disabled) ZoketAsyncWorkerDestruct(&endpoint->worker);
  if (built.codecs) ZoketEndpointCodecPreferencesDestruct(endpoint);
  if (built.texts) {
    QelStringDestruct(&endpoint->id);
    QelStringDestruct(&endpoint->applicationTag);
    QelStringDestruct(&endpoint->poolId);
  }
  if (built.renderers) ZoketEndpointRenderersDestruct(endpoint);
  if (built.lock) {
    ZoketEndpointDisableDebug(endpoint);
    if (endpoint->debugServiceStarted) ZoketDebugLogServiceDestruct(&endpoint->debugLogService);
    QelMutexDestruct(&endpoint->lock);
  }
  if (endpoint->logListenerSinkRegistered) ZoketLogListenerSinkDestruct(&endpoint->logListenerSink);
  if (built.fileLogger && endpoint->fileLoggerEnabled) ZoketFileLoggerDestruct(&endpoint->fileLogger);
  if (built.console) ZoketConsoleLoggerDestruct(&endpoint->consoleLogger);
  if (built.guard) QelCallbackGuardDestruct(&endpoint->logListenerGuard);
  QelWeakPtr_ZoketEndpointImplDestruct(&endpoint->self);
}

bool EndpointFill(ZoketEndpointImpl* endpoint, const ZoketEndpoint* self, const char* viewId,
                  QelUint remoteParticipants, const char* consoleLogFilter, const char* fileLogFilter,
                  const char* fileLogName, QelAllocator* allocator, EndpointBuilt* built) {
  const QelInt category = ZoketClientGetLogCategory();
  QelWeakPtr_ZoketEndpointImplConstructFromSharedPtr(&endpoint->self, self);
  endpoint->allocator = allocator;
  endpoint->userData = nullptr;
  endpoint->logListenerSinkRegistered = false;
  endpoint->onLog = nullptr;
  endpoint->fileLoggerEnabled = false;
  endpoint->debugServiceStarted = false;
  endpoint->debugEnabled = false;
  endpoint->disabled = false;
  endpoint->locationSet = false;
  endpoint->mediaState = 0;
  endpoint->poolIdSet = false;
  if (!(built->guard = QelCallbackGuardConstruct(&endpoint->logListenerGuard, allocator) != nullptr)) return false;
  if (!(built->console = ZoketConsoleLoggerConstruct(&endpoint->consoleLogger, allocator) != nullptr)) return false;
  if (consoleLogFilter != nullptr && !ZoketLoggerSetFilter(&endpoint->consoleLogger.base, consoleLogFilter)) {
    QEL_LOG(QEL_LOGLEVEL_Error, category, "Invalid console log filter");
    return false;
  }
  built->fileLogger = true;
  if (fileLogFilter != nullptr && *fileLogFilter != '\0' &&
      !ZoketEndpointEnableFileLogger(endpoint, fileLogName, fileLogFilter))
    return false;
  if (!(built->lock = QelMutexConstruct(&endpoint->lock) != nullptr)) return false;
  endpoint->remoteParticipants = remoteParticipants;
  if (!(built->renderers = ZoketEndpointRenderersConstruct(endpoint, viewId, allocator))) {
    QEL_LOG(QEL_LOGLEVEL_Error, category, "No local renderer can be made for view %s", viewId != nullptr ? viewId : "");
    return false;
  }
  QelStringConstructDefault(&endpoint->id, allocator);
  QelStringConstructDefault(&endpoint->applicationTag, allocator);
  QelStringConstructDefault(&endpoint->poolId, allocator);
  built->texts = true;
  if (!EndpointObtainId(endpoint)) {
    QEL_LOG(QEL_LOGLEVEL_Error, category, "Failed to get endpoint id");
    return false;
  }
  if (!(built->codecs = ZoketEndpointCodecPreferencesConstruct(endpoint, allocator))) return false;
  return built->worker = ZoketAsyncWorkerConstruct(&endpoint->worker, kEndpointWorkerThreads, kEndpointWorkerQueue,
                                                   allocator) != nullptr;
}

void EndpointImplDestruct(ZoketEndpointImpl* endpoint) {
  QEL_LOG(QEL_LOGLEVEL_Info, ZoketClientGetLogCategory(), "ZoketEndpointDestruct");
  EndpointBuilt all;
  all.console = all.fileLogger = all.guard = all.lock = all.renderers = all.texts = all.codecs = all.worker = true;
  EndpointUndo(endpoint, all);
  ZoketClientUninitialize();
}

}  // namespace

ZoketEndpoint* ZoketEndpointConstruct(ZoketEndpoint* endpoint, const char* viewId, ZoketLocalRendererViewStyle,
                                      QelUint remoteParticipants, const char* consoleLogFilter,
                                      const char* fileLogFilter, const char* fileLogName, QelAllocator* allocator) {
  endpoint->ref = nullptr;
  if (!ZoketClientInitialize()) return nullptr;
  ZoketEndpoint* made = qel::api::MakeObject<ZoketEndpointImpl, EndpointImplDestruct>(
      endpoint, allocator, [&](ZoketEndpointImpl* impl, const ZoketEndpoint* self) {
        EndpointBuilt built;
        if (!EndpointFill(impl, self, viewId, remoteParticipants, consoleLogFilter, fileLogFilter, fileLogName,
                          allocator, &built)) {
          EndpointUndo(impl, built);
          return false;
        }
        impl->constructed = true;
        return true;
      });
  // A constructed endpoint gives its library use back when it goes; a failed
  // one gives it back here.
  if (made == nullptr) ZoketClientUninitialize();
  return made;
}

const QelString* ZoketEndpointGetId(ZoketEndpointImpl* endpoint) { return &endpoint->id; }

void ZoketEndpointSetUserData(ZoketEndpointImpl* endpoint, QelVoidPtr userData) { endpoint->userData = userData; }

QelVoidPtr ZoketEndpointGetUserData(ZoketEndpointImpl* endpoint) { return endpoint->userData; }

QelBool ZoketEndpointSetApplicationTag(ZoketEndpointImpl* endpoint, const char* tag) {
  qel::MutexLock hold(&endpoint->lock);
  return QelStringAssignCStr(&endpoint->applicationTag, tag != nullptr ? tag : "") != nullptr;
}

const QelString* ZoketEndpointGetApplicationTag(ZoketEndpointImpl* endpoint) { return &endpoint->applicationTag; }

void ZoketEndpointDisable(ZoketEndpointImpl* endpoint) {
  ZoketAsyncWorker worker{};
  {
    qel::MutexLock hold(&endpoint->lock);
    if (endpoint->disabled) return;
    endpoint->disabled = true;
    worker = endpoint->worker;
    endpoint->worker.ref = nullptr;
  }
  // Outside the lock: stopping the worker waits for the job in hand, and a
  // job may post to this endpoint (a user that goes inside a job queues the
  // stop of its service), which takes the lock.
  ZoketAsyncWorkerDestruct(&worker);
}

ZoketTransport* ZoketEndpointGetTransport(ZoketEndpointImpl*, ZoketTransport* transport) {
  return ZoketClientGetTransport(transport);
}

QelBool ZoketEndpointExecuteAsync(ZoketEndpointImpl* endpoint, ZoketAsyncWorkFunction function,
                                  const QelProperties* properties) {
  ZoketAsyncWorker worker{};
  {
    qel::MutexLock hold(&endpoint->lock);
    if (endpoint->disabled) return false;
    ZoketAsyncWorkerConstructCopy(&worker, &endpoint->worker);
  }
  const QelBool queued = ZoketAsyncWorkerExecute(worker.object, function, properties);
  ZoketAsyncWorkerDestruct(&worker);
  return queued;
}

void ZoketEndpointSetLocation(ZoketEndpointImpl* endpoint, QelFloat64 latitude, QelFloat64 longitude) {
  qel::MutexLock hold(&endpoint->lock);
  QelLocationConstruct(&endpoint->location, latitude, longitude, 0);
  endpoint->locationSet = true;
}

QelBool ZoketEndpointGetLocation(ZoketEndpointImpl* endpoint, QelLocation* location) {
  qel::MutexLock hold(&endpoint->lock);
  if (endpoint->locationSet) *location = endpoint->location;
  return endpoint->locationSet;
}
