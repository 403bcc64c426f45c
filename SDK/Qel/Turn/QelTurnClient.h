// The TURN client: a STUN endpoint over one base socket carrying any number
// of allocations, each towards one TURN server. The endpoint's callbacks are
// dispatched to the allocation (or channel) that a response or packet
// belongs to.
#pragma once

#include "Ice/QelStunEndpoint.h"
#include "Net/QelTransportPlugIn.h"
#include "Os/QelAllocator.h"
#include "Os/QelMutex.h"
#include "Os/QelTimer.h"
#include "Turn/QelTurnHandles.h"
#include "Types/QelTypes.h"

enum QelTurnClientState : QelInt {
  QEL_TURNCLIENTSTATE_Constructed = 0,
  QEL_TURNCLIENTSTATE_Starting = 1,
  QEL_TURNCLIENTSTATE_Started = 2,
  QEL_TURNCLIENTSTATE_Stopped = 3,
};

struct QelTurnClientImpl {
  QelStunEndpoint endpoint;  // owns nothing of the base socket but its receiver role
  QelTransport* baseTransport;
  QelTimerManager* timerManager;  // runs every allocation and channel timer
  void* userData;
  QelAllocator* allocator;
  QelTurnClientState state;
  QelWeakPtr_QelTurnClientImpl self;
  QelVector_QelWeakPtr_QelTurnAllocationImpl allocations;
  // Allocations started before the client: taken, all at once, by the
  // section that makes the client Started, so that each is started by
  // either its own start or the client's, never both.
  QelVector_QelWeakPtr_QelTurnAllocationImpl queuedAllocations;
  QelMutex mutex;  // guards state and both lists
};

QelTurnClient* QelTurnClientConstruct(QelTurnClient* client, QelTransport* baseTransport,
                                      QelTransportSocketBase* baseSocket, QelTimerManager* timerManager, void* userData,
                                      QelAllocator* allocator);
// Allocations started before the client are queued until its socket started.
QelBool QelTurnClientStart(QelTurnClient* client, QelUint16* reason);
// Ends every allocation (reporting 17 to their listeners) and the endpoint.
QelBool QelTurnClientStop(QelTurnClient* client);
QelTurnClientState QelTurnClientGetState(QelTurnClient* client);

// The client's STUN endpoint callbacks: responses and indications go to the
// allocation, channel or connection they belong to, ChannelData and relayed
// stream bytes to the data path, and the endpoint's start, loss of its
// socket and connection events to the allocations they concern.
void QelTurnClientStunMessageReceived(QelStunEndpoint* endpoint, QelStunMessage* message, const QelDataBuffer* packet,
                                      QelStunConnection* connection, void* connectionUserData,
                                      void* transactionUserData, const QelSocketPacketInfo* receiveContext);
void QelTurnClientNonStunPacketReceived(QelStunEndpoint* endpoint, const void* bytes, QelSizeT length,
                                        QelStunConnection* connection, void* connectionUserData,
                                        const QelSocketPacketInfo* receiveContext);
void QelTurnClientStunRequestFailed(QelStunEndpoint* endpoint, QelStunTransactionStatus status,
                                    void* transactionUserData);
void QelTurnClientStartComplete(QelStunEndpoint* endpoint, QelUint8 success, QelInt status);
void QelTurnClientSocketClosed(QelStunEndpoint* endpoint, QelInt status);
void* QelTurnClientNewConnection(QelStunEndpoint* endpoint, QelStunConnection* connection);
void QelTurnClientConnectComplete(QelStunEndpoint* endpoint, QelStunConnection* connection, void* connectionUserData,
                                  QelUint8 success, QelInt status);
void QelTurnClientConnectionClosed(QelStunEndpoint* endpoint, QelStunConnection* connection, void* connectionUserData,
                                   QelInt status);
