// The STUN agent on one transport socket: it is the socket's receiver, opens
// connections from the socket to remote addresses, sends requests as
// transactions with retransmission and a time-out, matches responses to them
// (checking MESSAGE-INTEGRITY), answers malformed requests, and hands requests,
// indications, matched responses and non-STUN packets to its owner.
//
// Locking: the endpoint's recursive lock guards the transactions, the
// connections' modes and framers and the closed flag. Owner callbacks run
// with it released, inside the endpoint's (and the connection's) callback
// guard, so Stop, Destruct and CloseConnection wait for callbacks running on
// other threads and may be called from inside a callback.
#pragma once

#include "Ice/QelStunMessage.h"
#include "Ice/QelStunStreamFramer.h"
#include "Net/QelStreamFramer.h"
#include "Net/QelTransportPlugIn.h"
#include "Os/QelAllocator.h"
#include "Os/QelCallbackGuard.h"
#include "Os/QelDataBuffer.h"
#include "Os/QelList.h"
#include "Os/QelMutex.h"
#include "Os/QelPair.h"
#include "Os/QelString.h"
#include "Os/QelTimer.h"
#include "Os/QelUnordered.h"
#include "Types/QelTypes.h"

struct QelStunEndpoint;
struct QelStunTransaction;
struct QelStunConnection;

enum QelStunTransactionStatus : QelInt {
  QEL_STUNTRANSACTIONSTATUS_TimedOut = 0,
  QEL_STUNTRANSACTIONSTATUS_SendFailed = 1,
  QEL_STUNTRANSACTIONSTATUS_Stopped = 2,
  // Only left in the out status of QelStunEndpointSendRequest.
  QEL_STUNTRANSACTIONSTATUS_SetupFailed = 4,
};

// How the bytes of a connection are cut into packets.
enum QelStunConnectionMode : QelInt {
  QEL_STUNCONNECTIONMODE_None = 0,          // incoming connection not yet decided
  QEL_STUNCONNECTIONMODE_Datagram = 1,      // every delivery is one packet
  QEL_STUNCONNECTIONMODE_Message = 2,       // a stream that keeps message boundaries
  QEL_STUNCONNECTIONMODE_CallerFramer = 3,  // the owner's framer cuts the stream
  QEL_STUNCONNECTIONMODE_StunFramer = 4,    // the embedded STUN framer cuts the stream
  QEL_STUNCONNECTIONMODE_Failed = 5,        // framing broke or the connection closed
};

// The owner's callbacks; every one receives the endpoint first. The message
// and the packet are valid during the call only.
typedef void (*QelStunEndpointMessageCallback)(QelStunEndpoint* endpoint, QelStunMessage* message,
                                               const QelDataBuffer* packet, QelStunConnection* connection,
                                               void* connectionUserData, void* transactionUserData,
                                               const QelSocketPacketInfo* receiveContext);
typedef void (*QelStunEndpointNonStunCallback)(QelStunEndpoint* endpoint, const void* bytes, QelSizeT length,
                                               QelStunConnection* connection, void* connectionUserData,
                                               const QelSocketPacketInfo* receiveContext);
// Time-out, failed retransmission or stop; never for a matched response.
typedef void (*QelStunEndpointTransactionEndedCallback)(QelStunEndpoint* endpoint, QelStunTransactionStatus status,
                                                        void* transactionUserData);
typedef void (*QelStunEndpointStartCompleteCallback)(QelStunEndpoint* endpoint, QelUint8 success, QelInt status);
typedef void (*QelStunEndpointSocketClosedCallback)(QelStunEndpoint* endpoint, QelInt status);
// Returns the connection's user data; null refuses the connection.
typedef void* (*QelStunEndpointNewConnectionCallback)(QelStunEndpoint* endpoint, QelStunConnection* connection);
typedef void (*QelStunEndpointConnectCompleteCallback)(QelStunEndpoint* endpoint, QelStunConnection* connection,
                                                       void* connectionUserData, QelUint8 success, QelInt status);
// The status is a socket status, or -1 when the endpoint ended the connection.
typedef void (*QelStunEndpointConnectionClosedCallback)(QelStunEndpoint* endpoint, QelStunConnection* connection,
                                                        void* connectionUserData, QelInt status);

typedef QelStunTransaction* QelStunTransactionPtr;

// Outstanding transactions by their 16-byte cookie-and-ID buffer.
QEL_PAIR_DECLARE(QelDataBuffer, QelStunTransactionPtr)
QEL_LIST_DECLARE(QelPair_QelDataBuffer__QelStunTransactionPtr)
QEL_UNORDERED_DECLARE(QelDataBuffer, QelStunTransactionPtr)

struct QelStunConnection {
  QelTransportConnection* transportConnection;  // null once closed
  void* userData;
  QelDataBuffer receiveBuffer;  // the bytes of one packet until it is complete
  QelStunConnectionMode mode;
  QelCallbackGuard guard;
  QelStreamFramer* framer;  // the owner's, or &stunFramer.base
  QelUint8 destroyPending;
  QelUint8 passThrough;            // received bytes are never parsed as STUN
  QelStunStreamFramer stunFramer;  // built while the mode is StunFramer
};

struct QelStunTransaction {
  QelTimer timer;
  QelTime deadline;                 // of the next expiry, on the endpoint's timer manager's clock
  QelDataBuffer transactionBuffer;  // shared with the request and the map key
  QelDataBuffer messageBytes;       // sent unchanged on every transmission
  QelString integrityKey;           // empty: responses are not checked
  QelUint8 acceptErrorResponseWithoutIntegrity;
  QelStunConnection* connection;
  QelUint transmissions;
  QelStunEndpoint* endpoint;
  void* userData;
  QelUint8 stopping;  // neither retransmits nor accepts a response
};

struct QelStunEndpoint {
  QelMutex lock;
  QelTransport* transport;
  QelTransportSocketBase* socket;
  QelTransportReceiver receiver;  // given to the socket when it starts
  QelUint8 requireCookie;
  QelUint8 closed;
  QelCallbackGuard guard;
  QelString credential;  // signs the error responses to malformed requests
  QelStunEndpointMessageCallback messageReceived;
  QelStunEndpointNonStunCallback nonStunReceived;  // null: such packets are dropped
  QelStunEndpointTransactionEndedCallback transactionEnded;
  QelStunEndpointStartCompleteCallback startComplete;
  QelStunEndpointSocketClosedCallback socketClosed;
  QelStunEndpointNewConnectionCallback newConnection;
  QelStunEndpointConnectCompleteCallback connectComplete;
  QelStunEndpointConnectionClosedCallback connectionClosed;
  QelUnordered_QelDataBuffer__QelStunTransactionPtr transactions;
  QelTimerManager* timerManager;
  void* userData;
  QelAllocator* allocator;
};

// Does not start the socket. The credential is empty when its bytes or its
// length is absent. Missing optional callbacks (the last five) do nothing;
// the default new-connection callback accepts every connection.
QelStunEndpoint* QelStunEndpointConstruct(
    QelStunEndpoint* endpoint, QelTransport* transport, QelTransportSocketBase* socket, QelUint8 requireCookie,
    const char* credential, QelSizeT credentialLength, QelStunEndpointMessageCallback messageReceived,
    QelStunEndpointNonStunCallback nonStunReceived, QelStunEndpointTransactionEndedCallback transactionEnded,
    QelStunEndpointStartCompleteCallback startComplete, QelStunEndpointSocketClosedCallback socketClosed,
    QelStunEndpointNewConnectionCallback newConnection, QelStunEndpointConnectCompleteCallback connectComplete,
    QelStunEndpointConnectionClosedCallback connectionClosed, QelTimerManager* timerManager, void* userData,
    QelAllocator* allocator);
// Connections are closed by their owners beforehand.
void QelStunEndpointDestruct(QelStunEndpoint* endpoint);
// Starts the socket with the endpoint as receiver. With a start-complete
// callback and a flag, a start that is still pending sets the flag false and
// is reported through the callback; otherwise the call returns when the
// start finished. A stopped endpoint fails with status 0.
QelBool QelStunEndpointStart(QelStunEndpoint* endpoint, QelBool* startedAtOnce, QelInt* status);
// Stops every transaction (each reported Stopped), waits for callbacks on
// other threads, and stops the socket the first time.
void QelStunEndpointStop(QelStunEndpoint* endpoint);

// Transactions. The key, when not empty, checks the response's
// MESSAGE-INTEGRITY. The status is set only on failure.
QelBool QelStunEndpointSendRequest(QelStunEndpoint* endpoint, const QelStunMessage* message,
                                   QelStunConnection* connection, const QelUint8* key, QelSizeT keyLength,
                                   QelBool acceptErrorResponseWithoutIntegrity, void* userData,
                                   QelStunTransactionStatus* status);
// One transmission now, outside the schedule; it counts towards the limit.
QelBool QelStunEndpointRetransmitRequest(QelStunEndpoint* endpoint, const QelDataBuffer* transactionBuffer);
QelBool QelStunEndpointStopRequest(QelStunEndpoint* endpoint, const QelDataBuffer* transactionBuffer);
// True only when it stopped a non-empty set of transactions.
QelBool QelStunEndpointStopAllRequests(QelStunEndpoint* endpoint);
QelBool QelStunEndpointSendIndication(QelStunEndpoint* endpoint, const QelStunMessage* message,
                                      QelStunConnection* connection);
QelBool QelStunEndpointSendResponse(QelStunEndpoint* endpoint, const QelStunMessage* message,
                                    QelStunConnection* connection);

// Connections.
QelStunConnection* QelStunEndpointOpenConnection(QelStunEndpoint* endpoint, const QelTransportAddress* remote,
                                                 QelStreamFramer* framer, void* userData, QelInt* state,
                                                 QelInt* status);
void QelStunEndpointCloseConnection(QelStunEndpoint* endpoint, QelStunConnection* connection);
QelBool QelStunEndpointSetConnectionFramer(QelStunEndpoint* endpoint, QelStunConnection* connection,
                                           QelStreamFramer* framer);
QelBool QelStunEndpointSetConnectionPassThrough(QelStunEndpoint* endpoint, QelStunConnection* connection,
                                                QelBool passThrough);
// Application bytes that are not STUN; refused where the STUN framing is in
// the way (None and StunFramer connections).
QelBool QelStunEndpointSendData(QelStunEndpoint* endpoint, const void* bytes, QelSizeT length,
                                QelStunConnection* connection);
QelBool QelStunEndpointSendDataMsg(QelStunEndpoint* endpoint, const QelTransportBuffer* pieces, QelSizeT count,
                                   QelStunConnection* connection);

// The retransmission schedule: transmissions allowed per request and the
// waits after each.
QelUint QelStunTransactionTransmissionLimit(QelBool reliable);
QelTime QelStunTransactionNextWait(QelBool reliable, QelUint transmissionsSoFar);
