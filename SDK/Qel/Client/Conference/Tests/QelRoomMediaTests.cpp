// Two client users hold a room through the scripted double with real media
// sessions on loopback: the double hands each room the other's media route,
// the sessions connect, and fake-codec audio sent by one room's session is
// reported by the other room as media of the sender's announced source.
#include "Client/Conference/QelRoom.h"

#include "Audio/QelAudioFrame.h"
#include "MediaSession/Tests/QelSessionPairParts.h"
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
            QelTimerManager* timers)
      : scripted(conference, address) {
    QelClientUserConstruct(&user, timers, srtp, nullptr, QelAllocatorGetDefault());
    QelClientUserSetIceEnabled(&user, false);
    static qel::test::QelFakeCodecSettings settings{30, 400, 64, 30};
    qel::test::QelFakeCodecRegister(&user.codecRegistry, "FAKEA", &settings);
    QelVector_QelMediaDescription lines;
    QelVector_QelMediaDescriptionConstructDefault(&lines, QelAllocatorGetDefault());
    QelMediaDescription audio;
    qel::test::BuildSessionLine(&audio, transport, QEL_MEDIATYPE_Audio, 1, QelAllocatorGetDefault());
    QelVector_QelMediaDescriptionPushBack(&lines, &audio);
    QelMediaDescriptionDestruct(&audio);
    QelClientUserSetMediaDescriptions(&user, &lines);
    QelVector_QelMediaDescriptionDestruct(&lines);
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

  // One 20 ms audio frame of the fake codec's line.
  static QelClientSenderStatus SendAudio(const QelLocalSource* source) {
    QelMediaFormat format;
    QelMediaFormatConstruct(&format, QEL_AUDIOFORMAT_In16);
    std::vector<QelInt16> samples(960, 100);
    QelAudioFrame frame;
    QelAudioFrameConstruct(&frame, &format, samples.data(), 1920, 960, 48000, 1, nullptr, QelAllocatorGetDefault());
    const QelClientSenderStatus status = QelLocalSourceSendFrame(source, &frame);
    QelAudioFrameDestruct(&frame);
    QelMediaFormatDestruct(&format);
    return status;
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

TEST_F(RoomMediaTest, TwoRoomsCarryFakeAudioOverLoopback) {
  ScriptedConference conference;
  MediaUser alice(&conference, "alice", transport, srtp, timers);
  MediaUser bob(&conference, "bob", transport, srtp, timers);
  alice.scripted.SetSources({{"1", QEL_SOURCETYPE_InteractiveAudio}});
  bob.scripted.SetSources({{"202", QEL_SOURCETYPE_InteractiveAudio}});
  for (MediaUser* user : {&alice, &bob}) {
    ASSERT_TRUE(QelRoomConstructFromId(&user->room, &user->user, "media", 0, 0, nullptr, QelAllocatorGetDefault()));
    ASSERT_TRUE(QelRoomEnter(&user->room));
  }
  for (MediaUser* user : {&alice, &bob}) {
    ASSERT_TRUE(QelRoomEnableMedia(&user->room, nullptr, nullptr));
    ASSERT_TRUE(user->recorder->WaitFor("MediaEnabled"));
  }
  ASSERT_TRUE(bob.recorder->WaitFor("RemoteSourceAdded alice/1"));
  ASSERT_TRUE(alice.recorder->WaitFor("RemoteSourceAdded bob/202"));

  QelLocalSource microphone{};
  ASSERT_TRUE(QelRoomCreateLocalSource(&alice.room, &microphone, QEL_SOURCETYPE_InteractiveAudio, "mic", nullptr));
  ASSERT_EQ(QelLocalSourceStart(&microphone), QEL_CLIENTMEDIASESSIONREGISTER_Ok);
  EXPECT_STREQ(QelLocalSourceGetId(&microphone), "1");
  // The new source reaches the far end with the local description; bob's
  // route comes back and the source negotiates its codec from it.
  bob.recorder->Clear();
  QelRoomListener* l = &bob.room.object->roomListener;
  l->functions->descriptionRequested(l);
  alice.ShowLocal("1");
  bool received = false;
  for (int i = 0; i < 200 && !received; ++i) {
    MediaUser::SendAudio(&microphone);
    received = bob.recorder->Count("MediaReceived alice/1") > 0;
    if (!received) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(received);
  EXPECT_EQ(alice.recorder->Count("MediaReceived bob/202"), 0u);
  QelLocalSourceStop(&microphone);
  EXPECT_EQ(QelLocalSourceGetState(&microphone), QEL_LOCALSOURCESTATE_Stopped);
  QelSharedPtr_QelLocalSourceImplDestruct(&microphone);
}

}  // namespace
