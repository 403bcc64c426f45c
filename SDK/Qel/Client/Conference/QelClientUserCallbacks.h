// The owner callback table of the client user: every event of the user, its
// rooms and its calls reaches the public layer through one slot of it. The
// public user fills the slots it wants; an empty slot is skipped. Each
// callback receives the client user first and the owner's data last.
#pragma once

#include "Client/Conference/QelRoomSignalingInterface.h"
#include "Types/QelTypes.h"

struct QelChatMessage;
struct QelClientUser;
struct QelContact;
struct QelShowParameters;
struct QelMediaFrame;
struct QelRoomSelectedParticipant;
struct QelSharedPtr_QelRoomImpl;
struct QelSharedPtr_QelCallImpl;
typedef QelSharedPtr_QelRoomImpl QelRoom;
typedef QelSharedPtr_QelCallImpl QelCall;

struct QelClientUserCallbacks {
  void (*loginCompleted)(QelClientUser* user, QelInt result, QelBool secure, void* owner);
  void (*logoutCompleted)(QelClientUser* user, QelInt reason, void* owner);
  void (*tokenReceived)(QelClientUser* user, const char* token, void* owner);
  void (*connectionWatchdogExpired)(QelClientUser* user, void* owner);
  void (*rosterContactUpdated)(QelClientUser* user, const QelContact* contact, void* owner);
  void (*rosterContactRemoved)(QelClientUser* user, const char* address, void* owner);
  // The owner sets `sendReceipt` when the message is to be acknowledged.
  void (*chatMessageReceived)(QelClientUser* user, const QelChatMessage* message, QelBool* sendReceipt, void* owner);
  void (*chatMessageReceipt)(QelClientUser* user, const char* sender, QelUint64 messageId, QelInt value, void* owner);
  void (*chatNotice)(QelClientUser* user, const QelChatMessage* notice, void* owner);
  void (*inviteToCall)(QelClientUser* user, const QelCall* call, void* owner);
  void (*inviteToRoom)(QelClientUser* user, const QelRoom* room, const char* inviter, const char* reason,
                       const char* password, void* owner);
  // 11-22: calls.
  void (*callAnswered)(QelClientUser* user, const QelCall* call, void* owner);
  void (*callEnded)(QelClientUser* user, const QelCall* call, QelInt reason, void* owner);
  void (*callWatchdogExpired)(QelClientUser* user, const QelCall* call, QelInt value, void* owner);
  void (*peerCreated)(QelClientUser* user, const QelCall* call, const QelRemoteParticipant* peer, void* owner);
  void (*reserved15)(QelClientUser* user, void* owner);
  void (*peerDestroyed)(QelClientUser* user, const QelCall* call, const QelRemoteParticipant* peer, void* owner);
  void (*callLocalSourceShow)(QelClientUser* user, const QelCall* call, const QelLocalSource* source,
                              const QelShowParameters* parameters, void* owner);
  void (*callLocalSourceHide)(QelClientUser* user, const QelCall* call, const QelLocalSource* source, void* owner);
  void (*peerSourceAdded)(QelClientUser* user, const QelCall* call, const QelRemoteParticipant* peer,
                          const QelRemoteSource* source, void* owner);
  void (*peerSourceUpdated)(QelClientUser* user, const QelCall* call, const QelRemoteParticipant* peer,
                            const QelRemoteSource* source, void* owner);
  void (*peerSourceRemoved)(QelClientUser* user, const QelCall* call, const QelRemoteParticipant* peer,
                            const QelRemoteSource* source, void* owner);
  void (*peerMediaReceived)(QelClientUser* user, const QelCall* call, const QelRemoteSource* source,
                            const QelMediaFrame* frame, void* owner);
  // 23-50: rooms.
  void (*roomCreated)(QelClientUser* user, const QelRoom* room, QelInt result, void* owner);
  void (*roomEntered)(QelClientUser* user, const QelRoom* room, void* owner);
  void (*roomEnterFailed)(QelClientUser* user, const QelRoom* room, QelInt result, void* owner);
  void (*roomExited)(QelClientUser* user, const QelRoom* room, QelInt reason, void* owner);
  void (*mediaReflectorAcquired)(QelClientUser* user, const QelRoom* room, const QelMediaReflector* reflector,
                                 void* owner);
  void (*mediaEnabled)(QelClientUser* user, const QelRoom* room, void* owner);
  void (*mediaEnableFailed)(QelClientUser* user, const QelRoom* room, QelInt reason, void* owner);
  void (*mediaDisabled)(QelClientUser* user, const QelRoom* room, QelInt reason, void* owner);
  // `kind`: 0 membership, 1 session.
  void (*roomWatchdogExpired)(QelClientUser* user, const QelRoom* room, QelInt kind, void* owner);
  void (*localSourceShow)(QelClientUser* user, const QelRoom* room, const QelLocalSource* source,
                          const QelShowParameters* parameters, void* owner);
  void (*localSourceHide)(QelClientUser* user, const QelRoom* room, const QelLocalSource* source, void* owner);
  void (*participantAdded)(QelClientUser* user, const QelRoom* room, const QelRemoteParticipant* participant,
                           void* owner);
  void (*participantUpdated)(QelClientUser* user, const QelRoom* room, const QelRemoteParticipant* participant,
                             void* owner);
  void (*participantRemoved)(QelClientUser* user, const QelRoom* room, const QelRemoteParticipant* participant,
                             void* owner);
  void (*participantStateChanged)(QelClientUser* user, const QelRoom* room, const QelRemoteParticipant* participant,
                                  QelInt value, void* owner);
  // The changed entries (slot -1: left the selection; previous slot -1:
  // joined it), then how many entries the new selection holds.
  void (*selectedParticipantsChanged)(QelClientUser* user, const QelRoom* room,
                                      const QelRoomSelectedParticipant* changes, QelSizeT changeCount,
                                      QelSizeT selectionSize, void* owner);
  void (*loudestParticipantChanged)(QelClientUser* user, const QelRoom* room, const QelRemoteParticipant* participant,
                                    void* owner);
  void (*remoteMediaEnable)(QelClientUser* user, const QelRoom* room, const QelRemoteParticipant* participant,
                            void* owner);
  void (*remoteMediaDisable)(QelClientUser* user, const QelRoom* room, const QelRemoteParticipant* participant,
                             void* owner);
  void (*sourcesUpdated)(QelClientUser* user, const QelRoom* room, const QelRemoteParticipant* participant,
                         void* owner);
  void (*remoteSourceAdded)(QelClientUser* user, const QelRoom* room, const QelRemoteParticipant* participant,
                            const QelRemoteSource* source, void* owner);
  void (*remoteSourceUpdated)(QelClientUser* user, const QelRoom* room, const QelRemoteParticipant* participant,
                              const QelRemoteSource* source, void* owner);
  void (*remoteSourceRemoved)(QelClientUser* user, const QelRoom* room, const QelRemoteParticipant* participant,
                              const QelRemoteSource* source, void* owner);
  void (*mediaReceived)(QelClientUser* user, const QelRoom* room, const QelRemoteSource* source,
                        const QelMediaFrame* frame, void* owner);
  void (*subjectChanged)(QelClientUser* user, const QelRoom* room, const char* subject, void* owner);
  void (*messageReceived)(QelClientUser* user, const QelRoom* room, const QelChatMessage* message, QelUint64 messageId,
                          QelBool acknowledgementWanted, void* owner);
  void (*messageAcknowledged)(QelClientUser* user, const QelRoom* room, const QelString* participantId,
                              QelUint64 messageId, QelInt code, void* owner);
  void (*typingIndication)(QelClientUser* user, const QelRoom* room, const QelRemoteParticipant* participant,
                           QelInt state, void* owner);
  // 51-55: no room or call argument.
  QelSizeT (*sourceCountQuery)(QelClientUser* user, const QelLocalSource* source,
                               const QelVector_QelPayloadFormat* offered, void* owner);
  void (*encoderCreated)(QelClientUser* user, const QelLocalSource* source, void* encoder, void* owner);
  void (*encoderDestroyed)(QelClientUser* user, const QelLocalSource* source, void* encoder, void* owner);
  void (*decoderCreated)(QelClientUser* user, const QelRemoteSource* source, void* decoder, void* owner);
  void (*decoderDestroyed)(QelClientUser* user, const QelRemoteSource* source, void* decoder, void* owner);
  // 56, 57: the user.
  void (*networkInterfacesChanged)(QelClientUser* user, const void* information, void* owner);
  void (*connectionStatusChanged)(QelClientUser* user, QelInt status, void* owner);
};

static_assert(sizeof(QelClientUserCallbacks) == 58 * sizeof(void (*)()));
