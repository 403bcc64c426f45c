// A remote participant of a room or call and the media sources it offers,
// as counted handles. Creating a source registers it with the owner's media
// session (which makes its receiver); taking it out of its participant
// unregisters it. Participants and sources carry announcement tokens whose
// creation reports them to the owner and whose last release reports their
// removal, sources before their participant, participants before the owner.
//
// A source holds its participant; the participant's list holds its sources.
// Owners break the cycle by taking the sources out (RemoveAllSources or
// UpdateSources) before they drop the participant.
#pragma once

#include "Client/Conference/QelActionToken.h"
#include "Client/Conference/QelConferenceMedia.h"
#include "Client/Conference/QelRoomSignalingInterface.h"
#include "Client/Model/QelContact.h"
#include "Client/Model/QelSourceDescription.h"
#include "Os/QelMutex.h"
#include "Os/QelString.h"
#include "Os/QelVector.h"

struct QelRemoteSourceImpl;
struct QelRemoteParticipantImpl;
QEL_SHAREDPTR_DECLARE(QelRemoteSourceImpl)
QEL_SHAREDPTR_DECLARE(QelRemoteParticipantImpl)
QEL_VECTOR_DECLARE(QelRemoteSource)
QEL_VECTOR_DECLARE(QelRemoteParticipant)

// Token states: 0 none, 1 being created, 2 present, 3 withdrawn. A media
// token goes back to 0 when withdrawn, so media can be announced again.
enum : QelInt {
  QEL_REMOTETOKEN_None = 0,
  QEL_REMOTETOKEN_Creating = 1,
  QEL_REMOTETOKEN_Present = 2,
  QEL_REMOTETOKEN_Withdrawn = 3,
};

// Not selected in the client conference's list.
constexpr QelInt kQelRemoteParticipantNotSelected = 24;

struct QelRemoteParticipantImpl {
  QelMutex lock;  // guards the sources, the flags and the token states
  QelString id;
  QelString displayName;
  QelString userId;
  QelContact contact;  // only with hasContact
  QelVector_QelRemoteSource sources;
  QelInt selectedPosition;
  QelBool isLocal;
  QelBool hasContact;
  QelBool isRecording;
  QelBool isHidden;
  QelBool isSelectable;
  QelConferenceMedia* media;
  QelRemoteSourceOwner* owner;
  QelInt joinedTokenState;
  QelActionToken joinedToken;
  QelInt mediaTokenState;
  QelActionToken mediaToken;
  void* userData;
  QelAllocator* allocator;
};

struct QelRemoteSourceImpl {
  QelMutex lock;  // guards the description and the token state
  QelSourceDescription description;
  QelRemoteParticipant participant;
  QelConferenceMedia* media;
  QelRemoteSourceOwner* owner;
  QelInt tokenState;
  QelActionToken token;
  void* userData;
  QelAllocator* allocator;
};

// ---- Participants ----

// Null for an empty id, without memory, or when a given source cannot be
// made (the participant is then released whole). An empty display name
// falls back on the contact's name, then on the id.
QelRemoteParticipant* QelRemoteParticipantConstruct(QelRemoteParticipant* participant, const char* id,
                                                    const char* displayName, const char* userId,
                                                    const QelContact* contact, QelBool isLocal,
                                                    const QelVector_QelSourceDescription* sources,
                                                    QelConferenceMedia* media, QelRemoteSourceOwner* owner,
                                                    QelAllocator* allocator);

const char* QelRemoteParticipantGetId(const QelRemoteParticipant* participant);
const QelString* QelRemoteParticipantGetIdString(const QelRemoteParticipant* participant);
const char* QelRemoteParticipantGetName(const QelRemoteParticipant* participant);
// Null when empty.
const QelString* QelRemoteParticipantGetUserId(const QelRemoteParticipant* participant);
// Null when none was given.
const QelContact* QelRemoteParticipantGetContact(const QelRemoteParticipant* participant);
QelBool QelRemoteParticipantIsLocal(const QelRemoteParticipant* participant);
QelBool QelRemoteParticipantIsRecording(const QelRemoteParticipant* participant);
QelBool QelRemoteParticipantIsHidden(const QelRemoteParticipant* participant);
QelBool QelRemoteParticipantIsSelectable(const QelRemoteParticipant* participant);
// The first of the three media flags (recording), under the lock.
QelBool QelRemoteParticipantGetMediaFlag(const QelRemoteParticipant* participant);
// Whether any of the three changed.
QelBool QelRemoteParticipantSetFlags(const QelRemoteParticipant* participant, QelBool recording, QelBool hidden,
                                     QelBool selectable);
void QelRemoteParticipantSetUserData(const QelRemoteParticipant* participant, void* userData);
void* QelRemoteParticipantGetUserData(const QelRemoteParticipant* participant);
void QelRemoteParticipantSetSelectedPosition(const QelRemoteParticipant* participant, QelInt position);
QelInt QelRemoteParticipantGetSelectedPosition(const QelRemoteParticipant* participant);

// Appends counted copies of the sources, in arrival order.
QelBool QelRemoteParticipantGetSources(const QelRemoteParticipant* participant, QelVector_QelRemoteSource* sources);
QelBool QelRemoteParticipantAddSource(const QelRemoteParticipant* participant, const QelRemoteSource* source);
// Null when a source with that id exists or the source cannot be made.
QelRemoteSource* QelRemoteParticipantAddSourceFromDescription(const QelRemoteParticipant* participant,
                                                              const QelSourceDescription* description,
                                                              QelRemoteSource* source);
// The removed source (counted), still registered; null for an unknown id.
QelRemoteSource* QelRemoteParticipantRemoveSource(const QelRemoteParticipant* participant, const char* sourceId,
                                                  QelRemoteSource* source);
// Moves every source to `removed` and unregisters each of them.
void QelRemoteParticipantRemoveAllSources(const QelRemoteParticipant* participant, QelVector_QelRemoteSource* removed);
// Makes the list follow `descriptions`: sources whose id is listed keep
// their object and registration and get the new description (`updated`),
// new ids make new sources (`added`; a source the session refuses is left
// out), the others go to `removed` and are unregistered.
void QelRemoteParticipantUpdateSources(const QelRemoteParticipant* participant,
                                       const QelVector_QelSourceDescription* descriptions,
                                       QelVector_QelRemoteSource* added, QelVector_QelRemoteSource* removed,
                                       QelVector_QelRemoteSource* updated);

// Tokens. Announce runs `start` at once, only when no joined token was ever
// made; the token holds the participant and `ownerToken`.
void QelRemoteParticipantAnnounce(const QelRemoteParticipant* participant, const QelActionToken* ownerToken,
                                  QelActionTokenStartAction start, QelActionTokenEndAction end,
                                  QelAllocator* allocator);
// A counted copy of the joined token; null unless it is present.
QelActionToken* QelRemoteParticipantGetAnnouncement(const QelRemoteParticipant* participant, QelActionToken* token);
// Drops the participant's own reference; the end runs with the last holder.
void QelRemoteParticipantWithdraw(const QelRemoteParticipant* participant);
// The media token holds the joined token and the owner's media token; the
// three flags are stored with it. Only from state 0.
void QelRemoteParticipantAnnounceMedia(const QelRemoteParticipant* participant, const QelActionToken* joinedToken,
                                       const QelActionToken* ownerMediaToken, QelActionTokenStartAction start,
                                       QelActionTokenEndAction end, QelBool recording, QelBool hidden,
                                       QelBool selectable, QelAllocator* allocator);
QelActionToken* QelRemoteParticipantGetMediaAnnouncement(const QelRemoteParticipant* participant,
                                                         QelActionToken* token);
void QelRemoteParticipantWithdrawMedia(const QelRemoteParticipant* participant);

// ---- Sources ----

// Registers the source with the participant's media session; null when the
// session refuses it or without memory.
QelRemoteSource* QelRemoteSourceConstruct(QelRemoteSource* source, const QelSourceDescription* description,
                                          const QelRemoteParticipant* participant, QelAllocator* allocator);
// What the media session calls when it lets go of a registration.
void QelRemoteSourceReleaseRegistration(QelRemoteSource* registration);

// The participant's update reassigns the description under the source's
// lock, on whichever thread brings the update; only the id never changes.
// So the stored description is for its id and its allocator; anything else
// is read from a copy (or through the questions below, which take the lock).
const QelSourceDescription* QelRemoteSourceGetSourceDescription(const QelRemoteSource* source);
// Keeps the id: the update matched the source by it.
void QelRemoteSourceSetSourceDescription(const QelRemoteSource* source, const QelSourceDescription* description);
// A copy taken under the lock; null without memory.
QelSourceDescription* QelRemoteSourceCopySourceDescription(const QelRemoteSource* source, QelSourceDescription* copy);
// Runs `use` with such a copy and answers what it answers; false without
// memory.
template <class Use>
QelBool QelRemoteSourceWithSourceDescription(const QelRemoteSource* source, Use use) {
  QelSourceDescription copy;
  if (QelRemoteSourceCopySourceDescription(source, &copy) == nullptr) return false;
  const QelBool answer = use(static_cast<const QelSourceDescription*>(&copy));
  QelSourceDescriptionDestruct(&copy);
  return answer;
}
const char* QelRemoteSourceGetId(const QelRemoteSource* source);
QelSourceType QelRemoteSourceGetType(const QelRemoteSource* source);
const QelSourceSsrc* QelRemoteSourceGetPrimarySsrc(const QelRemoteSource* source);
const QelRemoteParticipant* QelRemoteSourceGetParticipant(const QelRemoteSource* source);
QelBool QelRemoteSourceHasCameraControl(const QelRemoteSource* source);
// The public layer's name for the same question.
QelBool QelRemoteSourceIsControllable(const QelRemoteSource* source);

// Owner slots 0 to 3 and their answers.
QelBool QelRemoteSourceShow(const QelRemoteSource* source, const QelShowParameters* parameters);
QelBool QelRemoteSourceShowAuto(const QelRemoteSource* source);
QelBool QelRemoteSourceHide(const QelRemoteSource* source);
QelBool QelRemoteSourceControlCamera(const QelRemoteSource* source, const QelCameraControlAction* action);

// Questions to the source's receiver in the media session; false when the
// session has none (or, for the codec, decodes nothing yet).
QelBool QelRemoteSourceGetStatistics(const QelRemoteSource* source, QelClientReceiverStatistics* statistics);
QelBool QelRemoteSourceGetMediaCodec(const QelRemoteSource* source, QelMediaCodec* codec);
QelBool QelRemoteSourceSetSelected(const QelRemoteSource* source, QelBool selected);

void QelRemoteSourceSetUserData(const QelRemoteSource* source, void* userData);
void* QelRemoteSourceGetUserData(const QelRemoteSource* source);

// The source token holds the source, the participant's joined token and its
// media token (null: none). Only from state 0.
void QelRemoteSourceAnnounce(const QelRemoteSource* source, const QelActionToken* participantToken,
                             const QelActionToken* participantMediaToken, QelActionTokenStartAction start,
                             QelActionTokenEndAction end, QelAllocator* allocator);
QelActionToken* QelRemoteSourceGetAnnouncement(const QelRemoteSource* source, QelActionToken* token);
void QelRemoteSourceWithdraw(const QelRemoteSource* source);
