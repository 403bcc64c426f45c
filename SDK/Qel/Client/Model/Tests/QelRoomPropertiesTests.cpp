#include "Model/QelRoomProperties.h"
#include "Model/Tests/QelModelTestSupport.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::ForEachRefusal;
using qel::test::OwnedString;
using qel::test::RefusingAllocator;
using qel::test::Text;

class Room {
 public:
  explicit Room(QelAllocator* allocator) { EXPECT_NE(QelRoomPropertiesConstruct(&properties_, allocator), nullptr); }
  ~Room() { QelRoomPropertiesDestruct(&properties_); }
  Room(const Room&) = delete;
  Room& operator=(const Room&) = delete;
  QelRoomProperties* get() { return &properties_; }
  QelRoomProperties* operator->() { return &properties_; }

 private:
  QelRoomProperties properties_;
};

std::vector<std::string> Sorted(const QelVector_QelString* strings) {
  std::vector<std::string> texts;
  for (const QelString* s = strings->begin; s != strings->end; ++s) texts.push_back(Text(s));
  std::sort(texts.begin(), texts.end());
  return texts;
}

TEST(QelRoomEnums, NamesConvertBothWays) {
  QelRoomType type = QEL_ROOMTYPE_Default;
  EXPECT_TRUE(QelRoomTypeFromName("scheduled", &type));
  EXPECT_EQ(type, QEL_ROOMTYPE_Scheduled);
  EXPECT_FALSE(QelRoomTypeFromName("weekly", &type));
  EXPECT_FALSE(QelRoomTypeFromName(nullptr, &type));
  EXPECT_EQ(type, QEL_ROOMTYPE_Scheduled);
  EXPECT_STREQ(QelRoomTypeGetName(QEL_ROOMTYPE_Conversation), "CONVERSATION");
  EXPECT_STREQ(QelRoomTypeGetName(static_cast<QelRoomType>(4)), "?");
  QelRoomClearance clearance = QEL_ROOMCLEARANCE_MEMBER;
  EXPECT_FALSE(QelRoomClearanceFromName("OWNER", &clearance));
  EXPECT_TRUE(QelRoomClearanceFromName("qel_roomclearance_owner", &clearance));
  EXPECT_EQ(clearance, QEL_ROOMCLEARANCE_OWNER);
  EXPECT_STREQ(QelRoomClearanceGetName(QEL_ROOMCLEARANCE_OUTCAST), "QEL_ROOMCLEARANCE_OUTCAST");
  EXPECT_STREQ(QelRoomClearanceGetName(static_cast<QelRoomClearance>(-1)), "?");
}

TEST(QelRoomProperties, ConstructionDefaults) {
  CountingAllocator allocator;
  Room room(allocator);
  EXPECT_TRUE(QelStringIsEmpty(&room->name));
  EXPECT_EQ(QelUnordered_QelString__QelRoomClearanceSize(&room->members), 0u);
  EXPECT_FALSE(room->membersOnly);
  EXPECT_FALSE(room->passwordProtected);
  EXPECT_EQ(room->getMemberListRole, 2);
  EXPECT_EQ(room->presenceBroadcastRole, 2);
  EXPECT_EQ(room->maxUsers, 0u);
  EXPECT_EQ(room->creationTime, 0);
  EXPECT_EQ(room->type, QEL_ROOMTYPE_Default);
  EXPECT_EQ(room->controls.defaultChatMode, QEL_CHATCONTROLMODE_Default);
  for (QelSourceControlMode mode : room->controls.defaultModes.modes) EXPECT_EQ(mode, QEL_SOURCECONTROLMODE_Default);
  EXPECT_TRUE(QelBitSetIsEmpty(&room->changed));
}

TEST(QelRoomProperties, EveryRefusedAllocationIsUndone) {
  ForEachRefusal([](RefusingAllocator& allocator) {
    QelRoomProperties properties;
    if (QelRoomPropertiesConstruct(&properties, allocator) == nullptr) return;
    QelRoomPropertiesSetNameCStr(&properties, "lobby");
    QelRoomPropertiesSetClearanceCStr(&properties, "alice", QEL_ROOMCLEARANCE_OWNER);
    QelString bob;
    if (QelStringConstructCStr(&bob, "bob", allocator) != nullptr) {
      QelRoomControlSettingsSetUserChatMode(&properties.controls, &bob, QEL_CHATCONTROLMODE_AlwaysOff);
      QelStringDestruct(&bob);
    }
    QelStringAssignCStr(&properties.schedule.byDay, "MO");
    QelRoomProperties copy;
    if (QelRoomPropertiesConstructCopy(&copy, &properties) != nullptr) QelRoomPropertiesDestruct(&copy);
    QelRoomPropertiesDestruct(&properties);
  });
}

TEST(QelRoomProperties, CopyAndAssignmentAreIndependent) {
  CountingAllocator allocator;
  Room assigned(allocator);
  QelRoomProperties copy;
  {
    Room source(allocator);
    QelRoomPropertiesSetNameCStr(source.get(), "lobby");
    QelRoomPropertiesSetModerated(source.get(), true);
    QelRoomPropertiesSetMaxUsers(source.get(), 50);
    QelRoomPropertiesSetType(source.get(), QEL_ROOMTYPE_Topic);
    QelRoomPropertiesSetCreationTime(source.get(), 99);
    QelRoomPropertiesSetClearanceCStr(source.get(), "alice", QEL_ROOMCLEARANCE_ADMIN);
    QelStringAssignCStr(&source->version, "7");
    ASSERT_NE(QelRoomPropertiesConstructCopy(&copy, source.get()), nullptr);
    ASSERT_NE(QelRoomPropertiesAssign(assigned.get(), source.get()), nullptr);
  }
  for (QelRoomProperties* p : {&copy, assigned.get()}) {
    EXPECT_EQ(Text(&p->name), "lobby");
    EXPECT_TRUE(p->moderated);
    EXPECT_EQ(p->maxUsers, 50u);
    EXPECT_EQ(p->type, QEL_ROOMTYPE_Topic);
    EXPECT_EQ(p->creationTime, 99);
    EXPECT_EQ(Text(&p->version), "7");
    OwnedString alice("alice", allocator);
    EXPECT_EQ(QelRoomPropertiesGetClearance(p, alice), QEL_ROOMCLEARANCE_ADMIN);
    EXPECT_TRUE(QelRoomPropertiesIsChanged(p, QEL_ROOMPROPERTIESBIT_Members));
  }
  QelRoomPropertiesDestruct(&copy);
}

TEST(QelRoomProperties, AssignmentKeepsAnEarlierCreationTime) {
  CountingAllocator allocator;
  Room source(allocator);
  Room target(allocator);
  QelRoomPropertiesSetCreationTime(source.get(), 200);
  QelRoomPropertiesSetCreationTime(target.get(), 100);
  QelRoomPropertiesSetCreationTime(target.get(), 150);
  EXPECT_EQ(target->creationTime, 100);
  ASSERT_NE(QelRoomPropertiesAssign(target.get(), source.get()), nullptr);
  EXPECT_EQ(target->creationTime, 100);
}

TEST(QelRoomProperties, ClearanceOfAnUnknownUserToNonMemberChangesNothing) {
  CountingAllocator allocator;
  Room room(allocator);
  EXPECT_TRUE(QelRoomPropertiesSetClearanceCStr(room.get(), "carol", QEL_ROOMCLEARANCE_NONMEMBER));
  EXPECT_FALSE(QelRoomPropertiesIsChanged(room.get(), QEL_ROOMPROPERTIESBIT_Members));
  QelRoomPropertiesSetClearanceCStr(room.get(), "carol", QEL_ROOMCLEARANCE_MEMBER);
  QelRoomPropertiesSetClearanceCStr(room.get(), "carol", QEL_ROOMCLEARANCE_MODERATOR);
  OwnedString carol("carol", allocator);
  EXPECT_EQ(QelRoomPropertiesGetClearance(room.get(), carol), QEL_ROOMCLEARANCE_MODERATOR);
  EXPECT_EQ(QelUnordered_QelString__QelRoomClearanceSize(&room->members), 1u);
  QelRoomPropertiesSetClearanceCStr(room.get(), "carol", QEL_ROOMCLEARANCE_NONMEMBER);
  EXPECT_EQ(QelRoomPropertiesGetClearance(room.get(), carol), QEL_ROOMCLEARANCE_NONMEMBER);
  EXPECT_EQ(QelUnordered_QelString__QelRoomClearanceSize(&room->members), 0u);
}

TEST(QelRoomProperties, MembersByClearanceAndMask) {
  CountingAllocator allocator;
  Room room(allocator);
  QelVector_QelPair_QelString__QelRoomClearance pairs;
  QelVector_QelPair_QelString__QelRoomClearanceConstructDefault(&pairs, allocator);
  const std::pair<const char*, QelRoomClearance> members[] = {{"o1", QEL_ROOMCLEARANCE_OWNER},
                                                              {"a1", QEL_ROOMCLEARANCE_ADMIN},
                                                              {"o2", QEL_ROOMCLEARANCE_OWNER},
                                                              {"x1", QEL_ROOMCLEARANCE_OUTCAST},
                                                              {"m1", QEL_ROOMCLEARANCE_MEMBER}};
  for (const auto& [id, clearance] : members) {
    QelPair_QelString__QelRoomClearance pair;
    QelStringConstructCStr(&pair.first, id, allocator);
    pair.second = clearance;
    QelVector_QelPair_QelString__QelRoomClearancePushBack(&pairs, &pair);
    QelPair_QelString__QelRoomClearanceDestruct(&pair);
  }
  EXPECT_FALSE(QelRoomPropertiesHasOwner(room.get()));
  EXPECT_TRUE(QelRoomPropertiesSetClearances(room.get(), &pairs));
  EXPECT_TRUE(QelRoomPropertiesHasOwner(room.get()));
  QelVector_QelString owners;
  QelVector_QelStringConstructDefault(&owners, allocator);
  QelRoomPropertiesGetUsersByClearance(room.get(), QEL_ROOMCLEARANCE_OWNER, &owners);
  EXPECT_EQ(Sorted(&owners), (std::vector<std::string>{"o1", "o2"}));
  QelVector_QelPair_QelString__QelRoomClearance masked;
  QelVector_QelPair_QelString__QelRoomClearanceConstructDefault(&masked, allocator);
  QelRoomPropertiesGetMembersByClearanceMask(
      room.get(), (1u << QEL_ROOMCLEARANCE_OUTCAST) | (1u << QEL_ROOMCLEARANCE_ADMIN), &masked);
  std::vector<std::string> ids;
  for (const auto* pair = masked.begin; pair != masked.end; ++pair) ids.push_back(Text(&pair->first));
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"a1", "x1"}));
  // Non-member for several users at once.
  QelVector_QelString gone;
  QelVector_QelStringConstructDefault(&gone, allocator);
  QelVector_QelStringAppendCStr(&gone, "o1", false);
  QelVector_QelStringAppendCStr(&gone, "o2", false);
  const auto* map = QelRoomPropertiesSetClearanceForUsers(room.get(), &gone, QEL_ROOMCLEARANCE_NONMEMBER);
  EXPECT_EQ(map, &room->members);
  EXPECT_FALSE(QelRoomPropertiesHasOwner(room.get()));
  for (auto* v : {&owners, &gone}) QelVector_QelStringDestruct(v);
  QelVector_QelPair_QelString__QelRoomClearanceDestruct(&masked);
  QelVector_QelPair_QelString__QelRoomClearanceDestruct(&pairs);
}

TEST(QelRoomProperties, ApplyChangesCopiesMarkedMembersButNeverTheCreationTimeOrVersion) {
  CountingAllocator allocator;
  Room update(allocator);
  Room stored(allocator);
  QelRoomPropertiesSetNameCStr(stored.get(), "old name");
  QelRoomPropertiesSetNameCStr(update.get(), "new name");
  QelRoomPropertiesSetPasswordProtected(update.get(), true);
  QelRoomPropertiesSetCreationTime(update.get(), 500);
  QelRoomPropertiesSetClearanceCStr(update.get(), "dave", QEL_ROOMCLEARANCE_OWNER);
  QelStringAssignCStr(&update->version, "3");
  QelStringAssignCStr(&update->description, "not marked");
  OwnedString dave("dave", allocator);
  QelRoomControlSettingsSetUserMode(&update->controls, dave, QEL_SOURCETYPE_InteractiveVideo,
                                    QEL_SOURCECONTROLMODE_AlwaysOff);
  QelRoomPropertiesSetControls(update.get(), &update->controls);
  EXPECT_TRUE(QelRoomPropertiesApplyChanges(stored.get(), update.get()));
  EXPECT_EQ(Text(&stored->name), "new name");
  EXPECT_TRUE(stored->passwordProtected);
  EXPECT_TRUE(QelStringIsEmpty(&stored->description));
  EXPECT_EQ(stored->creationTime, 0);
  EXPECT_FALSE(QelRoomPropertiesIsChanged(stored.get(), QEL_ROOMPROPERTIESBIT_CreationTime));
  EXPECT_TRUE(QelStringIsEmpty(&stored->version));
  EXPECT_EQ(QelRoomPropertiesGetClearance(stored.get(), dave), QEL_ROOMCLEARANCE_OWNER);
  EXPECT_TRUE(QelRoomPropertiesIsChanged(stored.get(), QEL_ROOMPROPERTIESBIT_Controls));
  EXPECT_EQ(QelRoomControlSettingsGetMode(&stored->controls, QEL_SOURCETYPE_InteractiveVideo, dave),
            QEL_SOURCECONTROLMODE_AlwaysOff);
}

TEST(QelRoomProperties, ApplyMembersFollowsTheSourcesBit) {
  CountingAllocator allocator;
  Room source(allocator);
  Room target(allocator);
  QelRoomPropertiesSetClearanceCStr(target.get(), "erin", QEL_ROOMCLEARANCE_MEMBER);
  QelBitSetClear(&target->changed, QEL_ROOMPROPERTIESBIT_Members);
  EXPECT_TRUE(QelRoomPropertiesApplyMembers(target.get(), source.get()));
  EXPECT_EQ(QelUnordered_QelString__QelRoomClearanceSize(&target->members), 0u);
  EXPECT_FALSE(QelRoomPropertiesIsChanged(target.get(), QEL_ROOMPROPERTIESBIT_Members));
}

TEST(QelRoomProperties, SettersMarkTheirBits) {
  CountingAllocator allocator;
  Room room(allocator);
  OwnedString text("x", allocator);
  QelRoomSchedule schedule;
  QelRoomScheduleConstruct(&schedule, allocator);
  QelRoomPropertiesSetDescription(room.get(), text);
  QelRoomPropertiesSetLanguage(room.get(), text);
  QelRoomPropertiesSetMembersOnly(room.get(), true);
  QelRoomPropertiesSetAllowVisitors(room.get(), true);
  QelRoomPropertiesSetPersistent(room.get(), true);
  QelRoomPropertiesSetPublic(room.get(), true);
  QelRoomPropertiesSetWhoisRestricted(room.get(), true);
  QelRoomPropertiesSetAllowPrivateMessages(room.get(), true);
  QelRoomPropertiesSetAllowInvites(room.get(), true);
  QelRoomPropertiesSetChangeSubject(room.get(), true);
  QelRoomPropertiesSetEnableLogging(room.get(), true);
  QelRoomPropertiesSetPassword(room.get(), text);
  QelRoomPropertiesSetGetMemberListRole(room.get(), 3);
  QelRoomPropertiesSetPresenceBroadcastRole(room.get(), 3);
  QelRoomPropertiesSetPubsub(room.get(), text);
  QelRoomPropertiesSetMaxHistoryFetch(room.get(), 20);
  QelRoomPropertiesSetSchedule(room.get(), &schedule);
  const QelRoomPropertiesBit bits[] = {
      QEL_ROOMPROPERTIESBIT_Description,
      QEL_ROOMPROPERTIESBIT_Language,
      QEL_ROOMPROPERTIESBIT_MembersOnly,
      QEL_ROOMPROPERTIESBIT_AllowVisitors,
      QEL_ROOMPROPERTIESBIT_Persistent,
      QEL_ROOMPROPERTIESBIT_PublicRoom,
      QEL_ROOMPROPERTIESBIT_WhoisRestricted,
      QEL_ROOMPROPERTIESBIT_AllowPrivateMessages,
      QEL_ROOMPROPERTIESBIT_AllowInvites,
      QEL_ROOMPROPERTIESBIT_ChangeSubject,
      QEL_ROOMPROPERTIESBIT_EnableLogging,
      QEL_ROOMPROPERTIESBIT_Password,
      QEL_ROOMPROPERTIESBIT_GetMemberListRole,
      QEL_ROOMPROPERTIESBIT_PresenceBroadcastRole,
      QEL_ROOMPROPERTIESBIT_Pubsub,
      QEL_ROOMPROPERTIESBIT_MaxHistoryFetch,
      QEL_ROOMPROPERTIESBIT_Schedule,
  };
  for (QelRoomPropertiesBit bit : bits) EXPECT_TRUE(QelRoomPropertiesIsChanged(room.get(), bit)) << bit;
  EXPECT_FALSE(QelRoomPropertiesIsChanged(room.get(), QEL_ROOMPROPERTIESBIT_Name));
  QelRoomScheduleDestruct(&schedule);
}

TEST(QelRoomSchedule, CopyTakesEachMemberFromTheSameName) {
  CountingAllocator allocator;
  QelRoomSchedule schedule;
  QelRoomScheduleConstruct(&schedule, allocator);
  QelString QelRoomSchedule::*members[] = {
      &QelRoomSchedule::eventId,    &QelRoomSchedule::startTime, &QelRoomSchedule::endTime,
      &QelRoomSchedule::duration,   &QelRoomSchedule::frequency, &QelRoomSchedule::interval,
      &QelRoomSchedule::count,      &QelRoomSchedule::until,     &QelRoomSchedule::byDay,
      &QelRoomSchedule::byMonthDay, &QelRoomSchedule::byMonth,   &QelRoomSchedule::byYearDay,
      &QelRoomSchedule::byWeekNum,  &QelRoomSchedule::bySetPos,  &QelRoomSchedule::weekStartDay,
  };
  int i = 0;
  for (auto member : members) QelStringAssignCStr(&(schedule.*member), std::to_string(i++).c_str());
  QelRoomSchedule copy;
  ASSERT_NE(QelRoomScheduleConstructCopy(&copy, &schedule), nullptr);
  QelRoomSchedule assigned;
  QelRoomScheduleConstruct(&assigned, allocator);
  ASSERT_NE(QelRoomScheduleAssign(&assigned, &schedule), nullptr);
  QelRoomScheduleDestruct(&schedule);
  i = 0;
  for (auto member : members) {
    EXPECT_EQ(Text(&(copy.*member)), std::to_string(i));
    EXPECT_EQ(Text(&(assigned.*member)), std::to_string(i++));
  }
  QelRoomScheduleDestruct(&copy);
  QelRoomScheduleDestruct(&assigned);
  ForEachRefusal([&](RefusingAllocator& refusing) {
    QelRoomSchedule source;
    QelRoomScheduleConstruct(&source, refusing);
    for (auto member : members) QelStringAssignCStr(&(source.*member), "text");
    QelRoomSchedule duplicate;
    if (QelRoomScheduleConstructCopy(&duplicate, &source) != nullptr) QelRoomScheduleDestruct(&duplicate);
    QelRoomScheduleDestruct(&source);
  });
}

TEST(QelRoomControlSettings, UserModesFallBackToTheRoomDefault) {
  CountingAllocator allocator;
  QelRoomControlSettings settings;
  ASSERT_NE(QelRoomControlSettingsConstruct(&settings, allocator), nullptr);
  settings.defaultModes.modes[QEL_SOURCETYPE_InteractiveVideo] = QEL_SOURCECONTROLMODE_AlwaysOn;
  OwnedString frank("frank", allocator);
  OwnedString nobody("nobody", allocator);
  ASSERT_TRUE(QelRoomControlSettingsSetUserMode(&settings, frank, QEL_SOURCETYPE_InteractiveAudio,
                                                QEL_SOURCECONTROLMODE_AlwaysOff));
  EXPECT_EQ(QelRoomControlSettingsGetMode(&settings, QEL_SOURCETYPE_InteractiveVideo, frank),
            QEL_SOURCECONTROLMODE_AlwaysOn);
  EXPECT_EQ(QelRoomControlSettingsGetMode(&settings, QEL_SOURCETYPE_InteractiveAudio, frank),
            QEL_SOURCECONTROLMODE_AlwaysOff);
  EXPECT_EQ(QelRoomControlSettingsGetMode(&settings, QEL_SOURCETYPE_InteractiveVideo, nobody),
            QEL_SOURCECONTROLMODE_AlwaysOn);
  EXPECT_EQ(QelRoomControlSettingsGetUser(&settings, nobody), nullptr);
  // Indexes beyond the six source types are refused, not written.
  EXPECT_FALSE(QelRoomControlSettingsSetUserMode(&settings, frank, 6, QEL_SOURCECONTROLMODE_AlwaysOn));
  EXPECT_EQ(QelRoomControlSettingsGetMode(&settings, 6, frank), QEL_SOURCECONTROLMODE_Default);
  QelRoomControlSettingsDestruct(&settings);
}

TEST(QelRoomControlSettings, SetUserOnAKnownUserKeepsItsChatMode) {
  CountingAllocator allocator;
  QelRoomControlSettings settings;
  QelRoomControlSettingsConstruct(&settings, allocator);
  OwnedString gina("gina", allocator);
  ASSERT_TRUE(QelRoomControlSettingsSetUserChatMode(&settings, gina, QEL_CHATCONTROLMODE_AlwaysOff));
  QelRoomControlModes modes;
  QelRoomControlModesConstructDefault(&modes);
  modes.modes[QEL_SOURCETYPE_InteractiveAudio] = QEL_SOURCECONTROLMODE_AlwaysOn;
  ASSERT_TRUE(QelRoomControlSettingsSetUser(&settings, gina, &modes, QEL_CHATCONTROLMODE_AlwaysOn));
  const QelRoomUserControl* entry = QelRoomControlSettingsGetUser(&settings, gina);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->chatMode, QEL_CHATCONTROLMODE_AlwaysOff);
  EXPECT_EQ(entry->modes.modes[QEL_SOURCETYPE_InteractiveAudio], QEL_SOURCECONTROLMODE_AlwaysOn);
  EXPECT_EQ(Text(&entry->userId), "gina");
  QelVector_QelString ids;
  QelVector_QelStringConstructDefault(&ids, allocator);
  QelRoomControlSettingsGetUsersWithChatMode(&settings, QEL_CHATCONTROLMODE_AlwaysOff, &ids);
  QelRoomControlSettingsGetUsersWithMode(&settings, QEL_SOURCETYPE_InteractiveAudio, QEL_SOURCECONTROLMODE_AlwaysOn,
                                         &ids);
  EXPECT_EQ(Sorted(&ids), (std::vector<std::string>{"gina", "gina"}));
  QelVector_QelRoomUserControl users;
  QelVector_QelRoomUserControlConstructDefault(&users, allocator);
  QelRoomControlSettingsGetUsers(&settings, &users);
  EXPECT_EQ(QelVector_QelRoomUserControlSize(&users), 1u);
  QelVector_QelRoomUserControlDestruct(&users);
  QelVector_QelStringDestruct(&ids);
  QelRoomControlSettingsDestruct(&settings);
}

TEST(QelRoomControlSettings, RefusedInsertionsInsertNothing) {
  ForEachRefusal([](RefusingAllocator& allocator) {
    QelRoomControlSettings settings;
    if (QelRoomControlSettingsConstruct(&settings, allocator) == nullptr) return;
    QelString user;
    if (QelStringConstructCStr(&user, "henry", allocator) != nullptr) {
      const bool set = QelRoomControlSettingsSetUserChatMode(&settings, &user, QEL_CHATCONTROLMODE_AlwaysOn);
      EXPECT_EQ(set, QelRoomControlSettingsGetUser(&settings, &user) != nullptr);
      QelRoomControlSettings copy;
      if (QelRoomControlSettingsConstructCopy(&copy, &settings) != nullptr) QelRoomControlSettingsDestruct(&copy);
      QelStringDestruct(&user);
    }
    QelRoomControlSettingsDestruct(&settings);
  });
}

// ------------------------------------------------------------ the containers

using Map = QelUnordered_QelString__QelRoomClearance;
using MapNode = QelListNode_QelPair_QelString__QelRoomClearance;

class MapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(QelUnordered_QelString__QelRoomClearanceConstruct(&map, QelStringHash, 0, allocator, allocator), nullptr);
  }
  void TearDown() override { QelUnordered_QelString__QelRoomClearanceDestruct(&map); }
  QelUnorderedInsertResult_QelString__QelRoomClearance Insert(const char* key, QelRoomClearance clearance) {
    QelPair_QelString__QelRoomClearance pair;
    QelStringConstructCStr(&pair.first, key, allocator);
    pair.second = clearance;
    const auto result = QelUnordered_QelString__QelRoomClearanceInsert(&map, &pair);
    QelPair_QelString__QelRoomClearanceDestruct(&pair);
    return result;
  }
  CountingAllocator allocator;
  Map map;
};

TEST_F(MapTest, BucketsGrowThroughThePrimeTable) {
  EXPECT_EQ(QelUnordered_QelString__QelRoomClearanceBucketCount(&map), 2u);
  Insert("a", QEL_ROOMCLEARANCE_MEMBER);
  Insert("b", QEL_ROOMCLEARANCE_MEMBER);
  EXPECT_EQ(QelUnordered_QelString__QelRoomClearanceBucketCount(&map), 2u);
  Insert("c", QEL_ROOMCLEARANCE_MEMBER);
  EXPECT_EQ(QelUnordered_QelString__QelRoomClearanceBucketCount(&map), 3u);
  Insert("d", QEL_ROOMCLEARANCE_MEMBER);
  EXPECT_EQ(QelUnordered_QelString__QelRoomClearanceBucketCount(&map), 7u);
}

TEST_F(MapTest, InsertingAnExistingKeyReturnsTheExistingNode) {
  const auto first = Insert("a", QEL_ROOMCLEARANCE_MEMBER);
  const auto again = Insert("a", QEL_ROOMCLEARANCE_OWNER);
  EXPECT_TRUE(first.second);
  EXPECT_FALSE(again.second);
  EXPECT_EQ(again.first, first.first);
  EXPECT_EQ(again.first->element.second, QEL_ROOMCLEARANCE_MEMBER);
  EXPECT_EQ(QelUnordered_QelString__QelRoomClearanceSize(&map), 1u);
}

TEST_F(MapTest, InsertEqualGoesInFrontOfTheFirstEqualKey) {
  QelPair_QelString__QelRoomClearance pair;
  QelStringConstructCStr(&pair.first, "k", allocator);
  pair.second = QEL_ROOMCLEARANCE_MEMBER;
  QelUnordered_QelString__QelRoomClearanceInsertEqual(&map, &pair);
  QelUnordered_QelString__QelRoomClearanceInsertEqual(&map, &pair);
  pair.second = QEL_ROOMCLEARANCE_OWNER;
  MapNode* newest = QelUnordered_QelString__QelRoomClearanceInsertEqual(&map, &pair);
  EXPECT_EQ(QelUnordered_QelString__QelRoomClearanceFind(&map, &pair.first), newest);
  EXPECT_EQ(QelUnordered_QelString__QelRoomClearanceCount(&map, &pair.first), 3u);
  QelPair_QelString__QelRoomClearanceDestruct(&pair);
}

TEST_F(MapTest, EraseKeyOfAnAbsentKeyChangesNothing) {
  Insert("a", QEL_ROOMCLEARANCE_MEMBER);
  OwnedString absent("zz", allocator);
  EXPECT_EQ(QelUnordered_QelString__QelRoomClearanceEraseKey(&map, absent), 0u);
  EXPECT_EQ(QelUnordered_QelString__QelRoomClearanceSize(&map), 1u);
}

TEST_F(MapTest, SwapWithAnotherNodeAllocatorIsRefused) {
  CountingAllocator other;
  Map foreign;
  QelUnordered_QelString__QelRoomClearanceConstruct(&foreign, QelStringHash, 0, allocator, other);
  Insert("a", QEL_ROOMCLEARANCE_MEMBER);
  EXPECT_FALSE(QelUnordered_QelString__QelRoomClearanceSwap(&map, &foreign));
  EXPECT_EQ(QelUnordered_QelString__QelRoomClearanceSize(&map), 1u);
  EXPECT_EQ(QelUnordered_QelString__QelRoomClearanceSize(&foreign), 0u);
  QelUnordered_QelString__QelRoomClearanceDestruct(&foreign);
}

TEST_F(MapTest, BucketStatisticsGiveTheSmallestAndLargestBucket) {
  ASSERT_TRUE(QelUnordered_QelString__QelRoomClearanceRehash(&map, 3));
  // Keys of one byte hash to their own value: bucket = byte % 3.
  Insert("\x03", QEL_ROOMCLEARANCE_MEMBER);  // bucket 0
  Insert("\x06", QEL_ROOMCLEARANCE_MEMBER);  // bucket 0
  Insert("\x04", QEL_ROOMCLEARANCE_MEMBER);  // bucket 1
  ASSERT_EQ(QelUnordered_QelString__QelRoomClearanceBucketCount(&map), 3u);
  QelUnorderedBucketStatistics statistics;
  QelUnordered_QelString__QelRoomClearanceGetBucketStatistics(&map, &statistics);
  EXPECT_EQ(statistics.smallest, 0u);
  EXPECT_EQ(statistics.largest, 2u);
}

TEST_F(MapTest, CopiesAreIndependentAndEveryRefusalIsUndone) {
  Insert("a", QEL_ROOMCLEARANCE_MEMBER);
  Insert("b", QEL_ROOMCLEARANCE_ADMIN);
  Map copy;
  ASSERT_NE(QelUnordered_QelString__QelRoomClearanceConstructCopy(&copy, &map), nullptr);
  OwnedString a("a", allocator);
  QelUnordered_QelString__QelRoomClearanceEraseKey(&map, a);
  EXPECT_EQ(QelUnordered_QelString__QelRoomClearanceCount(&copy, a), 1u);
  QelUnordered_QelString__QelRoomClearanceDestruct(&copy);
  ForEachRefusal([](RefusingAllocator& refusing) {
    Map source;
    if (QelUnordered_QelString__QelRoomClearanceConstruct(&source, QelStringHash, 0, refusing, refusing) == nullptr) {
      return;
    }
    QelPair_QelString__QelRoomClearance pair;
    if (QelStringConstructCStr(&pair.first, "user", refusing) != nullptr) {
      pair.second = QEL_ROOMCLEARANCE_MEMBER;
      QelUnordered_QelString__QelRoomClearanceInsert(&source, &pair);
      QelPair_QelString__QelRoomClearanceDestruct(&pair);
    }
    Map duplicate;
    if (QelUnordered_QelString__QelRoomClearanceConstructCopy(&duplicate, &source) != nullptr) {
      QelUnordered_QelString__QelRoomClearanceDestruct(&duplicate);
    }
    QelUnordered_QelString__QelRoomClearanceDestruct(&source);
  });
}

}  // namespace
