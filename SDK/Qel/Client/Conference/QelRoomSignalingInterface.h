// How a room and the signalling technology that carries it reach each
// other: the technology's counted room interface (44 slots) and the three
// listener tables the room hands over: the room listener (27 slots), the
// local-source listener its local sources call (5) and the remote-source
// owner its remote sources call (5). Slot positions are fixed, and every
// implementation fills every slot because rooms call them without checking:
// an operation a technology does not offer answers false (null for the two
// getters, nothing for stop).
//
// Counting: the room interface carries a count block; the client user hands
// one reference to the room, which keeps its own for as long as it lives.
//
// Threads: the technology raises room listener slots from its own threads,
// never while holding a lock its operations take; the room calls operations
// outside its own lock. After `stop` returns the technology raises nothing
// more for that room.
#pragma once

#include "Client/Model/QelRoomContainers.h"
#include "Client/Model/QelRoomHistoryQuery.h"
#include "Os/QelTime.h"
#include "Types/QelTypes.h"

struct QelCameraControlAction;
struct QelContactPresence;
struct QelChatMessage;
struct QelLocation;
struct QelMediaReflector;
struct QelMediaState;
struct QelRefCount;
struct QelRoomProperties;
struct QelSessionDescription;
struct QelShowParameters;
struct QelSourceDescription;
struct QelSourceRemoteControl;
struct QelString;
struct QelVector_QelNetworkInterface;
struct QelVector_QelPayloadFormat;
struct QelVector_QelRoomMessageCursor;
struct QelVector_QelSharedPtr_QelChatMessage;
struct QelVector_QelSessionParticipant;
struct QelVector_QelSessionProperty;
struct QelVector_QelSessionSource;
struct QelVector_QelString;

// The conference objects' counted handles (shared pointers over their
// implementation records).
struct QelSharedPtr_QelLocalSourceImpl;
struct QelSharedPtr_QelRemoteSourceImpl;
struct QelSharedPtr_QelRemoteParticipantImpl;
typedef QelSharedPtr_QelLocalSourceImpl QelLocalSource;
typedef QelSharedPtr_QelRemoteSourceImpl QelRemoteSource;
typedef QelSharedPtr_QelRemoteParticipantImpl QelRemoteParticipant;

struct QelRoomSignalingInterface;
struct QelRoomListener;
struct QelLocalSourceListener;
struct QelRemoteSourceOwner;

// What the show operation (slot 23) targets: a remote source's description,
// or, when that is null, a dynamic slot of the room's selection.
struct QelRoomShowTarget {
  const QelSourceDescription* source;
  QelInt slotIndex;
};

// Completions of the request slots; each runs once, and only when its
// request answered true.
typedef void (*QelRoomCodeCompletion)(void* context, QelInt code);
typedef void (*QelRoomPropertiesCompletion)(void* context, const QelRoomProperties* properties, QelInt code);
// The users holding one clearance, in the room's order (null on failure).
typedef void (*QelRoomUsersCompletion)(void* context, QelRoomClearance clearance, const QelVector_QelString* users,
                                       QelInt code);
// The messages of the page asked for, oldest first, and the number of
// messages the room keeps in all (null and 0 on failure).
typedef void (*QelRoomHistoryCompletion)(void* context, const QelVector_QelSharedPtr_QelChatMessage* messages,
                                         QelInt64 total, QelInt code);
// Each participant's message cursor: the participant's address and the id of
// the last message it has seen (null on failure).
typedef void (*QelRoomCursorCompletion)(void* context, const QelVector_QelRoomMessageCursor* cursors, QelInt code);

struct QelRoomSignalingInterfaceFunctions {
  // 0: starts the membership and keeps the listener (ignored result).
  QelBool (*start)(QelRoomSignalingInterface* signaling, QelRoomListener* listener);
  // 1: enters the room, or accepts an invitation into it.
  QelBool (*enter)(QelRoomSignalingInterface* signaling, QelRoomListener* listener);
  // 2: leaves; listener slot 2 follows.
  QelBool (*leave)(QelRoomSignalingInterface* signaling);
  // 3: forgets the listener; nothing is raised for this room afterwards.
  void (*stop)(QelRoomSignalingInterface* signaling);
  // 4: the room id, owned by the technology; null when it has none.
  const QelString* (*getId)(QelRoomSignalingInterface* signaling);
  // 5: the room name; null or "" when unknown.
  const char* (*getName)(QelRoomSignalingInterface* signaling);
  // 6, 7: invitations; an empty vector answers true.
  QelBool (*invite)(QelRoomSignalingInterface* signaling, const QelString* address, const char* text);
  QelBool (*inviteN)(QelRoomSignalingInterface* signaling, const QelVector_QelString* addresses, const char* text);
  // 8: declines an invitation.
  QelBool (*reject)(QelRoomSignalingInterface* signaling);
  // 9: presence into the room.
  QelBool (*sendPresence)(QelRoomSignalingInterface* signaling, const QelContactPresence* presence);
  // 10-13: subject, messages and chat state (0 to 4).
  QelBool (*setSubject)(QelRoomSignalingInterface* signaling, const char* subject);
  QelBool (*sendMessage)(QelRoomSignalingInterface* signaling, const char* text);
  QelBool (*acknowledgeMessage)(QelRoomSignalingInterface* signaling, QelUint64 messageId);
  QelBool (*sendTypingIndication)(QelRoomSignalingInterface* signaling, QelInt state);
  // 14: asks for a media route; listener slot 14 reports it.
  QelBool (*acquireMediaRoute)(QelRoomSignalingInterface* signaling, const QelVector_QelNetworkInterface* interfaces,
                               const QelLocation* location);
  // 15, 16: media on and off; listener slots 15 to 17 report the outcome.
  QelBool (*enableMedia)(QelRoomSignalingInterface* signaling, const QelSessionDescription* local,
                         const QelMediaReflector* reflector);
  QelBool (*disableMedia)(QelRoomSignalingInterface* signaling);
  // 17: the conference's properties, appended.
  QelBool (*getConferenceProperties)(QelRoomSignalingInterface* signaling, QelVector_QelSessionProperty* properties);
  // 18: a changed local description while media is enabling or enabled.
  QelBool (*updateLocalDescription)(QelRoomSignalingInterface* signaling, const QelSessionDescription* local);
  // 19-21: ask for a remote source, stop it, or let the server choose.
  QelBool (*showRemoteSource)(QelRoomSignalingInterface* signaling, const QelSourceDescription* source,
                              const QelShowParameters* parameters);
  QelBool (*hideRemoteSource)(QelRoomSignalingInterface* signaling, const QelSourceDescription* source);
  QelBool (*showRemoteSourceAuto)(QelRoomSignalingInterface* signaling, const QelSourceDescription* source);
  // 22: how many audio sources the room is to send us.
  QelBool (*setMaxAudioSources)(QelRoomSignalingInterface* signaling, QelUint count);
  // 23: the public layer's show, with its two flags and two values.
  QelBool (*show)(QelRoomSignalingInterface* signaling, const QelRoomShowTarget* target, QelBool flag1, QelBool flag2,
                  const QelShowParameters* parameters, QelInt value1, QelInt value2);
  // 24-26: settings (the public room sets 26 to 1 when it creates a room).
  QelBool (*setting24)(QelRoomSignalingInterface* signaling, QelInt value);
  QelBool (*setting25)(QelRoomSignalingInterface* signaling, QelInt value);
  QelBool (*setting26)(QelRoomSignalingInterface* signaling, QelInt value);
  // 27: adds and removes participant ids (either vector may be null).
  QelBool (*changeParticipantList)(QelRoomSignalingInterface* signaling, const QelVector_QelString* add,
                                   const QelVector_QelString* remove);
  // 28: a camera action for a participant's source with these properties.
  QelBool (*controlCamera)(QelRoomSignalingInterface* signaling, const QelString* participantId,
                           const QelSourceRemoteControl* properties, const QelCameraControlAction* action);
  // 29, 30: the user's display name and properties, given before the room
  // object exists.
  QelBool (*setDisplayName)(QelRoomSignalingInterface* signaling, const char* name);
  QelBool (*setProperties)(QelRoomSignalingInterface* signaling, const QelVector_QelSessionProperty* properties);
  // 31: the local media state.
  QelBool (*sendMediaState)(QelRoomSignalingInterface* signaling, const QelMediaState* state);
  // 32-35, 37, 38: requests; the completion runs once when they answer true.
  QelBool (*setRoomProperties)(QelRoomSignalingInterface* signaling, const QelRoomProperties* properties,
                               QelRoomCodeCompletion completion, void* context);
  QelBool (*getRoomProperties)(QelRoomSignalingInterface* signaling, QelRoomPropertiesCompletion completion,
                               void* context);
  // 34: gives each listed user its clearance; an empty list answers false.
  QelBool (*setClearances)(QelRoomSignalingInterface* signaling, const QelVector_QelRoomUserClearance* clearances,
                           QelRoomCodeCompletion completion, void* context);
  QelBool (*getUsersByClearance)(QelRoomSignalingInterface* signaling, QelRoomClearance clearance,
                                 QelRoomUsersCompletion completion, void* context);
  // 36: puts the occupant with this nickname out of the room; the reason
  // may be null.
  QelBool (*boot)(QelRoomSignalingInterface* signaling, const char* nickname, const char* reason);
  QelBool (*getHistory)(QelRoomSignalingInterface* signaling, const QelRoomHistoryQuery* query,
                        QelRoomHistoryCompletion completion, void* context);
  // 38: the cursors of the listed participants' addresses, of every
  // participant for null.
  QelBool (*getMessageCursor)(QelRoomSignalingInterface* signaling, const QelVector_QelString* participants,
                              QelRoomCursorCompletion completion, void* context);
  // 39: whether the history can be asked for.
  QelBool (*isHistoryAvailable)(QelRoomSignalingInterface* signaling);
  // 40, 41: whether read receipts and message cursors can be asked for.
  QelBool (*supportsReceipts)(QelRoomSignalingInterface* signaling);
  QelBool (*supportsMessageCursor)(QelRoomSignalingInterface* signaling);
  // 42, 43: results through listener slots 24 and 25.
  QelBool (*setFavorite)(QelRoomSignalingInterface* signaling, QelBool favorite);
  QelBool (*deleteRoom)(QelRoomSignalingInterface* signaling);
};

// The count block first, then the table; every slot receives this object.
struct QelRoomSignalingInterface {
  QelRefCount* refCount;
  const QelRoomSignalingInterfaceFunctions* functions;
};

// The room listener. Slots with arguments receive the technology's room
// interface second. Codes are the technology's; the room maps them.
struct QelRoomListenerFunctions {
  void (*created)(QelRoomListener* listener, QelRoomSignalingInterface* signaling, QelInt code);
  // 1: 0 entered; otherwise why entering failed.
  void (*enterResult)(QelRoomListener* listener, QelRoomSignalingInterface* signaling, QelInt code);
  // 2: our own leave completed.
  void (*left)(QelRoomListener* listener);
  // 3: we were put out of the room.
  void (*exited)(QelRoomListener* listener, QelRoomSignalingInterface* signaling, QelInt code);
  // 4: each vector may be null; of the updated and removed entries only the
  // ids count.
  void (*participantsChanged)(QelRoomListener* listener, QelRoomSignalingInterface* signaling,
                              const QelVector_QelSessionParticipant* added,
                              const QelVector_QelSessionParticipant* updated,
                              const QelVector_QelSessionParticipant* removed);
  void (*participantStateChanged)(QelRoomListener* listener, QelRoomSignalingInterface* signaling,
                                  const QelString* participantId, QelInt value);
  void (*subjectChanged)(QelRoomListener* listener, QelRoomSignalingInterface* signaling, const char* subject);
  void (*messageReceived)(QelRoomListener* listener, QelRoomSignalingInterface* signaling,
                          const QelChatMessage* message, QelUint64 messageId, QelBool acknowledgementWanted);
  void (*messageAcknowledged)(QelRoomListener* listener, QelRoomSignalingInterface* signaling,
                              const QelString* participantId, QelUint64 messageId, QelInt code);
  void (*typingIndication)(QelRoomListener* listener, QelRoomSignalingInterface* signaling,
                           const QelString* participantId, QelInt state);
  // 10: the participants the server selected, most important first.
  void (*selectedParticipantsChanged)(QelRoomListener* listener, QelRoomSignalingInterface* signaling,
                                      const QelString* participantIds, QelUint count);
  // 11: the membership is alive.
  void (*membershipAlive)(QelRoomListener* listener);
  // 12: the technology wants the local description (answered by slot 18).
  void (*descriptionRequested)(QelRoomListener* listener);
  void (*remoteDescription)(QelRoomListener* listener, QelRoomSignalingInterface* signaling,
                            const QelSessionDescription* remote);
  void (*mediaRouteAcquired)(QelRoomListener* listener, QelRoomSignalingInterface* signaling,
                             const QelMediaReflector* reflector);
  void (*mediaEnabled)(QelRoomListener* listener);
  void (*mediaEnableFailed)(QelRoomListener* listener, QelRoomSignalingInterface* signaling, QelInt code);
  void (*mediaDisabled)(QelRoomListener* listener, QelRoomSignalingInterface* signaling, QelInt code);
  // 18: conference information: complete descriptions of participants'
  // sources, updates to them, and participants whose information is cleared
  // (only their ids count); each vector may be null.
  void (*sourcesChanged)(QelRoomListener* listener, QelRoomSignalingInterface* signaling,
                         const QelVector_QelSessionSource* complete, const QelVector_QelSessionSource* updates,
                         const QelVector_QelSessionSource* cleared);
  // 19, 20: the far end wants one of our sources, or no longer does.
  void (*showLocalSource)(QelRoomListener* listener, QelRoomSignalingInterface* signaling, const QelString* sourceId,
                          const QelShowParameters* parameters);
  void (*hideLocalSource)(QelRoomListener* listener, QelRoomSignalingInterface* signaling, const QelString* sourceId);
  void (*reserved21)(QelRoomListener* listener);
  // 22, 23: the session watchdog.
  void (*sessionAlive)(QelRoomListener* listener);
  QelTime (*sessionWatchdogDuration)(QelRoomListener* listener);
  // 24-26: results of slots 42 and 43, and changed room properties.
  void (*favoriteResult)(QelRoomListener* listener, QelRoomSignalingInterface* signaling, QelBool favorite,
                         QelInt code);
  void (*deleteResult)(QelRoomListener* listener, QelRoomSignalingInterface* signaling, QelInt code);
  void (*roomPropertiesChanged)(QelRoomListener* listener, QelRoomSignalingInterface* signaling,
                                const QelRoomProperties* properties);
};

struct QelRoomListener {
  const QelRoomListenerFunctions* functions;
};

// What a room or call's local sources call on their owner.
struct QelLocalSourceListenerFunctions {
  // 0: the next number for a source id or SSRC; never 0.
  QelUint (*nextSourceNumber)(QelLocalSourceListener* listener);
  // 1-3: the source registered, unregistered, or its settings changed.
  void (*sourceStarted)(QelLocalSourceListener* listener, const QelLocalSource* source);
  void (*sourceStopped)(QelLocalSourceListener* listener, const QelLocalSource* source);
  void (*sourceChanged)(QelLocalSourceListener* listener, const QelLocalSource* source);
  // 4: which of the offered codecs to take, as an index; one past the end
  // (or more) means the first.
  QelSizeT (*chooseCodec)(QelLocalSourceListener* listener, const QelLocalSource* source,
                          const QelVector_QelPayloadFormat* offered);
};

struct QelLocalSourceListener {
  const QelLocalSourceListenerFunctions* functions;
};

// What a room or call's remote sources call on their owner.
struct QelRemoteSourceOwnerFunctions {
  QelBool (*show)(QelRemoteSourceOwner* owner, const QelRemoteSource* source, const QelShowParameters* parameters);
  QelBool (*showAuto)(QelRemoteSourceOwner* owner, const QelRemoteSource* source);
  QelBool (*hide)(QelRemoteSourceOwner* owner, const QelRemoteSource* source);
  QelBool (*controlCamera)(QelRemoteSourceOwner* owner, const QelRemoteSource* source,
                           const QelCameraControlAction* action);
  // 4: a source of `participant` was destroyed; `userData` was its own.
  void (*sourceDestroyed)(QelRemoteSourceOwner* owner, const QelRemoteParticipant* participant, void* userData);
};

struct QelRemoteSourceOwner {
  const QelRemoteSourceOwnerFunctions* functions;
};

static_assert(sizeof(QelRoomSignalingInterfaceFunctions) == 44 * sizeof(void (*)()));
static_assert(sizeof(QelRoomListenerFunctions) == 27 * sizeof(void (*)()));
static_assert(sizeof(QelLocalSourceListenerFunctions) == 5 * sizeof(void (*)()));
static_assert(sizeof(QelRemoteSourceOwnerFunctions) == 5 * sizeof(void (*)()));
