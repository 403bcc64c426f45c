// A local participant with a media session on the fake codecs' lines, bound
// to a scripted user of a scripted conference, and what its callbacks
// reported, for the local participant's tests.
#pragma once

#include "Client/Conference/QelLocalParticipant.h"
#include "Client/Conference/Tests/QelConferenceMediaUser.h"
#include "Support/QelScriptedConferenceControl.h"
#include "Support/QelScriptedSignaling.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qel::test {

class LocalParticipantTestUser {
 public:
  LocalParticipantTestUser(ScriptedConference* conference, const char* address, QelTransport* transport,
                           QelSrtpFactory* srtp, QelTimerManager* timers, bool useIce)
      : scripted(conference, address) {
    QelInt status = -1;
    built_ = QelLocalParticipantConstruct(&participant, address, useIce, nullptr, timers, srtp, this,
                                          QelAllocatorGetDefault(), &status) != nullptr;
    EXPECT_EQ(status, built_ ? 0 : 1);
    if (!built_) return;
    static QelFakeCodecSettings settings{30, 400, 64, 30};
    QelFakeCodecRegister(&participant.codecRegistry, "FAKEA", &settings);
    QelFakeCodecRegister(&participant.codecRegistry, "FAKEV", &settings);
    QelVector_QelMediaDescription lines;
    QelVector_QelMediaDescriptionConstructDefault(&lines, QelAllocatorGetDefault());
    QelInt id = 1;
    for (QelMediaType type : {QEL_MEDIATYPE_Audio, QEL_MEDIATYPE_Video}) {
      QelMediaDescription line;
      BuildSessionLine(&line, transport, type, id++, QelAllocatorGetDefault(), true);
      QelVector_QelMediaDescriptionPushBack(&lines, &line);
      QelMediaDescriptionDestruct(&line);
    }
    EXPECT_EQ(QelLocalParticipantSetMediaConnections(&participant, &lines), 0);
    QelVector_QelMediaDescriptionDestruct(&lines);
    QelLocalParticipantSetCallbacks(&participant, &kCallbacks);
  }
  ~LocalParticipantTestUser() {
    if (built_) QelLocalParticipantDestruct(&participant);
  }
  LocalParticipantTestUser(const LocalParticipantTestUser&) = delete;
  LocalParticipantTestUser& operator=(const LocalParticipantTestUser&) = delete;

  bool Built() const { return built_; }
  QelInt Login() { return QelLocalParticipantBind(&participant, scripted.Interface()); }

  // Answers every incoming call from inside IncomingCall, with the
  // conference name added to the caller record first when given.
  void AnswerInCallback(std::string conference = "") {
    std::lock_guard<std::mutex> hold(lock_);
    answerInCallback_ = true;
    answerConference_ = std::move(conference);
  }
  QelLocalParticipantCaller* Caller() {
    std::lock_guard<std::mutex> hold(lock_);
    return caller_;
  }
  // Until the last gathering the participant started has finished.
  bool WaitGathered() {
    return WaitUntil([this] {
      QelMutexLock(&participant.lock);
      const bool done = !participant.gatheringPending;
      QelMutexUnlock(&participant.lock);
      return done;
    });
  }
  bool WaitState(QelLocalParticipantState state) {
    return WaitUntil([&] { return QelLocalParticipantGetState(&participant) == state; });
  }

  std::vector<std::string> Lines() const {
    std::lock_guard<std::mutex> hold(lock_);
    return lines_;
  }
  std::size_t Count(const std::string& line) const {
    std::lock_guard<std::mutex> hold(lock_);
    return static_cast<std::size_t>(std::count(lines_.begin(), lines_.end(), line));
  }
  bool WaitFor(const std::string& line) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::seconds(10),
                             [&] { return std::find(lines_.begin(), lines_.end(), line) != lines_.end(); });
  }
  std::size_t MediaReceived() const { return media_.load(); }
  // How often a media-session notice slot (19 to 26) was raised.
  std::size_t Raised(int slot) const { return raised_[slot - kFirstNoticeSlot].load(); }
  // The RTP interception's answer: whether packets stop here.
  void ConsumeRtp(bool consume) { consumeRtp_ = consume; }

  ScriptedUser scripted;
  QelLocalParticipant participant{};

 private:
  template <class Done>
  static bool WaitUntil(Done done) {
    for (int i = 0; i < 1000; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  static LocalParticipantTestUser* Of(void* owner) { return static_cast<LocalParticipantTestUser*>(owner); }
  void Add(const std::string& line) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      lines_.push_back(line);
    }
    changed_.notify_all();
  }
  static std::string ParticipantId(const QelRemoteParticipant* p) { return QelRemoteParticipantGetId(p); }

  static void Incoming(QelLocalParticipant* participant, QelLocalParticipantCaller* caller, QelInt, void* owner) {
    LocalParticipantTestUser* user = Of(owner);
    bool answer = false;
    std::string conference;
    {
      std::lock_guard<std::mutex> hold(user->lock_);
      user->caller_ = caller;
      answer = user->answerInCallback_;
      conference = user->answerConference_;
    }
    user->Add(std::string("IncomingCall ") + QelStringCStr(&caller->name));
    if (!conference.empty()) QelLocalParticipantCallerAddConference(caller, conference.c_str());
    if (answer) QelLocalParticipantAnswer(participant, caller);
  }

  static constexpr int kFirstNoticeSlot = 19;
  template <int Slot>
  static void Note(QelLocalParticipant*, void*, QelCodecPlugInInstance*, void* o) {
    ++Of(o)->raised_[Slot - kFirstNoticeSlot];
  }
  static void MediaArrived(QelLocalParticipant*, void*, const QelSharedPtr_QelMediaFrame*, void* o) {
    ++Of(o)->media_;
    ++Of(o)->raised_[23 - kFirstNoticeSlot];
  }
  static void TransportStatus(QelLocalParticipant*, const char* status, QelInt isRtcp, QelInt kind, void* o) {
    ++Of(o)->raised_[24 - kFirstNoticeSlot];
    Of(o)->Add(std::string("TransportStatus ") + status + " " + std::to_string(isRtcp) + " " + std::to_string(kind));
  }
  // Counted, and left to the receiver unless the test consumes packets.
  static QelBool RtpReceived(QelLocalParticipant*, const QelRtpPacket*, const QelMediaPayload*, QelInt, void* o) {
    ++Of(o)->raised_[26 - kFirstNoticeSlot];
    return Of(o)->consumeRtp_.load();
  }

  static constexpr QelLocalParticipantCallbacks kCallbacks = {
      [](QelLocalParticipant*, QelInt result, void* o) { Of(o)->Add("LoginCompleted " + std::to_string(result)); },
      [](QelLocalParticipant*, QelInt reason, void* o) { Of(o)->Add("LogoutCompleted " + std::to_string(reason)); },
      Incoming,
      [](QelLocalParticipant*, QelBool conference, void* o) {
        Of(o)->Add("CallConnected " + std::to_string(conference));
      },
      [](QelLocalParticipant*, QelInt zero, QelUint reason, void* o) {
        Of(o)->Add("CallEnded " + std::to_string(zero) + " " + std::to_string(reason));
      },
      [](QelLocalParticipant*, void* o) { Of(o)->Add("ConferenceJoined"); },
      nullptr,
      [](QelLocalParticipant*, const QelRemoteParticipant* p, void* o) {
        Of(o)->Add("ParticipantAdded " + ParticipantId(p));
      },
      [](QelLocalParticipant*, const QelRemoteParticipant* p, void* o) {
        Of(o)->Add("ParticipantRemoved " + ParticipantId(p));
      },
      [](QelLocalParticipant*, const QelRemoteParticipant* p, void* o) {
        Of(o)->Add("ParticipantUpdated " + ParticipantId(p));
      },
      [](QelLocalParticipant*, const QelSourceDescription* d, const QelRemoteSource*, void* o) {
        Of(o)->Add(std::string("RemoteSourceAdded ") + QelStringCStr(&d->id));
      },
      [](QelLocalParticipant*, const QelSourceDescription* d, const QelRemoteSource*, void* o) {
        Of(o)->Add(std::string("RemoteSourceRemoved ") + QelStringCStr(&d->id));
      },
      nullptr,
      nullptr,
      [](QelLocalParticipant*, const QelLocalSource* s, const QelShowParameters*, void* o) -> QelBool {
        Of(o)->Add(std::string("LocalSourceShow ") + QelLocalSourceGetName(s));
        return true;
      },
      nullptr,
      nullptr,
      [](QelLocalParticipant*, const QelRemoteParticipant*, const QelInt*, const QelInt*, QelSizeT changes, QelSizeT,
         void* o) { Of(o)->Add("SelectionChanged " + std::to_string(changes)); },
      nullptr,
      Note<19>,
      Note<20>,
      Note<21>,
      Note<22>,
      MediaArrived,
      TransportStatus,
      nullptr,
      RtpReceived,
      [](QelLocalParticipant*, QelInt v1, QelInt v3, QelInt v4, void* o) {
        Of(o)->Add("ConferenceNotice " + std::to_string(v1) + " " + std::to_string(v3) + " " + std::to_string(v4));
      },
      nullptr,
  };

  bool built_ = false;
  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
  std::atomic<std::size_t> media_{0};
  std::atomic<std::size_t> raised_[26 - kFirstNoticeSlot + 1]{};
  std::atomic<bool> consumeRtp_{false};
  bool answerInCallback_ = false;
  std::string answerConference_;
  QelLocalParticipantCaller* caller_ = nullptr;
};

// Asks the far end for every source of the peer called `peer`.
inline bool LocalParticipantShowPeerSources(LocalParticipantTestUser* user, const char* peer) {
  QelRemoteParticipant found{};
  if (QelLocalParticipantFindParticipant(&user->participant, peer, &found) == nullptr) return false;
  QelVector_QelRemoteSource sources;
  QelVector_QelRemoteSourceConstructDefault(&sources, QelAllocatorGetDefault());
  bool shown = QelRemoteParticipantGetSources(&found, &sources) && sources.begin != sources.end;
  for (const QelRemoteSource* s = sources.begin; shown && s != sources.end; ++s) {
    shown = QelRemoteSourceShow(s, nullptr);
  }
  QelVector_QelRemoteSourceDestruct(&sources);
  QelSharedPtr_QelRemoteParticipantImplDestruct(&found);
  return shown;
}

// Sends frames from both sources until each side received media.
inline bool LocalParticipantMediaFlows(LocalParticipantTestUser* alice, LocalParticipantTestUser* bob,
                                       const QelLocalSource* microphone, const QelLocalSource* camera) {
  for (int i = 0; i < 300; ++i) {
    ConferenceMediaSendAudio(microphone);
    ConferenceMediaSendVideo(camera);
    if (alice->MediaReceived() > 0 && bob->MediaReceived() > 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

}  // namespace qel::test
