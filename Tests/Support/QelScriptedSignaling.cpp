#include "Support/QelScriptedSignaling.h"

#include "Client/Model/QelChatMessage.h"
#include "Client/Model/QelContact.h"
#include "Client/Model/QelRoomProperties.h"
#include "Client/Model/QelSearchService.h"
#include "Client/Model/QelSourceDescription.h"
#include "Os/QelMallocAllocator.h"
#include "Os/QelRefCount.h"
#include "Os/QelString.h"
#include "Os/QelStringVector.h"
#include "Session/QelMediaState.h"
#include "Session/QelSessionDescription.h"
#include "Session/QelSessionParticipant.h"
#include "Session/QelSessionProperty.h"
#include "Session/QelSessionSource.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <type_traits>

namespace qel::test {
namespace {

QelAllocator* ScriptedAllocator() {
  static QelAllocator allocator;
  static QelAllocator* constructed = QelMallocAllocatorConstruct(&allocator);
  return constructed;
}

// A count block whose destroy function reaches its holder.
struct ScriptedCount {
  QelRefCount count;
  void (*destroy)(void* holder);
  void* holder;
};

QelRefCount* ScriptedCountMake(void (*destroy)(void*), void* holder) {
  auto* block = new ScriptedCount{{}, destroy, holder};
  QelRefCountConstruct(&block->count, [](QelRefCount* count) {
    auto* self = reinterpret_cast<ScriptedCount*>(count);
    self->destroy(self->holder);
    delete self;
  });
  return &block->count;
}

void ScriptedNoDestroy(void*) {}

// Participant records and conference information of a set of members.
struct ScriptedParticipants {
  explicit ScriptedParticipants(const std::vector<ScriptedRoom*>& members) {
    QelVector_QelSessionParticipantConstructDefault(&vector, ScriptedAllocator());
    for (ScriptedRoom* member : members) {
      QelSessionParticipant record;
      QelSessionParticipantConstruct(&record, member->User()->Address().c_str(), ScriptedAllocator());
      QelStringAssignCStr(&record.displayName, member->User()->Address().c_str());
      QelVector_QelSessionParticipantPushBack(&vector, &record);
      QelSessionParticipantDestruct(&record);
    }
  }
  ~ScriptedParticipants() { QelVector_QelSessionParticipantDestruct(&vector); }
  QelVector_QelSessionParticipant vector;
};

struct ScriptedInformation {
  explicit ScriptedInformation(const std::vector<ScriptedRoom*>& members) {
    QelVector_QelSessionSourceConstructDefault(&vector, ScriptedAllocator());
    for (ScriptedRoom* member : members) {
      QelSessionSource information;
      QelSessionSourceConstruct(&information, member->User()->Address().c_str(), ScriptedAllocator());
      information.selectable = true;
      for (const auto& [id, type] : member->User()->Sources()) {
        QelString text;
        QelStringConstructCStr(&text, id.c_str(), ScriptedAllocator());
        QelSourceDescription description;
        QelSourceDescriptionConstruct(&description, type, &text, ScriptedAllocator());
        QelSourceDescriptionSetPrimarySsrc(&description, static_cast<QelUint>(std::stoul(id)));
        QelVector_QelSourceDescriptionPushBack(&information.sources, &description);
        QelSourceDescriptionDestruct(&description);
        QelStringDestruct(&text);
      }
      QelVector_QelSessionSourcePushBack(&vector, &information);
      QelSessionSourceDestruct(&information);
    }
  }
  ~ScriptedInformation() { QelVector_QelSessionSourceDestruct(&vector); }
  QelVector_QelSessionSource vector;
};

void ScriptedReleaseAll(const std::vector<ScriptedRoom*>& rooms) {
  for (ScriptedRoom* room : rooms) room->Release();
}

}  // namespace

// ---- Conference ----

ScriptedCallPair* ScriptedConference::Call(std::size_t index) const {
  std::lock_guard<std::mutex> hold(lock_);
  return index < calls_.size() ? calls_[index].get() : nullptr;
}

QelCallSignalingInterface* ScriptedConference::PlaceCall(const std::string& caller, const std::string& peer) {
  std::lock_guard<std::mutex> hold(lock_);
  if (users_.find(peer) == users_.end()) return nullptr;
  calls_.push_back(std::make_unique<ScriptedCallPair>(caller, peer));
  ScriptedCallPair* pair = calls_.back().get();
  // The callee's user may go before the call reaches it.
  pair->SetIncomingHandler([this, peer](QelCallSignalingInterface* callee) -> QelInt {
    QelUserIncomingCallListener* listener = nullptr;
    {
      std::lock_guard<std::mutex> held(lock_);
      auto it = users_.find(peer);
      if (it != users_.end()) {
        std::lock_guard<std::mutex> user(it->second->lock_);
        listener = it->second->incomingCallListener_;
      }
    }
    return listener != nullptr ? listener->functions->incomingCall(listener, callee) : 5;
  });
  QelCallSignalingInterface* end = pair->End(ScriptedCallPair::kCaller);
  QelRefCountIncrement(end->refCount);
  return end;
}

std::string ScriptedConference::NewRoomName(const std::string& creator) {
  std::string owner = creator.substr(0, creator.find('@'));
  std::lock_guard<std::mutex> hold(lock_);
  return "unique-" + owner + "-" + std::to_string(nextRoomName_++);
}

void ScriptedConference::KeepCreatedWith(const std::string& roomId, std::string properties) {
  std::lock_guard<std::mutex> hold(lock_);
  createdWith_[roomId] = std::move(properties);
}

std::string ScriptedConference::CreatedWith(const std::string& roomId) const {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = createdWith_.find(roomId);
  return it == createdWith_.end() ? std::string() : it->second;
}

std::vector<std::string> ScriptedConference::Members(const std::string& roomId) const {
  std::lock_guard<std::mutex> hold(lock_);
  std::vector<std::string> members;
  auto it = rooms_.find(roomId);
  if (it == rooms_.end()) return members;
  for (ScriptedRoom* room : it->second) members.push_back(room->User()->Address());
  return members;
}

std::vector<ScriptedRoom*> ScriptedConference::Join(ScriptedRoom* room) {
  std::lock_guard<std::mutex> hold(lock_);
  std::vector<ScriptedRoom*>& members = rooms_[room->RoomId()];
  std::vector<ScriptedRoom*> others;
  for (ScriptedRoom* other : members) {
    other->Retain();
    others.push_back(other);
  }
  members.push_back(room);
  return others;
}

std::vector<ScriptedRoom*> ScriptedConference::Leave(ScriptedRoom* room) {
  std::lock_guard<std::mutex> hold(lock_);
  std::vector<ScriptedRoom*>& members = rooms_[room->RoomId()];
  members.erase(std::remove(members.begin(), members.end(), room), members.end());
  std::vector<ScriptedRoom*> others;
  for (ScriptedRoom* other : members) {
    other->Retain();
    others.push_back(other);
  }
  return others;
}

std::vector<ScriptedRoom*> ScriptedConference::Others(ScriptedRoom* room) {
  std::lock_guard<std::mutex> hold(lock_);
  std::vector<ScriptedRoom*> others;
  for (ScriptedRoom* other : rooms_[room->RoomId()]) {
    if (other == room) continue;
    other->Retain();
    others.push_back(other);
  }
  return others;
}

std::uint64_t ScriptedConference::Post(const std::string& roomId, const std::string& sender, const std::string& body) {
  std::lock_guard<std::mutex> hold(lock_);
  const std::uint64_t id = nextMessageId_++;
  chat_[roomId].push_back(ChatLine{id, sender, body});
  return id;
}

std::vector<ScriptedConference::ChatLine> ScriptedConference::History(const std::string& roomId) const {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = chat_.find(roomId);
  return it != chat_.end() ? it->second : std::vector<ChatLine>{};
}

void ScriptedConference::ForgetChat(const std::string& roomId) {
  std::lock_guard<std::mutex> hold(lock_);
  chat_.erase(roomId);
}

void ScriptedConference::SetObserver(std::function<void(const News&)> observer) {
  std::lock_guard<std::mutex> hold(lock_);
  observer_ = std::move(observer);
}

void ScriptedConference::Tell(News::Kind kind, ScriptedRoom* room, std::string text) const {
  std::function<void(const News&)> observer;
  {
    std::lock_guard<std::mutex> hold(lock_);
    observer = observer_;
  }
  if (observer) observer(News{kind, room, std::move(text)});
}

std::vector<ScriptedRoom*> ScriptedConference::AllMembers() const {
  std::lock_guard<std::mutex> hold(lock_);
  std::vector<ScriptedRoom*> members;
  for (const auto& [id, rooms] : rooms_) {
    for (ScriptedRoom* member : rooms) {
      member->Retain();
      members.push_back(member);
    }
  }
  return members;
}

void ScriptedConference::ChangeRoomProperties(const std::string& roomId, const QelRoomProperties* properties) {
  std::vector<ScriptedRoom*> members;
  {
    std::lock_guard<std::mutex> hold(lock_);
    for (ScriptedRoom* member : rooms_[roomId]) {
      member->Retain();
      members.push_back(member);
    }
  }
  for (ScriptedRoom* member : members) {
    member->RaiseNow([&](QelRoomListener* l, QelRoomSignalingInterface* r) {
      l->functions->roomPropertiesChanged(l, r, properties);
    });
  }
  ScriptedReleaseAll(members);
}

// ---- Rooms ----

enum ScriptedNews { kScriptedJoined, kScriptedLeft, kScriptedMediaOn, kScriptedMediaOff };

struct ScriptedRoomSlots {
  static ScriptedRoom* Of(QelRoomSignalingInterface* s) {
    static_assert(std::is_standard_layout_v<ScriptedRoom::Front>);
    return reinterpret_cast<ScriptedRoom::Front*>(s)->owner;
  }
  static void Record(QelRoomSignalingInterface* s, const std::string& call) {
    Of(s)->user_->Record(std::string("room.") + call);
  }

  static QelBool Start(QelRoomSignalingInterface* s, QelRoomListener* listener) {
    Record(s, "start");
    ScriptedRoom* room = Of(s);
    {
      std::lock_guard<std::mutex> hold(room->lock_);
      room->listener_ = listener;
    }
    if (room->user_->DeferCreation(room)) return true;
    room->RaiseNow([](QelRoomListener* l, QelRoomSignalingInterface* r) { l->functions->created(l, r, 0); });
    return true;
  }

  static QelBool Enter(QelRoomSignalingInterface* s, QelRoomListener* listener) {
    Record(s, "enter");
    ScriptedRoom* room = Of(s);
    {
      std::lock_guard<std::mutex> hold(room->lock_);
      if (room->member_) return false;
      room->listener_ = listener;
      room->member_ = true;
    }
    const std::vector<ScriptedRoom*> others = room->user_->Conference()->Join(room);
    room->RaiseNow([](QelRoomListener* l, QelRoomSignalingInterface* r) { l->functions->enterResult(l, r, 0); });
    ScriptedParticipants present(others);
    room->RaiseNow([&](QelRoomListener* l, QelRoomSignalingInterface* r) {
      l->functions->participantsChanged(l, r, &present.vector, nullptr, nullptr);
    });
    room->Told(others, false, kScriptedJoined);
    ScriptedReleaseAll(others);
    room->user_->Conference()->Tell(ScriptedConference::News::kEntered, room);
    return true;
  }

  static void Quit(ScriptedRoom* room, bool report) {
    {
      std::lock_guard<std::mutex> hold(room->lock_);
      if (!room->member_) return;
      room->member_ = false;
    }
    const std::vector<ScriptedRoom*> others = room->user_->Conference()->Leave(room);
    if (report) room->RaiseNow([](QelRoomListener* l, QelRoomSignalingInterface*) { l->functions->left(l); });
    room->Told(others, false, kScriptedLeft);
    ScriptedReleaseAll(others);
    room->user_->Conference()->Tell(ScriptedConference::News::kLeft, room);
  }

  static QelBool Leave(QelRoomSignalingInterface* s) {
    Record(s, "leave");
    Quit(Of(s), true);
    return true;
  }

  // Waits for a raise running on another thread; nothing is raised after.
  static void Stop(QelRoomSignalingInterface* s) {
    Record(s, "stop");
    ScriptedRoom* room = Of(s);
    room->StopRaising();
    Quit(room, false);
  }

  static const QelString* GetId(QelRoomSignalingInterface* s) { return Of(s)->id_; }
  static const char* GetName(QelRoomSignalingInterface* s) { return Of(s)->roomId_.c_str(); }

  // Keeps the description as the member's media route.
  static void KeepLocal(ScriptedRoom* room, const QelSessionDescription* local) {
    std::lock_guard<std::mutex> hold(room->lock_);
    if (local == nullptr) return;
    if (room->local_ == nullptr) {
      room->local_ = QelSessionDescriptionConstructCopy(new QelSessionDescription, local);
    } else {
      QelSessionDescriptionAssign(room->local_, local);
    }
  }

  // Hands `from`'s route to `to` as its remote description: a copy taken
  // under `from`'s lock, raised with no lock held.
  static void Route(ScriptedRoom* from, ScriptedRoom* to) {
    QelSessionDescription route;
    {
      std::lock_guard<std::mutex> hold(from->lock_);
      if (from->local_ == nullptr) return;
      QelSessionDescriptionConstructCopy(&route, from->local_);
    }
    to->RaiseNow([&](QelRoomListener* l, QelRoomSignalingInterface* r) {
      if (to->media_) l->functions->remoteDescription(l, r, &route);
    });
    QelSessionDescriptionDestruct(&route);
  }

  static QelBool EnableMedia(QelRoomSignalingInterface* s, const QelSessionDescription* local,
                             const QelMediaReflector*) {
    Record(s, "enableMedia");
    ScriptedRoom* room = Of(s);
    {
      std::lock_guard<std::mutex> hold(room->lock_);
      if (!room->member_ || room->media_) return false;
      room->media_ = true;
    }
    KeepLocal(room, local);
    const std::vector<ScriptedRoom*> others = room->user_->Conference()->Others(room);
    std::vector<ScriptedRoom*> withMedia;
    for (ScriptedRoom* other : others) {
      if (other->media_) withMedia.push_back(other);
    }
    ScriptedInformation information(withMedia);
    // The others' routes, each copied under its own lock alone.
    std::vector<QelSessionDescription> routes;
    routes.reserve(withMedia.size());
    for (ScriptedRoom* other : withMedia) {
      QelSessionDescription route;
      if (other->CopyRoute(&route)) routes.push_back(route);
    }
    // This room's reports as one raise: the request may come from a media
    // thread (when gathering ends), and a page that disables media as soon as
    // it hears it is enabled must not slip its report in between.
    if (room->BeginRaise() != nullptr) {
      room->RaiseNow([](QelRoomListener* l, QelRoomSignalingInterface*) { l->functions->mediaEnabled(l); });
      room->RaiseNow([&](QelRoomListener* l, QelRoomSignalingInterface* r) {
        l->functions->sourcesChanged(l, r, &information.vector, nullptr, nullptr);
      });
      for (QelSessionDescription& route : routes) {
        room->RaiseNow([&](QelRoomListener* l, QelRoomSignalingInterface* r) {
          if (room->media_) l->functions->remoteDescription(l, r, &route);
        });
      }
      room->EndRaise();
    }
    for (QelSessionDescription& route : routes) QelSessionDescriptionDestruct(&route);
    room->Told(others, true, kScriptedMediaOn);
    for (ScriptedRoom* other : withMedia) Route(room, other);
    ScriptedReleaseAll(others);
    room->user_->Conference()->Tell(ScriptedConference::News::kMediaOn, room);
    return true;
  }

  static QelBool UpdateLocal(QelRoomSignalingInterface* s, const QelSessionDescription* local) {
    Record(s, "updateLocalDescription");
    ScriptedRoom* room = Of(s);
    KeepLocal(room, local);
    const std::vector<ScriptedRoom*> others = room->user_->Conference()->Others(room);
    for (ScriptedRoom* other : others) Route(room, other);
    ScriptedReleaseAll(others);
    room->user_->Conference()->Tell(ScriptedConference::News::kRouteChanged, room);
    return true;
  }

  static QelBool DisableMedia(QelRoomSignalingInterface* s) {
    Record(s, "disableMedia");
    ScriptedRoom* room = Of(s);
    {
      std::lock_guard<std::mutex> hold(room->lock_);
      if (!room->media_) return false;
      room->media_ = false;
    }
    room->RaiseNow([](QelRoomListener* l, QelRoomSignalingInterface* r) { l->functions->mediaDisabled(l, r, 0); });
    const std::vector<ScriptedRoom*> others = room->user_->Conference()->Others(room);
    room->Told(others, true, kScriptedMediaOff);
    ScriptedReleaseAll(others);
    room->user_->Conference()->Tell(ScriptedConference::News::kMediaOff, room);
    return true;
  }

  static QelBool SetMaxAudioSources(QelRoomSignalingInterface* s, QelUint count) {
    Record(s, std::string("setMaxAudioSources ") + std::to_string(count));
    return true;
  }
  static QelBool SetDisplayName(QelRoomSignalingInterface* s, const char* name) {
    Record(s, std::string("setDisplayName ") + name);
    return true;
  }
  static QelBool GetConferenceProperties(QelRoomSignalingInterface* s, QelVector_QelSessionProperty* out) {
    Record(s, "getConferenceProperties");
    std::vector<std::pair<std::string, std::string>> properties;
    if (!Of(s)->user_->ConferenceProperties(&properties)) return false;
    for (const auto& [name, value] : properties) {
      QelSessionProperty property;
      if (!QelSessionPropertyConstructCStr(&property, name.c_str(), value.c_str(), out->allocator)) return false;
      const QelBool added = QelVector_QelSessionPropertyPushBack(out, &property);
      QelSessionPropertyDestruct(&property);
      if (!added) return false;
    }
    return true;
  }
  static QelBool SetProperties(QelRoomSignalingInterface* s, const QelVector_QelSessionProperty*) {
    Record(s, "setProperties");
    return true;
  }
  // The route is this double itself: acquired at once.
  static QelBool AcquireMediaRoute(QelRoomSignalingInterface* s, const QelVector_QelNetworkInterface*,
                                   const QelLocation*) {
    Record(s, "acquireMediaRoute");
    ScriptedRoom* room = Of(s);
    room->user_->WithMediaReflector([room](const QelMediaReflector* reflector) {
      room->RaiseNow([reflector](QelRoomListener* l, QelRoomSignalingInterface* r) {
        l->functions->mediaRouteAcquired(l, r, reflector);
      });
    });
    return true;
  }
  static QelBool ShowRemoteSource(QelRoomSignalingInterface* s, const QelSourceDescription* d,
                                  const QelShowParameters*) {
    Record(s, std::string("showRemoteSource ") + QelStringCStr(&d->id));
    return true;
  }
  static QelBool HideRemoteSource(QelRoomSignalingInterface* s, const QelSourceDescription* d) {
    Record(s, std::string("hideRemoteSource ") + QelStringCStr(&d->id));
    return true;
  }

  static QelBool ChangeParticipants(QelRoomSignalingInterface* s, const QelVector_QelString* add,
                                    const QelVector_QelString* remove) {
    std::string call = "changeParticipantList";
    for (const auto& [sign, ids] : {std::pair{"+", add}, std::pair{"-", remove}}) {
      if (ids == nullptr) continue;
      for (const QelString* id = ids->begin; id != ids->end; ++id) call += std::string(" ") + sign + QelStringCStr(id);
    }
    Record(s, call);
    return true;
  }
  static QelBool SendMediaState(QelRoomSignalingInterface* s, const QelMediaState* state) {
    std::string call = "sendMediaState";
    for (const auto& [present, value] :
         {std::pair{state->value1Present, state->value1}, std::pair{state->value2Present, state->value2},
          std::pair{state->value3Present, state->value3}}) {
      call += present ? std::string(" ") + std::to_string(value) : " -";
    }
    Record(s, call);
    return true;
  }

  // Answered when the test completes them.
  static QelBool SetRoomProperties(QelRoomSignalingInterface* s, const QelRoomProperties*,
                                   QelRoomCodeCompletion completion, void* context) {
    Record(s, "setRoomProperties");
    Of(s)->user_->AddPropertyRequest([=](QelInt code, const QelRoomProperties*) { completion(context, code); });
    return true;
  }
  static QelBool GetRoomProperties(QelRoomSignalingInterface* s, QelRoomPropertiesCompletion completion,
                                   void* context) {
    Record(s, "getRoomProperties");
    Of(s)->user_->AddPropertyRequest(
        [=](QelInt code, const QelRoomProperties* properties) { completion(context, properties, code); });
    return true;
  }

  // Chat. Every report goes to the other members on the calling thread.
  template <class Raise>
  static void TellOthers(ScriptedRoom* room, Raise raise) {
    const std::vector<ScriptedRoom*> others = room->user_->Conference()->Others(room);
    for (ScriptedRoom* other : others) other->RaiseNow(raise);
    ScriptedReleaseAll(others);
  }
  static bool Member(ScriptedRoom* room) {
    std::lock_guard<std::mutex> hold(room->lock_);
    return room->member_;
  }
  static QelBool SetSubject(QelRoomSignalingInterface* s, const char* subject) {
    Record(s, std::string("setSubject ") + subject);
    ScriptedRoom* room = Of(s);
    if (!Member(room)) return false;
    room->RaiseNow(
        [&](QelRoomListener* l, QelRoomSignalingInterface* r) { l->functions->subjectChanged(l, r, subject); });
    TellOthers(room,
               [&](QelRoomListener* l, QelRoomSignalingInterface* r) { l->functions->subjectChanged(l, r, subject); });
    room->user_->Conference()->Tell(ScriptedConference::News::kSubject, room, subject);
    return true;
  }
  static QelBool SendMessage(QelRoomSignalingInterface* s, const char* text) {
    Record(s, std::string("sendMessage ") + text);
    ScriptedRoom* room = Of(s);
    if (!Member(room)) return false;
    const std::string& sender = room->user_->Address();
    const std::uint64_t id = room->user_->Conference()->Post(room->roomId_, sender, text);
    QelChatMessage message;
    QelChatMessageConstruct(&message, sender.c_str(), sender.c_str(), false, sender.c_str(), nullptr,
                            QEL_CHATMESSAGESENDERTYPE_User, text, QEL_CHATMESSAGETYPE_Chat, nullptr,
                            ScriptedAllocator());
    message.messageId = static_cast<QelInt64>(id);
    TellOthers(room, [&](QelRoomListener* l, QelRoomSignalingInterface* r) {
      l->functions->messageReceived(l, r, &message, id, false);
    });
    QelChatMessageDestruct(&message);
    room->user_->Conference()->Tell(ScriptedConference::News::kChat, room, text);
    return true;
  }
  static QelBool AcknowledgeMessage(QelRoomSignalingInterface* s, QelUint64 messageId) {
    Record(s, std::string("acknowledgeMessage ") + std::to_string(messageId));
    ScriptedRoom* room = Of(s);
    if (!Member(room)) return false;
    QelString sender;
    QelStringConstructCStr(&sender, room->user_->Address().c_str(), ScriptedAllocator());
    TellOthers(room, [&](QelRoomListener* l, QelRoomSignalingInterface* r) {
      l->functions->messageAcknowledged(l, r, &sender, messageId, 0);
    });
    QelStringDestruct(&sender);
    return true;
  }
  static QelBool SendTypingIndication(QelRoomSignalingInterface* s, QelInt state) {
    Record(s, std::string("sendTypingIndication ") + std::to_string(state));
    ScriptedRoom* room = Of(s);
    if (!Member(room)) return false;
    QelString sender;
    QelStringConstructCStr(&sender, room->user_->Address().c_str(), ScriptedAllocator());
    TellOthers(room, [&](QelRoomListener* l, QelRoomSignalingInterface* r) {
      l->functions->typingIndication(l, r, &sender, state);
    });
    QelStringDestruct(&sender);
    room->user_->Conference()->Tell(ScriptedConference::News::kTyping, room, std::to_string(state));
    return true;
  }
  static QelBool Invite(QelRoomSignalingInterface* s, const QelString* address, const char* text) {
    Record(s, std::string("invite ") + QelStringCStr(address) + " " + text);
    return true;
  }
  static QelBool InviteN(QelRoomSignalingInterface* s, const QelVector_QelString* addresses, const char* text) {
    std::string call = "inviteN";
    for (const QelString* a = addresses->begin; a != addresses->end; ++a) call += std::string(" ") + QelStringCStr(a);
    Record(s, call + " " + text);
    return true;
  }
  static QelBool HistoryAvailable(QelRoomSignalingInterface*) { return true; }
  // Answered at once: around a message id, the apex and `before` messages
  // up to it and `after` messages past it; around a moment, the newest
  // `before`. Each sender's address is the room's with the poster's; the
  // total is the page's.
  static QelBool GetHistory(QelRoomSignalingInterface* s, const QelRoomHistoryQuery* query,
                            QelRoomHistoryCompletion completion, void* context) {
    Record(s, std::string("getHistory ") + std::to_string(query->apexKind) + " " + std::to_string(query->apex) + " " +
                  std::to_string(query->before) + " " + std::to_string(query->after));
    ScriptedRoom* room = Of(s);
    const std::vector<ScriptedConference::ChatLine> lines = room->user_->Conference()->History(room->roomId_);
    std::size_t end = lines.size();
    std::size_t first = 0;
    if (query->apexKind == QEL_ROOMHISTORYAPEX_MessageId) {
      const auto apex = std::find_if(lines.begin(), lines.end(), [&](const ScriptedConference::ChatLine& line) {
        return line.id > static_cast<std::uint64_t>(query->apex);
      });
      const std::size_t upTo = static_cast<std::size_t>(apex - lines.begin());
      end = std::min(lines.size(), upTo + query->after);
      first = upTo > query->before ? upTo - query->before : 0;
    } else {
      first = end > query->before ? end - query->before : 0;
    }
    QelVector_QelSharedPtr_QelChatMessage messages;
    QelVector_QelSharedPtr_QelChatMessageConstructDefault(&messages, ScriptedAllocator());
    for (std::size_t i = first; i < end; ++i) {
      const std::string sender = room->roomId_ + "/" + lines[i].sender;
      QelSharedPtr_QelChatMessage message;
      QelChatMessageCreate(&message, sender.c_str(), sender.c_str(), false, nullptr, nullptr,
                           QEL_CHATMESSAGESENDERTYPE_User, lines[i].body.c_str(), QEL_CHATMESSAGETYPE_Chat, nullptr,
                           ScriptedAllocator());
      QelChatMessageSetMessageId(&message, static_cast<QelInt64>(lines[i].id));
      QelVector_QelSharedPtr_QelChatMessagePushBack(&messages, &message);
      QelSharedPtr_QelChatMessageDestruct(&message);
    }
    completion(context, &messages, static_cast<QelInt64>(end - first), 0);
    QelVector_QelSharedPtr_QelChatMessageDestruct(&messages);
    return true;
  }
  static QelBool SetFavorite(QelRoomSignalingInterface* s, QelBool favorite) {
    Record(s, std::string("setFavorite ") + (favorite ? "1" : "0"));
    Of(s)->RaiseNow(
        [&](QelRoomListener* l, QelRoomSignalingInterface* r) { l->functions->favoriteResult(l, r, favorite, 0); });
    return true;
  }
  static QelBool DeleteRoom(QelRoomSignalingInterface* s) {
    Record(s, "deleteRoom");
    Of(s)->RaiseNow([](QelRoomListener* l, QelRoomSignalingInterface* r) { l->functions->deleteResult(l, r, 0); });
    return true;
  }

  // Offered by neither variant this double plays: false, or nothing.
  static QelBool No0(QelRoomSignalingInterface*) { return false; }
  template <class... A>
  static QelBool No(QelRoomSignalingInterface*, A...) {
    return false;
  }

  static constexpr QelRoomSignalingInterfaceFunctions kFunctions = {
      Start,
      Enter,
      Leave,
      Stop,
      GetId,
      GetName,
      Invite,
      InviteN,
      No0,
      No<const QelContactPresence*>,
      SetSubject,
      SendMessage,
      AcknowledgeMessage,
      SendTypingIndication,
      AcquireMediaRoute,
      EnableMedia,
      DisableMedia,
      GetConferenceProperties,
      UpdateLocal,
      ShowRemoteSource,
      HideRemoteSource,
      No<const QelSourceDescription*>,
      SetMaxAudioSources,
      No<const QelRoomShowTarget*, QelBool, QelBool, const QelShowParameters*, QelInt, QelInt>,
      No<QelInt>,
      No<QelInt>,
      No<QelInt>,
      ChangeParticipants,
      No<const QelString*, const QelSourceRemoteControl*, const QelCameraControlAction*>,
      SetDisplayName,
      SetProperties,
      SendMediaState,
      SetRoomProperties,
      GetRoomProperties,
      No<const QelVector_QelRoomUserClearance*, QelRoomCodeCompletion, void*>,
      No<QelRoomClearance, QelRoomUsersCompletion, void*>,
      No<const char*, const char*>,
      GetHistory,
      No<const QelVector_QelString*, QelRoomCursorCompletion, void*>,
      HistoryAvailable,
      No0,
      No0,
      SetFavorite,
      DeleteRoom,
  };
};

ScriptedRoom::ScriptedRoom(ScriptedUser* user, std::string roomId)
    : user_(user),
      roomId_(std::move(roomId)),
      count_(ScriptedCountMake([](void* self) { delete static_cast<ScriptedRoom*>(self); }, this)),
      front_{{count_, &ScriptedRoomSlots::kFunctions}, this},
      id_(QelStringConstructCStr(new QelString, roomId_.c_str(), ScriptedAllocator())) {}

ScriptedRoom::~ScriptedRoom() {
  if (local_ != nullptr) {
    QelSessionDescriptionDestruct(local_);
    delete local_;
  }
  QelStringDestruct(id_);
  delete id_;
}

bool ScriptedRoom::CopyRoute(QelSessionDescription* route) {
  std::lock_guard<std::mutex> hold(lock_);
  return local_ != nullptr && QelSessionDescriptionConstructCopy(route, local_) != nullptr;
}

QelRoomListener* ScriptedRoom::BeginRaise() {
  const std::thread::id me = std::this_thread::get_id();
  std::unique_lock<std::mutex> hold(lock_);
  raised_.wait(hold, [&] { return raiseDepth_ == 0 || raiser_ == me; });
  if (listener_ == nullptr) return nullptr;
  raiser_ = me;
  ++raiseDepth_;
  return listener_;
}

void ScriptedRoom::EndRaise() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (--raiseDepth_ != 0) return;
    raiser_ = std::thread::id();
  }
  raised_.notify_all();
}

void ScriptedRoom::StopRaising() {
  const std::thread::id me = std::this_thread::get_id();
  std::unique_lock<std::mutex> hold(lock_);
  listener_ = nullptr;
  raised_.wait(hold, [&] { return raiseDepth_ == 0 || raiser_ == me; });
}

void ScriptedRoom::Retain() { QelRefCountIncrement(count_); }

void ScriptedRoom::Release() { QelRefCountDecrement(count_); }

void ScriptedRoom::Told(const std::vector<ScriptedRoom*>& others, bool mediaOnly, int what) {
  std::vector<ScriptedRoom*> self{this};
  ScriptedParticipants participant(self);
  ScriptedInformation information(self);
  for (ScriptedRoom* other : others) {
    other->RaiseNow([&](QelRoomListener* l, QelRoomSignalingInterface* r) {
      if (mediaOnly && !other->media_) return;
      switch (what) {
        case kScriptedJoined: l->functions->participantsChanged(l, r, &participant.vector, nullptr, nullptr); break;
        case kScriptedLeft: l->functions->participantsChanged(l, r, nullptr, nullptr, &participant.vector); break;
        case kScriptedMediaOn: l->functions->sourcesChanged(l, r, &information.vector, nullptr, nullptr); break;
        default: l->functions->sourcesChanged(l, r, nullptr, nullptr, &information.vector); break;
      }
    });
  }
}

// ---- Users ----

struct ScriptedUserSlots {
  using Front = ScriptedUser::Front;
  static ScriptedUser* Of(QelUserSignalingInterface* s) { return reinterpret_cast<Front*>(s)->owner; }
  static ScriptedUser* Of(QelUserLoginInterface* s) {
    return reinterpret_cast<Front*>(reinterpret_cast<char*>(s) - offsetof(Front, login))->owner;
  }
  static ScriptedUser* Of(QelUserRosterInterface* s) {
    return reinterpret_cast<Front*>(reinterpret_cast<char*>(s) - offsetof(Front, roster))->owner;
  }
  static ScriptedUser* Of(QelUserSearchInterface* s) {
    return reinterpret_cast<Front*>(reinterpret_cast<char*>(s) - offsetof(Front, search))->owner;
  }

  static QelUserLoginInterface* GetLogin(QelUserSignalingInterface* s) { return &Of(s)->front_.login; }
  static QelUserRosterInterface* GetRoster(QelUserSignalingInterface* s) { return &Of(s)->front_.roster; }
  static QelUserSearchInterface* GetSearch(QelUserSignalingInterface* s) { return &Of(s)->front_.search; }
  static QelBool SendChat(QelUserSignalingInterface* s, const char* peer, QelUint64 id, const char* text) {
    Of(s)->Record(std::string("sendChatMessage ") + std::string(peer) + std::string(" ") + std::to_string(id) +
                  std::string(" ") + text);
    return true;
  }
  static QelCallSignalingInterface* CreateCall(QelUserSignalingInterface* s, const char* peer, QelInt, QelInt, QelInt,
                                               QelInt) {
    ScriptedUser* user = Of(s);
    user->Record(std::string("createCall ") + peer);
    return user->conference_->PlaceCall(user->address_, peer);
  }
  static QelCallSignalingInterface* CreateCallToAddress(QelUserSignalingInterface* s, const char* address) {
    ScriptedUser* user = Of(s);
    user->Record(std::string("createCallToAddress ") + address);
    return user->conference_->PlaceCall(user->address_, address);
  }
  static QelConferenceControlSession* CreateControl(QelUserSignalingInterface*, QelCallSignalingInterface*, QelInt,
                                                    QelInt, const char*, QelInt) {
    return nullptr;
  }
  // The owners among the members, sorted and comma-separated.
  static std::string Owners(const QelRoomProperties* p) {
    QelVector_QelString owners;
    QelVector_QelStringConstructDefault(&owners, p->allocator);
    QelRoomPropertiesGetUsersByClearance(p, QEL_ROOMCLEARANCE_OWNER, &owners);
    std::vector<std::string> names;
    for (const QelString* owner = owners.begin; owner != owners.end; ++owner) names.push_back(QelStringCStr(owner));
    QelVector_QelStringDestruct(&owners);
    std::sort(names.begin(), names.end());
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ",") + name;
    return text;
  }
  // The members a creation sets, as "member=value" words in bit order (the
  // owners last).
  static std::string PropertiesText(const QelRoomProperties* p) {
    if (p == nullptr) return {};
    std::string text;
    const auto word = [&](QelRoomPropertiesBit bit, const char* name, const std::string& value) {
      if (QelRoomPropertiesIsChanged(p, bit)) text += std::string(text.empty() ? "" : " ") + name + "=" + value;
    };
    word(QEL_ROOMPROPERTIESBIT_Name, "name", QelStringCStr(&p->name));
    word(QEL_ROOMPROPERTIESBIT_Description, "description", QelStringCStr(&p->description));
    word(QEL_ROOMPROPERTIESBIT_MembersOnly, "membersOnly", std::to_string(p->membersOnly));
    word(QEL_ROOMPROPERTIESBIT_AllowVisitors, "allowVisitors", std::to_string(p->allowVisitors));
    word(QEL_ROOMPROPERTIESBIT_PublicRoom, "public", std::to_string(p->publicRoom));
    word(QEL_ROOMPROPERTIESBIT_Type, "type", std::to_string(p->type));
    word(QEL_ROOMPROPERTIESBIT_Members, "owners", Owners(p));
    return text;
  }
  // A room asked for without an id is new and named here, as a room
  // service with unique names does.
  static QelRoomSignalingInterface* CreateRoom(QelUserSignalingInterface* s, const char* roomId,
                                               const QelRoomProperties* properties, const char* service, QelInt,
                                               QelInt) {
    ScriptedUser* user = Of(s);
    const bool named = roomId != nullptr && roomId[0] != '\0';
    const std::string id = named ? std::string(roomId) : user->conference_->NewRoomName(user->address_);
    const std::string configured = PropertiesText(properties);
    std::string call = std::string("createRoom ") + (named ? id : "-");
    if (service != nullptr) call += std::string(" on ") + service;
    if (!configured.empty()) call += " {" + configured + "}";
    user->Record(call);
    if (!configured.empty()) user->conference_->KeepCreatedWith(id, configured);
    return (new ScriptedRoom(user, id))->Interface();
  }
  static QelRoomSignalingInterface* CreateConversation(QelUserSignalingInterface* s, const char* peer, QelInt, QelInt) {
    ScriptedUser* user = Of(s);
    user->Record(std::string("createConversationRoom ") + peer);
    return (new ScriptedRoom(user, std::string("conversation:") + peer))->Interface();
  }
  static QelBool Request(QelUserSignalingInterface*, void*) { return false; }
  static void SetChat(QelUserSignalingInterface* s, QelUserChatListener* l) {
    Of(s)->Record(l ? "setChatListener" : "setChatListener null");
  }
  static void SetNotice(QelUserSignalingInterface* s, QelUserChatNoticeListener* l) {
    Of(s)->Record(l ? "setChatNoticeListener" : "setChatNoticeListener null");
  }
  static void SetCall(QelUserSignalingInterface* s, QelUserIncomingCallListener* l) {
    ScriptedUser* user = Of(s);
    user->Record(l ? "setIncomingCallListener" : "setIncomingCallListener null");
    std::lock_guard<std::mutex> hold(user->lock_);
    user->incomingCallListener_ = l;
  }
  static void SetInvitation(QelUserSignalingInterface* s, QelUserRoomInvitationListener* l) {
    ScriptedUser* user = Of(s);
    user->Record(l ? "setRoomInvitationListener" : "setRoomInvitationListener null");
    std::lock_guard<std::mutex> hold(user->lock_);
    user->invitationListener_ = l;
  }
  static void Setting(QelUserSignalingInterface*, QelInt) {}
  static void SetComponent(QelUserSignalingInterface*, const QelProperties*) {}
  static void SetFurther(QelUserSignalingInterface*, void*) {}
  static void* GetDiscovery(QelUserSignalingInterface*) { return nullptr; }
  static QelBool Reserved(QelUserSignalingInterface*) { return false; }
  // As a technology does, a listener hears the services known already at
  // once, as added.
  static void AddServicesListener(QelUserSignalingInterface* s, QelUserServicesChangedFunction f, void* context) {
    ScriptedUser* user = Of(s);
    {
      std::lock_guard<std::mutex> hold(user->lock_);
      user->servicesListeners_.emplace_back(f, context);
    }
    QelVector_QelSearchService known;
    QelVector_QelSearchServiceConstructDefault(&known, QelMallocAllocatorGetDefault());
    bool any = false;
    for (QelInt kind = 0; kind < 3; ++kind) any = user->AppendServices(kind, &known) || any;
    if (any) f(s, &known, nullptr, context);
    QelVector_QelSearchServiceDestruct(&known);
  }
  static void RemoveServicesListener(QelUserSignalingInterface* s, QelUserServicesChangedFunction f, void* context) {
    ScriptedUser* user = Of(s);
    std::lock_guard<std::mutex> hold(user->lock_);
    auto& listeners = user->servicesListeners_;
    listeners.erase(std::remove(listeners.begin(), listeners.end(), std::make_pair(f, context)), listeners.end());
  }
  // Services of a feature: none; services of a kind: those set.
  static QelBool Featured(QelUserSignalingInterface*, QelInt, QelVector_QelSearchService*) { return false; }
  static QelBool Services(QelUserSignalingInterface* s, QelInt kind, QelVector_QelSearchService* services) {
    return Of(s)->AppendServices(kind, services);
  }

  static constexpr QelUserSignalingInterfaceFunctions kUser = {
      GetLogin,
      GetRoster,
      GetSearch,
      SendChat,
      CreateCall,
      CreateCallToAddress,
      CreateControl,
      CreateRoom,
      CreateConversation,
      Request,
      Request,
      SetChat,
      SetNotice,
      SetCall,
      SetInvitation,
      Setting,
      Setting,
      Setting,
      Setting,
      SetComponent,
      SetFurther,
      GetDiscovery,
      Reserved,
      Reserved,
      AddServicesListener,
      RemoveServicesListener,
      Featured,
      Services,
  };

  static void SetLoginListener(QelUserLoginInterface* s, QelUserLoginListener* l) {
    ScriptedUser* user = Of(s);
    user->Record(l ? "login.setListener" : "login.setListener null");
    std::lock_guard<std::mutex> hold(user->lock_);
    user->loginListener_ = l;
  }
  static QelInt StartLogin(QelUserLoginInterface* s) {
    ScriptedUser* user = Of(s);
    user->Record("login.start");
    if (user->loginStart_ != 0) return user->loginStart_;
    QelUserLoginListener* l = user->LoginListener();
    if (l != nullptr) l->functions->loginCompleted(l, s, user->loginOutcome_);
    return 0;
  }
  static QelInt StartLogout(QelUserLoginInterface* s) {
    ScriptedUser* user = Of(s);
    user->Record("login.logout");
    if (user->logoutStart_ != 0) return user->logoutStart_;
    QelUserLoginListener* l = user->LoginListener();
    if (l != nullptr) l->functions->logoutCompleted(l, s, 0);
    return 0;
  }
  static const char* OwnAddress(QelUserLoginInterface* s) { return Of(s)->address_.c_str(); }
  static QelBool Secure(QelUserLoginInterface* s) { return Of(s)->secure_.load(); }

  static constexpr QelUserLoginInterfaceFunctions kLogin = {SetLoginListener, StartLogin, StartLogout, OwnAddress,
                                                            Secure};

  static void SetRosterListener(QelUserRosterInterface* s, QelUserRosterListener* l) {
    ScriptedUser* user = Of(s);
    user->Record(l ? "roster.setListener" : "roster.setListener null");
    std::lock_guard<std::mutex> hold(user->lock_);
    user->rosterListener_ = l;
  }
  static QelBool AddContact(QelUserRosterInterface* s, const QelContact* contact) {
    ScriptedUser* user = Of(s);
    user->Record(std::string("roster.addContact ") + QelStringCStr(&contact->id));
    QelUserRosterListener* l = user->RosterListener();
    if (l != nullptr) l->functions->contactUpdated(l, s, contact);
    return true;
  }
  static QelBool RemoveContact(QelUserRosterInterface* s, const QelContact* contact) {
    Of(s)->Record(std::string("roster.removeContact ") + QelStringCStr(&contact->id));
    return true;
  }
  static QelBool FindContact(QelUserRosterInterface* s, const char* address, QelContact*) {
    Of(s)->Record(std::string("roster.findContact ") + address);
    return false;
  }
  static QelBool FetchContact(QelUserRosterInterface* s, const char* address, QelUserContactCompletion completion,
                              void* context) {
    ScriptedUser* user = Of(s);
    user->Record(std::string("roster.fetchContact ") + address);
    if (std::string(address).empty()) return false;
    std::lock_guard<std::mutex> hold(user->lock_);
    user->fetchCompletion_ = completion;
    user->fetchContext_ = context;
    return true;
  }
  static QelBool UpdatePresence(QelUserRosterInterface* s, const QelContactPresence*) {
    Of(s)->Record("roster.updatePresence");
    return true;
  }
  static void Allow(QelUserRosterInterface* s, const char* address) {
    Of(s)->Record(std::string("roster.allow ") + address);
  }
  static void Block(QelUserRosterInterface* s, const char* address) {
    Of(s)->Record(std::string("roster.block ") + address);
  }

  static constexpr QelUserRosterInterfaceFunctions kRoster = {
      SetRosterListener, AddContact, RemoveContact, FindContact, FetchContact, UpdatePresence, Allow, Block};

  static QelBool Fields(QelUserSearchInterface* s, const char* service, QelUserSearchFieldsCompletion, void*) {
    Of(s)->Record(std::string("search.getFields ") + service);
    return false;
  }
  static QelBool Search(QelUserSearchInterface* s, const QelUserSearchRequest* request, QelInt index, QelInt pageSize) {
    ScriptedUser* user = Of(s);
    user->Record(std::string("search.sendRequest ") + std::to_string(index) + std::string(" ") +
                 std::to_string(pageSize));
    std::function<void(const QelUserSearchRequest*)> answer;
    {
      std::lock_guard<std::mutex> hold(user->lock_);
      answer = user->userSearchAnswer_;
    }
    if (!answer) return false;
    answer(request);
    return true;
  }
  static QelBool FieldsAdvanced(QelUserSearchInterface* s, const char* service, QelInt kind,
                                QelUserSearchFieldsCompletion, void*) {
    Of(s)->Record(std::string("search.getFieldsAdvanced ") + service + std::string(" ") + std::to_string(kind));
    return false;
  }
  static QelBool SearchAdvanced(QelUserSearchInterface* s, const QelRoomSearchRequest* request, QelInt index,
                                QelInt pageSize) {
    ScriptedUser* user = Of(s);
    user->Record(std::string("search.sendRequestAdvanced ") + std::to_string(index) + std::string(" ") +
                 std::to_string(pageSize));
    std::function<void(const QelRoomSearchRequest*)> answer;
    {
      std::lock_guard<std::mutex> hold(user->lock_);
      answer = user->roomSearchAnswer_;
    }
    if (!answer) return false;
    answer(request);
    return true;
  }

  static constexpr QelUserSearchInterfaceFunctions kSearch = {Fields, Search, FieldsAdvanced, SearchAdvanced};
};

ScriptedUser::ScriptedUser(ScriptedConference* conference, std::string address)
    : conference_(conference),
      address_(std::move(address)),
      userCount_(ScriptedCountMake(ScriptedNoDestroy, this)),
      rosterCount_(ScriptedCountMake(ScriptedNoDestroy, this)),
      searchCount_(ScriptedCountMake(ScriptedNoDestroy, this)),
      front_{{userCount_, &ScriptedUserSlots::kUser},
             {nullptr, &ScriptedUserSlots::kLogin},
             {&ScriptedUserSlots::kRoster, rosterCount_},
             {&ScriptedUserSlots::kSearch, searchCount_},
             this} {
  std::lock_guard<std::mutex> hold(conference_->lock_);
  conference_->users_[address_] = this;
}

// The double's own references go; a client user still bound would hold the
// blocks past this, which the tests never do.
ScriptedUser::~ScriptedUser() {
  for (ScriptedRoom* room : deferredCreations_) room->Release();
  {
    std::lock_guard<std::mutex> hold(conference_->lock_);
    conference_->users_.erase(address_);
  }
  QelRefCountDecrement(searchCount_);
  QelRefCountDecrement(rosterCount_);
  if (!ownReferenceDropped_) QelRefCountDecrement(userCount_);
}

void ScriptedUser::SetMediaReflector(const QelMediaReflector* reflector) {
  std::shared_ptr<QelMediaReflector> copy;
  if (reflector != nullptr) {
    copy.reset(new QelMediaReflector, [](QelMediaReflector* r) {
      QelMediaReflectorDestruct(r);
      delete r;
    });
    if (QelMediaReflectorConstructCopy(copy.get(), reflector) == nullptr) std::abort();
  }
  std::lock_guard<std::mutex> hold(lock_);
  reflector_ = copy;
}

void ScriptedUser::WithMediaReflector(const std::function<void(const QelMediaReflector*)>& raise) const {
  std::shared_ptr<QelMediaReflector> reflector;
  {
    std::lock_guard<std::mutex> hold(lock_);
    reflector = reflector_;
  }
  raise(reflector.get());
}

void ScriptedUser::DropOwnReference() {
  if (ownReferenceDropped_) return;
  ownReferenceDropped_ = true;
  QelRefCountDecrement(userCount_);
}

void ScriptedUser::SetServices(QelInt kind, std::vector<std::string> names) {
  std::lock_guard<std::mutex> hold(lock_);
  services_[kind] = std::move(names);
}

void ScriptedUser::SetServiceFields(QelInt kind, std::vector<std::pair<std::string, QelInt>> fields) {
  std::lock_guard<std::mutex> hold(lock_);
  serviceFields_[kind] = std::move(fields);
}

bool ScriptedUser::AppendServices(QelInt kind, QelVector_QelSearchService* services) const {
  std::vector<std::string> names;
  std::vector<std::pair<std::string, QelInt>> fields;
  {
    std::lock_guard<std::mutex> hold(lock_);
    auto found = services_.find(kind);
    if (found == services_.end()) return false;
    names = found->second;
    auto form = serviceFields_.find(kind);
    if (form != serviceFields_.end()) fields = form->second;
  }
  for (const std::string& name : names) {
    QelString text;
    QelSearchService service;
    QelStringConstructCStr(&text, name.c_str(), services->allocator);
    const bool built = QelSearchServiceConstruct(&service, &text, services->allocator) != nullptr;
    for (const auto& [fieldName, type] : fields) {
      QelSearchField field;
      if (!built ||
          QelSearchFieldConstructCStr(&field, fieldName.c_str(), fieldName.c_str(),
                                      static_cast<QelSearchFieldType>(type), services->allocator) == nullptr) {
        continue;
      }
      QelVector_QelSearchFieldPushBack(&service.basicFields, &field);
      QelSearchFieldDestruct(&field);
    }
    if (built) {
      QelVector_QelSearchServicePushBack(services, &service);
      QelSearchServiceDestruct(&service);
    }
    QelStringDestruct(&text);
  }
  return true;
}

void ScriptedUser::AnnounceServices(QelInt kind) {
  std::vector<std::pair<QelUserServicesChangedFunction, void*>> listeners;
  {
    std::lock_guard<std::mutex> hold(lock_);
    listeners = servicesListeners_;
  }
  QelVector_QelSearchService added;
  QelVector_QelSearchServiceConstructDefault(&added, QelMallocAllocatorGetDefault());
  AppendServices(kind, &added);
  for (const auto& [function, context] : listeners) function(Interface(), &added, nullptr, context);
  QelVector_QelSearchServiceDestruct(&added);
}

void ScriptedUser::AnnounceAdminComponent(const std::string& name, bool added) {
  std::vector<std::pair<QelUserServicesChangedFunction, void*>> listeners;
  {
    std::lock_guard<std::mutex> hold(lock_);
    listeners = servicesListeners_;
  }
  QelAllocator* allocator = QelMallocAllocatorGetDefault();
  QelVector_QelSearchService changed, none;
  QelVector_QelSearchServiceConstructDefault(&changed, allocator);
  QelVector_QelSearchServiceConstructDefault(&none, allocator);
  QelString text;
  QelStringConstructCStr(&text, name.c_str(), allocator);
  QelSearchService service;
  if (QelSearchServiceConstruct(&service, &text, allocator) != nullptr) {
    constexpr QelSizeT kAdminFeature = 5;
    QelBitSetSet(&service.capabilities, kAdminFeature);
    QelVector_QelSearchServicePushBack(&changed, &service);
    QelSearchServiceDestruct(&service);
  }
  QelStringDestruct(&text);
  for (const auto& [function, context] : listeners) {
    function(Interface(), added ? &changed : &none, added ? &none : &changed, context);
  }
  QelVector_QelSearchServiceDestruct(&none);
  QelVector_QelSearchServiceDestruct(&changed);
}

void ScriptedUser::SetUserSearchAnswer(std::function<void(const QelUserSearchRequest*)> answer) {
  std::lock_guard<std::mutex> hold(lock_);
  userSearchAnswer_ = std::move(answer);
}

void ScriptedUser::SetRoomSearchAnswer(std::function<void(const QelRoomSearchRequest*)> answer) {
  std::lock_guard<std::mutex> hold(lock_);
  roomSearchAnswer_ = std::move(answer);
}

void ScriptedUser::SetSources(std::vector<std::pair<std::string, QelSourceType>> sources) {
  std::lock_guard<std::mutex> hold(lock_);
  sources_ = std::move(sources);
}

void ScriptedUser::SetConferenceProperties(std::vector<std::pair<std::string, std::string>> properties) {
  std::lock_guard<std::mutex> hold(lock_);
  conferenceProperties_ = std::move(properties);
  hasConferenceProperties_ = true;
}

bool ScriptedUser::ConferenceProperties(std::vector<std::pair<std::string, std::string>>* properties) const {
  std::lock_guard<std::mutex> hold(lock_);
  *properties = conferenceProperties_;
  return hasConferenceProperties_;
}

std::vector<std::pair<std::string, QelSourceType>> ScriptedUser::Sources() const {
  std::lock_guard<std::mutex> hold(lock_);
  return sources_;
}

void ScriptedUser::CompleteContactFetch(QelInt result) {
  QelUserContactCompletion completion;
  void* context;
  {
    std::lock_guard<std::mutex> hold(lock_);
    completion = fetchCompletion_;
    context = fetchContext_;
    fetchCompletion_ = nullptr;
  }
  if (completion != nullptr) completion(context, nullptr, result);
}

void ScriptedUser::AddPropertyRequest(std::function<void(QelInt, const QelRoomProperties*)> complete) {
  std::lock_guard<std::mutex> hold(lock_);
  propertyRequests_.push_back(std::move(complete));
}

void ScriptedUser::CompletePropertyRequests(QelInt code, const QelRoomProperties* properties) {
  std::vector<std::function<void(QelInt, const QelRoomProperties*)>> pending;
  {
    std::lock_guard<std::mutex> hold(lock_);
    pending.swap(propertyRequests_);
  }
  for (auto& complete : pending) complete(code, properties);
}

void ScriptedUser::SetCreationsDeferred(bool deferred) {
  std::lock_guard<std::mutex> hold(lock_);
  creationsDeferred_ = deferred;
}

bool ScriptedUser::DeferCreation(ScriptedRoom* room) {
  std::lock_guard<std::mutex> hold(lock_);
  if (!creationsDeferred_) return false;
  room->Retain();
  deferredCreations_.push_back(room);
  return true;
}

void ScriptedUser::CompleteCreations(QelInt result) {
  std::vector<ScriptedRoom*> kept;
  {
    std::lock_guard<std::mutex> hold(lock_);
    kept.swap(deferredCreations_);
  }
  for (ScriptedRoom* room : kept) {
    room->RaiseNow([result](QelRoomListener* l, QelRoomSignalingInterface* r) { l->functions->created(l, r, result); });
    room->Release();
  }
}

void ScriptedUser::Invite(const std::string& roomId, const std::string& inviter) {
  QelUserRoomInvitationListener* listener;
  {
    std::lock_guard<std::mutex> hold(lock_);
    listener = invitationListener_;
  }
  auto* room = new ScriptedRoom(this, roomId);
  if (listener != nullptr) {
    listener->functions->roomInvitation(listener, room->Interface(), inviter.c_str(), nullptr, nullptr);
  }
  room->Release();
}

std::vector<std::string> ScriptedUser::Calls() const {
  std::lock_guard<std::mutex> hold(lock_);
  return calls_;
}

void ScriptedUser::Record(const std::string& call) {
  std::lock_guard<std::mutex> hold(lock_);
  calls_.push_back(call);
}

}  // namespace qel::test
