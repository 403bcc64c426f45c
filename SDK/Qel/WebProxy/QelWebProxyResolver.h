// Web-proxy discovery: which HTTP proxies, if any, the user's system would
// use for a URL. Look-ups run one at a time, in the order asked, on a worker
// thread of the resolver and report through a callback on that thread.
#pragma once

#include "Os/QelMutex.h"
#include "Os/QelThreadPool.h"
#include "Utils/QelUri.h"
#include "WebProxy/QelWebProxyAddress.h"
#include "WebProxy/QelWebProxySystem.h"

struct QelWebProxyResolver;
struct QelWebProxyDiscoveryJob;

// Called on the worker with the target and what was found: empty for a
// direct connection or a failed look-up. Both belong to the look-up and go
// when the callback returns; copy what you keep.
typedef void (*QelWebProxyResolverCallback)(QelWebProxyResolver* resolver, const QelUri* target,
                                            const QelVector_QelWebProxyAddress* proxies, void* data);

// The discovery back end: the worker and the session of look-ups.
struct QelWebProxyResolverWindows {
  QelWebProxyResolver* front;
  QelAllocator* allocator;
  QelThreadPool pool;
  const QelWebProxySystem* system;
  void* session;
  QelMutex lock;                  // guards jobs
  QelWebProxyDiscoveryJob* jobs;  // queued or running, so that dropped ones are freed
};

struct QelWebProxyResolver {
  void* owner;
  QelAllocator* allocator;
  QelWebProxyResolverWindows windows;
};

// Reads the system's settings from the environment; the module must be
// started (QelWebProxyInitialize). Null, with nothing left behind, when the
// session, the lock or the worker cannot be made.
QelWebProxyResolver* QelWebProxyResolverConstruct(QelWebProxyResolver* resolver, void* owner, QelAllocator* allocator);
// The same over another source of settings (tests).
QelWebProxyResolver* QelWebProxyResolverConstructWithSystem(QelWebProxyResolver* resolver, void* owner,
                                                            const QelWebProxySystem* system, QelAllocator* allocator);
// Stops the worker after the look-up in progress; queued look-ups are dropped
// without their callbacks.
void QelWebProxyResolverDestruct(QelWebProxyResolver* resolver);

// Queues a look-up for a copy of the target, waiting while ten are queued.
// False when the look-up cannot be made or queued.
QelBool QelWebProxyResolverDiscover(QelWebProxyResolver* resolver, const QelUri* target,
                                    QelWebProxyResolverCallback callback, void* data);
