// A TURN server and the credentials for it, shared by every allocation
// towards that server, so that a 401 answered for one serves them all. Only
// a 401 decides the credential type; the integrity key follows from it.
#pragma once

#include "Net/QelTransportAddress.h"
#include "Os/QelAllocator.h"
#include "Os/QelDataBuffer.h"
#include "Os/QelMutex.h"
#include "Os/QelString.h"
#include "Turn/QelTurnHandles.h"
#include "Types/QelTypes.h"

enum QelTurnCredentialType : QelInt {
  QEL_TURNCREDENTIALTYPE_None = 0,  // no 401 seen
  QEL_TURNCREDENTIALTYPE_ShortTerm = 1,
  QEL_TURNCREDENTIALTYPE_LongTerm = 2,
};

struct QelTurnDestinationImpl {
  QelTransportAddress serverAddress;
  QelTurnCredentialType credentialType;
  QelString userName;
  QelString password;
  QelString realm;
  // The MESSAGE-INTEGRITY key: the password (short-term) or
  // MD5(user name ":" realm ":" password) (long-term).
  QelDataBuffer key;
  QelBool credentialsSet;
  QelBool realmSet;
  QelUint64 credentialGeneration;  // raised whenever the credentials change
  QelVector_QelWeakPtr_QelTurnAllocationImpl allocations;
  QelMutex mutex;
  QelAllocator* allocator;
};

QelTurnDestination* QelTurnDestinationConstruct(QelTurnDestination* destination,
                                                const QelTransportAddress* serverAddress, QelAllocator* allocator);
// Allocations waiting for credentials retry with the new ones; setting the
// credentials already held changes nothing.
QelBool QelTurnDestinationSetCredentials(QelTurnDestination* destination, const char* userName, const char* password);
