// The registry that finds a transport by its address type ("UDP", "TCP",
// "TLS", ...). Registered transports are not owned: whoever registers one
// unregisters it before destroying it.
#pragma once

#include "Os/QelAllocator.h"
#include "Os/QelMutex.h"
#include "Os/QelStringMap.h"
#include "Types/QelTypes.h"

struct QelTransport;

struct QelTransportManager {
  QelUnordered_QelString__QelVoidPtr registry;  // exact, case-sensitive keys
  QelMutex lock;                                // guards the registry only
};

QelTransportManager* QelTransportManagerConstruct(QelTransportManager* manager, QelAllocator* allocator);
void QelTransportManagerDestruct(QelTransportManager* manager);
// The process-wide manager, present while the network layer is started.
QelTransportManager* QelTransportManagerGetDefault(void);

// False when the type is taken (the registered transport stays) or memory runs
// out.
QelBool QelTransportManagerRegisterTransport(QelTransportManager* manager, QelTransport* transport);
// Removes the entry only when it holds this transport.
void QelTransportManagerUnregisterTransport(QelTransportManager* manager, QelTransport* transport);
QelTransport* QelTransportManagerGetTransport(QelTransportManager* manager, const char* type);
