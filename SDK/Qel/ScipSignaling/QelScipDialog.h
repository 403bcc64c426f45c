// A SCIP dialog: the pair of dialog identifiers (one chosen by each side)
// under which commands travel between two endpoints. It is embedded in every
// kind of dialog object (session, client registration, server connector,
// subscription); it sends commands with the right identifiers and matches
// their responses to handlers. Its refresher keeps it alive: it re-sends a
// refresh command every quarter of the protected duration unless a response
// has shown the peer alive since the last tick, and deactivates itself when a
// refresh fails.
#pragma once

#include "Os/QelAllocator.h"
#include "Os/QelMutex.h"
#include "Os/QelString.h"
#include "Os/QelTime.h"
#include "Os/QelTimer.h"
#include "Scip/QelScip.h"
#include "ScipSignaling/QelScipRefCounted.h"
#include "Signaling/QelRemoteEntity.h"
#include "Signaling/QelTransaction.h"

struct QelScipDialog;
struct QelScipSignalingCore;

// Every command received on the dialog, with the reply the stack prepared
// (code 200 and the dialog identifiers), which the handler may change.
typedef void (*QelScipDialogRequestHandler)(QelScipDialog* dialog, const char* from, const QelScipCommand* command,
                                            QelScipReply* reply);
// The outcome of a sent command: the first reply and the response, or null
// for both (timedOut tells a missing response from an unusable one).
typedef void (*QelScipDialogResponseHandler)(QelScipDialog* dialog, const QelScipReply* reply,
                                             const QelScipResponse* response, QelTransaction* transaction,
                                             QelBool timedOut, void* data);
typedef void (*QelScipDialogAliveCallback)(QelScipDialog* dialog);

struct QelScipDialogRefresher {
  QelUint interval;  // seconds; 0 while inactive
  QelTime duration;  // the validity period the refresher protects
  QelTimer timer;
  QelUint8 active;
  QelUint8 alive;
  QelUint8 traffic;
  QelScipDialog* dialog;
  QelScipDialogAliveCallback callback;   // may be null
  QelScipCommandContent refreshCommand;  // valid while hasRefreshCommand
  QelUint8 hasRefreshCommand;
  QelMutex lock;  // flags, interval, callback, command; never held across a send or a callback
  QelAllocator* allocator;
};

struct QelScipDialog {
  QelUint localId;
  QelUint remoteId;  // 0 until known; read and written atomically
  QelScipRefCounted* owner;
  QelRemoteEntity* entity;  // one reference
  QelScipSignalingCore* core;
  QelScipDialogRequestHandler requestHandler;
  QelScipDialogRefresher refresher;
  QelString from;  // "from" attribute of sent commands; "" for none (under the refresher's lock)
  QelString to;    // "to" attribute of sent commands; "" for none
  QelAllocator* allocator;
};

// The refresh period is a quarter of the duration the refresher protects.
constexpr QelTime QEL_SCIPDIALOG_NANOSECONDS_PER_SECOND = 1000000000LL;

QelScipDialog* QelScipDialogConstruct(QelScipDialog* dialog, QelUint localId, QelScipRefCounted* owner,
                                      QelRemoteEntity* entity, const char* from, const char* to,
                                      QelScipSignalingCore* core, QelScipDialogRequestHandler requestHandler,
                                      QelAllocator* allocator);
void QelScipDialogDestruct(QelScipDialog* dialog);
QelBool QelScipDialogSetFrom(QelScipDialog* dialog, const char* from);
QelBool QelScipDialogSetTo(QelScipDialog* dialog, const char* to);
QelUint QelScipDialogGetRemoteId(const QelScipDialog* dialog);
void QelScipDialogSetRemoteId(QelScipDialog* dialog, QelUint remoteId);

// Null when the command needs the remote identifier and it is not known yet,
// or when the command cannot be sent.
QelTransaction* QelScipDialogSendCommand(QelScipDialog* dialog, const QelScipCommandContent* command,
                                         QelScipDialogResponseHandler handler, void* data);
void QelScipDialogProcessResponse(QelTransaction* transaction, void* response, void* pending);

void QelScipDialogConfigureRefresher(QelScipDialog* dialog, QelScipDialogAliveCallback callback, QelTime duration);
QelBool QelScipDialogStartRefresher(QelScipDialog* dialog);
QelBool QelScipDialogStopRefresher(QelScipDialog* dialog);
QelBool QelScipDialogSetRefreshCommand(QelScipDialog* dialog, const QelScipCommandContent* command);
QelBool QelScipDialogRefresherIsActive(QelScipDialog* dialog);
void QelScipDialogMarkTraffic(QelScipDialog* dialog);
void QelScipDialogNotifyAlive(QelScipDialog* dialog);
QelBool QelScipDialogRefresherRefresh_(QelScipDialogRefresher* refresher, QelBool send);
