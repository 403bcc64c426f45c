// Doubles for the hosted-room service: a listener that writes every call as
// one line and answers from what the test set, and the stanza handler of a
// component connection that routes room stanzas and requests to the room
// service as the XMPP service does.
#pragma once

#include "Xmpp/QelXmppRoomService.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace qel::test {

struct RoomParticipantSpec {
  std::string nick;
  std::string full;  // the occupant's user full address
  QelInt clearance;
  QelInt state;  // QelContactPresenceState
  std::string status;
};

class RecordingRoomListener {
 public:
  RecordingRoomListener() = default;
  RecordingRoomListener(const RecordingRoomListener&) = delete;
  RecordingRoomListener& operator=(const RecordingRoomListener&) = delete;
  QelXmppRoomServiceListener* listener() { return &hook_.base; }

  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> hold(lock_);
    return calls_;
  }
  void Clear() {
    std::lock_guard<std::mutex> hold(lock_);
    calls_.clear();
  }
  bool Has(const std::string& call) {
    std::lock_guard<std::mutex> hold(lock_);
    for (const std::string& c : calls_) {
      if (c == call) return true;
    }
    return false;
  }

  // What each slot answers by name; 0 unless set.
  std::map<std::string, QelInt> results;
  std::string room = "coven@rooms.example.org";  // of the participants listed
  std::vector<RoomParticipantSpec> participants;
  QelBool semiAnonymous = false;
  std::vector<std::pair<std::string, QelInt>> users;  // GetUsersByClearance
  std::string uniqueRoom;
  QelRoomHistory* history = nullptr;                                               // copied out when set
  std::vector<std::pair<std::string, QelInt64>> cursors;                           // GetMessageCursor
  std::function<void(QelXmppRoomService*, const QelRoomServiceOccupant*)> onJoin;  // after recording
  std::function<void(QelRoomProperties*)> fillProperties;

  static std::string Text(const QelString* s) { return s != nullptr ? QelStringCStr(s) : "(null)"; }

 private:
  // The listener record first, then the way back to this object.
  struct Hook {
    QelXmppRoomServiceListener base;
    RecordingRoomListener* self;
  };
  static RecordingRoomListener* Of(QelXmppRoomServiceListener* l) { return reinterpret_cast<Hook*>(l)->self; }
  QelInt Note(const std::string& name, const std::string& line) {
    std::lock_guard<std::mutex> hold(lock_);
    calls_.push_back(line);
    const auto at = results.find(name);
    return at == results.end() ? 0 : at->second;
  }

  static void JoinRequested(QelXmppRoomServiceListener* l, QelXmppRoomService* service,
                            const QelRoomServiceOccupant* occupant, const QelRoomHistoryRequest* history) {
    std::string given;
    const char* names[] = {"maxchars", "maxstanzas", "seconds", "since"};
    const long long values[] = {history->maxChars, history->maxStanzas, history->seconds, history->since};
    for (QelSizeT bit = 0; bit < 4; ++bit) {
      if (QelRoomHistoryRequestIsGiven(history, bit))
        given += std::string(" ") + names[bit] + "=" + std::to_string(values[bit]);
    }
    const QelComponentPropertiesContent* content =
        QelComponentPropertiesGetContent(QelRoomServiceOccupantGetProperties(occupant));
    const QelString* name = content != nullptr ? QelComponentPropertiesContentGetName(content) : nullptr;
    Of(l)->Note("join", "join " + Text(QelRoomServiceOccupantGetRoomAddress(occupant)) +
                            " nick=" + Text(QelRoomServiceOccupantGetNickname(occupant)) +
                            " user=" + Text(QelRoomServiceOccupantGetFurtherAddress(occupant)) +
                            " full=" + Text(QelRoomServiceOccupantGetUserAddress(occupant)) +
                            (name != nullptr ? " name=" + Text(name) : "") + given);
    if (Of(l)->onJoin) Of(l)->onJoin(service, occupant);
  }
  static QelInt LeaveRequested(QelXmppRoomServiceListener* l, const QelString* room, const QelString* user) {
    return Of(l)->Note("leave", "leave " + Text(room) + " " + Text(user));
  }
  static void GetParticipants(QelXmppRoomServiceListener* l, void*, const QelString* user,
                              QelVector_QelRoomServiceJoinRequest* out, QelBool* semiAnonymous) {
    RecordingRoomListener* self = Of(l);
    self->Note("participants", "participants " + Text(user));
    for (const RoomParticipantSpec& p : self->participants) {
      QelRoomServiceOccupant occupant;
      QelRoomServiceOccupantCreate(&occupant, p.nick.c_str(), self->room.c_str(), "", p.full.c_str(), p.nick.c_str(),
                                   nullptr, out->allocator);
      QelRoomServiceJoinRequest participant;
      QelRoomServiceJoinRequestCreate(&participant, &occupant, p.clearance, p.state, p.status.c_str(), out->allocator);
      QelVector_QelRoomServiceJoinRequestPushBack(out, &participant);
      QelSharedPtr_QelRoomServiceJoinRequestImplDestruct(&participant);
      QelSharedPtr_QelRoomServiceOccupantImplDestruct(&occupant);
    }
    *semiAnonymous = self->semiAnonymous;
  }
  static void JoinAccepted(QelXmppRoomServiceListener* l, void*, const QelString* user, void* callerValue) {
    Of(l)->Note("accepted", "accepted " + Text(user) + " " + std::to_string(reinterpret_cast<uintptr_t>(callerValue)));
  }
  static QelInt GetHistory(QelXmppRoomServiceListener* l, const QelString* room, const QelString* requester,
                           const QelXmppRoomHistoryQuery* q, QelRoomHistory* out) {
    RecordingRoomListener* self = Of(l);
    const QelInt result =
        self->Note("history", "history " + Text(room) + " " + Text(requester) + " kind=" + std::to_string(q->apexKind) +
                                  " apex=" + std::to_string(q->apex) + " before=" + std::to_string(q->before) +
                                  " after=" + std::to_string(q->after));
    if (self->history != nullptr) {
      QelVector_QelRoomHistoryEntryAssign(&out->entries, &self->history->entries);
      out->count = self->history->count;
    }
    return result;
  }
  static void PresenceChanged(QelXmppRoomServiceListener* l, const QelString* room, const QelString* user,
                              const QelContactPresence* presence) {
    Of(l)->Note("presence", "presence " + Text(room) + " " + Text(user) + " state=" + std::to_string(presence->state) +
                                " status=" + Text(&presence->status));
  }
  static void SubjectReceived(QelXmppRoomServiceListener* l, const QelString* room, const QelString* sender,
                              const QelString* subject) {
    Of(l)->Note("subject", "subject " + Text(room) + " " + Text(sender) + " " + Text(subject));
  }
  static void MessageReceived(QelXmppRoomServiceListener* l, const QelString* room, const QelString* sender,
                              const QelString* body, QelInt, QelBool active) {
    Of(l)->Note("message",
                "message " + Text(room) + " " + Text(sender) + " " + Text(body) + " active=" + std::to_string(active));
  }
  static void MessageAcknowledged(QelXmppRoomServiceListener* l, const QelString* room, const QelString* sender,
                                  QelInt64 id) {
    Of(l)->Note("ack", "ack " + Text(room) + " " + Text(sender) + " " + std::to_string(id));
  }
  static void ChatStateReceived(QelXmppRoomServiceListener* l, const QelString* room, const QelString* sender,
                                QelInt state) {
    Of(l)->Note("chatstate", "chatstate " + Text(room) + " " + Text(sender) + " " + std::to_string(state));
  }
  static QelInt SetRoomProperties(QelXmppRoomServiceListener* l, const QelString* room, const QelString* requester,
                                  const QelRoomProperties* properties) {
    return Of(l)->Note("setproperties", "setproperties " + Text(room) + " " + Text(requester) +
                                            " name=" + Text(&properties->name) +
                                            " membersOnly=" + std::to_string(properties->membersOnly));
  }
  static QelInt GetRoomProperties(QelXmppRoomServiceListener* l, const QelString* room, const QelString* requester,
                                  QelRoomProperties* properties) {
    RecordingRoomListener* self = Of(l);
    const QelInt result = self->Note("getproperties", "getproperties " + Text(room) + " " + Text(requester));
    if (self->fillProperties) self->fillProperties(properties);
    return result;
  }
  static QelInt SetClearances(QelXmppRoomServiceListener* l, const QelString* room, const QelString* requester,
                              const QelVector_QelPair_QelString__QelRoomClearance* clearances) {
    std::string line = "setclearances " + Text(room) + " " + Text(requester);
    for (const auto* p = clearances->begin; p != clearances->end; ++p)
      line += " " + Text(&p->first) + ":" + std::to_string(p->second);
    return Of(l)->Note("setclearances", line);
  }
  static QelInt GetUsersByClearance(QelXmppRoomServiceListener* l, const QelString* room, const QelString* requester,
                                    QelUint mask, QelVector_QelPair_QelString__QelRoomClearance* out) {
    RecordingRoomListener* self = Of(l);
    const QelInt result =
        self->Note("users", "users " + Text(room) + " " + Text(requester) + " mask=" + std::to_string(mask));
    for (const auto& [address, clearance] : self->users) {
      QelPair_QelString__QelRoomClearance pair;
      QelStringConstructCStr(&pair.first, address.c_str(), out->allocator);
      pair.second = static_cast<QelRoomClearance>(clearance);
      QelVector_QelPair_QelString__QelRoomClearancePushBack(out, &pair);
      QelStringDestruct(&pair.first);
    }
    return result;
  }
  static QelInt SetModerator(QelXmppRoomServiceListener* l, const QelString* room, const QelString* requester,
                             const QelString* occupant, QelBool grant) {
    return Of(l)->Note("moderator", "moderator " + Text(room) + " " + Text(requester) + " " + Text(occupant) + " " +
                                        std::to_string(grant));
  }
  static QelInt KickOccupant(QelXmppRoomServiceListener* l, const QelString* room, const QelString* requester,
                             const QelString* occupant, const QelString* reason) {
    return Of(l)->Note("kick",
                       "kick " + Text(room) + " " + Text(requester) + " " + Text(occupant) + " " + Text(reason));
  }
  static QelInt InviteRequested(QelXmppRoomServiceListener* l, const QelString* room, const QelString* inviter,
                                const QelString* invitee, QelString*) {
    return Of(l)->Note("invite", "invite " + Text(room) + " " + Text(inviter) + " " + Text(invitee));
  }
  static QelInt GetUniqueRoomName(QelXmppRoomServiceListener* l, const QelString* requester, QelString* room) {
    RecordingRoomListener* self = Of(l);
    const QelInt result = self->Note("unique", "unique " + Text(requester));
    QelStringAssignCStr(room, self->uniqueRoom.c_str());
    return result;
  }
  static QelInt GetBasicSearchFields(QelXmppRoomServiceListener* l, const QelString* requester,
                                     QelVector_QelSearchField*) {
    return Of(l)->Note("basicfields", "basicfields " + Text(requester));
  }
  static QelInt BasicSearch(QelXmppRoomServiceListener* l, const QelString* requester,
                            const QelVector_QelSearchFieldValue*, QelUint start, QelUint max, QelSearchResult*) {
    return Of(l)->Note("basicsearch",
                       "basicsearch " + Text(requester) + " " + std::to_string(start) + " " + std::to_string(max));
  }
  static QelInt GetAdvancedSearchFields(QelXmppRoomServiceListener* l, const QelString* requester,
                                        QelSearchFieldsResult*) {
    return Of(l)->Note("advancedfields", "advancedfields " + Text(requester));
  }
  static QelInt AdvancedSearch(QelXmppRoomServiceListener* l, const QelString* requester,
                               const QelXmppAdvancedSearchFindType*,
                               const QelVector_QelXmppAdvancedSearchReturnFieldType*,
                               const QelVector_QelXmppAdvancedSearchOrderbyType*, QelUint offset, QelUint max,
                               QelSearchResult*) {
    return Of(l)->Note("advancedsearch",
                       "advancedsearch " + Text(requester) + " " + std::to_string(offset) + " " + std::to_string(max));
  }
  static QelInt GetAdvancedSearchFieldsOfType(QelXmppRoomServiceListener* l, const QelString* type,
                                              const QelString* requester, QelSearchFieldsResult*) {
    return Of(l)->Note("advancedfieldsoftype", "advancedfieldsoftype " + Text(type) + " " + Text(requester));
  }
  static QelInt AdvancedSearchOfType(QelXmppRoomServiceListener* l, const QelString* type, const QelString* requester,
                                     const QelXmppAdvancedSearchFindType*,
                                     const QelVector_QelXmppAdvancedSearchReturnFieldType*,
                                     const QelVector_QelXmppAdvancedSearchOrderbyType*, QelUint offset, QelUint max,
                                     QelSearchResult*) {
    return Of(l)->Note("advancedsearchoftype", "advancedsearchoftype " + Text(type) + " " + Text(requester) + " " +
                                                   std::to_string(offset) + " " + std::to_string(max));
  }
  static QelInt GetMessageCursor(QelXmppRoomServiceListener* l, const QelString* room, const QelString* requester,
                                 const QelVector_QelString* participants, QelVector_QelRoomCursorPosition* out) {
    RecordingRoomListener* self = Of(l);
    std::string line = "cursor " + Text(room) + " " + Text(requester);
    if (participants == nullptr) line += " (all)";
    for (const QelString* p = participants != nullptr ? participants->begin : nullptr;
         participants != nullptr && p != participants->end; ++p)
      line += " " + Text(p);
    const QelInt result = self->Note("cursor", line);
    for (const auto& [participant, position] : self->cursors) {
      QelRoomCursorPosition entry;
      QelRoomCursorPositionConstruct(&entry, participant.c_str(), position, out->allocator);
      QelVector_QelRoomCursorPositionPushBack(out, &entry);
      QelRoomCursorPositionDestruct(&entry);
    }
    return result;
  }
  static QelInt MediaStartReceived(QelXmppRoomServiceListener* l, const QelString* room, const QelString* requester,
                                   const QelXmppMucMediaStart*) {
    return Of(l)->Note("mediastart", "mediastart " + Text(room) + " " + Text(requester));
  }

  static constexpr QelXmppRoomServiceListenerOps kOps = {
      JoinRequested,        LeaveRequested,
      GetParticipants,      JoinAccepted,
      GetHistory,           PresenceChanged,
      SubjectReceived,      MessageReceived,
      MessageAcknowledged,  ChatStateReceived,
      SetRoomProperties,    GetRoomProperties,
      SetClearances,        nullptr,
      GetUsersByClearance,  SetModerator,
      KickOccupant,         InviteRequested,
      GetUniqueRoomName,    GetBasicSearchFields,
      BasicSearch,          GetAdvancedSearchFields,
      AdvancedSearch,       GetAdvancedSearchFieldsOfType,
      AdvancedSearchOfType, GetMessageCursor,
      MediaStartReceived,
  };

  Hook hook_{{&kOps}, this};
  std::mutex lock_;
  std::vector<std::string> calls_;
};

// The stanza handler of a component connection, routing to a room service
// the way the XMPP service's routing does: presences and messages with a
// "to", room requests by their payload.
struct RoomServiceRouter {
  QelXmppRoomService* service = nullptr;
  std::mutex lock;
  bool established = false;

  static RoomServiceRouter* Of(void* handler) { return static_cast<RoomServiceRouter*>(handler); }
  static void Established(void* handler) {
    std::lock_guard<std::mutex> hold(Of(handler)->lock);
    Of(handler)->established = true;
  }
  static void Presence(void* handler, const QelXmppPresence* presence) {
    if (QelXmppPresenceGetFrom(presence) != nullptr && QelXmppPresenceGetTo(presence) != nullptr)
      QelXmppRoomServiceProcessPresence(Of(handler)->service, presence);
  }
  static void Message(void* handler, const QelXmppMessage* message) {
    const QelXmppMessageAttrsType* type = QelXmppMessageGetType(message);
    if (QelXmppMessageGetFrom(message) != nullptr && QelXmppMessageGetTo(message) != nullptr &&
        (type == nullptr || *type != QEL_XMPPMESSAGEATTRSTYPE_error))
      QelXmppRoomServiceProcessMessage(Of(handler)->service, message);
  }
  static void Request(void* handler, const QelXmppIq* request, QelXmppIq* reply) {
    QelXmppRoomService* service = Of(handler)->service;
    const QelXmppIqPayload* payload = QelXmppIqGetPayload(request);
    switch (payload != nullptr ? QelXmppIqPayloadGetType(payload) : 0) {
      case 15: QelXmppRoomServiceProcessAdminQuery(service, request, reply); break;
      case 16: QelXmppRoomServiceProcessCursor(service, request, reply); break;
      case 17: QelXmppRoomServiceProcessMediaStart(service, request, reply); break;
      case 18: QelXmppRoomServiceProcessMediaStop(service, request, reply); break;
      case 21: QelXmppRoomServiceProcessOwnerQuery(service, request, reply); break;
      case 22: QelXmppRoomServiceProcessHistory(service, request, reply); break;
      case 23: QelXmppRoomServiceProcessUnique(service, request, reply); break;
      default: break;
    }
  }
  static constexpr QelXmppStanzaHandlerOps kOps = {&Established, &Presence, &Message, &Request};
};

}  // namespace qel::test
