#include "Support/QelRecordingConferenceListeners.h"

#include "Client/Conference/QelCallSignalingInterface.h"
#include "Os/QelString.h"
#include "Session/QelSessionParticipant.h"
#include "Session/QelSessionSource.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using qel::test::ConferenceEvent;
using qel::test::ConferenceTable;
using qel::test::RecordingRoomListeners;
using qel::test::RecordingUserListeners;
using qel::test::RoomListenerSlot;

namespace {

ConferenceEvent RecorderEvent(ConferenceTable table, int slot, const void* from, std::vector<std::string> texts = {},
                              std::vector<QelInt64> values = {}) {
  ConferenceEvent event;
  event.table = table;
  event.slot = slot;
  event.from = from;
  event.texts = std::move(texts);
  event.values = std::move(values);
  return event;
}

// Each of the six listeners leads back to the one recorder that owns it,
// whatever its position in the front.
TEST(RecordingUserListenersTest, EveryListenerReachesItsRecorderWithItsArguments) {
  RecordingUserListeners user;
  QelUserLoginInterface login{};
  QelUserRosterInterface roster{};
  QelRoomSignalingInterface room{};
  QelCallSignalingInterface call{};
  user.SetIncomingCallResult(5);
  user.SetSendReceipt(true);

  user.Login()->functions->loginCompleted(user.Login(), &login, 0);
  user.Login()->functions->tokenReceived(user.Login(), &login, "token-1");
  user.Roster()->functions->contactRemoved(user.Roster(), &roster, "bob@example.org");
  QelBool receipt = false;
  user.Chat()->functions->messageReceived(user.Chat(), nullptr, &receipt);
  user.Chat()->functions->receiptReceived(user.Chat(), "bob@example.org", 42, 1);
  user.ChatNotice()->functions->noticeReceived(user.ChatNotice(), nullptr);
  const QelInt callResult = user.IncomingCall()->functions->incomingCall(user.IncomingCall(), &call);
  user.RoomInvitation()->functions->roomInvitation(user.RoomInvitation(), &room, "carol@example.org", nullptr, "pw");

  EXPECT_TRUE(receipt);
  EXPECT_EQ(callResult, 5);
  EXPECT_EQ(user.Log().Events(),
            (std::vector<ConferenceEvent>{
                RecorderEvent(ConferenceTable::Login, 0, &login, {}, {0}),
                RecorderEvent(ConferenceTable::Login, 2, &login, {"token-1"}),
                RecorderEvent(ConferenceTable::Roster, 2, &roster, {"bob@example.org"}),
                RecorderEvent(ConferenceTable::Chat, 0, nullptr, {"(null)"}),
                RecorderEvent(ConferenceTable::Chat, 1, nullptr, {"bob@example.org"}, {42, 1}),
                RecorderEvent(ConferenceTable::ChatNotice, 0, nullptr, {"(null)"}),
                RecorderEvent(ConferenceTable::IncomingCall, 0, &call),
                RecorderEvent(ConferenceTable::RoomInvitation, 0, &room, {"carol@example.org", "(null)", "pw"}),
            }));
}

class RecordingRoomListenersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QelVector_QelSessionParticipantConstructDefault(&participants_, allocator_);
    QelVector_QelSessionSourceConstructDefault(&sources_, allocator_);
  }
  void TearDown() override {
    QelVector_QelSessionParticipantDestruct(&participants_);
    QelVector_QelSessionSourceDestruct(&sources_);
  }

  void AddParticipant(const char* id) {
    QelSessionParticipant participant;
    ASSERT_TRUE(QelSessionParticipantConstruct(&participant, id, allocator_));
    ASSERT_TRUE(QelVector_QelSessionParticipantPushBack(&participants_, &participant));
    QelSessionParticipantDestruct(&participant);
  }

  qel::test::CountingAllocator allocator_;
  RecordingRoomListeners room_;
  QelRoomSignalingInterface signaling_{};
  QelVector_QelSessionParticipant participants_;
  QelVector_QelSessionSource sources_;
};

TEST_F(RecordingRoomListenersTest, FlattensParticipantAndConferenceVectorsInArgumentOrder) {
  AddParticipant("alice");
  AddParticipant("bob");
  QelSessionSource source;
  ASSERT_TRUE(QelSessionSourceConstruct(&source, "carol", allocator_));
  ASSERT_TRUE(QelVector_QelSessionSourcePushBack(&sources_, &source));
  QelSessionSourceDestruct(&source);

  QelRoomListener* l = room_.Room();
  l->functions->participantsChanged(l, &signaling_, &participants_, nullptr, &participants_);
  l->functions->sourcesChanged(l, &signaling_, nullptr, &sources_, &sources_);
  l->functions->left(l);

  EXPECT_EQ(room_.Log().Events(),
            (std::vector<ConferenceEvent>{
                RecorderEvent(ConferenceTable::Room, static_cast<int>(RoomListenerSlot::ParticipantsChanged),
                              &signaling_, {"added:alice", "added:bob", "removed:alice", "removed:bob"}),
                RecorderEvent(ConferenceTable::Room, static_cast<int>(RoomListenerSlot::SourcesChanged), &signaling_,
                              {"update:carol", "cleared:carol"}, {0, 0}),
                RecorderEvent(ConferenceTable::Room, static_cast<int>(RoomListenerSlot::Left), nullptr),
            }));
}

// The three listeners of one room lead back to the same recorder, and each
// answers what the test set.
TEST_F(RecordingRoomListenersTest, SourceListenersAnswerWhatTheTestSet) {
  room_.SetRemoteSourceAnswer(false);
  room_.SetCodecChoice(3);
  room_.SetWatchdogDuration(2'000'000'000);
  room_.SetNextSourceNumber(UINT32_MAX);
  QelLocalSourceListener* local = room_.LocalSources();
  QelRemoteSourceOwner* remote = room_.RemoteSources();
  const int source = 0;
  const auto* handle = reinterpret_cast<const QelLocalSource*>(&source);

  EXPECT_EQ(local->functions->nextSourceNumber(local), UINT32_MAX);
  EXPECT_EQ(local->functions->nextSourceNumber(local), 1u) << "0 is never a source number";
  EXPECT_EQ(local->functions->chooseCodec(local, handle, nullptr), 3u);
  EXPECT_FALSE(remote->functions->hide(remote, reinterpret_cast<const QelRemoteSource*>(&source)));
  EXPECT_EQ(room_.Room()->functions->sessionWatchdogDuration(room_.Room()), 2'000'000'000);
  EXPECT_EQ(room_.Log().SlotsOf(ConferenceTable::LocalSource), (std::vector<int>{0, 0, 4}));
  EXPECT_EQ(room_.Log().SlotsOf(ConferenceTable::RemoteSourceOwner), (std::vector<int>{2}));
  EXPECT_EQ(room_.Log().SlotsOf(ConferenceTable::Room),
            (std::vector<int>{static_cast<int>(RoomListenerSlot::SessionWatchdogDuration)}));
}

// A technology raises from its own threads; the reaction runs outside the
// log's lock, so it may raise again, as a room answering a description
// request does.
TEST_F(RecordingRoomListenersTest, ReactionMayRaiseAgainFromAnotherThread) {
  QelRoomListener* l = room_.Room();
  room_.Log().SetReaction([l](const ConferenceEvent& event) {
    if (event.slot == static_cast<int>(RoomListenerSlot::DescriptionRequested)) l->functions->sessionAlive(l);
  });
  std::thread network([l] { l->functions->descriptionRequested(l); });
  EXPECT_TRUE(room_.Log().WaitForEvents(2));
  network.join();
  EXPECT_EQ(room_.Log().SlotsOf(ConferenceTable::Room),
            (std::vector<int>{static_cast<int>(RoomListenerSlot::DescriptionRequested),
                              static_cast<int>(RoomListenerSlot::SessionAlive)}));
}

}  // namespace
