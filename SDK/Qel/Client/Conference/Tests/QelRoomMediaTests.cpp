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

  // Sends one 20 ms audio frame of a local source registered on the room's
  // session with the line's fake codec.
  void StartAudio(const char* id, QelUint ssrc) {
    QelClientMediaSession* session = QelRoomGetMediaSession(&room);
    QelString text;
    QelStringConstructCStr(&text, id, QelAllocatorGetDefault());
    QelSourceDescription source;
    QelSourceDescriptionConstruct(&source, QEL_SOURCETYPE_InteractiveAudio, &text, QelAllocatorGetDefault());
    QelSourceDescriptionSetPrimarySsrc(&source, ssrc);
    QelClientMediaSessionRegisterResult result;
    QelClientSender* sender = QelClientMediaSessionRegisterLocalSource(session, &source, nullptr, &result);
    ASSERT_NE(sender, nullptr);
    QelClientSenderRelease(sender);
    QelVector_QelMediaDescription described;
    QelVector_QelMediaDescriptionConstructDefault(&described, QelAllocatorGetDefault());
    ASSERT_TRUE(QelClientMediaSessionGetMediaDescriptions(session, &described));
    const QelPayloadFormat* format = described.begin->payloadFormats.begin;
    EXPECT_TRUE(QelClientMediaSessionSelectCodec(session, &text, &format->codec, format->payloadType));
    QelVector_QelMediaDescriptionDestruct(&described);
    QelClientMediaSessionEnableEncoder(session, &text, nullptr);
    QelSourceDescriptionDestruct(&source);
    QelStringDestruct(&text);
  }
  QelClientSenderStatus SendAudio(const char* id) {
    QelString text;
    QelStringConstructCStr(&text, id, QelAllocatorGetDefault());
    QelMediaFormat format;
    QelMediaFormatConstruct(&format, QEL_AUDIOFORMAT_In16);
    std::vector<QelInt16> samples(960, 100);
    QelAudioFrame frame;
    QelAudioFrameConstruct(&frame, &format, samples.data(), 1920, 960, 48000, 1, nullptr, QelAllocatorGetDefault());
    const QelClientSenderStatus status = QelClientMediaSessionEncode(QelRoomGetMediaSession(&room), &text, &frame);
    QelAudioFrameDestruct(&frame);
    QelMediaFormatDestruct(&format);
    QelStringDestruct(&text);
    return status;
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
  alice.scripted.SetSources({{"101", QEL_SOURCETYPE_InteractiveAudio}});
  bob.scripted.SetSources({{"202", QEL_SOURCETYPE_InteractiveAudio}});
  for (MediaUser* user : {&alice, &bob}) {
    ASSERT_TRUE(QelRoomConstructFromId(&user->room, &user->user, "media", 0, 0, nullptr, QelAllocatorGetDefault()));
    ASSERT_TRUE(QelRoomEnter(&user->room));
  }
  for (MediaUser* user : {&alice, &bob}) {
    ASSERT_TRUE(QelRoomEnableMedia(&user->room, nullptr, nullptr));
    ASSERT_TRUE(user->recorder->WaitFor("MediaEnabled"));
  }
  ASSERT_TRUE(bob.recorder->WaitFor("RemoteSourceAdded alice/101"));
  ASSERT_TRUE(alice.recorder->WaitFor("RemoteSourceAdded bob/202"));

  alice.StartAudio("101", 101);
  bool received = false;
  for (int i = 0; i < 200 && !received; ++i) {
    alice.SendAudio("101");
    received = bob.recorder->Count("MediaReceived alice/101") > 0;
    if (!received) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(received);
  EXPECT_EQ(alice.recorder->Count("MediaReceived bob/202"), 0u);
}

}  // namespace
