#include "Client/Conference/QelRoom.h"

#include "Client/Conference/Tests/QelConferenceTestUsers.h"
#include "Client/Model/QelRoomProperties.h"
#include "Session/QelSessionParticipant.h"
#include "Session/QelSessionSource.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using qel::test::ConferenceTestUser;
using qel::test::ScriptedConference;
using Lines = std::vector<std::string>;

namespace {

class RoomTest : public ::testing::Test {
 protected:
  void TearDown() override {
    others_.clear();
    bob_.reset();
    alice_.reset();
    EXPECT_EQ(allocator_.liveBlocks(), 0u);
  }

  void BothEnter(const char* roomId = "r1") {
    alice_->Enter(roomId, allocator_);
    bob_->Enter(roomId, allocator_);
  }

  static QelRoomSignalingInterface* Signaling(ConferenceTestUser* user) { return user->room.object->signaling; }

  // Raises a room listener slot on `user`'s room as its technology would.
  template <class Raising>
  static void Raise(ConferenceTestUser* user, Raising raise) {
    QelRoomListener* listener = &user->room.object->roomListener;
    raise(listener, Signaling(user));
  }

  qel::test::CountingAllocator allocator_;
  ScriptedConference conference_;
  std::unique_ptr<ConferenceTestUser> alice_ = std::make_unique<ConferenceTestUser>(&conference_, "alice", allocator_);
  std::unique_ptr<ConferenceTestUser> bob_ = std::make_unique<ConferenceTestUser>(&conference_, "bob", allocator_);
  std::vector<std::unique_ptr<ConferenceTestUser>> others_;
};

// Two users meet in one room through the double: each hears the entry and
// the other exactly once; with media each hears the other's media and
// sources; when one leaves the other hears its sources, media and departure
// go in that order, and the one leaving hears its exit last.
TEST_F(RoomTest, TwoUsersHoldARoomAndEveryReportComesOnceInDependencyOrder) {
  alice_->scripted.SetSources({{"1", QEL_SOURCETYPE_InteractiveAudio}, {"2", QEL_SOURCETYPE_InteractiveVideo}});
  bob_->scripted.SetSources({{"7", QEL_SOURCETYPE_InteractiveAudio}});
  BothEnter();
  EXPECT_EQ(conference_.Members("r1"), (Lines{"alice", "bob"}));
  alice_->EnableMedia();
  bob_->EnableMedia();
  EXPECT_EQ(alice_->recorder->Lines(), (Lines{"RoomCreated 0", "RoomEntered", "ParticipantAdded bob", "MediaEnabled",
                                              "RemoteMediaEnable bob", "RemoteSourceAdded bob/7"}));
  EXPECT_EQ(bob_->recorder->Lines(),
            (Lines{"RoomCreated 0", "RoomEntered", "ParticipantAdded alice", "MediaEnabled", "RemoteMediaEnable alice",
                   "RemoteSourceAdded alice/1", "RemoteSourceAdded alice/2"}));
  EXPECT_EQ(bob_->media.Registered(), (Lines{"1", "2"}));

  alice_->recorder->Clear();
  bob_->recorder->Clear();
  QelRoomLeave(&alice_->room);
  EXPECT_EQ(bob_->recorder->Lines(), (Lines{"RemoteSourceRemoved alice/1", "RemoteSourceRemoved alice/2",
                                            "RemoteMediaDisable alice", "ParticipantRemoved alice"}));
  EXPECT_TRUE(bob_->media.Registered().empty());
  // Alice's exit waits for her media token, which the disable releases.
  EXPECT_EQ(alice_->recorder->Lines(),
            (Lines{"RemoteSourceRemoved bob/7", "RemoteMediaDisable bob", "ParticipantRemoved bob"}));
  QelRoomTerminate(&alice_->room);
  EXPECT_EQ(alice_->recorder->Count("MediaDisabled 4"), 1u);
  EXPECT_EQ(alice_->recorder->Lines().back(), "RoomExited 0");
  EXPECT_EQ(alice_->recorder->Count("RoomExited 0"), 1u);
  QelRoomTerminate(&bob_->room);
}

// Media off and on again: each cycle reports media and the remote sources
// once, the disable after the sources it took away, and the other member
// hears the sources of the one that left media go.
TEST_F(RoomTest, MediaCyclesReportOncePerCycleInOrder) {
  alice_->scripted.SetSources({{"1", QEL_SOURCETYPE_InteractiveAudio}});
  bob_->scripted.SetSources({{"5", QEL_SOURCETYPE_InteractiveVideo}});
  BothEnter();
  bob_->EnableMedia();
  for (int cycle = 0; cycle < 2; ++cycle) {
    alice_->recorder->Clear();
    bob_->recorder->Clear();
    alice_->EnableMedia();
    EXPECT_EQ(QelRoomGetMediaState(&alice_->room), QEL_ROOMMEDIASTATE_Enabled);
    ASSERT_TRUE(QelRoomDisableMedia(&alice_->room));
    EXPECT_FALSE(QelRoomDisableMedia(&alice_->room)) << "already idle";
    EXPECT_EQ(alice_->recorder->Lines(),
              (Lines{"MediaEnabled", "RemoteMediaEnable bob", "RemoteSourceAdded bob/5", "RemoteSourceRemoved bob/5",
                     "RemoteMediaDisable bob", "MediaDisabled 0"}))
        << "cycle " << cycle;
    EXPECT_EQ(bob_->recorder->Lines(), (Lines{"RemoteMediaEnable alice", "RemoteSourceAdded alice/1",
                                              "RemoteSourceRemoved alice/1", "RemoteMediaDisable alice"}))
        << "cycle " << cycle;
  }
  EXPECT_TRUE(alice_->media.Registered().empty());
  QelRoomTerminate(&alice_->room);
  QelRoomTerminate(&bob_->room);
}

TEST_F(RoomTest, TechnologyCodesMapToTheReportedResults) {
  struct Case {
    QelInt code;
    QelRoomEnterResult enter;
    QelRoomExitReason exit;
    QelRoomMediaFailReason fail;
    QelRoomMediaDisableReason disable;
  };
  const Case cases[] = {
      {0, QEL_ROOMENTERRESULT_MiscLocalError, QEL_ROOMEXITREASON_NoResponse, QEL_ROOMMEDIAFAILREASON_Cancelled,
       QEL_ROOMMEDIADISABLEREASON_Disabled},
      {1, QEL_ROOMENTERRESULT_Cancelled, QEL_ROOMEXITREASON_ProtocolViolation, QEL_ROOMMEDIAFAILREASON_NoConference,
       QEL_ROOMMEDIADISABLEREASON_SignalingConnectionLost},
      {3, QEL_ROOMENTERRESULT_MiscRemoteError, QEL_ROOMEXITREASON_MiscLocalError,
       QEL_ROOMMEDIAFAILREASON_MiscRemoteError, QEL_ROOMMEDIADISABLEREASON_SessionTerminated},
      {7, QEL_ROOMENTERRESULT_NotMember, QEL_ROOMEXITREASON_MiscLocalError, QEL_ROOMMEDIAFAILREASON_MiscLocalError,
       QEL_ROOMMEDIADISABLEREASON_MiscRemoteError},
      {9, QEL_ROOMENTERRESULT_MiscLocalError, QEL_ROOMEXITREASON_MiscLocalError, QEL_ROOMMEDIAFAILREASON_MiscLocalError,
       QEL_ROOMMEDIADISABLEREASON_MiscLocalError},
      {10, QEL_ROOMENTERRESULT_MiscRemoteError, QEL_ROOMEXITREASON_MiscLocalError,
       QEL_ROOMMEDIAFAILREASON_MiscLocalError, QEL_ROOMMEDIADISABLEREASON_MiscLocalError},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QelRoomEnterResultFromCode(c.code), c.enter) << c.code;
    EXPECT_EQ(QelRoomExitReasonFromCode(c.code), c.exit) << c.code;
    EXPECT_EQ(QelRoomMediaFailReasonFromCode(c.code), c.fail) << c.code;
    EXPECT_EQ(QelRoomMediaDisableReasonFromCode(c.code), c.disable) << c.code;
  }
  EXPECT_EQ(QelRoomCreateResultFromCode(4), QEL_ROOMCREATERESULT_MiscRemoteError);
  EXPECT_EQ(QelRoomCreateResultFromCode(6), QEL_ROOMCREATERESULT_MiscRemoteError);
  EXPECT_EQ(QelRoomSetPropertiesResultFromCode(6), QEL_ROOMSETPROPERTIESRESULT_MiscLocalError);
  EXPECT_EQ(QelRoomSetPropertiesResultFromCode(7), QEL_ROOMSETPROPERTIESRESULT_MiscRemoteError);
  EXPECT_EQ(QelRoomGetPropertiesResultFromCode(9), QEL_ROOMGETPROPERTIESRESULT_MiscLocalError);
  EXPECT_EQ(QelRoomDeleteResultFromCode(4), QEL_ROOMDELETERESULT_MiscError);
}

// A second enter result does nothing; the first exit reason is the one
// reported; an enter failure leaves the room idle and reports the mapping.
TEST_F(RoomTest, MembershipReportsOnceAndKeepsTheFirstExitReason) {
  alice_->Enter("r1", allocator_);
  Raise(alice_.get(), [](QelRoomListener* l, QelRoomSignalingInterface* s) { l->functions->enterResult(l, s, 0); });
  Raise(alice_.get(), [](QelRoomListener* l, QelRoomSignalingInterface* s) { l->functions->exited(l, s, 2); });
  Raise(alice_.get(), [](QelRoomListener* l, QelRoomSignalingInterface*) { l->functions->left(l); });
  Raise(alice_.get(), [](QelRoomListener* l, QelRoomSignalingInterface* s) { l->functions->enterResult(l, s, 0); });
  EXPECT_EQ(alice_->recorder->Lines(), (Lines{"RoomCreated 0", "RoomEntered", "RoomExited 3"}));

  QelRoom other{};
  ASSERT_TRUE(QelRoomConstructFromId(&other, &alice_->user, "r2", nullptr, nullptr, alice_->media.Media(), allocator_));
  QelRoomListener* listener = &other.object->roomListener;
  listener->functions->enterResult(listener, other.object->signaling, 6);
  EXPECT_EQ(alice_->recorder->Lines().back(), "RoomEnterFailed 4");
  EXPECT_EQ(QelRoomGetMembershipState(&other), QEL_ROOMMEMBERSHIPSTATE_Idle);
  QelSharedPtr_QelRoomImplDestruct(&other);
}

// A room asked for without an id is new: the technology names it, gets the
// properties it is to be configured with, and is started like any other;
// others find it under the name it got.
TEST_F(RoomTest, ARoomWithoutAnIdIsNamedByTheTechnologyAndConfiguredWithItsProperties) {
  QelRoomProperties properties;
  QelRoomPropertiesConstruct(&properties, allocator_);
  QelRoomPropertiesSetNameCStr(&properties, "Topic");
  QelRoomPropertiesSetType(&properties, QEL_ROOMTYPE_Topic);
  ASSERT_TRUE(QelRoomConstructFromId(&alice_->room, &alice_->user, "", &properties, nullptr, alice_->media.Media(),
                                     allocator_));
  QelRoomPropertiesDestruct(&properties);
  const QelString* id = QelRoomGetId(&alice_->room);
  ASSERT_NE(id, nullptr);
  const std::string name = QelStringCStr(id);
  EXPECT_EQ(name, "unique-alice-1");
  EXPECT_EQ(conference_.CreatedWith(name), "name=Topic type=2");
  const Lines calls = alice_->scripted.Calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "createRoom - {name=Topic type=2}"), calls.end());
  EXPECT_EQ(calls.back(), "room.start");
  ASSERT_TRUE(QelRoomEnter(&alice_->room));
  bob_->Enter(name.c_str(), allocator_);
  EXPECT_EQ(conference_.Members(name), (Lines{"alice", "bob"}));
  EXPECT_EQ(alice_->recorder->Lines(), (Lines{"RoomCreated 0", "RoomEntered", "ParticipantAdded bob"}));
  QelRoomTerminate(&alice_->room);
  QelRoomTerminate(&bob_->room);
}

// State and update notifications reach the owner only for participants
// that were announced.
TEST_F(RoomTest, ParticipantNotificationsNeedAnAnnouncedParticipant) {
  BothEnter();
  alice_->recorder->Clear();
  QelString bob, ghost;
  QelStringConstructCStr(&bob, "bob", allocator_);
  QelStringConstructCStr(&ghost, "ghost", allocator_);
  QelVector_QelSessionParticipant updated;
  QelVector_QelSessionParticipantConstructDefault(&updated, allocator_);
  for (const char* id : {"bob", "ghost"}) {
    QelSessionParticipant record;
    QelSessionParticipantConstruct(&record, id, allocator_);
    QelVector_QelSessionParticipantPushBack(&updated, &record);
    QelSessionParticipantDestruct(&record);
  }
  Raise(alice_.get(), [&](QelRoomListener* l, QelRoomSignalingInterface* s) {
    l->functions->participantStateChanged(l, s, &bob, 7);
    l->functions->participantStateChanged(l, s, &ghost, 8);
    l->functions->participantsChanged(l, s, nullptr, &updated, nullptr);
  });
  EXPECT_EQ(alice_->recorder->Lines(), (Lines{"ParticipantStateChanged bob 7", "ParticipantUpdated bob"}));
  QelVector_QelSessionParticipantDestruct(&updated);
  QelStringDestruct(&ghost);
  QelStringDestruct(&bob);
  QelRoomTerminate(&alice_->room);
  QelRoomTerminate(&bob_->room);
}

// An exit that comes in while the entry is being reported: the entry is
// still reported, then the exit with its reason, once each.
TEST_F(RoomTest, ExitDuringTheEntryIsReportedRightAfterIt) {
  ASSERT_TRUE(
      QelRoomConstructFromId(&alice_->room, &alice_->user, "r1", nullptr, nullptr, alice_->media.Media(), allocator_));
  alice_->recorder->SetReaction([&](const std::string& line) {
    if (line == "RoomEntered") {
      Raise(alice_.get(), [](QelRoomListener* l, QelRoomSignalingInterface* s) { l->functions->exited(l, s, 2); });
    }
  });
  ASSERT_TRUE(QelRoomEnter(&alice_->room));
  alice_->recorder->SetReaction(nullptr);
  EXPECT_EQ(alice_->recorder->Lines(), (Lines{"RoomCreated 0", "RoomEntered", "RoomExited 3"}));
  EXPECT_EQ(QelRoomGetMembershipState(&alice_->room), QEL_ROOMMEMBERSHIPSTATE_Exited);
}

// Under the sanitizers: entry and exit notifications race on two threads;
// each round reports the entry at most once and, once entered, the exit
// exactly once and after it.
TEST_F(RoomTest, StressEntryAndExitRacingOnTwoThreads) {
  for (int round = 0; round < 200; ++round) {
    alice_->recorder->Clear();
    QelRoom room{};
    ASSERT_TRUE(QelRoomConstructConversation(&room, &alice_->user, "peer", alice_->media.Media(), allocator_));
    QelRoomListener* l = &room.object->roomListener;
    QelRoomSignalingInterface* s = room.object->signaling;
    std::thread exiting([&] { l->functions->exited(l, s, 2); });
    l->functions->enterResult(l, s, 0);
    exiting.join();
    QelRoomTerminate(&room);
    const std::size_t entered = alice_->recorder->Count("RoomEntered");
    EXPECT_LE(entered, 1u);
    EXPECT_EQ(alice_->recorder->Count("RoomExited 3") + alice_->recorder->Count("RoomExited 0"), entered);
    if (entered == 1) EXPECT_EQ(alice_->recorder->Lines().back().rfind("RoomExited", 0), 0u);
    QelSharedPtr_QelRoomImplDestruct(&room);
  }
}

// Property requests answer through the caller's callback with the mapped
// result, once; a room gone by then hears nothing and leaks nothing.
TEST_F(RoomTest, PropertyRequestsAnswerOnceAndNotAfterTheRoomIsGone) {
  alice_->Enter("r1", allocator_);
  std::vector<int> results;
  auto onSet = [](const QelRoom*, QelRoomSetPropertiesResult result, void* data) {
    static_cast<std::vector<int>*>(data)->push_back(result);
  };
  auto onGet = [](const QelRoom*, const QelRoomProperties*, QelRoomGetPropertiesResult result, void* data) {
    static_cast<std::vector<int>*>(data)->push_back(100 + result);
  };
  ASSERT_TRUE(QelRoomSetRoomProperties(&alice_->room, nullptr, onSet, &results));
  ASSERT_TRUE(QelRoomGetProperties(&alice_->room, onGet, &results));
  alice_->scripted.CompletePropertyRequests(6);
  EXPECT_EQ(results, (std::vector<int>{QEL_ROOMSETPROPERTIESRESULT_MiscLocalError,
                                       100 + QEL_ROOMGETPROPERTIESRESULT_MiscLocalError}));
  ASSERT_TRUE(QelRoomGetRoomProperties(&alice_->room, onGet, &results));
  QelRoomTerminate(&alice_->room);
  QelSharedPtr_QelRoomImplDestruct(&alice_->room);
  alice_->room = QelRoom{};
  alice_->scripted.CompletePropertyRequests(0);
  EXPECT_EQ(results.size(), 2u);
}

// The participant-list and media-state helpers reach their slots with the
// values they name.
TEST_F(RoomTest, ParticipantListAndMediaStateHelpersReachTheirSlots) {
  alice_->Enter("r1", allocator_);
  struct Case {
    std::function<QelBool()> call;
    const char* recorded;
  };
  const Case cases[] = {
      {[&] { return QelRoomAddParticipant(&alice_->room, "carol"); }, "room.changeParticipantList +carol"},
      {[&] { return QelRoomRemoveParticipant(&alice_->room, "dave"); }, "room.changeParticipantList -dave"},
      {[&] { return QelRoomSendMediaStateValue(&alice_->room, 2, 7); }, "room.sendMediaState - 7 -"},
      {[&] { return QelRoomSendMediaStateValue(&alice_->room, 3, 1); }, "room.sendMediaState - - 1"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(c.call()) << c.recorded;
    EXPECT_EQ(alice_->scripted.Calls().back(), c.recorded);
  }
  EXPECT_FALSE(QelRoomSendMediaStateValue(&alice_->room, 4, 1));
  QelRoomTerminate(&alice_->room);
}

// The maximum number of audio sources waits for the entry when set before.
TEST_F(RoomTest, MaxAudioSourcesReachTheTechnologyWithTheEntry) {
  ASSERT_TRUE(
      QelRoomConstructFromId(&alice_->room, &alice_->user, "r1", nullptr, nullptr, alice_->media.Media(), allocator_));
  EXPECT_TRUE(QelRoomSetMaxAudioSources(&alice_->room, 3));
  QelRoomEnter(&alice_->room);
  EXPECT_TRUE(QelRoomSetMaxAudioSources(&alice_->room, 5));
  const Lines calls = alice_->scripted.Calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "room.setMaxAudioSources 3"), 1);
  EXPECT_EQ(calls.back(), "room.setMaxAudioSources 5");
}

TEST_F(RoomTest, SelectionReportsChangesWithSlots) {
  for (const char* name : {"B", "A", "C"}) {
    auto user = std::make_unique<ConferenceTestUser>(&conference_, name, allocator_);
    user->Enter("r1", allocator_);
    others_.push_back(std::move(user));
  }
  alice_->Enter("r1", allocator_);
  QelRoomSetMaxVideoSources(&alice_->room, 2);
  auto select = [&](std::vector<const char*> ids) {
    std::vector<QelString> strings(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) QelStringConstructCStr(&strings[i], ids[i], allocator_);
    Raise(alice_.get(), [&](QelRoomListener* l, QelRoomSignalingInterface* s) {
      l->functions->selectedParticipantsChanged(l, s, strings.data(), static_cast<QelUint>(strings.size()));
    });
    for (QelString& s : strings) QelStringDestruct(&s);
  };
  select({"B", "A", "C"});
  select({"C", "B"});
  // An id named twice takes one slot.
  select({"A", "A", "C"});
  EXPECT_EQ(alice_->recorder->LinesStartingWith("SelectedParticipantsChanged"),
            (Lines{"SelectedParticipantsChanged A:1<-1 B:0<-1 /2", "SelectedParticipantsChanged C:0<-1 B:1<0 A:-1<1 /2",
                   "SelectedParticipantsChanged A:0<-1 C:1<0 B:-1<1 /2"}));
  QelRoomTerminate(&alice_->room);
  for (auto& other : others_) QelRoomTerminate(&other->room);
  others_.clear();
}

// A recompute asked for from inside the report makes one more round of the
// running one, not a nested report.
TEST_F(RoomTest, RecomputeFromInsideTheReportRunsOneMoreRound) {
  others_.push_back(std::make_unique<ConferenceTestUser>(&conference_, "B", allocator_));
  others_.back()->Enter("r1", allocator_);
  alice_->Enter("r1", allocator_);
  QelRoomSetMaxVideoSources(&alice_->room, 1);
  int depth = 0;
  int deepest = 0;
  alice_->recorder->SetReaction([&](const std::string& line) {
    if (line.rfind("SelectedParticipantsChanged", 0) != 0) return;
    deepest = std::max(deepest, ++depth);
    if (line == "SelectedParticipantsChanged B:0<-1 /1") QelRoomSetMaxVideoSources(&alice_->room, 0);
    --depth;
  });
  QelString id;
  QelStringConstructCStr(&id, "B", allocator_);
  Raise(alice_.get(), [&](QelRoomListener* l, QelRoomSignalingInterface* s) {
    l->functions->selectedParticipantsChanged(l, s, &id, 1);
  });
  QelStringDestruct(&id);
  EXPECT_EQ(alice_->recorder->LinesStartingWith("SelectedParticipantsChanged"),
            (Lines{"SelectedParticipantsChanged B:0<-1 /1", "SelectedParticipantsChanged B:-1<0 /0"}));
  EXPECT_EQ(deepest, 1);
  alice_->recorder->SetReaction(nullptr);
  QelRoomTerminate(&alice_->room);
  QelRoomTerminate(&others_.back()->room);
  others_.clear();
}

// Information for a participant not yet known waits: a full record first,
// then a partial one that replaces its sources and flags; the participant's
// sources appear once it is added and media is on.
TEST_F(RoomTest, ConferenceInformationWaitsForItsParticipant) {
  alice_->Enter("r1", allocator_);
  alice_->EnableMedia();
  QelVector_QelSessionSource full, partial;
  QelVector_QelSessionSourceConstructDefault(&full, allocator_);
  QelVector_QelSessionSourceConstructDefault(&partial, allocator_);
  for (auto [vector, source] : {std::pair{&full, "5"}, std::pair{&partial, "6"}}) {
    QelSessionSource information;
    QelSessionSourceConstruct(&information, "zed", allocator_);
    QelString id;
    QelStringConstructCStr(&id, source, allocator_);
    QelSourceDescription description;
    QelSourceDescriptionConstruct(&description, QEL_SOURCETYPE_InteractiveAudio, &id, allocator_);
    QelVector_QelSourceDescriptionPushBack(&information.sources, &description);
    QelSourceDescriptionDestruct(&description);
    QelStringDestruct(&id);
    QelVector_QelSessionSourcePushBack(vector, &information);
    QelSessionSourceDestruct(&information);
  }
  Raise(alice_.get(), [&](QelRoomListener* l, QelRoomSignalingInterface* s) {
    l->functions->sourcesChanged(l, s, &full, &partial, nullptr);
  });
  EXPECT_EQ(alice_->room.object->pendingConferenceInfo.end - alice_->room.object->pendingConferenceInfo.begin, 1);
  QelVector_QelSessionParticipant added;
  QelVector_QelSessionParticipantConstructDefault(&added, allocator_);
  QelSessionParticipant zed;
  QelSessionParticipantConstruct(&zed, "zed", allocator_);
  QelVector_QelSessionParticipantPushBack(&added, &zed);
  QelSessionParticipantDestruct(&zed);
  Raise(alice_.get(), [&](QelRoomListener* l, QelRoomSignalingInterface* s) {
    l->functions->participantsChanged(l, s, &added, nullptr, nullptr);
  });
  EXPECT_EQ(alice_->recorder->LinesStartingWith("Re"), (Lines{"RemoteMediaEnable zed", "RemoteSourceAdded zed/6"}));
  QelVector_QelSessionParticipantDestruct(&added);
  QelVector_QelSessionSourceDestruct(&partial);
  QelVector_QelSessionSourceDestruct(&full);
  QelRoomTerminate(&alice_->room);
}

// Signalling cannot make a room hold without bound: information for unknown
// participants and a participant's descriptions stop at their limits.
TEST_F(RoomTest, ListsFromSignalingAreBounded) {
  bob_->scripted.SetSources({});
  std::vector<std::pair<std::string, QelSourceType>> many;
  for (QelSizeT i = 0; i < kQelRoomMaxSourcesPerParticipant + 10; ++i) {
    many.emplace_back(std::to_string(i + 1), QEL_SOURCETYPE_InteractiveVideo);
  }
  bob_->scripted.SetSources(many);
  BothEnter();
  bob_->EnableMedia();
  alice_->EnableMedia();
  EXPECT_EQ(alice_->media.Registered().size(), kQelRoomMaxSourcesPerParticipant);

  QelVector_QelSessionSource unknown;
  QelVector_QelSessionSourceConstructDefault(&unknown, allocator_);
  for (QelSizeT i = 0; i < kQelRoomMaxPendingParticipants + 5; ++i) {
    QelSessionSource information;
    QelSessionSourceConstruct(&information, ("ghost" + std::to_string(i)).c_str(), allocator_);
    QelVector_QelSessionSourcePushBack(&unknown, &information);
    QelSessionSourceDestruct(&information);
  }
  Raise(alice_.get(), [&](QelRoomListener* l, QelRoomSignalingInterface* s) {
    l->functions->sourcesChanged(l, s, &unknown, nullptr, nullptr);
  });
  QelVector_QelSessionSourceDestruct(&unknown);
  EXPECT_EQ(static_cast<QelSizeT>(alice_->room.object->pendingConferenceInfo.end -
                                  alice_->room.object->pendingConferenceInfo.begin),
            kQelRoomMaxPendingParticipants);
  QelRoomTerminate(&alice_->room);
  QelRoomTerminate(&bob_->room);
}

// Terminate is the room's last word: an event still holding a source's
// token when the room terminates reports nothing when it lets go later.
TEST_F(RoomTest, NothingIsReportedAfterTerminate) {
  bob_->scripted.SetSources({{"9", QEL_SOURCETYPE_InteractiveAudio}});
  BothEnter();
  alice_->EnableMedia();
  bob_->EnableMedia();
  QelVector_QelRemoteParticipant participants;
  QelVector_QelRemoteParticipantConstructDefault(&participants, allocator_);
  QelRoomGetParticipants(&alice_->room, &participants);
  ASSERT_EQ(participants.end - participants.begin, 1);
  QelVector_QelRemoteSource sources;
  QelVector_QelRemoteSourceConstructDefault(&sources, allocator_);
  QelRemoteParticipantGetSources(participants.begin, &sources);
  QelActionToken queued{};
  ASSERT_TRUE(QelRemoteSourceGetAnnouncement(sources.begin, &queued));
  QelVector_QelRemoteSourceDestruct(&sources);
  QelVector_QelRemoteParticipantDestruct(&participants);

  QelRoomTerminate(&alice_->room);
  const Lines atTerminate = alice_->recorder->Lines();
  EXPECT_EQ(alice_->recorder->Count("RemoteSourceRemoved bob/9"), 0u) << "held by the queued event";
  QelSharedPtr_QelActionTokenImplDestruct(&queued);
  EXPECT_EQ(alice_->recorder->Lines(), atTerminate);
  // Notifications after terminate are dropped too.
  Raise(alice_.get(), [](QelRoomListener* l, QelRoomSignalingInterface* s) { l->functions->created(l, s, 0); });
  EXPECT_EQ(alice_->recorder->Lines(), atTerminate);
  QelRoomTerminate(&bob_->room);
}

// Under the sanitizers: rooms enter, enable media, and terminate while
// other threads hold and drop source tokens (queued events) and the other
// member comes and goes; every report at most once, exits after removals.
TEST_F(RoomTest, StressTerminateWhileQueuedEventsReleaseOnOtherThreads) {
  bob_->scripted.SetSources({{"1", QEL_SOURCETYPE_InteractiveAudio}, {"2", QEL_SOURCETYPE_InteractiveVideo}});
  for (int round = 0; round < 30; ++round) {
    alice_->recorder->Clear();
    BothEnter("stress");
    alice_->EnableMedia();
    bob_->EnableMedia();
    QelVector_QelRemoteParticipant participants;
    QelVector_QelRemoteParticipantConstructDefault(&participants, allocator_);
    QelRoomGetParticipants(&alice_->room, &participants);
    QelVector_QelRemoteSource sources;
    QelVector_QelRemoteSourceConstructDefault(&sources, allocator_);
    for (QelRemoteParticipant* p = participants.begin; p != participants.end; ++p) {
      QelRemoteParticipantGetSources(p, &sources);
    }
    std::vector<QelActionToken> queued(sources.end - sources.begin);
    for (std::size_t i = 0; i < queued.size(); ++i) QelRemoteSourceGetAnnouncement(&sources.begin[i], &queued[i]);
    QelVector_QelRemoteSourceDestruct(&sources);
    QelVector_QelRemoteParticipantDestruct(&participants);
    std::vector<std::thread> threads;
    for (QelActionToken& q : queued) threads.emplace_back([&q] { QelSharedPtr_QelActionTokenImplDestruct(&q); });
    threads.emplace_back([&] { QelRoomTerminate(&bob_->room); });
    QelRoomTerminate(&alice_->room);
    for (std::thread& thread : threads) thread.join();
    for (const std::string& line : alice_->recorder->Lines()) {
      EXPECT_EQ(alice_->recorder->Count(line), 1u) << line << " in round " << round;
    }
    EXPECT_LE(alice_->recorder->Count("RoomExited 0"), 1u);
    const Lines lines = alice_->recorder->Lines();
    if (!lines.empty() && alice_->recorder->Count("RoomExited 0") == 1) EXPECT_EQ(lines.back(), "RoomExited 0");
    QelSharedPtr_QelRoomImplDestruct(&alice_->room);
    QelSharedPtr_QelRoomImplDestruct(&bob_->room);
    alice_->room = QelRoom{};
    bob_->room = QelRoom{};
  }
}

}  // namespace
