#include "Support/QelRecordingUserCallbacks.h"

#include "Client/Conference/QelRoom.h"

#include <algorithm>
#include <chrono>

namespace qel::test {
namespace {

RecordingUserCallbacks* CallbacksOf(void* owner) { return static_cast<RecordingUserCallbacks*>(owner); }

std::string CallbacksName(const QelRemoteParticipant* participant) { return QelRemoteParticipantGetId(participant); }

std::string CallbacksSource(const QelRemoteParticipant* participant, const QelRemoteSource* source) {
  return CallbacksName(participant) + std::string("/") + QelRemoteSourceGetId(source);
}

std::string CallbacksNumber(QelInt64 value) { return std::to_string(value); }

QelClientUserCallbacks CallbacksTable() {
  QelClientUserCallbacks c{};
  c.loginCompleted = [](QelClientUser*, QelInt result, QelBool secure, void* o) {
    CallbacksOf(o)->Add(std::string("LoginCompleted ") + CallbacksNumber(result) + (secure ? " secure" : ""));
  };
  c.logoutCompleted = [](QelClientUser*, QelInt reason, void* o) {
    CallbacksOf(o)->Add(std::string("LogoutCompleted ") + CallbacksNumber(reason));
  };
  c.rosterContactRemoved = [](QelClientUser*, const char* address, void* o) {
    CallbacksOf(o)->Add(std::string("RosterContactRemoved ") + address);
  };
  c.inviteToRoom = [](QelClientUser*, const QelRoom*, const char* inviter, const char*, const char*, void* o) {
    CallbacksOf(o)->Add(std::string("InviteToRoom ") + (inviter ? inviter : "(null)"));
  };
  c.roomCreated = [](QelClientUser*, const QelRoom*, QelInt result, void* o) {
    CallbacksOf(o)->Add(std::string("RoomCreated ") + CallbacksNumber(result));
  };
  c.roomEntered = [](QelClientUser*, const QelRoom*, void* o) { CallbacksOf(o)->Add("RoomEntered"); };
  c.roomEnterFailed = [](QelClientUser*, const QelRoom*, QelInt result, void* o) {
    CallbacksOf(o)->Add(std::string("RoomEnterFailed ") + CallbacksNumber(result));
  };
  c.roomExited = [](QelClientUser*, const QelRoom*, QelInt reason, void* o) {
    CallbacksOf(o)->Add(std::string("RoomExited ") + CallbacksNumber(reason));
  };
  c.mediaReflectorAcquired = [](QelClientUser*, const QelRoom*, const QelMediaReflector*, void* o) {
    CallbacksOf(o)->Add("MediaReflectorAcquired");
  };
  c.mediaEnabled = [](QelClientUser*, const QelRoom*, void* o) { CallbacksOf(o)->Add("MediaEnabled"); };
  c.mediaEnableFailed = [](QelClientUser*, const QelRoom*, QelInt reason, void* o) {
    CallbacksOf(o)->Add(std::string("MediaEnableFailed ") + CallbacksNumber(reason));
  };
  c.mediaDisabled = [](QelClientUser*, const QelRoom*, QelInt reason, void* o) {
    CallbacksOf(o)->Add(std::string("MediaDisabled ") + CallbacksNumber(reason));
  };
  c.roomWatchdogExpired = [](QelClientUser*, const QelRoom*, QelInt kind, void* o) {
    CallbacksOf(o)->Add(std::string("RoomWatchdogExpired ") + CallbacksNumber(kind));
  };
  c.participantAdded = [](QelClientUser*, const QelRoom*, const QelRemoteParticipant* p, void* o) {
    CallbacksOf(o)->Add(std::string("ParticipantAdded ") + CallbacksName(p));
  };
  c.participantUpdated = [](QelClientUser*, const QelRoom*, const QelRemoteParticipant* p, void* o) {
    CallbacksOf(o)->Add(std::string("ParticipantUpdated ") + CallbacksName(p));
  };
  c.participantRemoved = [](QelClientUser*, const QelRoom*, const QelRemoteParticipant* p, void* o) {
    CallbacksOf(o)->Add(std::string("ParticipantRemoved ") + CallbacksName(p));
  };
  c.participantStateChanged = [](QelClientUser*, const QelRoom*, const QelRemoteParticipant* p, QelInt v, void* o) {
    CallbacksOf(o)->Add(std::string("ParticipantStateChanged ") + CallbacksName(p) + std::string(" ") +
                        CallbacksNumber(v));
  };
  c.selectedParticipantsChanged = [](QelClientUser*, const QelRoom*, const QelRoomSelectedParticipant* changes,
                                     QelSizeT count, QelSizeT size, void* o) {
    std::string line = "SelectedParticipantsChanged";
    for (QelSizeT i = 0; i < count; ++i) {
      line += std::string(" ") + CallbacksName(&changes[i].participant) + std::string(":") +
              CallbacksNumber(changes[i].slot) + std::string("<") + CallbacksNumber(changes[i].previousSlot);
    }
    CallbacksOf(o)->Add(line + std::string(" /") + CallbacksNumber(static_cast<QelInt64>(size)));
  };
  c.loudestParticipantChanged = [](QelClientUser*, const QelRoom*, const QelRemoteParticipant* p, void* o) {
    CallbacksOf(o)->Add(std::string("LoudestParticipantChanged ") + CallbacksName(p));
  };
  c.remoteMediaEnable = [](QelClientUser*, const QelRoom*, const QelRemoteParticipant* p, void* o) {
    CallbacksOf(o)->Add(std::string("RemoteMediaEnable ") + CallbacksName(p));
  };
  c.remoteMediaDisable = [](QelClientUser*, const QelRoom*, const QelRemoteParticipant* p, void* o) {
    CallbacksOf(o)->Add(std::string("RemoteMediaDisable ") + CallbacksName(p));
  };
  c.sourcesUpdated = [](QelClientUser*, const QelRoom*, const QelRemoteParticipant* p, void* o) {
    CallbacksOf(o)->Add(std::string("SourcesUpdated ") + CallbacksName(p));
  };
  c.remoteSourceAdded = [](QelClientUser*, const QelRoom*, const QelRemoteParticipant* p, const QelRemoteSource* s,
                           void* o) { CallbacksOf(o)->Add(std::string("RemoteSourceAdded ") + CallbacksSource(p, s)); };
  c.remoteSourceUpdated = [](QelClientUser*, const QelRoom*, const QelRemoteParticipant* p, const QelRemoteSource* s,
                             void* o) {
    CallbacksOf(o)->Add(std::string("RemoteSourceUpdated ") + CallbacksSource(p, s));
  };
  c.remoteSourceRemoved = [](QelClientUser*, const QelRoom*, const QelRemoteParticipant* p, const QelRemoteSource* s,
                             void* o) {
    CallbacksOf(o)->Add(std::string("RemoteSourceRemoved ") + CallbacksSource(p, s));
  };
  c.mediaReceived = [](QelClientUser*, const QelRoom*, const QelRemoteSource* s, const QelMediaFrame*, void* o) {
    CallbacksOf(o)->Add(std::string("MediaReceived ") + CallbacksSource(QelRemoteSourceGetParticipant(s), s));
  };
  c.encoderCreated = [](QelClientUser*, const QelLocalSource* s, void*, void* o) {
    CallbacksOf(o)->Add(std::string("EncoderCreated ") + QelLocalSourceGetId(s));
  };
  c.localSourceShow = [](QelClientUser*, const QelRoom*, const QelLocalSource* s, const QelShowParameters*, void* o) {
    CallbacksOf(o)->Add(std::string("LocalSourceShow ") + QelLocalSourceGetId(s));
  };
  c.localSourceHide = [](QelClientUser*, const QelRoom*, const QelLocalSource* s, void* o) {
    CallbacksOf(o)->Add(std::string("LocalSourceHide ") + QelLocalSourceGetId(s));
  };
  c.decoderCreated = [](QelClientUser*, const QelRemoteSource* s, void*, void* o) {
    CallbacksOf(o)->Add(std::string("DecoderCreated ") + CallbacksSource(QelRemoteSourceGetParticipant(s), s));
  };
  c.inviteToCall = [](QelClientUser*, const QelCall* call, void* o) {
    CallbacksOf(o)->Add("InviteToCall");
    CallbacksOf(o)->Invited(call);
  };
  c.callAnswered = [](QelClientUser*, const QelCall*, void* o) { CallbacksOf(o)->Add("CallAnswered"); };
  c.callEnded = [](QelClientUser*, const QelCall*, QelInt reason, void* o) {
    CallbacksOf(o)->Add(std::string("CallEnded ") + CallbacksNumber(reason));
  };
  c.callWatchdogExpired = [](QelClientUser*, const QelCall*, QelInt value, void* o) {
    CallbacksOf(o)->Add(std::string("CallWatchdogExpired ") + CallbacksNumber(value));
  };
  c.peerCreated = [](QelClientUser*, const QelCall*, const QelRemoteParticipant* p, void* o) {
    CallbacksOf(o)->Add(std::string("PeerCreated ") + CallbacksName(p));
  };
  c.peerDestroyed = [](QelClientUser*, const QelCall*, const QelRemoteParticipant* p, void* o) {
    CallbacksOf(o)->Add(std::string("PeerDestroyed ") + CallbacksName(p));
  };
  c.callLocalSourceShow = [](QelClientUser*, const QelCall*, const QelLocalSource* s, const QelShowParameters* p,
                             void* o) {
    CallbacksOf(o)->Add(std::string("CallLocalSourceShow ") + QelLocalSourceGetName(s) + (p ? " with" : ""));
  };
  c.callLocalSourceHide = [](QelClientUser*, const QelCall*, const QelLocalSource* s, void* o) {
    CallbacksOf(o)->Add(std::string("CallLocalSourceHide ") + QelLocalSourceGetName(s));
  };
  c.peerSourceAdded = [](QelClientUser*, const QelCall*, const QelRemoteParticipant* p, const QelRemoteSource* s,
                         void* o) { CallbacksOf(o)->Add(std::string("PeerSourceAdded ") + CallbacksSource(p, s)); };
  c.peerSourceUpdated = [](QelClientUser*, const QelCall*, const QelRemoteParticipant* p, const QelRemoteSource* s,
                           void* o) { CallbacksOf(o)->Add(std::string("PeerSourceUpdated ") + CallbacksSource(p, s)); };
  c.peerSourceRemoved = [](QelClientUser*, const QelCall*, const QelRemoteParticipant* p, const QelRemoteSource* s,
                           void* o) { CallbacksOf(o)->Add(std::string("PeerSourceRemoved ") + CallbacksSource(p, s)); };
  c.peerMediaReceived = [](QelClientUser*, const QelCall*, const QelRemoteSource* s, const QelMediaFrame*, void* o) {
    CallbacksOf(o)->Add(std::string("PeerMediaReceived ") + CallbacksSource(QelRemoteSourceGetParticipant(s), s));
  };
  c.subjectChanged = [](QelClientUser*, const QelRoom*, const char* subject, void* o) {
    CallbacksOf(o)->Add(std::string("SubjectChanged ") + (subject ? subject : "(null)"));
  };
  return c;
}

}  // namespace

RecordingUserCallbacks::RecordingUserCallbacks(QelClientUser* user) {
  static const QelClientUserCallbacks table = CallbacksTable();
  QelClientUserSetCallbacks(user, &table, this);
}

void RecordingUserCallbacks::SetInviteHandler(std::function<void(const QelCall*)> handler) {
  std::lock_guard<std::mutex> hold(lock_);
  inviteHandler_ = std::move(handler);
}

void RecordingUserCallbacks::Invited(const QelCall* call) {
  std::function<void(const QelCall*)> handler;
  {
    std::lock_guard<std::mutex> hold(lock_);
    handler = inviteHandler_;
  }
  if (handler) handler(call);
}

void RecordingUserCallbacks::Add(const std::string& line) {
  std::function<void(const std::string&)> reaction;
  {
    std::lock_guard<std::mutex> hold(lock_);
    lines_.push_back(line);
    reaction = reaction_;
  }
  recorded_.notify_all();
  if (reaction) reaction(line);
}

std::vector<std::string> RecordingUserCallbacks::Lines() const {
  std::lock_guard<std::mutex> hold(lock_);
  return lines_;
}

std::vector<std::string> RecordingUserCallbacks::LinesStartingWith(const std::string& prefix) const {
  std::vector<std::string> selected;
  for (const std::string& line : Lines()) {
    if (line.rfind(prefix, 0) == 0) selected.push_back(line);
  }
  return selected;
}

std::size_t RecordingUserCallbacks::Count(const std::string& line) const {
  const std::vector<std::string> lines = Lines();
  return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

void RecordingUserCallbacks::Clear() {
  std::lock_guard<std::mutex> hold(lock_);
  lines_.clear();
}

bool RecordingUserCallbacks::WaitFor(const std::string& line) const {
  std::unique_lock<std::mutex> hold(lock_);
  return recorded_.wait_for(hold, std::chrono::seconds(10),
                            [&] { return std::find(lines_.begin(), lines_.end(), line) != lines_.end(); });
}

void RecordingUserCallbacks::SetReaction(std::function<void(const std::string&)> reaction) {
  std::lock_guard<std::mutex> hold(lock_);
  reaction_ = std::move(reaction);
}

}  // namespace qel::test
