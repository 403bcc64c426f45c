// A client user with the fake codecs' lines and the call it places or is
// invited to, for the call tests that run real media sessions.
#pragma once

#include "Client/Conference/QelCall.h"
#include "Client/Conference/Tests/QelConferenceMediaUser.h"
#include "Os/QelRefCount.h"
#include "Support/QelRecordingUserCallbacks.h"
#include "Support/QelScriptedSignaling.h"

#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qel::test {

// One end of a call with real media: a client user with the fake codecs'
// lines, what its callbacks report, and the call it places or is invited
// to. Its signalling technology is bound by whoever makes the end.
struct CallMediaEnd {
  CallMediaEnd(QelTransport* transport, QelSrtpFactory* srtp, QelTimerManager* timers, bool useIce, bool secure,
               const char* bindAddress) {
    QelClientUserConstruct(&user, timers, srtp, nullptr, QelAllocatorGetDefault());
    qel::test::ConferenceMediaUserPrepare(&user, transport, useIce, secure, bindAddress);
    recorder = std::make_unique<qel::test::RecordingUserCallbacks>(&user);
  }
  ~CallMediaEnd() { Release(); }
  CallMediaEnd(const CallMediaEnd&) = delete;
  CallMediaEnd& operator=(const CallMediaEnd&) = delete;

  // The call and the user go before the technology they are bound to.
  void Release() {
    if (released_) return;
    released_ = true;
    QelSharedPtr_QelCallImplDestruct(&call);
    QelClientUserDestruct(&user);
  }

  // Watches the call's gathering, then starts it with the user's lines.
  void Gather() {
    QelClientMediaSession* session = &call.object->session;
    session->callbacks.gatheringComplete = [](QelClientMediaSession*, void* data) {
      Gathered(static_cast<QelCallImpl*>(data));
    };
    if (prepareSession) prepareSession(session);
    QelCallSetLocalMediaDescriptions(&call, &user.mediaDescriptions);
  }
  static void Gathered(QelCallImpl* call) {
    std::lock_guard<std::mutex> hold(gatheredLock);
    gatheredCalls.push_back(call);
  }
  bool WaitGathered() const {
    for (int i = 0; i < 500; ++i) {
      {
        std::lock_guard<std::mutex> hold(gatheredLock);
        for (QelCallImpl* c : gatheredCalls) {
          if (c == call.object) return true;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  QelBool Start(QelLocalSource* source, QelSourceType type, const char* name) {
    return QelCallCreateLocalSource(&call, source, type, name, nullptr) &&
           QelLocalSourceStart(source) == QEL_CLIENTMEDIASESSIONREGISTER_Ok;
  }

  // The connection statistics of one media line.
  QelMediaConnectionStatistics Line(QelInt descriptionId) {
    QelMediaConnectionStatistics found{};
    QelVector_QelMediaConnectionStatistics lines;
    QelVector_QelMediaConnectionStatisticsConstructDefault(&lines, QelAllocatorGetDefault());
    QelCallGetConnectionStatistics(&call, &lines);
    for (const QelMediaConnectionStatistics* l = lines.begin; l != lines.end; ++l) {
      if (l->descriptionId == descriptionId) found = *l;
    }
    QelVector_QelMediaConnectionStatisticsDestruct(&lines);
    return found;
  }

  static inline std::mutex gatheredLock;
  static inline std::vector<QelCallImpl*> gatheredCalls;

  // Settings the call's session takes before its first gathering.
  std::function<void(QelClientMediaSession*)> prepareSession;
  QelClientUser user;
  std::unique_ptr<qel::test::RecordingUserCallbacks> recorder;
  QelCall call{};

 private:
  bool released_ = false;
};

// The double carries descriptions, not trickled candidates: a side sends
// its description once its addresses are gathered.
struct CallMediaUser : CallMediaEnd {
  CallMediaUser(qel::test::ScriptedConference* conference, const char* address, QelTransport* transport,
                QelSrtpFactory* srtp, QelTimerManager* timers, bool useIce, bool secure = true,
                const char* bindAddress = nullptr)
      : CallMediaEnd(transport, srtp, timers, useIce, secure, bindAddress), scripted(conference, address) {
    EXPECT_EQ(QelClientUserBindSignalingInterface(&user, scripted.Interface()), 0);
    recorder->Clear();
  }
  ~CallMediaUser() { Release(); }

  qel::test::ScriptedUser scripted;
};

// Alice places the call to Bob (at `address`) and gathers; Bob, invited,
// takes the call and gathers. Alice's call is not started yet.
inline void CallMediaTakeInvitations(CallMediaEnd* bob) {
  bob->recorder->SetInviteHandler([bob](const QelCall* call) {
    QelSharedPtr_QelCallImplAssign(&bob->call, call);
    bob->Gather();
  });
}
// Alice's side of that alone: her call to `address`, gathered, not started.
inline bool CallMediaOffer(CallMediaEnd* alice, const char* address) {
  QelCallSignalingInterface* signaling = QelClientUserCreateCall(&alice->user, address);
  if (signaling == nullptr) return false;
  const bool built =
      QelCallConstructFromSignaling(&alice->call, &alice->user, signaling, QelAllocatorGetDefault()) != nullptr;
  QelRefCountDecrement(signaling->refCount);
  if (!built) return false;
  alice->Gather();
  return QelCallApplyLocalMediaDescriptions(&alice->call) && alice->WaitGathered();
}
inline bool CallMediaPlace(CallMediaEnd* alice, CallMediaEnd* bob, const char* address = "bob") {
  CallMediaTakeInvitations(bob);
  return CallMediaOffer(alice, address);
}

// Alice's microphone starts and her call is offered; Bob, once gathered,
// starts his camera and accepts.
inline bool CallMediaAnswer(CallMediaEnd* alice, CallMediaEnd* bob, QelLocalSource* microphone,
                            QelLocalSource* camera) {
  return alice->Start(microphone, QEL_SOURCETYPE_InteractiveAudio, "mic") && QelCallStart(&alice->call) &&
         bob->WaitGathered() && bob->Start(camera, QEL_SOURCETYPE_InteractiveVideo, "cam") && QelCallAccept(&bob->call);
}

// Each call announces that it asks for its peer's sources itself, so
// nothing is sent until it does: `user` asks for every source of its peer.
inline bool CallMediaShowPeerSources(CallMediaEnd* user) {
  QelRemoteParticipant peer{};
  if (!QelCallGetPeer(&user->call, &peer)) return false;
  QelVector_QelRemoteSource sources;
  QelVector_QelRemoteSourceConstructDefault(&sources, QelAllocatorGetDefault());
  bool shown = QelRemoteParticipantGetSources(&peer, &sources) && sources.begin != sources.end;
  for (const QelRemoteSource* s = sources.begin; shown && s != sources.end; ++s)
    shown = QelRemoteSourceShow(s, nullptr);
  QelVector_QelRemoteSourceDestruct(&sources);
  QelSharedPtr_QelRemoteParticipantImplDestruct(&peer);
  return shown;
}

// Sends frames from both sides until each has received some.
inline bool CallMediaFlow(CallMediaEnd* alice, CallMediaEnd* bob, const QelLocalSource* microphone,
                          const QelLocalSource* camera, const char* atBob, const char* atAlice) {
  for (int i = 0; i < 300; ++i) {
    ConferenceMediaSendAudio(microphone);
    ConferenceMediaSendVideo(camera);
    if (bob->recorder->Count(atBob) > 0 && alice->recorder->Count(atAlice) > 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Whether, within two seconds, what `receiver` received on a line is what
// `sender` sent on it.
inline bool CallMediaLineAgrees(CallMediaEnd* sender, CallMediaEnd* receiver, QelInt line) {
  for (int i = 0; i < 100; ++i) {
    if (sender->Line(line).packetsSent == receiver->Line(line).packetsReceived) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Half a second more of Alice's audio and Bob's video; then what each side
// received on a line (1 audio, 2 video) is what the other sent on it.
inline void CallMediaExpectLinesAgree(CallMediaEnd* alice, CallMediaEnd* bob, const QelLocalSource* microphone,
                                      const QelLocalSource* camera) {
  for (int i = 0; i < 25; ++i) {
    ConferenceMediaSendAudio(microphone);
    ConferenceMediaSendVideo(camera);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  for (QelInt line : {1, 2}) {
    CallMediaEnd* sender = line == 1 ? alice : bob;
    CallMediaEnd* receiver = line == 1 ? bob : alice;
    EXPECT_TRUE(CallMediaLineAgrees(sender, receiver, line)) << "line " << line;
    EXPECT_GE(sender->Line(line).packetsSent, 25u) << "line " << line;
  }
}

// The RTP component's path of a line of `user`'s call.
struct CallMediaPath {
  std::string local;
  std::string remote;
  QelSocketAddress localAddress{};
  QelSocketAddress remoteAddress{};
};
inline CallMediaPath CallMediaPathOf(CallMediaEnd* user, QelInt line) {
  CallMediaPath path;
  QelMediaConnection connection;
  if (QelClientMediaSessionFindConnection(&user->call.object->session, line, &connection)) {
    QelVector_QelMediaConnectionInfo infos;
    QelVector_QelMediaConnectionInfoConstructDefault(&infos, QelAllocatorGetDefault());
    if (QelMediaConnectionGetConnectionInfo(&connection, &infos) && infos.begin != infos.end &&
        infos.begin->hasAddresses) {
      path.local = QelStringCStr(&infos.begin->localAddressText);
      path.remote = QelStringCStr(&infos.begin->remoteAddressText);
      path.localAddress = infos.begin->localAddress;
      path.remoteAddress = infos.begin->remoteAddress;
    }
    QelVector_QelMediaConnectionInfoDestruct(&infos);
  }
  QelMediaConnectionDestruct(&connection);
  return path;
}

// Stops the sources and lets them go.
inline void CallMediaRelease(std::initializer_list<QelLocalSource*> sources) {
  for (QelLocalSource* source : sources) {
    QelLocalSourceStop(source);
    QelSharedPtr_QelLocalSourceImplDestruct(source);
  }
}

}  // namespace qel::test
