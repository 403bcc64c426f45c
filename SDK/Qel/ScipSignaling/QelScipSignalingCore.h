// The part of a SCIP signalling stack every dialog reaches: the transaction
// stack with the SCIP vocabulary, the table of live dialogs by local dialog
// identifier, the table of registered users, the embedded VUDU stack and the
// stacks the core serves. Lock A guards the two tables and the identifier
// counter and is never held across a callback.
#pragma once

#include "Os/QelAllocator.h"
#include "Os/QelBasicVectors.h"
#include "Os/QelMutex.h"
#include "Os/QelPointerMap.h"
#include "Os/QelStringMap.h"
#include "Os/QelTimer.h"
#include "Scip/QelScip.h"
#include "ScipSignaling/QelScipDialog.h"
#include "ScipSignaling/QelScipProtocol.h"
#include "ScipSignaling/QelScipVuduStack.h"
#include "Signaling/QelProtocolStack.h"

struct QelScipRegistrationListener;
struct QelScipServerSignalingConnector;
struct QelScipSignalingStack;

// What a SCIP command is, by the kind of its choice.
enum QelScipCommandKind : QelUint {
  QEL_SCIPCOMMAND_SessionInitiate = 1,
  QEL_SCIPCOMMAND_SessionAnswer = 2,
  QEL_SCIPCOMMAND_SessionAccept = 3,
  QEL_SCIPCOMMAND_SessionReject = 4,
  QEL_SCIPCOMMAND_SessionTerminate = 5,
  QEL_SCIPCOMMAND_SessionUpdate = 6,
  QEL_SCIPCOMMAND_Register = 7,
  QEL_SCIPCOMMAND_Unregister = 8,
  QEL_SCIPCOMMAND_Terminate = 9,
  QEL_SCIPCOMMAND_Subscribe = 10,
  QEL_SCIPCOMMAND_Unsubscribe = 11,
  QEL_SCIPCOMMAND_Notify = 12,
  QEL_SCIPCOMMAND_GenericCommand = 13,
  QEL_SCIPCOMMAND_Unparsed = 14,
};

// The reply codes this endpoint sends.
enum QelScipReplyCode : QelUint {
  QEL_SCIPREPLY_Ok = 200,
  QEL_SCIPREPLY_MiscClientError = 400,
  QEL_SCIPREPLY_ProtocolViolation = 402,
  QEL_SCIPREPLY_PermissionDenied = 403,
  QEL_SCIPREPLY_UnknownDialog = 404,
  QEL_SCIPREPLY_MiscServerError = 500,
  QEL_SCIPREPLY_NotImplemented = 501,
  QEL_SCIPREPLY_ShuttingDown = 502,
};

// The version commands and replies carry.
constexpr QelUint QEL_SCIP_COMMANDS_VERSION = 1;

struct QelScipSignalingCore {
  QelMutex lock;        // A: dialogs, registrations, nextDialogId
  QelMutex stacksLock;  // B: stacks
  QelScipProtocol protocol;
  QelScipRegistrationListener* registrationListener;
  QelProtocolStack transactionStack;
  QelProtocolStackConfig reliableConfig;
  QelProtocolStackConfig unreliableConfig;
  QelInt socketOption;                               // -1: not set
  QelUnordered_QelVoidPtr__QelVoidPtr dialogs;       // local identifier -> QelScipDialog, one owner reference each
  QelUnordered_QelString__QelVoidPtr registrations;  // user -> QelScipServerSignalingConnector, one reference each
  QelScipVuduStack* vudu;                            // null when no VUDU client is provided
  QelVector_QelVoidPtr stacks;                       // QelScipSignalingStack; the first answers for all
  QelUint nextDialogId;
  QelUint8 tunnelAdded;
  QelUint8 relaying;  // requests addressed to another registered user are passed on
  QelTimerManager* timerManager;
  QelAllocator* allocator;
};

// Null when something cannot be built (what was built is undone).
QelScipSignalingCore* QelScipSignalingCoreConstruct(QelScipSignalingCore* core, QelTimerManager* timerManager,
                                                    QelAllocator* allocator);
void QelScipSignalingCoreDestruct(QelScipSignalingCore* core);

// Dialog table.
QelBool QelScipSignalingStackAddDialog_(QelScipSignalingCore* core, QelScipDialog* dialog);
// With one owner reference for the caller, or null.
QelScipDialog* QelScipSignalingStackFindDialog_(QelScipSignalingCore* core, QelUint localId);
void QelScipSignalingStackRemoveDialog_(QelScipSignalingCore* core, QelUint localId);
QelUint QelScipSignalingStackNextDialogId_(QelScipSignalingCore* core);
QelSizeT QelScipSignalingStackGetDialogCount_(QelScipSignalingCore* core);

// Registration table.
QelBool QelScipSignalingStackAddRegistration_(QelScipSignalingCore* core, const char* user,
                                              QelScipServerSignalingConnector* connector);
// With one reference for the caller, or null.
QelScipServerSignalingConnector* QelScipSignalingStackFindRegistration_(QelScipSignalingCore* core, const char* user);
void QelScipSignalingStackRemoveRegistration_(QelScipSignalingCore* core, const char* user,
                                              QelScipServerSignalingConnector* connector);

void QelScipSignalingStackSetRegistrationListener(QelScipSignalingCore* core, QelScipRegistrationListener* listener);
QelScipRegistrationListener* QelScipSignalingStackGetRegistrationListener_(QelScipSignalingCore* core);
QelScipSignalingStack* QelScipSignalingStackGetFirst_(QelScipSignalingCore* core);
// The registered user of the first served stack's connection, copied into
// *user; false when there is none.
QelBool QelScipSignalingStackGetRegisteredUser_(QelScipSignalingCore* core, QelString* user);

// The remote entity of a URI, reached at the given address or at the address
// the URI names; with one reference for the caller, or null.
QelRemoteEntity* QelScipSignalingStackGetRemote_(QelScipSignalingCore* core, const QelUri* uri,
                                                 const QelTransportAddress* address);

// Sends a request that is already built (a relayed one); the transaction, or
// null when it could not be sent.
QelTransaction* QelScipSignalingStackSendRequest_(QelScipSignalingCore* core, QelRemoteEntity* entity,
                                                  QelScipRequest* request, QelTransactionResponseCallback callback,
                                                  void* data);

// Sends the commands in one request; the transaction, or null when it could
// not be sent (the callback is then not called).
QelTransaction* QelScipSignalingStackSendCommands_(QelScipSignalingCore* core, QelRemoteEntity* entity,
                                                   const char* from, const char* to, const QelScipCommand* commands,
                                                   QelSizeT count, QelTransactionResponseCallback callback, void* data);
void QelScipSignalingStackLogCommands_(const QelScipCommands* commands, const char* direction, QelUint number);
void QelScipSignalingStackLogReplies_(const QelScipResponse* response, const char* direction, QelUint number,
                                      QelUint commandKind);
// "sessionInitiate" ... "genericCommand", "unparsed"; "Unknown enum" otherwise.
const char* QelScipCommandKindName(QelUint kind);
// The URI by which the entity addresses this endpoint, copied into *uri.
QelBool QelScipSignalingStackGetLocalUriOf_(QelRemoteEntity* entity, QelString* uri);
