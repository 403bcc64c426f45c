// The conference view that runs over a call whose far end is a conference:
// it joins through the technology's conference-control session, keeps the
// conference's remote participants with their sources, keeps the selected
// participants (whose media the client receives; at most 24, each at a
// fixed position), and turns every change into one update that reaches the
// owner's callbacks in the order the updates were built, one at a time.
#pragma once

#include "Client/Conference/QelConferenceControlSession.h"
#include "Client/Conference/QelRemoteParticipant.h"
#include "Os/QelMutex.h"
#include "Os/QelString.h"

enum QelClientConferenceState : QelInt {
  QEL_CLIENTCONFERENCESTATE_Idle = 0,
  QEL_CLIENTCONFERENCESTATE_Starting = 1,
  QEL_CLIENTCONFERENCESTATE_JoinRequested = 2,
  QEL_CLIENTCONFERENCESTATE_Joined = 3,
  QEL_CLIENTCONFERENCESTATE_Leaving = 4,
  QEL_CLIENTCONFERENCESTATE_Ended = 5,
};

// How many participants the order and the selection hold; also the
// position of a participant that is not selected.
constexpr QelSizeT kQelClientConferenceMaxOrder = 24;
// What a conference may make the view hold.
constexpr QelSizeT kQelClientConferenceMaxParticipants = 4096;

struct QelClientConference;
struct QelClientConferenceUpdate;

// The owner's callbacks; each gets the owner's data last. Participants and
// sources are valid for the duration of the call.
struct QelClientConferenceCallbacks {
  void (*joinFinished)(QelClientConference* conference, QelInt failed, void* owner);
  void (*leftConference)(QelClientConference* conference, QelInt reason, void* owner);
  void (*conferenceEnded)(QelClientConference* conference, QelInt reason, void* owner);
  void (*participantAdded)(QelClientConference* conference, const QelRemoteParticipant* participant, void* owner);
  void (*participantRemoved)(QelClientConference* conference, const QelRemoteParticipant* participant, void* owner);
  void (*participantUpdated)(QelClientConference* conference, const QelRemoteParticipant* participant, void* owner);
  void (*sourceAdded)(QelClientConference* conference, const QelRemoteSource* source, void* owner);
  void (*sourceRemoved)(QelClientConference* conference, const QelRemoteSource* source, void* owner);
  void (*sourceUpdated)(QelClientConference* conference, const QelRemoteSource* source, void* owner);
  // Parallel arrays of `changes` entries: the participant, its old and new
  // position (kQelClientConferenceMaxOrder: not selected); then how many
  // participants the selection holds.
  void (*selectionChanged)(QelClientConference* conference, const QelRemoteParticipant* participants,
                           const QelInt* oldPositions, const QelInt* newPositions, QelSizeT changes,
                           QelSizeT selectionCount, void* owner);
  void (*notice)(QelClientConference* conference, QelInt v1, QelInt v2, QelInt v3, QelInt v4, void* owner);
};

// Asked for the conference-control session of the named conference; null
// when there is none to give (the call is not connected).
typedef QelConferenceControlSession* (*QelClientConferenceSessionProvider)(const char* name, void* context);

struct QelClientConference {
  QelMutex lock;  // guards every member below but the delivery lock
  QelString name;
  QelConferenceSessionListener listener;  // its address goes to the session
  QelVector_QelRemoteParticipant participants;
  QelVector_QelRemoteParticipant order;     // at most kQelClientConferenceMaxOrder
  QelVector_QelRemoteParticipant selected;  // index = position
  QelClientConferenceUpdate* pendingFirst;  // waiting while another is delivered
  QelClientConferenceUpdate* pendingLast;
  QelMutex deliveryLock;  // held while one update reaches the owner
  QelClientConferenceState state;
  QelBool delivering;
  QelBool stopped;  // nothing reaches the owner any more
  QelInt selectionMode;
  QelUint maxSelected;
  QelClientConferenceCallbacks callbacks;
  void* owner;
  QelClientConferenceSessionProvider provider;
  void* providerContext;
  QelConferenceMedia* media;  // the call's, for the participants' sources
  QelRemoteSourceOwner* sourceOwner;
  QelConferenceControlSession* session;  // one reference while set
  QelAllocator* allocator;
};

// State 0, selection mode 2, nobody selectable until a maximum is set.
// Null without memory.
QelClientConference* QelClientConferenceConstruct(QelClientConference* conference, const char* name,
                                                  const QelClientConferenceCallbacks* callbacks, void* owner,
                                                  QelClientConferenceSessionProvider provider, void* providerContext,
                                                  QelConferenceMedia* media, QelRemoteSourceOwner* sourceOwner,
                                                  QelAllocator* allocator);
// Stops for good (every participant reported removed unless the view had
// ended), closes the session.
void QelClientConferenceDestruct(QelClientConference* conference);

// Only from state 0: asks the provider for the session and joins.
QelBool QelClientConferenceStart(QelClientConference* conference);
// Only while joined or joining: every participant reported removed, then
// the leave. True when the session took the leave, whose end comes later
// (LeftConference); a refused leave ends the view at once.
QelBool QelClientConferenceStop(QelClientConference* conference);
QelClientConferenceState QelClientConferenceGetState(QelClientConference* conference);

// Appends counted copies of every participant.
QelBool QelClientConferenceGetParticipants(QelClientConference* conference,
                                           QelVector_QelRemoteParticipant* participants);
QelRemoteParticipant* QelClientConferenceFindParticipant(QelClientConference* conference, const char* id,
                                                         QelRemoteParticipant* participant);
// Recomputes the selection when the count differs from the selected count.
void QelClientConferenceSetMaxSelected(QelClientConference* conference, QelUint count);
// 0: the local participant may be selected; 2: only when alone in the
// order; any other value: never. Passed on to the session.
void QelClientConferenceSetSelectionMode(QelClientConference* conference, QelInt mode);

// Session requests; false (or nothing) without a session.
QelBool QelClientConferenceShow(QelClientConference* conference, const QelRemoteSource* source,
                                const QelShowParameters* parameters);
QelBool QelClientConferenceShowAuto(QelClientConference* conference, const QelRemoteSource* source);
QelBool QelClientConferenceHide(QelClientConference* conference, const QelRemoteSource* source);
QelBool QelClientConferenceRequestWithResult(QelClientConference* conference, QelInt value);
QelBool QelClientConferenceControl(QelClientConference* conference, QelInt v1, QelInt v2, QelInt v3, QelInt v4,
                                   QelInt v5, QelInt v6);
void QelClientConferenceRequest(QelClientConference* conference, QelInt value);
QelBool QelClientConferenceSelect(QelClientConference* conference, const QelVector_QelString* add,
                                  const QelVector_QelString* remove);
