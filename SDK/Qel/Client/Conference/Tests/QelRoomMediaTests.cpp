// Rooms with real media sessions on loopback. Two client users hold a room
// through the scripted double: it hands each room the other's media route,
// the sessions connect (over ICE or plain sockets, SRTP-protected), and
// fake-codec audio and video of each room's local sources are reported by
// the other room as media of the announced sources.
#include "Client/Conference/QelRoom.h"

#include "Client/Conference/Tests/QelConferenceMediaUser.h"
#include "Ice/QelIceMultimediaSession.h"
#include "Support/QelRecordingUserCallbacks.h"
#include "Support/QelScriptedSignaling.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using qel::test::RecordingUserCallbacks;
using qel::test::ScriptedConference;
using qel::test::ScriptedUser;

class RoomMediaTest : public qel::test::SessionPairTest {};

// A user whose rooms build real media sessions with one audio line.
struct MediaUser {
  MediaUser(ScriptedConference* conference, const char* address, QelTransport* transport, QelSrtpFactory* srtp,
            QelTimerManager* timers, bool useIce = false)
      : scripted(conference, address) {
    QelClientUserConstruct(&user, timers, srtp, nullptr, QelAllocatorGetDefault());
    qel::test::ConferenceMediaUserPrepare(&user, transport, useIce);
    recorder = std::make_unique<RecordingUserCallbacks>(&user);
    EXPECT_EQ(QelClientUserBindSignalingInterface(&user, scripted.Interface()), 0);
  }
  ~MediaUser() {
    if (room.ref != nullptr) {
      QelRoomTerminate(&room);
      QelSharedPtr_QelRoomImplDestruct(&room);
    }
    QelClientUserDestruct(&user);
  }

  static QelClientSenderStatus SendVideo(const QelLocalSource* source) {
    return qel::test::ConferenceMediaSendVideo(source);
  }
  static QelClientSenderStatus SendAudio(const QelLocalSource* source) {
    return qel::test::ConferenceMediaSendAudio(source);
  }

  // The far end asks for one of this room's local sources.
  void ShowLocal(const char* id) {
    QelString text;
    QelStringConstructCStr(&text, id, QelAllocatorGetDefault());
    QelRoomListener* l = &room.object->roomListener;
    l->functions->showLocalSource(l, room.object->signaling, &text, nullptr);
    QelStringDestruct(&text);
  }

  ScriptedUser scripted;
  QelClientUser user;
  std::unique_ptr<RecordingUserCallbacks> recorder;
  QelRoom room{};
};

class RoomMediaOverLoopback : public RoomMediaTest, public ::testing::WithParamInterface<bool> {};

TEST_P(RoomMediaOverLoopback, TwoRoomsCarryFakeAudioAndVideoBothWays) {
  ScriptedConference conference;
  MediaUser alice(&conference, "alice", transport, srtp, timers, GetParam());
  MediaUser bob(&conference, "bob", transport, srtp, timers, GetParam());
  alice.scripted.SetSources({{"1", QEL_SOURCETYPE_InteractiveAudio}});
  bob.scripted.SetSources({{"1", QEL_SOURCETYPE_InteractiveVideo}});
  for (MediaUser* user : {&alice, &bob}) {
    ASSERT_TRUE(QelRoomConstructFromId(&user->room, &user->user, "media", 0, 0, nullptr, QelAllocatorGetDefault()));
    ASSERT_TRUE(QelRoomEnter(&user->room));
  }
  // Addresses first: the lines exist, so the sources start and go out with
  // the media request; each source negotiates its codec from the other
  // room's route.
  QelLocalSource microphone{}, camera{};
  ASSERT_TRUE(QelRoomMediaReflectorAcquired(&alice.room, nullptr));
  ASSERT_TRUE(QelRoomMediaReflectorAcquired(&bob.room, nullptr));
  // A room's side of a route controls; with the rooms as each other's route
  // one of them answers, as a conference server would.
  QelClientMediaSession* bobSession = QelRoomGetMediaSession(&bob.room);
  if (bobSession->usesIce) QelIceMultimediaSessionSetOfferer(bobSession->iceSession.object, false);
  ASSERT_TRUE(QelRoomCreateLocalSource(&alice.room, &microphone, QEL_SOURCETYPE_InteractiveAudio, "mic", nullptr));
  ASSERT_TRUE(QelRoomCreateLocalSource(&bob.room, &camera, QEL_SOURCETYPE_InteractiveVideo, "cam", nullptr));
  ASSERT_EQ(QelLocalSourceStart(&microphone), QEL_CLIENTMEDIASESSIONREGISTER_Ok);
  ASSERT_EQ(QelLocalSourceStart(&camera), QEL_CLIENTMEDIASESSIONREGISTER_Ok);
  EXPECT_STREQ(QelLocalSourceGetId(&microphone), "1");
  for (MediaUser* user : {&alice, &bob}) {
    ASSERT_TRUE(QelRoomEnableMedia(&user->room, nullptr, nullptr));
    ASSERT_TRUE(user->recorder->WaitFor("MediaEnabled"));
  }
  ASSERT_TRUE(bob.recorder->WaitFor("RemoteSourceAdded alice/1"));
  ASSERT_TRUE(alice.recorder->WaitFor("RemoteSourceAdded bob/1"));
  alice.ShowLocal("1");
  bob.ShowLocal("1");
  bool audio = false, video = false;
  for (int i = 0; i < 200 && !(audio && video); ++i) {
    MediaUser::SendAudio(&microphone);
    MediaUser::SendVideo(&camera);
    audio = bob.recorder->Count("MediaReceived alice/1") > 0;
    video = alice.recorder->Count("MediaReceived bob/1") > 0;
    if (!(audio && video)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(audio);
  EXPECT_TRUE(video);
  EXPECT_EQ(alice.recorder->Count("EncoderCreated 1"), 1u);
  QelVector_QelMediaDescription lines;
  QelVector_QelMediaDescriptionConstructDefault(&lines, QelAllocatorGetDefault());
  EXPECT_TRUE(QelRoomGetMediaDescriptions(&alice.room, &lines));
  EXPECT_EQ(lines.end - lines.begin, 2);
  QelVector_QelMediaDescriptionDestruct(&lines);
  EXPECT_EQ(bob.recorder->Count("DecoderCreated alice/1"), 1u);
  for (QelLocalSource* source : {&microphone, &camera}) {
    QelLocalSourceStop(source);
    EXPECT_EQ(QelLocalSourceGetState(source), QEL_LOCALSOURCESTATE_Stopped);
    QelSharedPtr_QelLocalSourceImplDestruct(source);
  }
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutIce, RoomMediaOverLoopback, ::testing::Values(false, true));

// Start and stop follow the source's state; each start draws a new id and
// SSRCs from the room.
TEST_F(RoomMediaTest, LocalSourcesStartOnceAndDrawNewNumbersEachTime) {
  ScriptedConference conference;
  MediaUser alice(&conference, "alice", transport, srtp, timers);
  ASSERT_TRUE(QelRoomConstructFromId(&alice.room, &alice.user, "solo", 0, 0, nullptr, QelAllocatorGetDefault()));
  ASSERT_TRUE(QelRoomMediaReflectorAcquired(&alice.room, nullptr));
  QelLocalSource source{};
  ASSERT_TRUE(QelRoomCreateLocalSource(&alice.room, &source, QEL_SOURCETYPE_InteractiveAudio, "mic", nullptr));
  EXPECT_STREQ(QelLocalSourceGetId(&source), "0");
  EXPECT_EQ(QelLocalSourceStart(&source), QEL_CLIENTMEDIASESSIONREGISTER_Ok);
  EXPECT_EQ(QelLocalSourceStart(&source), QEL_CLIENTMEDIASESSIONREGISTER_NoMemory) << "already started";
  EXPECT_STREQ(QelLocalSourceGetId(&source), "1");
  QelVector_QelLocalSource running;
  QelVector_QelLocalSourceConstructDefault(&running, QelAllocatorGetDefault());
  QelRoomGetLocalSources(&alice.room, &running);
  EXPECT_EQ(running.end - running.begin, 1);
  QelVector_QelLocalSourceDestruct(&running);
  QelLocalSourceStop(&source);
  QelLocalSourceStop(&source);
  EXPECT_EQ(QelLocalSourceStart(&source), QEL_CLIENTMEDIASESSIONREGISTER_Ok);
  EXPECT_STREQ(QelLocalSourceGetId(&source), "3");
  EXPECT_EQ(QelLocalSourceGetPrimarySsrc(&source), 3u);
  QelLocalSourceStop(&source);
  QelSharedPtr_QelLocalSourceImplDestruct(&source);
}

// The membership watchdog runs while entered and reports its expiry; the
// session watchdog stays off for a user without ICE.
TEST_F(RoomMediaTest, WatchdogsReportExpiryAndFollowAliveNotifications) {
  ScriptedConference conference;
  MediaUser alice(&conference, "alice", transport, srtp, timers);
  ASSERT_TRUE(QelRoomConstructFromId(&alice.room, &alice.user, "dog", 0, 0, nullptr, QelAllocatorGetDefault()));
  QelRoomImpl* room = alice.room.object;
  EXPECT_FALSE(QelTimeoutIsArmed(&room->membershipWatchdog));
  ASSERT_TRUE(QelRoomEnter(&alice.room));
  EXPECT_TRUE(QelTimeoutIsArmed(&room->membershipWatchdog));
  EXPECT_FALSE(QelTimeoutIsEnabled(&room->sessionWatchdog)) << "no ICE";
  QelTimeoutStop(&room->membershipWatchdog);
  ASSERT_TRUE(QelTimeoutStartWithDuration(&room->membershipWatchdog, 30'000'000));
  EXPECT_TRUE(alice.recorder->WaitFor("RoomWatchdogExpired 0"));
  QelRoomLeave(&alice.room);
  EXPECT_FALSE(QelTimeoutIsArmed(&room->membershipWatchdog));
}

}  // namespace
