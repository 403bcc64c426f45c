// The host side of multi-user rooms, for an XMPP service running as a
// component: stanzas to a room or an occupant address become calls of a
// listener (the application that owns the rooms and decides every join,
// message and change), and the operations below let that listener answer
// joins and speak to occupants. No room state is kept here: every operation
// is given the records it needs.
//
// The embedding service constructs one with its connection, routes room
// presences, messages and iq requests to the handlers below, and exposes the
// operation table. Handlers run on the connection's network thread,
// operations on the listener's. The lock is held only around listener calls
// and the listener's replacement, never while sending.
#pragma once

#include "Client/Model/QelContactPresence.h"
#include "Client/Model/QelRoomContainers.h"
#include "Client/Model/QelRoomProperties.h"
#include "Client/Model/QelSearchResult.h"
#include "Client/Model/QelSearchService.h"
#include "Os/QelMutex.h"
#include "Os/QelProperties.h"
#include "Session/QelRoomService.h"
#include "Xmpp/Bindings/QelXmppAdvancedSearchRecords.h"
#include "Xmpp/Bindings/QelXmppMucMediaRecords.h"
#include "Xmpp/Bindings/QelXmppStanza.h"
#include "Xmpp/QelXmppRoomServiceRecords.h"
#include "Xmpp/QelXmppSignalingConnection.h"

struct QelXmppRoomService;
struct QelXmppRoomServiceListener;

// Listener result codes; any other non-zero code is a refusal too.
enum : QelInt {
  QEL_XMPPROOMSERVICE_Ok = 0,
  QEL_XMPPROOMSERVICE_Unavailable = 1,  // also what every request gets without a listener
  QEL_XMPPROOMSERVICE_NotFound = 2,
  QEL_XMPPROOMSERVICE_NoSuchRoom = 3,
  QEL_XMPPROOMSERVICE_Forbidden = 4,
  QEL_XMPPROOMSERVICE_NotAcceptable = 5,
};

// Chat states as the listener sees them.
enum : QelInt {
  QEL_XMPPROOMCHATSTATE_Active = 0,
  QEL_XMPPROOMCHATSTATE_Composing = 1,
  QEL_XMPPROOMCHATSTATE_Gone = 2,
  QEL_XMPPROOMCHATSTATE_Inactive = 3,
  QEL_XMPPROOMCHATSTATE_Paused = 4,
  QEL_XMPPROOMCHATSTATE_None = 5,
};

// Reasons of QelXmppRoomServiceReject.
enum : QelInt {
  QEL_XMPPROOMREJECT_NotAuthorized = 1,
  QEL_XMPPROOMREJECT_NoSuchRoom = 2,
  QEL_XMPPROOMREJECT_Busy = 3,
  QEL_XMPPROOMREJECT_MembersOnly = 4,
  QEL_XMPPROOMREJECT_Banned = 5,
};

// A participant handed to and by the listener is a QelRoomServiceJoinRequest:
// its level is the QelRoomClearance, its kind the QelContactPresenceState
// and its text the status. Addresses are prepared texts; "room" is a room's
// bare address, "requester" the bare address of whoever asks. Results are
// the codes above.
struct QelXmppRoomServiceListenerOps {
  void (*joinRequested)(QelXmppRoomServiceListener* listener, QelXmppRoomService* service,
                        const QelRoomServiceOccupant* occupant, const QelRoomHistoryRequest* history);
  QelInt (*leaveRequested)(QelXmppRoomServiceListener* listener, const QelString* room, const QelString* user);
  void (*getParticipants)(QelXmppRoomServiceListener* listener, void* roomContext, const QelString* user,
                          QelVector_QelRoomServiceJoinRequest* participants, QelBool* semiAnonymous);
  void (*joinAccepted)(QelXmppRoomServiceListener* listener, void* roomContext, const QelString* user,
                       void* callerValue);
  QelInt (*getHistory)(QelXmppRoomServiceListener* listener, const QelString* room, const QelString* requester,
                       const QelXmppRoomHistoryQuery* query, QelRoomHistory* history);
  void (*presenceChanged)(QelXmppRoomServiceListener* listener, const QelString* room, const QelString* user,
                          const QelContactPresence* presence);
  void (*subjectReceived)(QelXmppRoomServiceListener* listener, const QelString* room, const QelString* sender,
                          const QelString* subject);
  // `reserved` is always 0.
  void (*messageReceived)(QelXmppRoomServiceListener* listener, const QelString* room, const QelString* sender,
                          const QelString* body, QelInt reserved, QelBool active);
  void (*messageAcknowledged)(QelXmppRoomServiceListener* listener, const QelString* room, const QelString* sender,
                              QelInt64 messageId);
  void (*chatStateReceived)(QelXmppRoomServiceListener* listener, const QelString* room, const QelString* sender,
                            QelInt chatState);
  QelInt (*setRoomProperties)(QelXmppRoomServiceListener* listener, const QelString* room, const QelString* requester,
                              const QelRoomProperties* properties);
  QelInt (*getRoomProperties)(QelXmppRoomServiceListener* listener, const QelString* room, const QelString* requester,
                              QelRoomProperties* properties);
  QelInt (*setClearances)(QelXmppRoomServiceListener* listener, const QelString* room, const QelString* requester,
                          const QelVector_QelPair_QelString__QelRoomClearance* clearances);
  void* unused;
  // mask: bit n asks for clearance n.
  QelInt (*getUsersByClearance)(QelXmppRoomServiceListener* listener, const QelString* room, const QelString* requester,
                                QelUint mask, QelVector_QelPair_QelString__QelRoomClearance* users);
  // occupant: the room address, "/" and the nick.
  QelInt (*setModerator)(QelXmppRoomServiceListener* listener, const QelString* room, const QelString* requester,
                         const QelString* occupant, QelBool grant);
  // reason may be null.
  QelInt (*kickOccupant)(QelXmppRoomServiceListener* listener, const QelString* room, const QelString* requester,
                         const QelString* occupant, const QelString* reason);
  QelInt (*inviteRequested)(QelXmppRoomServiceListener* listener, const QelString* room, const QelString* inviter,
                            const QelString* invitee, QelString* text);
  QelInt (*getUniqueRoomName)(QelXmppRoomServiceListener* listener, const QelString* requester, QelString* room);
  QelInt (*getBasicSearchFields)(QelXmppRoomServiceListener* listener, const QelString* requester,
                                 QelVector_QelSearchField* fields);
  QelInt (*basicSearch)(QelXmppRoomServiceListener* listener, const QelString* requester,
                        const QelVector_QelSearchFieldValue* values, QelUint startIndex, QelUint maxResults,
                        QelSearchResult* result);
  QelInt (*getAdvancedSearchFields)(QelXmppRoomServiceListener* listener, const QelString* requester,
                                    QelSearchFieldsResult* fields);
  QelInt (*advancedSearch)(QelXmppRoomServiceListener* listener, const QelString* requester,
                           const QelXmppAdvancedSearchFindType* find,
                           const QelVector_QelXmppAdvancedSearchReturnFieldType* returnFields,
                           const QelVector_QelXmppAdvancedSearchOrderbyType* orderBy, QelUint offset,
                           QelUint maxResults, QelSearchResult* result);
  QelInt (*getAdvancedSearchFieldsOfType)(QelXmppRoomServiceListener* listener, const QelString* type,
                                          const QelString* requester, QelSearchFieldsResult* fields);
  QelInt (*advancedSearchOfType)(QelXmppRoomServiceListener* listener, const QelString* type,
                                 const QelString* requester, const QelXmppAdvancedSearchFindType* find,
                                 const QelVector_QelXmppAdvancedSearchReturnFieldType* returnFields,
                                 const QelVector_QelXmppAdvancedSearchOrderbyType* orderBy, QelUint offset,
                                 QelUint maxResults, QelSearchResult* result);
  // participants: null when the query named none.
  QelInt (*getMessageCursor)(QelXmppRoomServiceListener* listener, const QelString* room, const QelString* requester,
                             const QelVector_QelString* participants, QelVector_QelRoomCursorPosition* positions);
  QelInt (*mediaStartReceived)(QelXmppRoomServiceListener* listener, const QelString* room, const QelString* requester,
                               const QelXmppMucMediaStart* start);
};

struct QelXmppRoomServiceListener {
  const QelXmppRoomServiceListenerOps* ops;
};

// The operations the listener answers with, in table order. `participant`
// is a QelRoomServiceJoinRequest as above.
struct QelXmppRoomServiceOps {
  QelBool (*accept)(QelXmppRoomService* service, void* roomContext, const QelRoomServiceJoinRequest* participant,
                    void* callerValue);
  QelBool (*reject)(QelXmppRoomService* service, const QelRoomServiceOccupant* occupant, QelInt reason);
  QelBool (*boot)(QelXmppRoomService* service, const QelRoomServiceOccupant* occupant,
                  const QelRoomServiceOccupant* actor, const QelString* reason);
  QelBool (*notifyJoined)(QelXmppRoomService* service, const QelRoomServiceOccupant* recipient,
                          const QelRoomServiceJoinRequest* participant, QelBool semiAnonymous);
  QelBool (*notifyLeft)(QelXmppRoomService* service, const QelRoomServiceOccupant* recipient,
                        const QelRoomServiceJoinRequest* participant, QelBool semiAnonymous);
  QelBool (*sendPresence)(QelXmppRoomService* service, const QelRoomServiceOccupant* recipient,
                          const QelRoomServiceJoinRequest* participant, QelBool semiAnonymous);
  QelBool (*sendSubject)(QelXmppRoomService* service, const QelRoomServiceOccupant* recipient,
                         const QelRoomServiceOccupant* setter, const QelString* subject);
  QelBool (*sendMessage)(QelXmppRoomService* service, const QelRoomServiceOccupant* recipient,
                         const QelRoomServiceMessage* message, QelBool live, QelBool semiAnonymous);
  QelBool (*sendMessageAck)(QelXmppRoomService* service, const QelRoomServiceOccupant* recipient,
                            const QelRoomServiceOccupant* sender, QelInt64 messageId);
  QelBool (*sendChatState)(QelXmppRoomService* service, const QelRoomServiceOccupant* recipient,
                           const QelRoomServiceOccupant* subject, QelInt chatState);
  QelBool (*sendMediaConference)(QelXmppRoomService* service, const QelRoomServiceOccupant* occupant,
                                 const QelString* reflector, const QelString* conferenceId, QelProperties* properties);
  QelBool (*sendMediaState)(QelXmppRoomService* service, const QelRoomServiceOccupant* occupant, QelUint state);
};

extern const QelXmppRoomServiceOps QelXmppRoomServiceOperations;

struct QelXmppRoomService {
  const QelXmppRoomServiceOps* ops;
  QelMutex lock;
  QelXmppRoomServiceListener* listener;    // null until set
  QelXmppSignalingConnection* connection;  // not owned
  QelAllocator* allocator;
};

QelXmppRoomService* QelXmppRoomServiceConstruct(QelXmppRoomService* service, QelXmppSignalingConnection* connection,
                                                QelAllocator* allocator);
void QelXmppRoomServiceDestruct(QelXmppRoomService* service);
// Null removes the listener; waits for a listener call in progress.
void QelXmppRoomServiceSetListener(QelXmppRoomService* service, QelXmppRoomServiceListener* listener);

// The operations (see QelXmppRoomServiceOps).
QelBool QelXmppRoomServiceAccept(QelXmppRoomService* service, void* roomContext,
                                 const QelRoomServiceJoinRequest* participant, void* callerValue);
QelBool QelXmppRoomServiceReject(QelXmppRoomService* service, const QelRoomServiceOccupant* occupant, QelInt reason);
QelBool QelXmppRoomServiceBoot(QelXmppRoomService* service, const QelRoomServiceOccupant* occupant,
                               const QelRoomServiceOccupant* actor, const QelString* reason);
QelBool QelXmppRoomServiceNotifyJoined(QelXmppRoomService* service, const QelRoomServiceOccupant* recipient,
                                       const QelRoomServiceJoinRequest* participant, QelBool semiAnonymous);
QelBool QelXmppRoomServiceNotifyLeft(QelXmppRoomService* service, const QelRoomServiceOccupant* recipient,
                                     const QelRoomServiceJoinRequest* participant, QelBool semiAnonymous);
QelBool QelXmppRoomServiceSendPresence(QelXmppRoomService* service, const QelRoomServiceOccupant* recipient,
                                       const QelRoomServiceJoinRequest* participant, QelBool semiAnonymous);
QelBool QelXmppRoomServiceSendSubject(QelXmppRoomService* service, const QelRoomServiceOccupant* recipient,
                                      const QelRoomServiceOccupant* setter, const QelString* subject);
QelBool QelXmppRoomServiceSendMessage(QelXmppRoomService* service, const QelRoomServiceOccupant* recipient,
                                      const QelRoomServiceMessage* message, QelBool live, QelBool semiAnonymous);
QelBool QelXmppRoomServiceSendMessageAck(QelXmppRoomService* service, const QelRoomServiceOccupant* recipient,
                                         const QelRoomServiceOccupant* sender, QelInt64 messageId);
QelBool QelXmppRoomServiceSendChatState(QelXmppRoomService* service, const QelRoomServiceOccupant* recipient,
                                        const QelRoomServiceOccupant* subject, QelInt chatState);
QelBool QelXmppRoomServiceSendMediaConference(QelXmppRoomService* service, const QelRoomServiceOccupant* occupant,
                                              const QelString* reflector, const QelString* conferenceId,
                                              QelProperties* properties);
QelBool QelXmppRoomServiceSendMediaState(QelXmppRoomService* service, const QelRoomServiceOccupant* occupant,
                                         QelUint state);

// Stanzas to hosted rooms, from the service's routing on a component
// connection. Presences must carry "from" and "to"; messages "from" and
// "to" and not be of type error.
void QelXmppRoomServiceProcessPresence(QelXmppRoomService* service, const QelXmppPresence* presence);
void QelXmppRoomServiceProcessMessage(QelXmppRoomService* service, const QelXmppMessage* message);

// Room requests: each fills the prepared reply (a payload, a stanza error,
// or nothing) that the service sends afterwards. The request carries "from"
// and "to".
void QelXmppRoomServiceProcessAdminQuery(QelXmppRoomService* service, const QelXmppIq* request, QelXmppIq* reply);
void QelXmppRoomServiceProcessOwnerQuery(QelXmppRoomService* service, const QelXmppIq* request, QelXmppIq* reply);
void QelXmppRoomServiceProcessUnique(QelXmppRoomService* service, const QelXmppIq* request, QelXmppIq* reply);
void QelXmppRoomServiceProcessHistory(QelXmppRoomService* service, const QelXmppIq* request, QelXmppIq* reply);
void QelXmppRoomServiceProcessCursor(QelXmppRoomService* service, const QelXmppIq* request, QelXmppIq* reply);
void QelXmppRoomServiceProcessMediaStart(QelXmppRoomService* service, const QelXmppIq* request, QelXmppIq* reply);
void QelXmppRoomServiceProcessMediaStop(QelXmppRoomService* service, const QelXmppIq* request, QelXmppIq* reply);

// A listener result as the reply's stanza error; 0 leaves the reply alone.
void QelXmppRoomServiceReplyError(QelXmppIq* reply, QelInt result, QelAllocator* allocator);

// The service's search and discovery answers consult the listener through
// these; each returns the listener's code, or 1 without a listener.
QelInt QelXmppRoomServiceGetBasicSearchFields(QelXmppRoomService* service, const QelString* requester,
                                              QelVector_QelSearchField* fields);
QelInt QelXmppRoomServiceBasicSearch(QelXmppRoomService* service, const QelString* requester,
                                     const QelVector_QelSearchFieldValue* values, QelUint startIndex,
                                     QelUint maxResults, QelSearchResult* result);
QelInt QelXmppRoomServiceGetAdvancedSearchFields(QelXmppRoomService* service, const QelString* requester,
                                                 QelSearchFieldsResult* fields);
QelInt QelXmppRoomServiceAdvancedSearch(QelXmppRoomService* service, const QelString* requester,
                                        const QelXmppAdvancedSearchFindType* find,
                                        const QelVector_QelXmppAdvancedSearchReturnFieldType* returnFields,
                                        const QelVector_QelXmppAdvancedSearchOrderbyType* orderBy, QelUint offset,
                                        QelUint maxResults, QelSearchResult* result);
QelInt QelXmppRoomServiceGetAdvancedSearchFieldsOfType(QelXmppRoomService* service, const QelString* type,
                                                       const QelString* requester, QelSearchFieldsResult* fields);
QelInt QelXmppRoomServiceAdvancedSearchOfType(QelXmppRoomService* service, const QelString* type,
                                              const QelString* requester, const QelXmppAdvancedSearchFindType* find,
                                              const QelVector_QelXmppAdvancedSearchReturnFieldType* returnFields,
                                              const QelVector_QelXmppAdvancedSearchOrderbyType* orderBy, QelUint offset,
                                              QelUint maxResults, QelSearchResult* result);
// True only when a listener is set and answered 0.
QelBool QelXmppRoomServiceGetRoomProperties(QelXmppRoomService* service, const QelString* room,
                                            const QelString* requester, QelRoomProperties* properties);
