// The shared handles of the TURN client's records. Clients, destinations,
// allocations and channels are reference counted: an allocation keeps its
// client and destination alive, a channel its allocation. Lists that must not
// keep their members alive hold weak pointers, locked before every use.
#pragma once

#include "Os/QelSharedPtrInline.h"
#include "Os/QelVector.h"

struct QelTurnClientImpl;
struct QelTurnDestinationImpl;
struct QelTurnAllocationImpl;
struct QelTurnChannelImpl;
struct QelTurnConnectionImpl;

QEL_SHAREDPTR_DECLARE(QelTurnClientImpl)
QEL_SHAREDPTR_DECLARE(QelTurnDestinationImpl)
QEL_SHAREDPTR_DECLARE(QelTurnAllocationImpl)
QEL_SHAREDPTR_DECLARE(QelTurnChannelImpl)
QEL_SHAREDPTR_DECLARE(QelTurnConnectionImpl)

typedef QelSharedPtr_QelTurnClientImpl QelTurnClient;
typedef QelSharedPtr_QelTurnDestinationImpl QelTurnDestination;
typedef QelSharedPtr_QelTurnAllocationImpl QelTurnAllocation;
typedef QelSharedPtr_QelTurnChannelImpl QelTurnChannel;
typedef QelSharedPtr_QelTurnConnectionImpl QelTurnConnection;

// Weak members of a list; the list's owner takes and gives back their weak
// counts itself.
QEL_VECTOR_DECLARE_PLAIN(QelWeakPtr_QelTurnAllocationImpl)
QEL_VECTOR_DECLARE_PLAIN(QelWeakPtr_QelTurnConnectionImpl)
QEL_VECTOR_DECLARE_PLAIN(QelTurnConnection)
