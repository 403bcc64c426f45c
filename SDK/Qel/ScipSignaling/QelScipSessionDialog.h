// A SCIP session: one media session between two SCIP endpoints, negotiated
// by an offer/answer exchange of session descriptions carried as capabilities
// (initiate, answer, accept), re-offered later in either direction,
// updated one way while the set-up runs, kept alive by its dialog's
// refresher and ended by either side. The embedding code drives it through
// its operation table and hears about it through its listener.
#pragma once

#include "Client/Model/QelContact.h"
#include "Os/QelMutex.h"
#include "Os/QelString.h"
#include "Os/QelUsageGuard.h"
#include "ScipSignaling/QelScipDialog.h"
#include "ScipSignaling/QelScipRefCounted.h"
#include "Session/QelSessionDescription.h"
#include "Session/QelSessionProperty.h"
#include "Session/QelSessionReasons.h"
#include "Utils/QelUri.h"

struct QelScipSessionDialog;
struct QelSignalingSessionInterface;
struct QelSignalingStackHandle;
struct QelScipSignalingCore;

struct QelSignalingSessionHandle {
  QelScipSessionDialog* owner;
  const QelSignalingSessionInterface* table;
};

enum QelScipSessionState : QelInt {
  QEL_SCIPSESSION_Idle = 0,
  QEL_SCIPSESSION_Initiating = 1,
  QEL_SCIPSESSION_WaitRemoteAccept = 2,
  QEL_SCIPSESSION_Authorizing = 3,
  QEL_SCIPSESSION_WaitLocalAnswer = 4,
  QEL_SCIPSESSION_WaitLocalAccept = 5,
  QEL_SCIPSESSION_DelayAccept = 6,
  QEL_SCIPSESSION_Active = 7,
  QEL_SCIPSESSION_Terminating = 8,
  QEL_SCIPSESSION_Terminated = 9,
};

enum QelScipSessionUpdateState : QelInt {
  QEL_SCIPUPDATE_Idle = 0,
  QEL_SCIPUPDATE_Initiating = 1,
  QEL_SCIPUPDATE_WaitLocalAnswer = 2,
  QEL_SCIPUPDATE_WaitLocalAccept = 3,
  QEL_SCIPUPDATE_WaitRemoteAccept = 4,
};

struct QelSignalingSessionListener;
struct QelSignalingSessionListenerOps {
  void (*accepted)(QelSignalingSessionListener* listener, QelSignalingSessionHandle* session);
  void (*terminated)(QelSignalingSessionListener* listener, QelSignalingSessionHandle* session, QelInt reason);
  void (*terminateCompleted)(QelSignalingSessionListener* listener, QelSignalingSessionHandle* session);
  void (*remoteUpdated)(QelSignalingSessionListener* listener, QelSignalingSessionHandle* session, QelBool offer);
  void (*reinitiateCompleted)(QelSignalingSessionListener* listener, QelSignalingSessionHandle* session,
                              QelBool accepted);
  void (*showSource)(QelSignalingSessionListener* listener, QelSignalingSessionHandle* session, const char* source,
                     const QelProtocolShowParameters* parameters);
  void (*hideSource)(QelSignalingSessionListener* listener, QelSignalingSessionHandle* session, const char* source);
  void (*genericCommand)(QelSignalingSessionListener* listener, QelSignalingSessionHandle* session,
                         const char* protocol, const char* content, QelSizeT length);
  void (*peerAlive)(QelSignalingSessionListener* listener, QelSignalingSessionHandle* session);
  QelTime (*refreshDuration)(QelSignalingSessionListener* listener, QelSignalingSessionHandle* session);
};
struct QelSignalingSessionListener {
  const QelSignalingSessionListenerOps* ops;
};

// The outcome of a generic command sent with a result callback.
typedef void (*QelSignalingSessionResultCallback)(QelSignalingSessionHandle* session, void* data, QelBool ok);

struct QelSignalingSessionInterface {
  QelBool (*dialogId)(QelSignalingSessionHandle* session, QelString* out, QelBool local);
  QelBool (*setLocalCapabilities)(QelSignalingSessionHandle* session, const QelSessionDescription* description);
  void (*setLocalEndpointId)(QelSignalingSessionHandle* session, const char* endpointId);
  void (*setLocalIdentities)(QelSignalingSessionHandle* session, const QelVector_QelSessionProperty* identities);
  const QelContact* (*remoteContact)(QelSignalingSessionHandle* session);
  QelBool (*remoteName)(QelSignalingSessionHandle* session, QelString* out);
  QelBool (*remoteUri)(QelSignalingSessionHandle* session, QelUri* out);
  QelBool (*remoteDescription)(QelSignalingSessionHandle* session, QelSessionDescription* out);
  QelBool (*remoteEndpointId)(QelSignalingSessionHandle* session, QelString* out);
  QelBool (*remoteIdentities)(QelSignalingSessionHandle* session, QelVector_QelSessionProperty* out);
  QelBool (*hasRemoteIdentity)(QelSignalingSessionHandle* session, const char* name, const char* value);
  QelBool (*initiate)(QelSignalingSessionHandle* session, QelSignalingSessionListener* listener);
  QelBool (*setListener)(QelSignalingSessionHandle* session, QelSignalingSessionListener* listener);
  QelBool (*accept)(QelSignalingSessionHandle* session);
  QelBool (*terminate)(QelSignalingSessionHandle* session);
  void (*stop)(QelSignalingSessionHandle* session);
  QelBool (*acceptUpdate)(QelSignalingSessionHandle* session, QelBool accept);
  QelBool (*showSource)(QelSignalingSessionHandle* session, const char* source,
                        const QelProtocolShowParameters* parameters);
  QelBool (*hideSource)(QelSignalingSessionHandle* session, const char* source);
  QelBool (*sendGenericCommand)(QelSignalingSessionHandle* session, const char* protocol, const char* content);
  QelBool (*sendGenericCommandWithResult)(QelSignalingSessionHandle* session, const char* protocol, const char* content,
                                          void* unused, QelSignalingSessionResultCallback callback, void* data);
  QelSignalingStackHandle* (*stack)(QelSignalingSessionHandle* session);
};

struct QelScipSessionDialog {
  QelMutex lock;
  QelScipRefCounted base;
  QelUsageGuard usageGuard;
  QelSignalingSessionHandle handle;
  QelScipDialog dialog;
  QelString localName;
  QelString remoteName;
  QelContact remoteContact;
  QelSessionDescription localDescription;
  QelSessionDescription remoteDescription;
  QelString localEndpointId;
  QelString remoteEndpointId;
  QelVector_QelSessionProperty localIdentities;
  QelVector_QelSessionProperty remoteIdentities;
  QelInt state;
  QelInt inUpdateState;
  QelInt outUpdateState;
  QelUint8 inUpdatePending;
  QelUint8 outUpdatePending;
  QelUint8 postponedReinitiate;
  QelUint8 deferredTerminate;
  QelUint8 incoming;
  QelUint8 takeName;
  QelUint8 updateRetries;     // refusals of the current update so far
  QelUint8 updateRetryArmed;  // the retry timer holds a reference
  QelTimer updateRetryTimer;
  QelSignalingSessionListener* listener;
  QelScipSignalingCore* core;
  QelAllocator* allocator;
};

// The session's names in logs.
const char* QelScipSessionStateName(QelInt state);
const char* QelScipSessionUpdateStateName(QelInt state);
// 403 -> remote reject, 502 -> remote terminated, 520 -> busy, 521 -> glare,
// other 4xx -> local error, anything else -> remote error.
QelInt QelScipSessionReasonFromCode_(QelUint code);

// With one reference for the caller, or null.
QelScipSessionDialog* QelScipSessionDialogConstruct(QelUint localId, QelRemoteEntity* entity, const char* localName,
                                                    const char* remoteName, QelBool takeName,
                                                    QelScipSignalingCore* core, QelAllocator* allocator);
QelScipSessionDialog* QelScipSignalingStackCreateSessionDialog_(QelScipSignalingCore* core, QelRemoteEntity* entity,
                                                                const char* localName, const char* remoteName,
                                                                QelBool takeName);
QelInt QelScipSessionGetState(QelScipSessionDialog* session);
void QelScipSessionDialogAddReference(QelSignalingSessionHandle* session);
void QelScipSessionDialogRelease(QelSignalingSessionHandle* session);

// Local operations (the interface's slots).
QelBool QelScipSessionInitiate_(QelScipSessionDialog* session, QelSignalingSessionListener* listener);
QelBool QelScipSessionAccept_(QelScipSessionDialog* session);
QelBool QelScipSessionSendCapabilities_(QelScipSessionDialog* session);
QelBool QelScipSessionTerminate_(QelScipSessionDialog* session);
void QelScipSessionStop(QelScipSessionDialog* session);
QelBool QelScipSessionAcceptUpdate(QelScipSessionDialog* session, QelBool accept);
// Only while active; the peer is not asked to answer.
QelBool QelScipSessionShowHideSource(QelScipSessionDialog* session, const char* sourceId,
                                     const QelProtocolShowParameters* parameters, QelBool show);
QelBool QelScipSessionSendGeneric_(QelScipSessionDialog* session, const char* protocol, const char* content,
                                   QelSignalingSessionResultCallback callback, void* data);
void QelScipSessionDoTerminate(QelScipSessionDialog* session, QelInt reason, QelBool report);

// Commands from the peer: the dialog's request handler, and each kind of
// command it hands on, under the reply the stack prepared.
void QelScipSessionProcessCommand_(QelScipDialog* dialog, const char* from, const QelScipCommand* command,
                                   QelScipReply* reply);
void QelScipSessionProcessInitiate(QelScipSessionDialog* session, const QelScipSessionInitiate* initiate,
                                   QelScipReply* reply);
void QelScipSessionProcessAnswer(QelScipSessionDialog* session, const QelScipSessionAnswer* answer,
                                 QelScipReply* reply);
void QelScipSessionProcessAccept(QelScipSessionDialog* session, QelScipReply* reply);
void QelScipSessionProcessReject(QelScipSessionDialog* session, QelScipReply* reply);
void QelScipSessionProcessUpdate(QelScipSessionDialog* session, const QelScipSessionUpdate* update,
                                 QelScipReply* reply);
void QelScipSessionProcessTerminate(QelScipSessionDialog* session, QelScipReply* reply);

// The responses to what the session sends (response handlers of its dialog).
// The first initiate's: a session ended while it waited ends the peer's
// dialog instead of starting its refresher.
void QelScipSessionOnInitiateAck(QelScipDialog* dialog, const QelScipReply* reply, const QelScipResponse* response,
                                 QelTransaction* transaction, QelBool timedOut, void* data);
void QelScipSessionOnAnswerAck(QelScipDialog* dialog, const QelScipReply* reply, const QelScipResponse* response,
                               QelTransaction* transaction, QelBool timedOut, void* data);
void QelScipSessionOnAcceptAck(QelScipDialog* dialog, const QelScipReply* reply, const QelScipResponse* response,
                               QelTransaction* transaction, QelBool timedOut, void* data);
// An update refused while the session is being set up is retried a few
// times, spaced like the refresher's ticks, and then counts as failed.
void QelScipSessionOnUpdateAck(QelScipDialog* dialog, const QelScipReply* reply, const QelScipResponse* response,
                               QelTransaction* transaction, QelBool timedOut, void* data);
void QelScipSessionOnReinitiateAck(QelScipDialog* dialog, const QelScipReply* reply, const QelScipResponse* response,
                                   QelTransaction* transaction, QelBool timedOut, void* data);
void QelScipSessionOnTerminateAck(QelScipDialog* dialog, const QelScipReply* reply, const QelScipResponse* response,
                                  QelTransaction* transaction, QelBool timedOut, void* data);
