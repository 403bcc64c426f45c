#include "Support/QelRecordingConferenceListeners.h"

#include "Client/Model/QelChatMessage.h"
#include "Client/Model/QelContact.h"
#include "Client/Model/QelMediaReflector.h"
#include "Os/QelString.h"
#include "Os/QelStringVector.h"
#include "Protocol/QelShowParameters.h"
#include "Session/QelSessionParticipant.h"
#include "Session/QelSessionSource.h"

#include <cstddef>
#include <type_traits>

namespace qel::test {
namespace {

constexpr QelTime kRecordingRoomWatchdogDuration = 30'000'000'000;

ConferenceEvent RecordingEventOf(ConferenceTable table, int slot, const void* from) {
  ConferenceEvent event;
  event.table = table;
  event.slot = slot;
  event.from = from;
  return event;
}

void RecordingAddParticipants(ConferenceEvent* event, const char* kind,
                              const QelVector_QelSessionParticipant* participants) {
  if (!participants) return;
  for (const QelSessionParticipant* p = participants->begin; p != participants->end; ++p) {
    event->texts.push_back(std::string(kind) + ":" + QelStringCStr(&p->id));
  }
}

void RecordingAddSources(ConferenceEvent* event, const char* kind, const QelVector_QelSessionSource* sources) {
  if (!sources) return;
  for (const QelSessionSource* s = sources->begin; s != sources->end; ++s) {
    event->texts.push_back(std::string(kind) + ":" + QelStringCStr(&s->id));
    event->values.push_back(static_cast<QelInt64>(s->sources.end - s->sources.begin));
  }
}

std::string RecordingMessageText(const QelChatMessage* message) {
  return message ? QelStringCStr(&message->body) : "(null)";
}

}  // namespace

// The owner sits behind the listeners; each slot finds it from its own
// listener's position in the front.
template <class Front>
static auto* RecordingOwnerOf(void* listener, std::size_t offset) {
  static_assert(std::is_standard_layout_v<Front>);
  return reinterpret_cast<Front*>(static_cast<char*>(listener) - offset)->owner;
}

struct RecordingUserListenerSlots {
  using Front = RecordingUserListeners::Front;

  static void Add(RecordingUserListeners* self, ConferenceEvent event) { self->log_.Record(event); }

  static RecordingUserListeners* Of(QelUserLoginListener* l) {
    return RecordingOwnerOf<Front>(l, offsetof(Front, login));
  }
  static RecordingUserListeners* Of(QelUserRosterListener* l) {
    return RecordingOwnerOf<Front>(l, offsetof(Front, roster));
  }
  static RecordingUserListeners* Of(QelUserChatListener* l) {
    return RecordingOwnerOf<Front>(l, offsetof(Front, chat));
  }
  static RecordingUserListeners* Of(QelUserChatNoticeListener* l) {
    return RecordingOwnerOf<Front>(l, offsetof(Front, chatNotice));
  }
  static RecordingUserListeners* Of(QelUserIncomingCallListener* l) {
    return RecordingOwnerOf<Front>(l, offsetof(Front, incomingCall));
  }
  static RecordingUserListeners* Of(QelUserRoomInvitationListener* l) {
    return RecordingOwnerOf<Front>(l, offsetof(Front, roomInvitation));
  }

  static void LoginValue(QelUserLoginListener* l, QelUserLoginInterface* login, int slot, QelInt value) {
    ConferenceEvent event = RecordingEventOf(ConferenceTable::Login, slot, login);
    event.values.push_back(value);
    Add(Of(l), event);
  }
  static void LoginCompleted(QelUserLoginListener* l, QelUserLoginInterface* login, QelInt result) {
    LoginValue(l, login, 0, result);
  }
  static void LogoutCompleted(QelUserLoginListener* l, QelUserLoginInterface* login, QelInt reason) {
    LoginValue(l, login, 1, reason);
  }
  static void TokenReceived(QelUserLoginListener* l, QelUserLoginInterface* login, const char* token) {
    ConferenceEvent event = RecordingEventOf(ConferenceTable::Login, 2, login);
    event.texts.push_back(ConferenceText(token));
    Add(Of(l), event);
  }
  static void WatchdogExpired(QelUserLoginListener* l, QelUserLoginInterface* login) {
    Add(Of(l), RecordingEventOf(ConferenceTable::Login, 3, login));
  }
  static void StatusChanged(QelUserLoginListener* l, QelUserLoginInterface* login, QelInt status) {
    LoginValue(l, login, 4, status);
  }

  static void RosterReceived(QelUserRosterListener* l, QelUserRosterInterface* roster,
                             const QelVector_QelContact* contacts, const QelVector_QelString* removed) {
    ConferenceEvent event = RecordingEventOf(ConferenceTable::Roster, 0, roster);
    if (contacts) {
      for (const QelContact* c = contacts->begin; c != contacts->end; ++c) {
        event.texts.push_back(std::string("contact:") + QelStringCStr(&c->id));
      }
    }
    if (removed) {
      for (const QelString* a = removed->begin; a != removed->end; ++a) {
        event.texts.push_back(std::string("removed:") + QelStringCStr(a));
      }
    }
    Add(Of(l), event);
  }
  static void ContactUpdated(QelUserRosterListener* l, QelUserRosterInterface* roster, const QelContact* contact) {
    ConferenceEvent event = RecordingEventOf(ConferenceTable::Roster, 1, roster);
    event.texts.push_back(contact ? QelStringCStr(&contact->id) : "(null)");
    Add(Of(l), event);
  }
  static void ContactRemoved(QelUserRosterListener* l, QelUserRosterInterface* roster, const char* address) {
    ConferenceEvent event = RecordingEventOf(ConferenceTable::Roster, 2, roster);
    event.texts.push_back(ConferenceText(address));
    Add(Of(l), event);
  }

  static void MessageReceived(QelUserChatListener* l, const QelChatMessage* message, QelBool* sendReceipt) {
    RecordingUserListeners* self = Of(l);
    if (sendReceipt) *sendReceipt = self->sendReceipt_.load();
    ConferenceEvent event = RecordingEventOf(ConferenceTable::Chat, 0, nullptr);
    event.texts.push_back(RecordingMessageText(message));
    Add(self, event);
  }
  static void ReceiptReceived(QelUserChatListener* l, const char* sender, QelUint64 messageId, QelInt value) {
    ConferenceEvent event = RecordingEventOf(ConferenceTable::Chat, 1, nullptr);
    event.texts.push_back(ConferenceText(sender));
    event.values = {static_cast<QelInt64>(messageId), value};
    Add(Of(l), event);
  }
  static void NoticeReceived(QelUserChatNoticeListener* l, const QelChatMessage* notice) {
    ConferenceEvent event = RecordingEventOf(ConferenceTable::ChatNotice, 0, nullptr);
    event.texts.push_back(RecordingMessageText(notice));
    Add(Of(l), event);
  }
  static QelInt IncomingCall(QelUserIncomingCallListener* l, QelCallSignalingInterface* call) {
    RecordingUserListeners* self = Of(l);
    Add(self, RecordingEventOf(ConferenceTable::IncomingCall, 0, call));
    return self->incomingCallResult_.load();
  }
  static void RoomInvitation(QelUserRoomInvitationListener* l, QelRoomSignalingInterface* room, const char* inviter,
                             const char* reason, const char* password) {
    ConferenceEvent event = RecordingEventOf(ConferenceTable::RoomInvitation, 0, room);
    event.texts = {ConferenceText(inviter), ConferenceText(reason), ConferenceText(password)};
    Add(Of(l), event);
  }

  static constexpr QelUserLoginListenerFunctions kLogin = {LoginCompleted, LogoutCompleted, TokenReceived,
                                                           WatchdogExpired, StatusChanged};
  static constexpr QelUserRosterListenerFunctions kRoster = {RosterReceived, ContactUpdated, ContactRemoved, nullptr,
                                                             nullptr};
  static constexpr QelUserChatListenerFunctions kChat = {MessageReceived, ReceiptReceived};
  static constexpr QelUserChatNoticeListenerFunctions kChatNotice = {NoticeReceived};
  static constexpr QelUserIncomingCallListenerFunctions kIncomingCall = {IncomingCall};
  static constexpr QelUserRoomInvitationListenerFunctions kRoomInvitation = {RoomInvitation};
};

RecordingUserListeners::RecordingUserListeners()
    : front_{{&RecordingUserListenerSlots::kLogin},
             {&RecordingUserListenerSlots::kRoster},
             {&RecordingUserListenerSlots::kChat},
             {&RecordingUserListenerSlots::kChatNotice},
             {&RecordingUserListenerSlots::kIncomingCall},
             {&RecordingUserListenerSlots::kRoomInvitation},
             this} {}

struct RecordingRoomListenerSlots {
  using Front = RecordingRoomListeners::Front;
  using Sig = QelRoomSignalingInterface;

  static RecordingRoomListeners* Of(QelRoomListener* l) { return RecordingOwnerOf<Front>(l, offsetof(Front, room)); }
  static RecordingRoomListeners* Of(QelLocalSourceListener* l) {
    return RecordingOwnerOf<Front>(l, offsetof(Front, localSources));
  }
  static RecordingRoomListeners* Of(QelRemoteSourceOwner* l) {
    return RecordingOwnerOf<Front>(l, offsetof(Front, remoteSources));
  }

  static ConferenceEvent Room(RoomListenerSlot slot, const void* from) {
    return RecordingEventOf(ConferenceTable::Room, static_cast<int>(slot), from);
  }
  static void Add(QelRoomListener* l, const ConferenceEvent& event) { Of(l)->log_.Record(event); }
  static void Bare(QelRoomListener* l, RoomListenerSlot slot) { Add(l, Room(slot, nullptr)); }
  static void Code(QelRoomListener* l, Sig* s, RoomListenerSlot slot, QelInt code) {
    ConferenceEvent event = Room(slot, s);
    event.values.push_back(code);
    Add(l, event);
  }

  static void Created(QelRoomListener* l, Sig* s, QelInt code) { Code(l, s, RoomListenerSlot::Created, code); }
  static void EnterResult(QelRoomListener* l, Sig* s, QelInt code) { Code(l, s, RoomListenerSlot::EnterResult, code); }
  static void Left(QelRoomListener* l) { Bare(l, RoomListenerSlot::Left); }
  static void Exited(QelRoomListener* l, Sig* s, QelInt code) { Code(l, s, RoomListenerSlot::Exited, code); }
  static void ParticipantsChanged(QelRoomListener* l, Sig* s, const QelVector_QelSessionParticipant* added,
                                  const QelVector_QelSessionParticipant* updated,
                                  const QelVector_QelSessionParticipant* removed) {
    ConferenceEvent event = Room(RoomListenerSlot::ParticipantsChanged, s);
    RecordingAddParticipants(&event, "added", added);
    RecordingAddParticipants(&event, "updated", updated);
    RecordingAddParticipants(&event, "removed", removed);
    Add(l, event);
  }
  static void ParticipantStateChanged(QelRoomListener* l, Sig* s, const QelString* id, QelInt value) {
    ConferenceEvent event = Room(RoomListenerSlot::ParticipantStateChanged, s);
    event.texts.push_back(ConferenceText(id));
    event.values.push_back(value);
    Add(l, event);
  }
  static void SubjectChanged(QelRoomListener* l, Sig* s, const char* subject) {
    ConferenceEvent event = Room(RoomListenerSlot::SubjectChanged, s);
    event.texts.push_back(ConferenceText(subject));
    Add(l, event);
  }
  static void MessageReceived(QelRoomListener* l, Sig* s, const QelChatMessage* message, QelUint64 id,
                              QelBool acknowledgementWanted) {
    if (message != nullptr) {
      const QelChatMessageSender& sender = message->sender;
      std::lock_guard<std::mutex> hold(Of(l)->sendersLock_);
      Of(l)->senders_.push_back(std::string(QelStringCStr(&sender.participantId)) + "|" +
                                QelStringCStr(&sender.userId) + "|" + std::to_string(int(sender.fromSelf)) + ":" +
                                std::to_string(int(sender.senderType)));
    }
    ConferenceEvent event = Room(RoomListenerSlot::MessageReceived, s);
    event.texts.push_back(RecordingMessageText(message));
    event.values = {static_cast<QelInt64>(id), acknowledgementWanted};
    Add(l, event);
  }
  static void MessageAcknowledged(QelRoomListener* l, Sig* s, const QelString* participantId, QelUint64 id,
                                  QelInt code) {
    ConferenceEvent event = Room(RoomListenerSlot::MessageAcknowledged, s);
    event.texts.push_back(ConferenceText(participantId));
    event.values = {static_cast<QelInt64>(id), code};
    Add(l, event);
  }
  static void TypingIndication(QelRoomListener* l, Sig* s, const QelString* participantId, QelInt state) {
    ConferenceEvent event = Room(RoomListenerSlot::TypingIndication, s);
    event.texts.push_back(ConferenceText(participantId));
    event.values.push_back(state);
    Add(l, event);
  }
  static void SelectedParticipantsChanged(QelRoomListener* l, Sig* s, const QelString* ids, QelUint count) {
    ConferenceEvent event = Room(RoomListenerSlot::SelectedParticipantsChanged, s);
    for (QelUint i = 0; i < count; ++i) event.texts.push_back(ConferenceText(&ids[i]));
    Add(l, event);
  }
  static void MembershipAlive(QelRoomListener* l) { Bare(l, RoomListenerSlot::MembershipAlive); }
  static void DescriptionRequested(QelRoomListener* l) { Bare(l, RoomListenerSlot::DescriptionRequested); }
  static void RemoteDescription(QelRoomListener* l, Sig* s, const QelSessionDescription* remote) {
    ConferenceEvent event = Room(RoomListenerSlot::RemoteDescription, s);
    event.values.push_back(remote != nullptr);
    Add(l, event);
  }
  static void MediaRouteAcquired(QelRoomListener* l, Sig* s, const QelMediaReflector* reflector) {
    ConferenceEvent event = Room(RoomListenerSlot::MediaRouteAcquired, s);
    event.texts.push_back(reflector ? QelStringCStr(&reflector->reflectorId) : "(null)");
    Add(l, event);
  }
  static void MediaEnabled(QelRoomListener* l) { Bare(l, RoomListenerSlot::MediaEnabled); }
  static void MediaEnableFailed(QelRoomListener* l, Sig* s, QelInt code) {
    Code(l, s, RoomListenerSlot::MediaEnableFailed, code);
  }
  static void MediaDisabled(QelRoomListener* l, Sig* s, QelInt code) {
    Code(l, s, RoomListenerSlot::MediaDisabled, code);
  }
  static void SourcesChanged(QelRoomListener* l, Sig* s, const QelVector_QelSessionSource* complete,
                             const QelVector_QelSessionSource* updates, const QelVector_QelSessionSource* cleared) {
    ConferenceEvent event = Room(RoomListenerSlot::SourcesChanged, s);
    RecordingAddSources(&event, "complete", complete);
    RecordingAddSources(&event, "update", updates);
    RecordingAddSources(&event, "cleared", cleared);
    Add(l, event);
  }
  static void ShowLocalSource(QelRoomListener* l, Sig* s, const QelString* sourceId,
                              const QelShowParameters* parameters) {
    ConferenceEvent event = Room(RoomListenerSlot::ShowLocalSource, s);
    event.texts.push_back(ConferenceText(sourceId));
    event.values.push_back(parameters ? static_cast<QelInt64>(parameters->presence) : -1);
    Add(l, event);
  }
  static void HideLocalSource(QelRoomListener* l, Sig* s, const QelString* sourceId) {
    ConferenceEvent event = Room(RoomListenerSlot::HideLocalSource, s);
    event.texts.push_back(ConferenceText(sourceId));
    Add(l, event);
  }
  static void Reserved21(QelRoomListener* l) { Bare(l, RoomListenerSlot::Reserved21); }
  static void SessionAlive(QelRoomListener* l) { Bare(l, RoomListenerSlot::SessionAlive); }
  static QelTime SessionWatchdogDuration(QelRoomListener* l) {
    Bare(l, RoomListenerSlot::SessionWatchdogDuration);
    return Of(l)->watchdogDuration_.load();
  }
  static void FavoriteResult(QelRoomListener* l, Sig* s, QelBool favorite, QelInt code) {
    ConferenceEvent event = Room(RoomListenerSlot::FavoriteResult, s);
    event.values = {favorite, code};
    Add(l, event);
  }
  static void DeleteResult(QelRoomListener* l, Sig* s, QelInt code) {
    Code(l, s, RoomListenerSlot::DeleteResult, code);
  }
  static void RoomPropertiesChanged(QelRoomListener* l, Sig* s, const QelRoomProperties* properties) {
    ConferenceEvent event = Room(RoomListenerSlot::RoomPropertiesChanged, s);
    event.values.push_back(properties != nullptr);
    Add(l, event);
  }

  static void AddLocal(QelLocalSourceListener* l, int slot, const void* source) {
    Of(l)->log_.Record(RecordingEventOf(ConferenceTable::LocalSource, slot, source));
  }
  static QelUint NextSourceNumber(QelLocalSourceListener* l) {
    RecordingRoomListeners* self = Of(l);
    QelUint number = self->nextSourceNumber_.fetch_add(1);
    if (number == 0) number = self->nextSourceNumber_.fetch_add(1);
    ConferenceEvent event = RecordingEventOf(ConferenceTable::LocalSource, 0, nullptr);
    event.values.push_back(number);
    self->log_.Record(event);
    return number;
  }
  static void SourceStarted(QelLocalSourceListener* l, const QelLocalSource* source) { AddLocal(l, 1, source); }
  static void SourceStopped(QelLocalSourceListener* l, const QelLocalSource* source) { AddLocal(l, 2, source); }
  static void SourceChanged(QelLocalSourceListener* l, const QelLocalSource* source) { AddLocal(l, 3, source); }
  static QelSizeT ChooseCodec(QelLocalSourceListener* l, const QelLocalSource* source,
                              const QelVector_QelPayloadFormat*) {
    AddLocal(l, 4, source);
    return Of(l)->codecChoice_.load();
  }

  static QelBool AddRemote(QelRemoteSourceOwner* l, int slot, const void* source, QelInt64 value) {
    RecordingRoomListeners* self = Of(l);
    ConferenceEvent event = RecordingEventOf(ConferenceTable::RemoteSourceOwner, slot, source);
    event.values.push_back(value);
    self->log_.Record(event);
    return self->remoteSourceAnswer_.load();
  }
  static QelBool Show(QelRemoteSourceOwner* l, const QelRemoteSource* source, const QelShowParameters* parameters) {
    return AddRemote(l, 0, source, parameters ? static_cast<QelInt64>(parameters->presence) : -1);
  }
  static QelBool ShowAuto(QelRemoteSourceOwner* l, const QelRemoteSource* source) { return AddRemote(l, 1, source, 0); }
  static QelBool Hide(QelRemoteSourceOwner* l, const QelRemoteSource* source) { return AddRemote(l, 2, source, 0); }
  static QelBool ControlCamera(QelRemoteSourceOwner* l, const QelRemoteSource* source,
                               const QelCameraControlAction* action) {
    return AddRemote(l, 3, source, action != nullptr);
  }
  static void SourceDestroyed(QelRemoteSourceOwner* l, const QelRemoteParticipant* participant, void* userData) {
    AddRemote(l, 4, participant, reinterpret_cast<QelInt64>(userData));
  }

  static constexpr QelRoomListenerFunctions kRoom = {
      Created,
      EnterResult,
      Left,
      Exited,
      ParticipantsChanged,
      ParticipantStateChanged,
      SubjectChanged,
      MessageReceived,
      MessageAcknowledged,
      TypingIndication,
      SelectedParticipantsChanged,
      MembershipAlive,
      DescriptionRequested,
      RemoteDescription,
      MediaRouteAcquired,
      MediaEnabled,
      MediaEnableFailed,
      MediaDisabled,
      SourcesChanged,
      ShowLocalSource,
      HideLocalSource,
      Reserved21,
      SessionAlive,
      SessionWatchdogDuration,
      FavoriteResult,
      DeleteResult,
      RoomPropertiesChanged,
  };
  static constexpr QelLocalSourceListenerFunctions kLocalSources = {NextSourceNumber, SourceStarted, SourceStopped,
                                                                    SourceChanged, ChooseCodec};
  static constexpr QelRemoteSourceOwnerFunctions kRemoteSources = {Show, ShowAuto, Hide, ControlCamera,
                                                                   SourceDestroyed};
};

RecordingRoomListeners::RecordingRoomListeners()
    : front_{{&RecordingRoomListenerSlots::kRoom},
             {&RecordingRoomListenerSlots::kLocalSources},
             {&RecordingRoomListenerSlots::kRemoteSources},
             this},
      watchdogDuration_(kRecordingRoomWatchdogDuration) {}

std::vector<std::string> RecordingRoomListeners::MessageSenders() const {
  std::lock_guard<std::mutex> hold(sendersLock_);
  return senders_;
}

}  // namespace qel::test
