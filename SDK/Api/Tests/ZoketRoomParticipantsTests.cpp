// The participants of a room of the scripted signalling double as the
// application hears of them: joins and leaves of the others, the ones
// already there on registration, none once unregistered.
#include "Api/Tests/ZoketScriptedParty.h"
#include "Api/ZoketApi.h"
#include "Client/Conference/QelClientUser.h"
#include "Os/QelMallocAllocator.h"
#include "Support/QelPeerProcess.h"
#include "Support/QelScriptedSignaling.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct ParticipantsTestHeard {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::string> lines;
};
ParticipantsTestHeard participantsTestHeard;

void ParticipantsTestNote(const ZoketRoom* room, const char* what, const ZoketParticipant* participant) {
  std::lock_guard<std::mutex> hold(participantsTestHeard.lock);
  participantsTestHeard.lines.push_back(std::string(static_cast<const char*>(ZoketRoomGetUserData(room->object))) +
                                        " " + what + " " + ZoketParticipantGetId(participant->object) +
                                        (ZoketParticipantIsLocal(participant->object) ? " local" : ""));
  participantsTestHeard.changed.notify_all();
}
void ParticipantsTestJoined(const ZoketRoom* room, const ZoketParticipant* participant) {
  ParticipantsTestNote(room, "joined", participant);
}
void ParticipantsTestLeft(const ZoketRoom* room, const ZoketParticipant* participant) {
  ParticipantsTestNote(room, "left", participant);
}
void ParticipantsTestMessage(const ZoketRoom* room, const ZoketParticipant* participant, const ZoketChatMessage*) {
  if (participant != nullptr) ParticipantsTestNote(room, "message from", participant);
}
void ParticipantsTestTyping(const ZoketRoom* room, const ZoketParticipant* participant,
                            ZoketChatMessageTypingIndication) {
  if (participant != nullptr) ParticipantsTestNote(room, "typing from", participant);
}
void ParticipantsTestEntered(const ZoketRoom*, ZoketRoomEnterResult) {}
void ParticipantsTestExited(const ZoketRoom*, ZoketRoomExitReason) {}

// What was heard once `count` lines are there (or 10 s went by).
std::vector<std::string> ParticipantsTestWait(std::size_t count) {
  std::unique_lock<std::mutex> hold(participantsTestHeard.lock);
  participantsTestHeard.changed.wait_for(hold, std::chrono::seconds(10),
                                         [&] { return participantsTestHeard.lines.size() >= count; });
  return participantsTestHeard.lines;
}

// One signed-in user of the double with its room "r1".
struct ParticipantsTestParty : ZoketScriptedParty {
  ParticipantsTestParty(qel::test::ScriptedConference* conference, const char* name, const char* address)
      : ZoketScriptedParty(conference, address), name(name) {
    EXPECT_NE(ZoketRoomConstructFromId(&room, &user, "r1", "token", QelAllocatorGetDefault()), nullptr);
    ZoketRoomSetUserData(room.object, const_cast<char*>(name));
  }
  std::vector<std::string> Present() {
    QelVector_ZoketParticipant participants;
    QelVector_ZoketParticipantConstructDefault(&participants, QelAllocatorGetDefault());
    EXPECT_TRUE(ZoketRoomGetParticipants(room.object, &participants));
    std::vector<std::string> ids;
    for (const ZoketParticipant* p = participants.begin; p != participants.end; ++p)
      ids.push_back(ZoketParticipantGetId(p->object));
    QelVector_ZoketParticipantDestruct(&participants);
    return ids;
  }

  const char* name;
};

class ZoketRoomParticipantsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      std::lock_guard<std::mutex> hold(participantsTestHeard.lock);
      participantsTestHeard.lines.clear();
    }
    alice = std::make_unique<ParticipantsTestParty>(&conference, "alice", "alice@example.com");
    bob = std::make_unique<ParticipantsTestParty>(&conference, "bob", "bob@example.com");
  }
  void TearDown() override {
    bob.reset();
    alice.reset();
  }
  qel::test::ScriptedConference conference;
  std::unique_ptr<ParticipantsTestParty> alice;
  std::unique_ptr<ParticipantsTestParty> bob;
};

TEST_F(ZoketRoomParticipantsTest, OthersJoinAndLeaveAndThoseThereAreToldOnRegistration) {
  ASSERT_TRUE(
      ZoketRoomRegisterParticipantEventListener(alice->room.object, ParticipantsTestJoined, ParticipantsTestLeft));
  ASSERT_TRUE(ZoketRoomEnter(alice->room.object, ParticipantsTestEntered, ParticipantsTestExited));
  ASSERT_TRUE(ZoketRoomEnter(bob->room.object, ParticipantsTestEntered, ParticipantsTestExited));
  EXPECT_EQ(ParticipantsTestWait(1), std::vector<std::string>{"alice joined bob@example.com"});
  EXPECT_EQ(alice->Present(), std::vector<std::string>{"bob@example.com"});

  // Bob registers after Alice was reported to his room: he hears of her at
  // once, on this thread.
  ASSERT_TRUE(qel::test::WaitUntil([&] { return bob->Present().size() == 1; }, std::chrono::seconds(10)));
  ASSERT_TRUE(
      ZoketRoomRegisterParticipantEventListener(bob->room.object, ParticipantsTestJoined, ParticipantsTestLeft));
  EXPECT_EQ(ParticipantsTestWait(2).back(), "bob joined alice@example.com");

  ASSERT_TRUE(ZoketRoomLeave(bob->room.object));
  EXPECT_EQ(ParticipantsTestWait(3).back(), "alice left bob@example.com");
  EXPECT_TRUE(alice->Present().empty());
}

TEST_F(ZoketRoomParticipantsTest, AnUnregisteredListenerHearsNothingAndARegistrationReportsOnce) {
  ASSERT_TRUE(
      ZoketRoomRegisterParticipantEventListener(alice->room.object, ParticipantsTestJoined, ParticipantsTestLeft));
  ASSERT_TRUE(ZoketRoomUnregisterParticipantEventListener(alice->room.object));
  ASSERT_TRUE(ZoketRoomEnter(alice->room.object, ParticipantsTestEntered, ParticipantsTestExited));
  ASSERT_TRUE(ZoketRoomEnter(bob->room.object, ParticipantsTestEntered, ParticipantsTestExited));
  ASSERT_TRUE(qel::test::WaitUntil([&] { return alice->Present().size() == 1; }, std::chrono::seconds(10)));
  EXPECT_TRUE(ParticipantsTestWait(0).empty());

  // Registering twice replaces the listener and reports Bob each time.
  for (int round = 1; round <= 2; ++round) {
    ASSERT_TRUE(
        ZoketRoomRegisterParticipantEventListener(alice->room.object, ParticipantsTestJoined, ParticipantsTestLeft));
    EXPECT_EQ(ParticipantsTestWait(round), std::vector<std::string>(round, "alice joined bob@example.com"));
  }
  ASSERT_TRUE(ZoketRoomUnregisterParticipantEventListener(alice->room.object));
  ASSERT_TRUE(ZoketRoomLeave(bob->room.object));
  ASSERT_TRUE(qel::test::WaitUntil([&] { return alice->Present().empty(); }, std::chrono::seconds(10)));
  EXPECT_EQ(ParticipantsTestWait(0).size(), 2u);
}

// Chat names the participant it comes from.
TEST_F(ZoketRoomParticipantsTest, MessagesAndTypingNameTheirParticipant) {
  ASSERT_TRUE(ZoketRoomRegisterMessageEventListener(alice->room.object, ParticipantsTestMessage, nullptr, nullptr,
                                                    ParticipantsTestTyping));
  ASSERT_TRUE(ZoketRoomEnter(alice->room.object, ParticipantsTestEntered, ParticipantsTestExited));
  ASSERT_TRUE(ZoketRoomEnter(bob->room.object, ParticipantsTestEntered, ParticipantsTestExited));
  ASSERT_TRUE(qel::test::WaitUntil([&] { return alice->Present().size() == 1; }, std::chrono::seconds(10)));
  ASSERT_TRUE(ZoketRoomSendMessage(bob->room.object, "hello"));
  EXPECT_EQ(ParticipantsTestWait(1), std::vector<std::string>{"alice message from bob@example.com"});
  ASSERT_TRUE(ZoketRoomSendMessageTypingIndication(bob->room.object, ZOKET_CHATMESSAGETYPINGINDICATION_Composing));
  EXPECT_EQ(ParticipantsTestWait(2).back(), "alice typing from bob@example.com");
}

}  // namespace
