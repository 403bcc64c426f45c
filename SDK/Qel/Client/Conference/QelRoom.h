// The media engine's conference room: a counted handle over the room record,
// which drives its signalling technology through the room signalling
// interface and hears it through three listener tables, keeps the remote
// participants with their sources, the conference information of
// participants not yet known and the selected participants, and reports
// every event exactly once to the owning client user's callback table.
//
// Entry, exit, media enabled and media disabled are reported through
// announcement tokens: the entered token (entry at creation, exit at its
// last release) roots every participant and source token, so the exit is
// reported only after every removal. After QelRoomTerminate returns, the
// room reports nothing more.
#pragma once

#include "Client/Conference/QelActionToken.h"
#include "Client/Conference/QelClientUser.h"
#include "Client/Conference/QelConferenceMedia.h"
#include "Client/Conference/QelConferenceSessionMedia.h"
#include "Client/Conference/QelLocalSource.h"
#include "Client/Conference/QelRemoteParticipant.h"
#include "Client/Conference/QelRoomSignalingInterface.h"
#include "Client/Model/QelMediaReflector.h"
#include "Client/ResourceManager/QelResourceManagerRequests.h"
#include "Client/ResourceManager/QelVideoSink.h"
#include "MediaSession/QelClientMediaSession.h"
#include "Os/QelTimeout.h"
#include "Session/QelSessionSource.h"

enum QelRoomMembershipState : QelInt {
  QEL_ROOMMEMBERSHIPSTATE_Idle = 0,
  QEL_ROOMMEMBERSHIPSTATE_Entering = 1,
  QEL_ROOMMEMBERSHIPSTATE_Entered = 2,
  QEL_ROOMMEMBERSHIPSTATE_Exited = 3,
};

enum QelRoomMediaState : QelInt {
  QEL_ROOMMEDIASTATE_Idle = 0,
  QEL_ROOMMEDIASTATE_Preparing = 1,
  QEL_ROOMMEDIASTATE_Ready = 2,
  QEL_ROOMMEDIASTATE_Enabling = 3,
  QEL_ROOMMEDIASTATE_Enabled = 4,
  QEL_ROOMMEDIASTATE_Disabling = 5,
  QEL_ROOMMEDIASTATE_ConnectionFailed = 6,
  QEL_ROOMMEDIASTATE_TearingDown = 7,
};

enum QelRoomCreateResult : QelInt {
  QEL_ROOMCREATERESULT_OK = 0,
  QEL_ROOMCREATERESULT_NoResponse = 1,
  QEL_ROOMCREATERESULT_Unauthorized = 2,
  QEL_ROOMCREATERESULT_MiscLocalError = 3,
  QEL_ROOMCREATERESULT_MiscRemoteError = 4,
  QEL_ROOMCREATERESULT_DuplicateName = 5,
};

enum QelRoomEnterResult : QelInt {
  QEL_ROOMENTERRESULT_Cancelled = 0,
  QEL_ROOMENTERRESULT_NoResponse = 1,
  QEL_ROOMENTERRESULT_InvalidPassword = 2,
  QEL_ROOMENTERRESULT_UnknownRoom = 3,
  QEL_ROOMENTERRESULT_RoomFull = 4,
  QEL_ROOMENTERRESULT_NotMember = 5,
  QEL_ROOMENTERRESULT_Banned = 6,
  QEL_ROOMENTERRESULT_MiscLocalError = 7,
  QEL_ROOMENTERRESULT_MiscRemoteError = 8,
};

enum QelRoomExitReason : QelInt {
  QEL_ROOMEXITREASON_Left = 0,
  QEL_ROOMEXITREASON_NoResponse = 1,
  QEL_ROOMEXITREASON_ProtocolViolation = 2,
  QEL_ROOMEXITREASON_Booted = 3,
  QEL_ROOMEXITREASON_ShuttingDown = 4,
  QEL_ROOMEXITREASON_MiscLocalError = 5,
  QEL_ROOMEXITREASON_MiscRemoteError = 6,
};

enum QelRoomMediaFailReason : QelInt {
  QEL_ROOMMEDIAFAILREASON_Cancelled = 0,
  QEL_ROOMMEDIAFAILREASON_NoConference = 1,
  QEL_ROOMMEDIAFAILREASON_SignalingConnectionLost = 2,
  QEL_ROOMMEDIAFAILREASON_MediaConnectionLost = 3,
  QEL_ROOMMEDIAFAILREASON_MiscLocalError = 4,
  QEL_ROOMMEDIAFAILREASON_MiscRemoteError = 5,
};

enum QelRoomMediaDisableReason : QelInt {
  QEL_ROOMMEDIADISABLEREASON_Disabled = 0,
  QEL_ROOMMEDIADISABLEREASON_SignalingConnectionLost = 1,
  QEL_ROOMMEDIADISABLEREASON_MediaConnectionLost = 2,
  QEL_ROOMMEDIADISABLEREASON_Booted = 3,
  QEL_ROOMMEDIADISABLEREASON_SessionTerminated = 4,
  QEL_ROOMMEDIADISABLEREASON_ServerShuttingDown = 5,
  QEL_ROOMMEDIADISABLEREASON_ConferenceDestroyed = 6,
  QEL_ROOMMEDIADISABLEREASON_MiscLocalError = 7,
  QEL_ROOMMEDIADISABLEREASON_MiscRemoteError = 8,
};

enum QelRoomDeleteResult : QelInt {
  QEL_ROOMDELETERESULT_OK = 0,
  QEL_ROOMDELETERESULT_NoResponse = 1,
  QEL_ROOMDELETERESULT_Unauthorized = 2,
  QEL_ROOMDELETERESULT_OutOfResources = 3,
  QEL_ROOMDELETERESULT_MiscError = 4,
};

enum QelRoomWatchdogKind : QelInt {
  QEL_ROOMWATCHDOG_Membership = 0,
  QEL_ROOMWATCHDOG_Session = 1,
};

// Bounds on what signalling may make a room hold: participants beyond the
// first kQelRoomMaxParticipants are not added, conference information for
// unknown participants beyond kQelRoomMaxPendingParticipants is dropped,
// and only the first kQelRoomMaxSourcesPerParticipant descriptions of a
// participant are used.
constexpr QelSizeT kQelRoomMaxParticipants = 4096;
constexpr QelSizeT kQelRoomMaxPendingParticipants = 1024;
constexpr QelSizeT kQelRoomMaxSourcesPerParticipant = 64;

// One entry of the selection: slot -1 means not selected.
struct QelRoomSelectedParticipant {
  QelRemoteParticipant participant;
  QelActionToken joinedToken;
  QelInt slot;
  QelInt previousSlot;
};
QelRoomSelectedParticipant* QelRoomSelectedParticipantConstructCopy(QelRoomSelectedParticipant* entry,
                                                                    const QelRoomSelectedParticipant* other);
QelRoomSelectedParticipant* QelRoomSelectedParticipantAssign(QelRoomSelectedParticipant* entry,
                                                             const QelRoomSelectedParticipant* other);
void QelRoomSelectedParticipantDestruct(QelRoomSelectedParticipant* entry);
QEL_VECTOR_DECLARE(QelRoomSelectedParticipant)

struct QelRoomImpl;
QEL_SHAREDPTR_DECLARE(QelRoomImpl)
struct QelRoomReportGate;

typedef void (*QelRoomFavoriteResultCallback)(const QelRoom* room, QelBool favorite, QelRoomSetPropertiesResult result);
typedef void (*QelRoomDeleteResultCallback)(const QelRoom* room, QelRoomDeleteResult result);
typedef void (*QelRoomPropertiesChangedCallback)(const QelRoom* room, const QelRoomProperties* properties);

// What the room's resource manager decided, handed to the public room with
// the room and the hook's data; never once the room is going or terminated.
typedef void (*QelRoomEncoderConfigHook)(const QelRoom* room, void* data, QelUint sourceTag,
                                         const QelResourceManagerEncoderSettings* settings, void* encoder);
typedef void (*QelRoomSinkConfigHook)(const QelRoom* room, void* data, const QelVideoSinkConfiguration* configuration);
typedef void (*QelRoomSinkCountHook)(const QelRoom* room, void* data, QelUint count);
typedef void (*QelRoomResourceUpdateHook)(const QelRoom* room, void* data);
struct QelRoomResourceHooks {
  QelRoomEncoderConfigHook encoderConfig;
  void* encoderConfigData;
  QelRoomSinkConfigHook sinkConfig;
  void* sinkConfigData;
  QelRoomSinkCountHook sinkCount;
  void* sinkCountData;
  QelRoomResourceUpdateHook resourceUpdate;
  void* resourceUpdateData;
};

struct QelRoomImpl {
  // The three listeners the technology and the sources receive; the room
  // listener is the record's address.
  QelRoomListener roomListener;
  QelLocalSourceListener localSourceListener;
  QelRemoteSourceOwner remoteSourceListener;
  QelWeakPtr_QelRoomImpl self;
  // Held while a report runs, so that once termination has taken it no
  // report is running and none starts.
  QelMutex reportLock;
  QelRoomReportGate* reportGate;  // the reports under way
  QelMutex lock;                  // guards every member below but the media session
  QelVector_QelRemoteParticipant participants;
  QelVector_QelSessionSource pendingConferenceInfo;
  QelVector_QelRoomSelectedParticipant selectionCandidates;
  QelVector_QelRoomSelectedParticipant currentSelection;
  QelUint maxVideoSources;
  QelBool recomputeRunning;
  QelBool recomputeAgain;
  // The room's own media session, when it was not given a media table; the
  // remote sources reach it through sessionMedia.
  QelClientMediaSession session;
  QelBool hasSession;
  QelConferenceSessionMedia sessionMedia;
  QelConferenceMedia* media;
  QelVector_QelLocalSource localSources;  // the running ones
  // Local addresses held back until the technology's remote description
  // tells whether address updates are allowed (addressMode -1: not yet
  // known, 0: refused, other: allowed; back to -1 when media is disabled).
  QelVector_QelTransportAddress pendingAddresses;
  QelInt addressMode;
  QelRoomMediaState mediaState;
  QelInt routeState;   // 0 none, 1 requested, 2 acquired
  QelInt gatherState;  // 0 none, 1 gathering, 2 gathered
  QelUint nextLocalSourceNumber;
  QelUint maxAudioSources;
  QelRoomMembershipState membershipState;
  QelActionToken enteredToken;
  QelRoomExitReason exitReason;
  QelInt mediaTokenState;
  QelActionToken mediaToken;
  QelRoomMediaDisableReason mediaDisableReason;
  QelMediaReflector mediaReflector;  // sent with the media request when hasMediaReflector
  QelBool hasMediaReflector;
  // 30 s each on the client user's timer manager (none without one); the
  // session watchdog stays disabled when the user's ICE flag is off.
  QelTimeout sessionWatchdog;
  QelTimeout membershipWatchdog;
  QelBool hasWatchdogs;
  QelTime lastSessionKick;  // monotonic ns
  QelTime lastMediaTime;
  QelBool terminated;  // nothing is reported any more
  QelRoomResourceHooks resourceHooks;
  QelRoomFavoriteResultCallback favoriteResultCallback;
  QelRoomDeleteResultCallback deleteResultCallback;
  QelRoomPropertiesChangedCallback propertiesChangedCallback;
  QelRoomSignalingInterface* signaling;  // one reference
  QelClientUser* clientUser;
  QelAllocator* allocator;
  void* userData;
};

// A room over a technology's room interface (the caller keeps its own
// reference). With a null `media` the room builds its own media session
// through the client user; a given media table stands in for it (the room
// then has no media of its own to enable). Null without memory.
QelRoom* QelRoomConstructFromSignaling(QelRoom* room, QelClientUser* user, QelRoomSignalingInterface* signaling,
                                       QelConferenceMedia* media, QelAllocator* allocator);
// Asks the user's technology for the room and starts the membership; null
// when the technology gives no room. Without an id (null or empty) the
// technology names a new room and configures it with `properties`.
QelRoom* QelRoomConstructFromId(QelRoom* room, QelClientUser* user, const char* roomId,
                                const QelRoomProperties* properties, const char* service, QelConferenceMedia* media,
                                QelAllocator* allocator);
// A conversation room with one peer; the membership is not started.
QelRoom* QelRoomConstructConversation(QelRoom* room, QelClientUser* user, const char* peer, QelConferenceMedia* media,
                                      QelAllocator* allocator);

// Forwarders to the technology.
QelBool QelRoomEnter(const QelRoom* room);
QelBool QelRoomLeave(const QelRoom* room);
QelBool QelRoomReject(const QelRoom* room);
const QelString* QelRoomGetId(const QelRoom* room);
const char* QelRoomGetName(const QelRoom* room);
QelBool QelRoomInvite(const QelRoom* room, const QelString* address, const char* text);
QelBool QelRoomInviteN(const QelRoom* room, const QelVector_QelString* addresses, const char* text);
QelBool QelRoomSetSubject(const QelRoom* room, const char* subject);
QelBool QelRoomSendMessage(const QelRoom* room, const char* text);
QelBool QelRoomSendMessageAcknowledged(const QelRoom* room, QelUint64 messageId);
QelBool QelRoomSendTypingIndication(const QelRoom* room, QelInt state);
QelBool QelRoomSendShow(const QelRoom* room, const QelRoomShowTarget* target, QelBool flag1, QelBool flag2,
                        const QelShowParameters* parameters, QelInt value1, QelInt value2);
QelBool QelRoomSetFavorite(const QelRoom* room, QelBool favorite);
QelBool QelRoomDelete(const QelRoom* room);

// The room-property requests: the callback runs once with the room, the
// mapped result (and the properties, or null) and the caller's data, and
// never once the room is gone. False, with no callback, when the request
// could not be made.
typedef void (*QelRoomSetPropertiesCallback)(const QelRoom* room, QelRoomSetPropertiesResult result, void* data);
typedef void (*QelRoomGetPropertiesCallback)(const QelRoom* room, const QelRoomProperties* properties,
                                             QelRoomGetPropertiesResult result, void* data);
QelBool QelRoomSetRoomProperties(const QelRoom* room, const QelRoomProperties* properties,
                                 QelRoomSetPropertiesCallback callback, void* data);
QelBool QelRoomGetRoomProperties(const QelRoom* room, QelRoomGetPropertiesCallback callback, void* data);
// The public layer's name for QelRoomGetRoomProperties.
QelBool QelRoomGetProperties(const QelRoom* room, QelRoomGetPropertiesCallback callback, void* data);
// The room's history around a message or a moment: the callback runs once
// with the room and the technology's messages, total and code, unchanged;
// never once the room is gone.
typedef void (*QelRoomHistoryCallback)(const QelRoom* room, const QelVector_QelSharedPtr_QelChatMessage* messages,
                                       QelInt64 total, QelInt code, void* data);
QelBool QelRoomGetHistory(const QelRoom* room, const QelRoomHistoryQuery* query, QelRoomHistoryCallback callback,
                          void* data);
QelBool QelRoomIsHistoryAvailable(const QelRoom* room);
// The participant list of the room (slot 27): one id added or removed, or
// sets of ids.
QelBool QelRoomAddParticipant(const QelRoom* room, const char* participantId);
QelBool QelRoomRemoveParticipant(const QelRoom* room, const char* participantId);
QelBool QelRoomChangeParticipants(const QelRoom* room, const QelVector_QelString* add,
                                  const QelVector_QelString* remove);
// The local media state (slot 31): the whole record, or one of its values.
QelBool QelRoomSendMediaState(const QelRoom* room, const QelMediaState* state);
QelBool QelRoomSendMediaStateValue(const QelRoom* room, QelInt which, QelUint8 value);
// The public layer's media route: the descriptions start the room's
// address gathering, once per media start.
QelBool QelRoomSetMediaRoute(const QelRoom* room, const QelVector_QelMediaDescription* descriptions);

// Stored; sent at once only while entered, otherwise with the entry.
QelBool QelRoomSetMaxAudioSources(const QelRoom* room, QelUint count);
// Bounds the reported selection and recomputes it.
void QelRoomSetMaxVideoSources(const QelRoom* room, QelUint count);
// Appends counted copies of every participant.
QelBool QelRoomGetParticipants(const QelRoom* room, QelVector_QelRemoteParticipant* participants);
QelRoomMembershipState QelRoomGetMembershipState(const QelRoom* room);
QelRoomMediaState QelRoomGetMediaState(const QelRoom* room);

// Media: the route request, address gathering (with the given media
// descriptions, or the user's when null), enabling (route and gathering as
// needed, then the media request), a disable request.
QelBool QelRoomAcquireMediaRoute(const QelRoom* room);
QelBool QelRoomMediaReflectorAcquired(const QelRoom* room, const QelVector_QelMediaDescription* descriptions);
QelBool QelRoomEnableMedia(const QelRoom* room, const QelMediaReflector* reflector,
                           const QelVector_QelMediaDescription* descriptions);
QelBool QelRoomDisableMedia(const QelRoom* room);
// The room's media session; null when it was given a media table.
QelClientMediaSession* QelRoomGetMediaSession(const QelRoom* room);
// The embedded session's figures for the public statistics; without a
// session of its own the room answers -1, 0 or false.
QelInt QelRoomGetAvailableBandwidth(const QelRoom* room);
QelInt QelRoomGetReceiveBandwidth(const QelRoom* room);
QelUint QelRoomGetTotalRate(const QelRoom* room);
QelUint QelRoomGetReceiveRate(const QelRoom* room);
QelUint QelRoomGetCategoryRate(const QelRoom* room, QelSourceType category);
QelUint QelRoomGetCategoryReceiveRate(const QelRoom* room, QelSourceType category);
QelUint QelRoomGetRemoteMaxBandwidth(const QelRoom* room);
// Empties `descriptions`, then appends the session's; true when one was.
QelBool QelRoomGetMediaDescriptions(const QelRoom* room, QelVector_QelMediaDescription* descriptions);
void QelRoomSetPrecedence(const QelRoom* room, QelInt mediaType, QelInt rtp0, QelInt rtp1, QelInt rtp2, QelInt rtcp);
// New local addresses for the session (the user's when null): refused when
// the technology refuses address updates, held back while media is under
// way and that is not yet known, otherwise given to the session at once.
QelBool QelRoomSetLocalTransportAddresses(const QelRoom* room, const QelVector_QelTransportAddress* addresses);

// A local source on the room's media session; false without one. Sources
// are stopped before the room goes.
QelBool QelRoomCreateLocalSource(const QelRoom* room, QelLocalSource* source, QelSourceType type, const char* name,
                                 void* deviceContext);
// Appends counted copies of the running local sources.
QelBool QelRoomGetLocalSources(const QelRoom* room, QelVector_QelLocalSource* sources);
// Disables media, exits with reason left and stops the technology; nothing
// is reported after it returns.
void QelRoomTerminate(const QelRoom* room);

void QelRoomSetUserData(const QelRoom* room, void* userData);
void* QelRoomGetUserData(const QelRoom* room);
void QelRoomSetFavoriteResultCallback(const QelRoom* room, QelRoomFavoriteResultCallback callback);
void QelRoomSetDeleteResultCallback(const QelRoom* room, QelRoomDeleteResultCallback callback);
void QelRoomSetPropertiesChangedCallback(const QelRoom* room, QelRoomPropertiesChangedCallback callback);
void QelRoomSetEncoderConfigHook(const QelRoom* room, QelRoomEncoderConfigHook hook, void* data);
void QelRoomSetSinkConfigHook(const QelRoom* room, QelRoomSinkConfigHook hook, void* data);
void QelRoomSetSinkCountHook(const QelRoom* room, QelRoomSinkCountHook hook, void* data);
void QelRoomSetResourceUpdateHook(const QelRoom* room, QelRoomResourceUpdateHook hook, void* data);

// The room's resource manager: the sink limits and constraints of the
// renderers. False without a media session of the room's own, or when the
// manager refuses (it is built disabled unless the user's configuration
// enables it).
QelBool QelRoomSetMaxSinkCount(const QelRoom* room, QelUint count);
QelBool QelRoomClearMaxSinkCount(const QelRoom* room);
QelBool QelRoomUpdateVideoSinkConstraints(const QelRoom* room, const QelVideoSinkConstraints* sink);
QelBool QelRoomRemoveVideoSinkConstraints(const QelRoom* room, const QelVideoSinkKey* key);
QelBool QelRoomProcessVideoSinkConstraints(const QelRoom* room);
// The manager's measurements; 0 without a media session of the room's own.
QelUint QelRoomGetAverageCpuUsage(const QelRoom* room);
QelUint64 QelRoomGetEncodePixelRateCapacity(const QelRoom* room);
QelUint64 QelRoomGetDecodePixelRateCapacity(const QelRoom* room);
QelUint64 QelRoomGetEncodeCpuPixelRate(const QelRoom* room);
QelUint64 QelRoomGetEncodeBitRatePixelRate(const QelRoom* room);
QelUint64 QelRoomGetDecodeCpuPixelRate(const QelRoom* room);
QelUint64 QelRoomGetDecodeBitRatePixelRate(const QelRoom* room);
// One entry per media connection of the room's session.
QelBool QelRoomGetConnectionStatistics(const QelRoom* room, QelVector_QelMediaConnectionStatistics* statistics);

// The code mappings of the technology's results.
QelRoomCreateResult QelRoomCreateResultFromCode(QelInt code);
QelRoomEnterResult QelRoomEnterResultFromCode(QelInt code);
QelRoomExitReason QelRoomExitReasonFromCode(QelInt code);
QelRoomMediaFailReason QelRoomMediaFailReasonFromCode(QelInt code);
QelRoomMediaDisableReason QelRoomMediaDisableReasonFromCode(QelInt code);
QelRoomSetPropertiesResult QelRoomSetPropertiesResultFromCode(QelInt code);
QelRoomGetPropertiesResult QelRoomGetPropertiesResultFromCode(QelInt code);
QelRoomDeleteResult QelRoomDeleteResultFromCode(QelInt code);
