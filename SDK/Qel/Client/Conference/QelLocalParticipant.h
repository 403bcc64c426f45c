// A self-contained call endpoint: it binds a user signalling interface and
// logs in through it, places or answers one call at a time over that
// interface with a media session of its own, and runs a client conference
// view over the call when the far end is a conference. Its call progress
// is the ten-state machine of QelLocalParticipantProgress.h; every ending
// drains the operations still using the call before the return to IDLE,
// which reports CallEnded once and reopens the idle gate.
#pragma once

#include "Client/Conference/QelCallSignalingInterface.h"
#include "Client/Conference/QelClientConferenceView.h"
#include "Client/Conference/QelClientUser.h"
#include "Client/Conference/QelConferenceSessionMedia.h"
#include "Client/Conference/QelLocalParticipantCaller.h"
#include "Client/Conference/QelLocalParticipantMessages.h"
#include "Client/Conference/QelLocalParticipantProgress.h"
#include "Client/Conference/QelLocalSource.h"
#include "Client/Conference/QelRemoteParticipant.h"
#include "Client/Conference/QelUserSignalingInterface.h"
#include "MediaSession/QelClientMediaSession.h"
#include "Net/QelNetworkInterfaceManagerClient.h"
#include "Os/QelSemaphoreInline.h"
#include "Os/QelTimeout.h"
#include "Session/QelMediaState.h"
#include "Session/QelSessionProperty.h"

struct QelLocalParticipant;

// The application's callbacks, in slot order; each gets the local
// participant first and the owner last. Slots 6 and 16 are never raised.
struct QelLocalParticipantCallbacks {
  void (*loginCompleted)(QelLocalParticipant* participant, QelInt result, void* owner);
  void (*logoutCompleted)(QelLocalParticipant* participant, QelInt reason, void* owner);
  // The record stays valid until the call ends; answer with it.
  void (*incomingCall)(QelLocalParticipant* participant, QelLocalParticipantCaller* caller, QelInt value, void* owner);
  void (*callConnected)(QelLocalParticipant* participant, QelBool conference, void* owner);
  void (*callEnded)(QelLocalParticipant* participant, QelInt zero, QelUint reason, void* owner);
  void (*conferenceJoined)(QelLocalParticipant* participant, void* owner);
  void (*reserved6)(QelLocalParticipant* participant, void* owner);
  void (*participantAdded)(QelLocalParticipant* participant, const QelRemoteParticipant* remote, void* owner);
  void (*participantRemoved)(QelLocalParticipant* participant, const QelRemoteParticipant* remote, void* owner);
  void (*participantUpdated)(QelLocalParticipant* participant, const QelRemoteParticipant* remote, void* owner);
  void (*remoteSourceAdded)(QelLocalParticipant* participant, const QelSourceDescription* description,
                            const QelRemoteSource* source, void* owner);
  void (*remoteSourceRemoved)(QelLocalParticipant* participant, const QelSourceDescription* description,
                              const QelRemoteSource* source, void* owner);
  void (*remoteSourceUpdated)(QelLocalParticipant* participant, const QelSourceDescription* description,
                              const QelRemoteSource* source, void* owner);
  void (*sourceDestroyed)(QelLocalParticipant* participant, const QelRemoteParticipant* remote, void* userData,
                          void* owner);
  // The answer is handed back to the technology that asked.
  QelBool (*localSourceShow)(QelLocalParticipant* participant, const QelLocalSource* source,
                             const QelShowParameters* parameters, void* owner);
  void (*localSourceHide)(QelLocalParticipant* participant, const QelLocalSource* source, void* owner);
  void (*reserved16)(QelLocalParticipant* participant, void* owner);
  void (*selectionChanged)(QelLocalParticipant* participant, const QelRemoteParticipant* participants,
                           const QelInt* oldPositions, const QelInt* newPositions, QelSizeT changes,
                           QelSizeT selectionCount, void* owner);
  // The index of the offered codec to take.
  QelSizeT (*sourceCountQuery)(QelLocalParticipant* participant, const QelLocalSource* source,
                               const QelVector_QelPayloadFormat* offered, void* owner);
  // The owner value the source was registered with, and the codec.
  void (*encoderCreated)(QelLocalParticipant* participant, void* sourceOwner, QelCodecPlugInInstance* encoder,
                         void* owner);
  void (*encoderDestroyed)(QelLocalParticipant* participant, void* sourceOwner, QelCodecPlugInInstance* encoder,
                           void* owner);
  void (*decoderCreated)(QelLocalParticipant* participant, void* sourceOwner, QelCodecPlugInInstance* decoder,
                         void* owner);
  void (*decoderDestroyed)(QelLocalParticipant* participant, void* sourceOwner, QelCodecPlugInInstance* decoder,
                           void* owner);
  void (*mediaReceived)(QelLocalParticipant* participant, void* receiverUserData,
                        const QelSharedPtr_QelMediaFrame* frame, void* owner);
  void (*transportStatus)(QelLocalParticipant* participant, const char* status, QelInt isRtcp, QelInt kind,
                          void* owner);
  void (*connectivityResult)(QelLocalParticipant* participant, QelBool success, void* owner);
  // True when the application consumed the packet.
  QelBool (*rtpReceived)(QelLocalParticipant* participant, const QelRtpPacket* header, const QelMediaPayload* payload,
                         QelInt descriptionId, void* owner);
  void (*conferenceNotice)(QelLocalParticipant* participant, QelInt v1, QelInt v3, QelInt v4, void* owner);
  // Set only through QelLocalParticipantSetNetworkInterfacesChangedCallback.
  void (*networkInterfacesChanged)(QelLocalParticipant* participant, const QelVector_QelNetworkInterface* interfaces,
                                   void* owner);
};
static_assert(sizeof(QelLocalParticipantCallbacks) == 29 * sizeof(void (*)()));

struct QelLocalParticipant {
  // The tables the technology and the media session receive; each listener
  // recovers the participant from its own position.
  QelUserLoginListener loginListener;
  QelUserIncomingCallListener incomingCallListener;
  QelCallListener callListener;
  QelLocalSourceListener localSourceListener;
  QelRemoteSourceOwner remoteSourceOwner;
  QelAllocator* allocator;
  QelTimerManager* timerManager;
  QelString displayName;
  QelMutex lock;  // guards every member below but the media session
  QelCodecRegistry codecRegistry;
  QelClientMediaSession session;
  QelConferenceSessionMedia sessionMedia;
  QelVector_QelLocalSource localSources;
  QelVector_QelSessionProperty properties;
  QelLocalParticipantMessages messages;
  QelUserState loginState;
  QelLocalParticipantProgress progress;
  QelUserSignalingInterface* user;          // one reference while bound
  QelCallSignalingInterface* call;          // one reference while a call exists
  QelLocalParticipantCaller* caller;        // the record of the incoming call
  QelString callTarget;                     // the conference a placed call joins
  QelClientConference* conference;          // while the far end runs one
  QelClientConference* previousConference;  // destroyed at the next return to IDLE
  QelRemoteParticipant peer;                // the far end without a conference
  QelVector_QelTransportAddress pendingAddresses;
  QelInt addressMode;  // -1 until the far end's session was read
  QelUint nextSourceNumber;
  QelBool conferenceOffered;
  QelBool gatheringPending;
  QelBool callPlaced;
  QelBool outgoing;       // the current call was placed here
  QelSemaphore idleGate;  // held from TERMINATED to the return to IDLE
  QelNetworkInterfaceManagerClient networkInterfaces;
  QelTimeout watchdog;
  QelMediaState mediaState;
  QelLocalParticipantCallbacks callbacks;
  void* owner;
};

// `status` is 2 while construction runs, 1 when the media session cannot be
// built, 0 on success. Null on failure.
QelLocalParticipant* QelLocalParticipantConstruct(QelLocalParticipant* participant, const char* displayName,
                                                  QelBool useIce, const char* stunServer, QelTimerManager* timerManager,
                                                  QelSrtpFactory* srtpFactory, void* owner, QelAllocator* allocator,
                                                  QelInt* status);
// Hangs up and, when the call is already ending, waits for it to finish.
void QelLocalParticipantDestruct(QelLocalParticipant* participant);

// Every slot but the network-change one, which has its own setter.
void QelLocalParticipantSetCallbacks(QelLocalParticipant* participant, const QelLocalParticipantCallbacks* callbacks);
// Starts the network-interface subscription when set, stops it when
// cleared; false (and cleared again) when it cannot start.
QelBool QelLocalParticipantSetNetworkInterfacesChangedCallback(QelLocalParticipant* participant,
                                                               void (*changed)(QelLocalParticipant*,
                                                                               const QelVector_QelNetworkInterface*,
                                                                               void*));

// 0 log-in started, 1 already bound, otherwise the technology's refusal.
QelInt QelLocalParticipantBind(QelLocalParticipant* participant, QelUserSignalingInterface* user);
// 2 when not logged in.
QelInt QelLocalParticipantLogout(QelLocalParticipant* participant);
QelUserState QelLocalParticipantGetLoginState(QelLocalParticipant* participant);
QelLocalParticipantState QelLocalParticipantGetState(QelLocalParticipant* participant);

// 0 started, 1 not logged in, 2 not IDLE, 3 the technology made no call,
// 4 the call could not be started, 5 gathering could not start.
QelInt QelLocalParticipantCall(QelLocalParticipant* participant, const char* peer, QelInt value1, QelInt value2,
                               QelInt value3, const char* target);
QelBool QelLocalParticipantAnswer(QelLocalParticipant* participant, QelLocalParticipantCaller* caller);
// Only while the incoming call waits for the application; no CallEnded.
QelBool QelLocalParticipantReject(QelLocalParticipant* participant);
QelBool QelLocalParticipantHangUp(QelLocalParticipant* participant);

// 0 set, 2 a line that is not an ICE line (feedback profile), 3 no local
// address for an empty component list, 4 the media session refused, 5 a
// copy failed.
QelInt QelLocalParticipantSetMediaConnections(QelLocalParticipant* participant,
                                              const QelVector_QelMediaDescription* descriptions);
QelBool QelLocalParticipantClearMediaConnections(QelLocalParticipant* participant);
// Null: the addresses of every network interface.
QelBool QelLocalParticipantSetLocalTransportAddresses(QelLocalParticipant* participant,
                                                      const QelVector_QelTransportAddress* addresses);
QelBool QelLocalParticipantGetNetworkInterfaces(QelLocalParticipant* participant,
                                                QelVector_QelNetworkInterface* interfaces);
void QelLocalParticipantSetMaxSendBandwidth(QelLocalParticipant* participant, QelUint bitsPerSecond);
void QelLocalParticipantSetOwnerBandwidth(QelLocalParticipant* participant, QelUint value);
QelBool QelLocalParticipantSetReceiveMedia(QelLocalParticipant* participant, const QelInt* descriptionIds,
                                           const QelVector_QelMediaCodec* codecs, QelSizeT count);

QelBool QelLocalParticipantRegisterProperty(QelLocalParticipant* participant, const char* name, const char* value);
QelBool QelLocalParticipantSetDisplayName(QelLocalParticipant* participant, const char* name);
QelBool QelLocalParticipantGetOwnAddress(QelLocalParticipant* participant, QelString* address);
// One value of the media state each; passed to a running conference.
void QelLocalParticipantSetMediaState1(QelLocalParticipant* participant, QelUint8 value);
void QelLocalParticipantSetMediaState2(QelLocalParticipant* participant, QelUint8 value);
void QelLocalParticipantSetMediaState3(QelLocalParticipant* participant, QelUint8 value);

QelBool QelLocalParticipantCreateLocalSource(QelLocalParticipant* participant, QelLocalSource* source,
                                             QelSourceType type, const char* name, void* deviceContext);
QelBool QelLocalParticipantGetLocalSources(QelLocalParticipant* participant, QelVector_QelLocalSource* sources);

// While CONNECTED: the conference's participants, or the peer without one.
QelBool QelLocalParticipantGetParticipants(QelLocalParticipant* participant,
                                           QelVector_QelRemoteParticipant* participants);
QelRemoteParticipant* QelLocalParticipantFindParticipant(QelLocalParticipant* participant, const char* id,
                                                         QelRemoteParticipant* found);
QelBool QelLocalParticipantIsConference(QelLocalParticipant* participant, QelBool* offered);
QelBool QelLocalParticipantGetConferenceName(QelLocalParticipant* participant, char* buffer, QelSizeT size);
// While CONNECTED with a conference; false (or nothing) otherwise.
QelBool QelLocalParticipantSelect(QelLocalParticipant* participant, const QelVector_QelString* add,
                                  const QelVector_QelString* remove);
void QelLocalParticipantSetMaxSelected(QelLocalParticipant* participant, QelUint count);
void QelLocalParticipantSetSelectionMode(QelLocalParticipant* participant, QelInt mode);
QelBool QelLocalParticipantConferenceRequestWithResult(QelLocalParticipant* participant, QelInt value);
void QelLocalParticipantConferenceRequest(QelLocalParticipant* participant, QelInt value);
QelBool QelLocalParticipantConferenceControl(QelLocalParticipant* participant, QelInt v1, QelInt v2, QelInt v3,
                                             QelInt v4, QelInt v5, QelInt v6);
// 0 sent, 2 not CONNECTED with a conference, 3 refused.
QelInt QelLocalParticipantSendChatMessage(QelLocalParticipant* participant, const QelRemoteParticipant* recipient,
                                          QelInt value, const char* text);

QelBool QelLocalParticipantRegisterMessageHandler(QelLocalParticipant* participant, const char* name,
                                                  QelNamedHandlerCallback handler, void* context);
// 0 when the call's technology took the message, 2 not CONNECTED, 1 the far
// end listed no handler of that name, 3 the technology refused. The two
// values do not travel: the call interface's message slot carries none.
QelInt QelLocalParticipantSendAppMessage(QelLocalParticipant* participant, const char* recipient, QelUint first,
                                         QelUint second);
QelBool QelLocalParticipantGetMessageHandlerNames(QelLocalParticipant* participant, QelVector_QelString* names);
