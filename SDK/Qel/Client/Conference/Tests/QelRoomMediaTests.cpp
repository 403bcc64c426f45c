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

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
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

  // The room of that id through the double, with the user's media session.
  bool Open(const char* roomId) {
    return QelRoomConstructFromId(&room, &user, roomId, nullptr, nullptr, nullptr, QelAllocatorGetDefault()) != nullptr;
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

// A counted copy of the room's first remote source (null handle: none).
QelRemoteSource RoomMediaFirstRemoteSource(const QelRoom* room) {
  QelRemoteSource found{};
  QelVector_QelRemoteParticipant participants;
  QelVector_QelRemoteParticipantConstructDefault(&participants, QelAllocatorGetDefault());
  QelRoomGetParticipants(room, &participants);
  for (const QelRemoteParticipant* p = participants.begin; p != participants.end && found.ref == nullptr; ++p) {
    QelVector_QelRemoteSource sources;
    QelVector_QelRemoteSourceConstructDefault(&sources, QelAllocatorGetDefault());
    QelRemoteParticipantGetSources(p, &sources);
    if (sources.begin != sources.end) QelSharedPtr_QelRemoteSourceImplConstructCopy(&found, sources.begin);
    QelVector_QelRemoteSourceDestruct(&sources);
  }
  QelVector_QelRemoteParticipantDestruct(&participants);
  return found;
}

class RoomMediaOverLoopback : public RoomMediaTest, public ::testing::WithParamInterface<bool> {};

TEST_P(RoomMediaOverLoopback, TwoRoomsCarryFakeAudioAndVideoBothWays) {
  ScriptedConference conference;
  MediaUser alice(&conference, "alice", transport, srtp, timers, GetParam());
  MediaUser bob(&conference, "bob", transport, srtp, timers, GetParam());
  alice.scripted.SetSources({{"1", QEL_SOURCETYPE_InteractiveAudio}});
  bob.scripted.SetSources({{"1", QEL_SOURCETYPE_InteractiveVideo}});
  for (MediaUser* user : {&alice, &bob}) {
    ASSERT_TRUE(user->Open("media"));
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
  // Alice's microphone is the only audio bob hears: after a second at the
  // top of the ranking she is reported, once, as the loudest participant.
  for (int i = 0; i < 150 && bob.recorder->Count("LoudestParticipantChanged alice") == 0; ++i) {
    MediaUser::SendAudio(&microphone);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(bob.recorder->Count("LoudestParticipantChanged alice"), 1u);
  // Alice's receiver of bob's camera answers for its source.
  QelRemoteSource remoteCamera = RoomMediaFirstRemoteSource(&alice.room);
  ASSERT_NE(remoteCamera.ref, nullptr);
  QelClientReceiverStatistics statistics{};
  EXPECT_TRUE(QelRemoteSourceGetStatistics(&remoteCamera, &statistics));
  EXPECT_GT(statistics.packetsReceived, 0u);
  QelMediaCodec codec{};
  ASSERT_TRUE(QelRemoteSourceGetMediaCodec(&remoteCamera, &codec));
  QelString codecText;
  QelStringConstructCStr(&codecText, "", QelAllocatorGetDefault());
  QelMediaCodecAppendToString(&codec, &codecText);
  EXPECT_EQ(std::string(QelStringCStr(&codecText)).rfind("FAKEV/", 0), 0u) << QelStringCStr(&codecText);
  QelStringDestruct(&codecText);
  QelMediaCodecDestruct(&codec);
  EXPECT_EQ(QelRemoteSourceSetSelected(&remoteCamera, true),
            QelClientMediaSessionSetSourceSelected(QelRoomGetMediaSession(&alice.room),
                                                   &QelRemoteSourceGetSourceDescription(&remoteCamera)->id, true));
  EXPECT_EQ(alice.recorder->Count("EncoderCreated 1"), 1u);
  QelVector_QelMediaDescription lines;
  QelVector_QelMediaDescriptionConstructDefault(&lines, QelAllocatorGetDefault());
  EXPECT_TRUE(QelRoomGetMediaDescriptions(&alice.room, &lines));
  EXPECT_EQ(lines.end - lines.begin, 2);
  QelVector_QelMediaDescriptionDestruct(&lines);
  EXPECT_EQ(bob.recorder->Count("DecoderCreated alice/1"), 1u);
  // The sender's settings while it runs; a stopped source has none.
  EXPECT_TRUE(QelLocalSourceSetFecEnabled(&camera, true));
  EXPECT_TRUE(QelLocalSourceIsFecEnabled(&camera));
  EXPECT_TRUE(QelLocalSourceRequestIntraFrame(&camera));
  QelBandwidthManager* bandwidth = &QelRoomGetMediaSession(&bob.room)->bandwidthManager;
  const QelUint interactive = QelBandwidthManagerGetCount(bandwidth, 1);
  EXPECT_TRUE(QelLocalSourceSetInteractive(&camera, false));
  EXPECT_EQ(QelBandwidthManagerGetCount(bandwidth, 1) + 1, interactive);
  EXPECT_TRUE(QelLocalSourceSetInteractive(&camera, true));
  EXPECT_EQ(QelBandwidthManagerGetCount(bandwidth, 1), interactive);
  for (QelLocalSource* source : {&microphone, &camera}) {
    QelLocalSourceStop(source);
    EXPECT_EQ(QelLocalSourceGetState(source), QEL_LOCALSOURCESTATE_Stopped);
    EXPECT_FALSE(QelLocalSourceSetFecEnabled(source, true));
    EXPECT_FALSE(QelLocalSourceRequestIntraFrame(source));
    EXPECT_FALSE(QelLocalSourceSetInteractive(source, true));
    EXPECT_EQ(QelLocalSourceGetSender(source), nullptr);
    QelSharedPtr_QelLocalSourceImplDestruct(source);
  }
  QelSharedPtr_QelRemoteSourceImplDestruct(&remoteCamera);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutIce, RoomMediaOverLoopback, ::testing::Values(false, true));

// Start and stop follow the source's state; each start draws a new id and
// SSRCs from the room.
TEST_F(RoomMediaTest, LocalSourcesStartOnceAndDrawNewNumbersEachTime) {
  ScriptedConference conference;
  MediaUser alice(&conference, "alice", transport, srtp, timers);
  ASSERT_TRUE(alice.Open("solo"));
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
  ASSERT_TRUE(alice.Open("dog"));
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

// The resource manager's decisions reach the hooks with the room and the
// hook's data, and nothing reaches them once the room is terminated; the
// room's manager runs and is built disabled, so sink limits are refused.
TEST_F(RoomMediaTest, ResourceManagerDecisionsReachTheHooksUntilTermination) {
  ScriptedConference conference;
  MediaUser alice(&conference, "alice", transport, srtp, timers);
  ASSERT_TRUE(alice.Open("rm"));
  QelClientMediaSession* session = QelRoomGetMediaSession(&alice.room);
  QelResourceManager* manager = QelClientMediaSessionGetResourceManager(session);
  EXPECT_EQ(manager->threadState, QEL_RESOURCEMANAGERTHREAD_Running);
  EXPECT_FALSE(QelRoomSetMaxSinkCount(&alice.room, 4)) << "a disabled manager refuses";
  struct Heard {
    std::vector<std::string> events;
    const QelRoomImpl* room = nullptr;
  } heard;
  QelRoomSetSinkCountHook(
      &alice.room,
      [](const QelRoom* room, void* data, QelUint count) {
        auto* h = static_cast<Heard*>(data);
        h->room = room->object;
        h->events.push_back("count " + std::to_string(count));
      },
      &heard);
  QelRoomSetResourceUpdateHook(
      &alice.room, [](const QelRoom*, void* data) { static_cast<Heard*>(data)->events.push_back("update"); }, &heard);
  QelClientMediaSessionCallbacks* callbacks = &session->callbacks;
  callbacks->sinkCount(session, callbacks->sinkCountUserData, 3);
  callbacks->resourceUpdate(session, callbacks->resourceUpdateUserData);
  callbacks->sinkConfig(session, callbacks->sinkConfigUserData, nullptr);  // no hook set: nothing
  EXPECT_EQ(heard.events, (std::vector<std::string>{"count 3", "update"}));
  EXPECT_EQ(heard.room, alice.room.object);
  QelRoomTerminate(&alice.room);
  callbacks->sinkCount(session, callbacks->sinkCountUserData, 5);
  EXPECT_EQ(heard.events.size(), 2u) << "reported after termination";
}

// Local addresses given while media is under way wait for the far end's
// word on address updates: dropped when it refuses them, after which new
// ones are refused too; media disabled forgets the answer.
TEST_F(RoomMediaTest, LocalAddressesWaitForTheRemoteDescriptionsWord) {
  ScriptedConference conference;
  MediaUser alice(&conference, "alice", transport, srtp, timers);
  ASSERT_TRUE(alice.Open("moving"));
  ASSERT_TRUE(QelRoomEnter(&alice.room));
  QelRoomImpl* room = alice.room.object;
  QelVector_QelTransportAddress addresses;
  QelVector_QelTransportAddressConstructDefault(&addresses, QelAllocatorGetDefault());
  QelTransportAddress address;
  const char* text = "127.0.0.1:5000";
  ASSERT_TRUE(QelTransportAddressConstructFromString(&address, transport, text, strlen(text)));
  ASSERT_TRUE(QelVector_QelTransportAddressPushBack(&addresses, &address));
  QelTransportAddressDestruct(&address);
  QelRoomEnableMedia(&alice.room, nullptr, nullptr);
  ASSERT_NE(QelRoomGetMediaState(&alice.room), QEL_ROOMMEDIASTATE_Idle);
  ASSERT_EQ(room->addressMode, -1);
  EXPECT_TRUE(QelRoomSetLocalTransportAddresses(&alice.room, &addresses));
  EXPECT_EQ(room->pendingAddresses.end - room->pendingAddresses.begin, 1) << "held back";

  QelSessionDescription remote;
  QelSessionDescriptionConstruct(&remote, QelAllocatorGetDefault());
  remote.iceRestartSupported = false;
  QelRoomListener* l = &room->roomListener;
  l->functions->remoteDescription(l, room->signaling, &remote);
  EXPECT_EQ(room->pendingAddresses.end - room->pendingAddresses.begin, 0) << "dropped";
  EXPECT_FALSE(QelRoomSetLocalTransportAddresses(&alice.room, &addresses)) << "refused";
  remote.iceRestartSupported = true;
  l->functions->remoteDescription(l, room->signaling, &remote);
  EXPECT_EQ(room->addressMode, 1);
  QelSessionDescriptionDestruct(&remote);
  QelVector_QelTransportAddressDestruct(&addresses);
}

// The far end's show and hide of a running local source arrive through the
// session's listeners as they do through the technology; ids of no running
// source are ignored.
TEST_F(RoomMediaTest, SessionShowAndHideReachTheRunningLocalSource) {
  ScriptedConference conference;
  MediaUser alice(&conference, "alice", transport, srtp, timers);
  ASSERT_TRUE(alice.Open("shown"));
  ASSERT_TRUE(QelRoomMediaReflectorAcquired(&alice.room, nullptr));
  QelLocalSource source{};
  ASSERT_TRUE(QelRoomCreateLocalSource(&alice.room, &source, QEL_SOURCETYPE_InteractiveAudio, "mic", nullptr));
  ASSERT_EQ(QelLocalSourceStart(&source), QEL_CLIENTMEDIASESSIONREGISTER_Ok);
  QelClientMediaSession* session = QelRoomGetMediaSession(&alice.room);
  QelClientMediaSessionListeners* listeners = QelClientMediaSessionGetListeners(session);
  QelString id, unknown;
  QelStringConstructCStr(&id, QelLocalSourceGetId(&source), QelAllocatorGetDefault());
  QelStringConstructCStr(&unknown, "77", QelAllocatorGetDefault());
  QelClientMediaSessionListenersNotifySourceShow(listeners, session, &unknown, nullptr);
  QelClientMediaSessionListenersNotifySourceShow(listeners, session, &id, nullptr);
  QelClientMediaSessionListenersNotifySourceHide(listeners, session, &unknown);
  QelClientMediaSessionListenersNotifySourceHide(listeners, session, &id);
  EXPECT_EQ(alice.recorder->Count("LocalSourceShow 1"), 1u);
  EXPECT_EQ(alice.recorder->Count("LocalSourceHide 1"), 1u);
  EXPECT_EQ(alice.recorder->Count("LocalSourceShow 77") + alice.recorder->Count("LocalSourceHide 77"), 0u);
  QelStringDestruct(&unknown);
  QelStringDestruct(&id);
  QelLocalSourceStop(&source);
  QelSharedPtr_QelLocalSourceImplDestruct(&source);
}

// A room's manager is built from the user's copy of the settings, so a
// change to the caller's record after the call does not reach it; enabled,
// it takes the renderers' sink limits.
TEST_F(RoomMediaTest, RoomsBuildTheirManagerFromTheUsersCopyOfTheSettings) {
  ScriptedConference conference;
  MediaUser alice(&conference, "alice", transport, srtp, timers);
  QelResourceManagerConfig config;
  QelResourceManagerConfigConstructDefault(&config);
  config.cpu.threadPeriod = 500;
  QelClientUserSetResourceManager(&alice.user, true, &config);
  config.cpu.threadPeriod = 125;
  ASSERT_TRUE(alice.Open("rm"));
  QelResourceManager* manager = QelClientMediaSessionGetResourceManager(QelRoomGetMediaSession(&alice.room));
  EXPECT_TRUE(QelResourceManagerIsEnabled(manager));
  EXPECT_EQ(manager->config.cpu.threadPeriod, 500u);
  EXPECT_TRUE(QelRoomSetMaxSinkCount(&alice.room, 4));
  EXPECT_TRUE(QelRoomClearMaxSinkCount(&alice.room));
}

// When media is enabled the room asks for the conference's properties: only
// a server of the newer generation turns on the manager's bit-rate
// constraint.
TEST_F(RoomMediaTest, ConferencePropertiesSetTheBitRateConstraintWhenMediaIsEnabled) {
  struct Case {
    const char* value;
    bool constrained;
  };
  for (const Case& c : {Case{"2.0", true}, Case{"4.1.12.8", false}, Case{"", false}}) {
    SCOPED_TRACE(c.value);
    ScriptedConference conference;
    MediaUser alice(&conference, "alice", transport, srtp, timers);
    alice.scripted.SetConferenceProperties({{"Other", "2.0"}, {"ZoketTechnology", c.value}});
    ASSERT_TRUE(alice.Open("rate"));
    ASSERT_TRUE(QelRoomEnter(&alice.room));
    ASSERT_TRUE(alice.recorder->WaitFor("RoomEntered"));
    QelResourceManager* manager = QelClientMediaSessionGetResourceManager(QelRoomGetMediaSession(&alice.room));
    manager->bitrateConstraintEnabled = !c.constrained;
    QelRoomListener* l = &alice.room.object->roomListener;
    l->functions->mediaEnabled(l);
    EXPECT_EQ(manager->bitrateConstraintEnabled, c.constrained);
  }
}

// A running video source's constraints are in the room's manager under its
// id, follow its changes and leave with it; audio sources stay out.
TEST_F(RoomMediaTest, RunningVideoSourcesLendTheirConstraintsToTheManager) {
  ScriptedConference conference;
  MediaUser alice(&conference, "alice", transport, srtp, timers);
  QelClientUserSetResourceManager(&alice.user, true, nullptr);
  ASSERT_TRUE(alice.Open("rm"));
  ASSERT_TRUE(QelRoomMediaReflectorAcquired(&alice.room, nullptr));
  QelResourceManager* manager = QelClientMediaSessionGetResourceManager(QelRoomGetMediaSession(&alice.room));
  auto held = [manager]() {
    std::vector<std::pair<std::string, QelUint>> ids;
    QelMutexLock(&manager->lock);
    for (const QelVideoSourceConstraints* c = manager->constraints.videoSources.begin;
         c != manager->constraints.videoSources.end; ++c) {
      ids.emplace_back(QelStringCStr(&c->sourceId), c->maxWidth[0]);
    }
    QelMutexUnlock(&manager->lock);
    return ids;
  };
  QelLocalSource camera{}, microphone{};
  ASSERT_TRUE(QelRoomCreateLocalSource(&alice.room, &camera, QEL_SOURCETYPE_InteractiveVideo, "cam", nullptr));
  ASSERT_TRUE(QelRoomCreateLocalSource(&alice.room, &microphone, QEL_SOURCETYPE_InteractiveAudio, "mic", nullptr));
  QelLocalSourceSettings settings;
  ASSERT_TRUE(QelLocalSourceSettingsConstruct(&settings, QEL_SOURCETYPE_InteractiveVideo, QelAllocatorGetDefault()));
  settings.video.maxWidth[0] = 640;
  ASSERT_TRUE(QelLocalSourceSetSettings(&camera, &settings));
  ASSERT_EQ(QelLocalSourceStart(&microphone), QEL_CLIENTMEDIASESSIONREGISTER_Ok);
  ASSERT_EQ(QelLocalSourceStart(&camera), QEL_CLIENTMEDIASESSIONREGISTER_Ok);
  const std::string id = QelLocalSourceGetId(&camera);
  EXPECT_EQ(held(), (std::vector<std::pair<std::string, QelUint>>{{id, 640}}));
  settings.video.maxWidth[0] = 320;
  ASSERT_TRUE(QelLocalSourceSetSettings(&camera, &settings));
  QelLocalSourceNotifyChanged(&camera);
  EXPECT_EQ(held(), (std::vector<std::pair<std::string, QelUint>>{{id, 320}}));
  QelLocalSourceStop(&camera);
  EXPECT_TRUE(held().empty());
  QelLocalSourceSettingsDestruct(&settings);
  QelLocalSourceStop(&microphone);
  QelSharedPtr_QelLocalSourceImplDestruct(&microphone);
  QelSharedPtr_QelLocalSourceImplDestruct(&camera);
}

// Every component of the user's media descriptions takes the given
// addresses, replacing what it had.
TEST_F(RoomMediaTest, UsersMediaDescriptionsTakeTheGivenAddresses) {
  ScriptedConference conference;
  MediaUser alice(&conference, "alice", transport, srtp, timers);
  QelVector_QelTransportAddress addresses;
  QelVector_QelTransportAddressConstructDefault(&addresses, QelAllocatorGetDefault());
  QelTransportAddress address;
  const char* text = "127.0.0.1:5002";
  ASSERT_TRUE(QelTransportAddressConstructFromString(&address, transport, text, strlen(text)));
  ASSERT_TRUE(QelVector_QelTransportAddressPushBack(&addresses, &address));
  QelTransportAddressDestruct(&address);
  ASSERT_TRUE(QelClientUserFillMediaDescriptionAddresses(&alice.user, &addresses));
  QelSizeT components = 0;
  for (const QelMediaDescription* d = alice.user.mediaDescriptions.begin; d != alice.user.mediaDescriptions.end; ++d) {
    for (const QelMediaComponent* c = d->components.begin; c != d->components.end; ++c, ++components) {
      ASSERT_EQ(c->addresses.end - c->addresses.begin, 1);
      char buffer[64];
      EXPECT_STREQ(QelTransportAddressGetAddressAsStr(c->addresses.begin, buffer, sizeof buffer), text);
    }
  }
  EXPECT_GE(components, 2u);
  QelVector_QelTransportAddressDestruct(&addresses);
}

// The negotiation's log line names each offered format; interactive audio
// adds channels and clock rate.
TEST_F(RoomMediaTest, OfferedCodecsAreListedForTheLog) {
  struct Case {
    QelMediaType line;
    QelSourceType type;
    const char* expected;
  };
  const Case cases[] = {
      {QEL_MEDIATYPE_Audio, QEL_SOURCETYPE_InteractiveAudio, "List of interactive audio codecs received: "},
      {QEL_MEDIATYPE_Video, QEL_SOURCETYPE_NoninteractiveVideo, "List of non-interactive video codecs received: "},
  };
  for (const Case& c : cases) {
    QelMediaDescription line;
    qel::test::BuildSessionLine(&line, transport, c.line, 1, QelAllocatorGetDefault());
    std::string expected = c.expected;
    for (const QelPayloadFormat* f = line.payloadFormats.begin; f != line.payloadFormats.end; ++f) {
      const QelMediaCodecImpl* codec = f->codec.object;
      expected += std::to_string(f->payloadType) + "/" + QelStringCStr(&codec->encodingName);
      if (c.type == QEL_SOURCETYPE_InteractiveAudio) {
        expected += "/" + std::to_string(codec->channels) + "/" + std::to_string(codec->clockRate) + "Hz";
      }
      expected += ", ";
    }
    QelString text;
    QelStringConstructCStr(&text, "", QelAllocatorGetDefault());
    EXPECT_TRUE(QelLocalSourceFormatOfferedCodecs(c.type, &line, &text));
    EXPECT_EQ(QelStringCStr(&text), expected);
    EXPECT_GT(line.payloadFormats.end - line.payloadFormats.begin, 0);
    QelStringDestruct(&text);
    QelMediaDescriptionDestruct(&line);
  }
}

// A report running on a timer thread holds the room; termination waits for
// it to let go, so the owner's release destroys the room on the owner's
// thread and not later, behind the owner's back.
TEST_F(RoomMediaTest, TerminationWaitsForReportsUnderWaySoTheOwnersReleaseIsTheLast) {
  ScriptedConference conference;
  MediaUser alice(&conference, "alice", transport, srtp, timers);
  ASSERT_TRUE(alice.Open("late"));
  ASSERT_TRUE(QelRoomEnter(&alice.room));
  std::atomic<bool> reporting{false};
  alice.recorder->SetReaction([&reporting](const std::string& line) {
    if (line.rfind("RoomWatchdogExpired", 0) != 0) return;
    reporting = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  });
  QelRoomImpl* room = alice.room.object;
  QelTimeoutStop(&room->membershipWatchdog);
  ASSERT_TRUE(QelTimeoutStartWithDuration(&room->membershipWatchdog, 1'000'000));
  while (!reporting) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  QelWeakPtr_QelRoomImpl weak;
  QelWeakPtr_QelRoomImplConstructFromSharedPtr(&weak, &alice.room);
  QelRoomTerminate(&alice.room);
  QelSharedPtr_QelRoomImplDestruct(&alice.room);
  alice.room = QelRoom{};
  QelRoom again;
  EXPECT_EQ(QelSharedPtr_QelRoomImplConstructFromWeakPtr(&again, &weak), nullptr) << "still held by the report";
  QelWeakPtr_QelRoomImplDestruct(&weak);
  alice.recorder->SetReaction(nullptr);
}

}  // namespace
