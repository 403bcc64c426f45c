#include "WebProxy/QelWebProxyResolver.h"

#include "Os/QelLog.h"
#include "Os/QelThread.h"
#include "WebProxy/Private/QelWebProxyLog.h"
#include "WebProxy/QelWebProxyLists.h"

namespace {

constexpr QelSizeT kMaxListLength = 65536;
constexpr QelSizeT kQueueCapacity = 10;

}  // namespace

struct QelWebProxyDiscoveryJob {
  QelWebProxyResolver* front;
  QelUri target;
  QelWebProxyResolverCallback callback;
  void* data;
  QelAllocator* allocator;
  QelVector_QelWebProxyAddress proxies;
  QelWebProxyDiscoveryJob* previous;  // in the resolver's list of jobs
  QelWebProxyDiscoveryJob* next;
};

namespace {

using Job = QelWebProxyDiscoveryJob;

void FreeJob(Job* job) {
  QelVector_QelWebProxyAddressDestruct(&job->proxies);
  QelUriDestruct(&job->target);
  QelAllocatorDeallocate(job->allocator, job, sizeof *job);
}

void Link(QelWebProxyResolverWindows* windows, Job* job) {
  qel::MutexLock lock(&windows->lock);
  job->previous = nullptr;
  job->next = windows->jobs;
  if (windows->jobs != nullptr) windows->jobs->previous = job;
  windows->jobs = job;
}

void Unlink(QelWebProxyResolverWindows* windows, Job* job) {
  qel::MutexLock lock(&windows->lock);
  if (job->previous != nullptr) job->previous->next = job->next;
  if (job->next != nullptr) job->next->previous = job->previous;
  if (windows->jobs == job) windows->jobs = job->next;
}

const char* TargetText(const Job* job) { return QelUriGetCStr(&job->target); }

const char* LookUpErrorText(QelUint error) {
  switch (error) {
    case QEL_WEBPROXY_ERROR_NotEnoughMemory:
      return "WinHttpGetProxyForUrl failed:  Not enough memory was available to complete the requested operation.";
    case QEL_WEBPROXY_ERROR_Internal: return "WinHttpGetProxyForUrl failed: An internal error has occurred.";
    case QEL_WEBPROXY_ERROR_InvalidUrl: return "WinHttpGetProxyForUrl failed: The URL is invalid.";
    case QEL_WEBPROXY_ERROR_UnrecognizedScheme:
      return "WinHttpGetProxyForUrl failed: The target URL or PAC file URL either specified no scheme or a scheme "
             "other than \"http:\" or \"https:\".";
    case QEL_WEBPROXY_ERROR_OperationCancelled:
      return "WinHttpGetProxyForUrl failed: The operation was canceled, usually because the handle on which the "
             "request was operating was closed before the operation completed.";
    case QEL_WEBPROXY_ERROR_IncorrectHandleType:
      return "WinHttpGetProxyForUrl failed: The type of handle supplied is incorrect for this operation.";
    case QEL_WEBPROXY_ERROR_ScriptExecution:
      return "WinHttpGetProxyForUrl failed: An error occurred executing the script code in the Proxy "
             "Auto-Configuration (PAC) file.";
    case QEL_WEBPROXY_ERROR_ScriptDownload:
      return "WinHttpGetProxyForUrl failed: The PAC file could not be downloaded. For example, the server referenced "
             "by the PAC URL may not have been reachable, or the server returned a 404 NOT FOUND response.";
    case QEL_WEBPROXY_ERROR_ProxyNotFound:
      return "WinHttpGetProxyForUrl failed: A proxy for the specified URL cannot be located.";
    case QEL_WEBPROXY_ERROR_AutodetectionFailed:
      return "WinHttpGetProxyForUrl failed: The Web Proxy Autodiscovery Protocol (WPAD) server could not be found.";
    default: return nullptr;
  }
}

// The session is closed and opened again after a failed log-in.
bool ReopenSession(QelWebProxyResolverWindows* windows) {
  const QelWebProxySystem* system = windows->system;
  system->closeSession(system->context, windows->session);
  QelUint error = 0;
  windows->session = system->openSession(system->context, &error);
  return windows->session != nullptr;
}

bool AutoConfiguration(QelWebProxyAutoOptions options, Job* job) {
  QelWebProxyResolverWindows* windows = &job->front->windows;
  const QelWebProxySystem* system = windows->system;
  QelString list;
  QelStringConstructDefault(&list, job->allocator);
  QelBool direct = false;
  const QelUint error = windows->session == nullptr ? QEL_WEBPROXY_ERROR_IncorrectHandleType
                                                    : system->getProxyForUrl(system->context, windows->session,
                                                                             &job->target, &options, &list, &direct);
  bool found = false;
  if (error == 0) {
    if (direct) {
      found = true;
    } else if (QelStringLength(&list) > kMaxListLength) {
      QEL_LOG(QEL_LOGLEVEL_Error, qel::webproxy::ResolverCategory(),
              "Proxy addresses string too long (max string size is %d characters).", static_cast<int>(kMaxListLength));
    } else if (QelWebProxyListParse_(QelStringCStr(&list), QelStringLength(&list), &job->proxies)) {
      found = true;
    } else {
      QEL_LOG(QEL_LOGLEVEL_Error, qel::webproxy::ResolverCategory(),
              "Unable to parse proxy addresses from the Web Proxy Autodiscovery Protocol (WPAD) server. On Windows "
              "proxy addresses must conform to: [<scheme>=][<scheme>://]<host>[:<port>] where <host> can be a domain "
              "name, IPv4 address, or IPv6 address (enclosed in square backets). Proxy address string: %s",
              QelStringCStr(&list));
    }
  } else if (error == QEL_WEBPROXY_ERROR_LoginFailure) {
    QEL_LOG(QEL_LOGLEVEL_Warning, qel::webproxy::ResolverCategory(),
            "WinHttpGetProxyForUrl failed: The login attempt failed.");
    if (ReopenSession(windows) && !options.autoLogon) {
      options.autoLogon = true;
      QelStringDestruct(&list);
      return AutoConfiguration(options, job);
    }
    QEL_LOG(QEL_LOGLEVEL_Error, qel::webproxy::ResolverCategory(),
            "WinHttpOpen failed while recreating session after failed login attempt.");
  } else if (const char* text = LookUpErrorText(error)) {
    QEL_LOG(QEL_LOGLEVEL_Error, qel::webproxy::ResolverCategory(), "%s", text);
  } else {
    QEL_LOG(QEL_LOGLEVEL_Error, qel::webproxy::ResolverCategory(), "WinHttpGetProxyForUrl failed (error=%u)", error);
  }
  QelStringDestruct(&list);
  // A failed attempt leaves nothing behind for the next one.
  if (!found) QelVector_QelWebProxyAddressClear(&job->proxies);
  return found;
}

bool ManualConfiguration(const QelString* proxyList, const QelString* bypassList, Job* job) {
  if (QelStringLength(bypassList) > kMaxListLength) {
    QEL_LOG(QEL_LOGLEVEL_Error, qel::webproxy::ResolverCategory(),
            "Proxy bypass string too long (max string size is %d characters).", static_cast<int>(kMaxListLength));
    return true;
  }
  if (QelWebProxyBypassMatches_(&job->target, QelStringCStr(bypassList), QelStringLength(bypassList), job->allocator))
    return true;
  if (QelStringLength(proxyList) > kMaxListLength) {
    QEL_LOG(QEL_LOGLEVEL_Error, qel::webproxy::ResolverCategory(),
            "Proxy addresses string too long (max string size is %d characters).", static_cast<int>(kMaxListLength));
    return true;
  }
  return QelWebProxyListParse_(QelStringCStr(proxyList), QelStringLength(proxyList), &job->proxies);
}

// Automatic detection, then the configuration script, then the manual list;
// nothing configured means a direct connection.
bool Resolve(Job* job) {
  QelWebProxyResolverWindows* windows = &job->front->windows;
  QelWebProxyUserSettings settings;
  QelWebProxyUserSettingsConstruct(&settings, job->allocator);
  bool resolved = false;
  if (windows->system->getUserSettings(windows->system->context, &job->target, &settings)) {
    bool tried = false;
    bool done = false;
    if (settings.autoDetect) {
      tried = true;
      done = AutoConfiguration({QEL_WEBPROXY_AUTO_DETECT, QEL_WEBPROXY_DETECT_DHCP_AND_DNS, nullptr, false}, job);
    }
    if (!done && !QelStringIsEmpty(&settings.pacUrl)) {
      tried = true;
      done = AutoConfiguration({QEL_WEBPROXY_AUTO_CONFIG_URL, 0, &settings.pacUrl, false}, job);
    }
    if (done) {
      resolved = true;
    } else if (!QelStringIsEmpty(&settings.proxyList)) {
      resolved = ManualConfiguration(&settings.proxyList, &settings.bypassList, job);
    } else {
      resolved = !tried;
    }
  }
  QelWebProxyUserSettingsDestruct(&settings);
  return resolved;
}

void LogResult(Job* job, bool resolved) {
  if (!resolved) {
    QEL_LOG(QEL_LOGLEVEL_Error, qel::webproxy::ResolverCategory(), "Web proxy resolver for target URL %s failed",
            TargetText(job));
    return;
  }
  if (!QelLogIsEnabled(QEL_LOGLEVEL_Info, qel::webproxy::ResolverCategory())) return;
  QelString text;
  QelStringConstructDefault(&text, job->allocator);
  bool built = true;
  for (const QelWebProxyAddress* p = job->proxies.begin; built && p != job->proxies.end; ++p) {
    built = QelStringAppend(&text, &p->address) != nullptr &&
            (p->port == 0 || QelStringAppendPrintf(&text, ":%hu", p->port) != nullptr) &&
            QelStringAppendCStr(&text, "; ") != nullptr;
  }
  QEL_LOG(QEL_LOGLEVEL_Info, qel::webproxy::ResolverCategory(),
          "Web proxy resolver discovered %zu proxies for target URL %s: \"%s\"",
          QelVector_QelWebProxyAddressSize(&job->proxies), TargetText(job), QelStringCStr(&text));
  QelStringDestruct(&text);
}

void RunJob(void* argument) {
  auto* job = static_cast<Job*>(argument);
  const bool resolved = Resolve(job);
  LogResult(job, resolved);
  job->callback(job->front, &job->target, &job->proxies, job->data);
  Unlink(&job->front->windows, job);
  FreeJob(job);
}

}  // namespace

QelWebProxyResolver* QelWebProxyResolverConstruct(QelWebProxyResolver* resolver, void* owner, QelAllocator* allocator) {
  return QelWebProxyResolverConstructWithSystem(resolver, owner, QelWebProxySystemGetEnvironment(), allocator);
}

QelWebProxyResolver* QelWebProxyResolverConstructWithSystem(QelWebProxyResolver* resolver, void* owner,
                                                            const QelWebProxySystem* system, QelAllocator* allocator) {
  QelWebProxyResolverWindows* windows = &resolver->windows;
  resolver->owner = owner;
  resolver->allocator = allocator;
  windows->front = resolver;
  windows->allocator = allocator;
  windows->system = system;
  windows->jobs = nullptr;
  QelUint error = 0;
  windows->session = system->openSession(system->context, &error);
  if (windows->session == nullptr) {
    QEL_LOG(QEL_LOGLEVEL_Error, qel::webproxy::ResolverCategory(), "Error: WinHttpOpen Failed (error=%u)", error);
    return nullptr;
  }
  if (QelMutexConstruct(&windows->lock) == nullptr) {
    system->closeSession(system->context, windows->session);
    return nullptr;
  }
  if (QelThreadPoolConstruct(&windows->pool, "Zoket Web Proxy Discovery", QelThreadGetNormalPriority(), 0, 1,
                             kQueueCapacity, allocator) == nullptr) {
    QelMutexDestruct(&windows->lock);
    system->closeSession(system->context, windows->session);
    return nullptr;
  }
  return resolver;
}

void QelWebProxyResolverDestruct(QelWebProxyResolver* resolver) {
  QelWebProxyResolverWindows* windows = &resolver->windows;
  QelThreadPoolDestruct(&windows->pool);
  // What is left was queued and dropped by the pool.
  while (windows->jobs != nullptr) {
    Job* job = windows->jobs;
    windows->jobs = job->next;
    FreeJob(job);
  }
  QelMutexDestruct(&windows->lock);
  windows->system->closeSession(windows->system->context, windows->session);
}

QelBool QelWebProxyResolverDiscover(QelWebProxyResolver* resolver, const QelUri* target,
                                    QelWebProxyResolverCallback callback, void* data) {
  QelAllocator* allocator = resolver->allocator;
  auto* job = static_cast<Job*>(QelAllocatorAllocate(allocator, sizeof(Job)));
  if (job == nullptr) return false;
  if (QelUriConstructCopy(&job->target, target) == nullptr) {
    QelAllocatorDeallocate(allocator, job, sizeof *job);
    return false;
  }
  job->front = resolver;
  job->callback = callback;
  job->data = data;
  job->allocator = allocator;
  QelVector_QelWebProxyAddressConstructDefault(&job->proxies, allocator);
  Link(&resolver->windows, job);
  if (QelThreadPoolExecuteBlocking(&resolver->windows.pool, &RunJob, job)) return true;
  Unlink(&resolver->windows, job);
  FreeJob(job);
  return false;
}
