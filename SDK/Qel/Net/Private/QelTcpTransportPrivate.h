// What the TCP transport's sockets and its connections share.
#pragma once

#include "Net/QelTcpTransport.h"

#include <new>

namespace qel::net {

template <class T>
T* TcpAllocate(QelAllocator* allocator) {
  void* block = QelAllocatorAllocate(allocator, sizeof(T));
  return block != nullptr ? new (block) T{} : nullptr;
}

template <class T>
void TcpFree(QelAllocator* allocator, T* object) {
  object->~T();
  QelAllocatorDeallocate(allocator, object, sizeof(T));
}

// The engine with the least recent traffic, then the fewest connections, then
// the fewest listeners.
QelTcpEngineEntry* TcpPickEngine(QelTcpTransport* transport);
// Entry counters change on user and engine threads alike.
void TcpCount(QelTcpTransport* transport, QelInt* counter, QelInt delta);
void TcpCountTraffic(QelTcpTransport* transport, QelTcpEngineEntry* entry, QelSizeT bytes);

// The accepting callback of a listening socket, with the socket as data.
void TcpAccept(QelSocketListener* listener, void* socket);

}  // namespace qel::net
