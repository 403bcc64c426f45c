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

// The call signalling interface's slots by name; each takes the interface
// object the session handed out.
QelBool QelJingleSessionGetId(QelCallSignalingInterface* iface, QelString* id);
void QelJingleSessionSetLocalCapabilities(QelCallSignalingInterface* iface, const QelSessionDescription* capabilities);
void QelJingleSessionSetLocalName(QelCallSignalingInterface* iface, const char* name);
void QelJingleSessionSetLocalIdentities(QelCallSignalingInterface* iface,
                                        const QelVector_QelSessionProperty* identities);
const QelContact* QelJingleSessionGetContact(QelCallSignalingInterface* iface);
QelBool QelJingleSessionGetRemoteAddress(QelCallSignalingInterface* iface, QelString* address);
QelBool QelJingleSessionGetRemoteCapabilities(QelCallSignalingInterface* iface, QelSessionDescription* capabilities);
QelBool QelJingleSessionGetRemoteName(QelCallSignalingInterface* iface, QelString* name);
QelBool QelJingleSessionGetRemoteIdentities(QelCallSignalingInterface* iface, QelVector_QelSessionProperty* identities);
QelBool QelJingleSessionHasRemoteIdentity(QelCallSignalingInterface* iface, const char* name, const char* value);
QelBool QelJingleSessionInitiate_(QelCallSignalingInterface* iface, QelCallListener* listener);
QelBool QelJingleSessionSetListener(QelCallSignalingInterface* iface, QelCallListener* listener);
QelBool QelJingleSessionAccept(QelCallSignalingInterface* iface);
QelBool QelJingleSessionTerminate_(QelCallSignalingInterface* iface);
void QelJingleSessionStop(QelCallSignalingInterface* iface);
QelBool QelJingleSessionAnswerUpdate(QelCallSignalingInterface* iface, QelBool accept);
QelBool QelJingleSessionShow(QelCallSignalingInterface* iface, const QelString* sourceId,
                             const QelShowParameters* parameters);
QelBool QelJingleSessionHide(QelCallSignalingInterface* iface, const QelString* sourceId);
QelUserSignalingInterface* QelJingleSessionGetUserSignalingInterface(QelCallSignalingInterface* iface);

// The names the XMPP client's description uses for the same slots.
inline QelBool QelJingleSessionGetAddress(QelCallSignalingInterface* iface, QelString* id) {
  return QelJingleSessionGetId(iface, id);
}
inline void QelJingleSessionSetDisplayName(QelCallSignalingInterface* iface, const char* name) {
  QelJingleSessionSetLocalName(iface, name);
}
inline void QelJingleSessionSetSessionProperties(QelCallSignalingInterface* iface,
                                                 const QelVector_QelSessionProperty* identities) {
  QelJingleSessionSetLocalIdentities(iface, identities);
}
inline QelBool QelJingleSessionUpdateDone(QelCallSignalingInterface* iface, QelBool accept) {
  return QelJingleSessionAnswerUpdate(iface, accept);
}
inline QelBool QelJingleSessionGetRemoteDescription(QelCallSignalingInterface* iface,
                                                    QelSessionDescription* capabilities) {
  return QelJingleSessionGetRemoteCapabilities(iface, capabilities);
}
inline QelBool QelJingleSessionGetRemoteSessionProperties(QelCallSignalingInterface* iface,
                                                          QelVector_QelSessionProperty* identities) {
  return QelJingleSessionGetRemoteIdentities(iface, identities);
}
