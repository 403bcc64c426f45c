// One call over Jingle: the call's signalling interface (its 22 slots) on
// one side, jingle iqs through the owning service on the other. The
// session offers, answers, updates and ends the call; the call hears back
// through its listener.
//
// Incoming requests are taken only from the session's peer: any other
// sender is told item-not-found/unknown-session, as if the sid were
// unknown, so that a third party cannot end or change a call by its sid.
// Our session-initiate names us as initiator and our session-accept as
// responder. Trickled candidates (transport-info) join the remote
// capabilities of their content and the call hears RemoteUpdated without
// an offer.
#pragma once

#include "Jingle/QelJingleSessionHost.h"
#include "Model/QelContact.h"
#include "Net/QelTransportManager.h"
#include "Os/QelMutex.h"
#include "Os/QelRefCount.h"
#include "Os/QelUsageGuard.h"
#include "Protocol/QelShowParameters.h"
#include "Session/QelSessionDescription.h"
#include "Session/QelSessionProperty.h"

enum QelJingleSessionState : QelInt {
  QEL_JINGLESESSIONSTATE_Idle = 0,
  QEL_JINGLESESSIONSTATE_Initiating = 1,
  QEL_JINGLESESSIONSTATE_WaitLocalAccept = 2,
  QEL_JINGLESESSIONSTATE_Active = 3,
  QEL_JINGLESESSIONSTATE_Terminating = 4,
  QEL_JINGLESESSIONSTATE_Terminated = 5,
};

enum QelJingleSessionUpdateState : QelInt {
  QEL_JINGLESESSIONUPDATESTATE_Idle = 0,
  QEL_JINGLESESSIONUPDATESTATE_Initiating = 1,
  QEL_JINGLESESSIONUPDATESTATE_WaitLocalAnswer = 2,
  QEL_JINGLESESSIONUPDATESTATE_WaitLocalAccept = 3,
  QEL_JINGLESESSIONUPDATESTATE_WaitRemoteAccept = 4,
};

struct QelJingleSession {
  QelMutex lock;  // never held while the listener runs or an iq is handed over
  QelRefCount refCount;
  QelUsageGuard listenerGuard;
  QelCallSignalingInterface callInterface;
  QelString sid;
  QelString localAddress;  // the to-address of a received initiate; empty otherwise
  QelSessionDescription localCapabilities;
  QelSessionDescription remoteCapabilities;
  QelSessionDescription postponedCapabilities;
  QelVector_QelString remoteContentNames;  // by media id, echoed in our answers
  QelString localName;
  QelString remoteName;
  QelContact contact;  // only with hasContact
  QelString remoteAddress;
  QelVector_QelSessionProperty localIdentities;
  QelVector_QelSessionProperty remoteIdentities;
  QelString logTag;
  QelJingleSessionState state;
  QelJingleSessionUpdateState inUpdateState;
  QelJingleSessionUpdateState outUpdateState;
  QelBool inUpdatePending;
  QelBool outUpdatePending;
  QelBool reinitiatePostponed;
  QelBool hasContact;
  QelCallListener* listener;  // not owned; from initiate or setListener until stop
  QelJingleSessionHost* host;
  QelTransportManager* transports;
  QelAllocator* allocator;
};

// A session of one reference (the creator's), or null. The contact may be
// null; candidates find their transports in `transports`.
QelJingleSession* QelJingleSessionCreate(const char* sid, const QelContact* contact, const QelString* remoteAddress,
                                         QelJingleSessionHost* host, QelTransportManager* transports,
                                         QelAllocator* allocator);
QelCallSignalingInterface* QelJingleSessionGetCallInterface(QelJingleSession* session);
void QelJingleSessionAddReference(QelJingleSession* session);
void QelJingleSessionRelease(QelJingleSession* session);
// The session behind a call interface it handed out.
QelJingleSession* QelJingleSessionFromCallInterface(QelCallSignalingInterface* callInterface);

// One incoming jingle request of this session's sid; `from` and `to` are the
// request's addresses (null when absent). The caller holds a reference.
void QelJingleSessionProcessRequest(QelJingleSession* session, const char* from, const char* to,
                                    const QelJingle* jingle, QelJingleSessionReply* reply);

// The table of the call signalling interface, in slot order.
extern const QelCallSignalingInterfaceFunctions QelJingleSessionCallFunctions;
