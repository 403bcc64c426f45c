#include "Os/QelTime.h"
#include "Protocol/QelProps.h"
#include "Session/QelRoomHistory.h"
#include "Session/QelRoomService.h"
#include "Session/QelSessionParticipant.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

namespace {

using qel::test::CountingAllocator;

TEST(SessionParticipant, OptionalMembersFollowTheirFlags) {
  CountingAllocator allocator;
  QelSessionParticipant participant;
  EXPECT_EQ(QelSessionParticipantConstruct(&participant, "", allocator), nullptr);
  ASSERT_NE(QelSessionParticipantConstruct(&participant, "a", allocator), nullptr);
  EXPECT_FALSE(participant.userIdPresent);
  EXPECT_FALSE(participant.contactPresent);
  EXPECT_TRUE(QelStringIsEmpty(&participant.displayName));

  QelSessionParticipant full;
  QelSessionParticipantConstruct(&full, "b", allocator);
  QelString id;
  QelStringConstructCStr(&id, "b@example.com", allocator);
  QelContactConstruct(&full.contact, &id, allocator);
  full.contactPresent = true;
  QelStringConstructCopy(&full.userId, &id);
  full.userIdPresent = true;
  full.local = true;
  QelStringDestruct(&id);

  ASSERT_NE(QelSessionParticipantAssign(&participant, &full), nullptr);
  EXPECT_TRUE(participant.contactPresent);
  EXPECT_STREQ(QelStringCStr(&participant.contact.id), "b@example.com");
  EXPECT_TRUE(participant.local);

  QelSessionParticipant bare;
  QelSessionParticipantConstruct(&bare, "c", allocator);
  ASSERT_NE(QelSessionParticipantAssign(&participant, &bare), nullptr);
  EXPECT_FALSE(participant.contactPresent);
  EXPECT_FALSE(participant.userIdPresent);
  EXPECT_STREQ(QelStringCStr(&participant.id), "c");

  QelVector_QelSessionParticipant list;
  QelVector_QelSessionParticipantConstructDefault(&list, allocator);
  QelVector_QelSessionParticipantPushBack(&list, &full);
  QelVector_QelSessionParticipantPushBack(&list, &bare);
  QelVector_QelSessionParticipant copy;
  ASSERT_NE(QelVector_QelSessionParticipantConstructCopy(&copy, &list), nullptr);
  EXPECT_TRUE(copy.begin[0].contactPresent);
  QelVector_QelSessionParticipantDestruct(&copy);
  QelVector_QelSessionParticipantDestruct(&list);
  QelSessionParticipantDestruct(&bare);
  QelSessionParticipantDestruct(&full);
  QelSessionParticipantDestruct(&participant);
}

TEST(SessionParticipant, CopiesLeaveNothingWhenMemoryFails) {
  CountingAllocator source;
  QelSessionParticipant full;
  QelSessionParticipantConstruct(&full, "a participant id", source);
  QelString id;
  QelStringConstructCStr(&id, "a contact id long enough to allocate", source);
  QelContactConstruct(&full.contact, &id, source);
  full.contactPresent = true;
  QelStringConstructCopy(&full.userId, &id);
  full.userIdPresent = true;
  QelStringDestruct(&id);
  const std::size_t runs = qel::test::ForEachRefusal([&](qel::test::RefusingAllocator& allocator) {
    QelSessionParticipant target;
    if (QelSessionParticipantConstruct(&target, "another participant id", allocator) == nullptr) return;
    QelSessionParticipantAssign(&target, &full);
    QelSessionParticipantDestruct(&target);
  });
  EXPECT_GE(runs, 1u);
  QelSessionParticipantDestruct(&full);
}

TEST(RoomServiceOccupant, CopiedHandleKeepsTheBodyAlive) {
  CountingAllocator allocator;
  QelRoomServiceOccupant occupant;
  ASSERT_NE(QelRoomServiceOccupantCreate(&occupant, "nick", "room@conf", nullptr, "user@example.com/r", "label",
                                         nullptr, allocator),
            nullptr);
  QelRoomServiceOccupant copy;
  QelSharedPtr_QelRoomServiceOccupantImplConstructCopy(&copy, &occupant);
  QelSharedPtr_QelRoomServiceOccupantImplDestruct(&occupant);
  EXPECT_STREQ(QelStringCStr(QelRoomServiceOccupantGetNickname(&copy)), "nick");
  EXPECT_TRUE(QelStringIsEmpty(QelRoomServiceOccupantGetFurtherAddress(&copy)));
  EXPECT_NE(QelRoomServiceOccupantGetProperties(&copy)->object, nullptr);

  QelRoomServiceJoinRequest request;
  ASSERT_NE(QelRoomServiceJoinRequestCreate(&request, &copy, 3, 1, "hello", allocator), nullptr);
  QelSharedPtr_QelRoomServiceOccupantImplDestruct(&copy);
  EXPECT_STREQ(QelStringCStr(QelRoomServiceJoinRequestGetRoomAddress(&request)), "room@conf");
  EXPECT_STREQ(QelStringCStr(QelRoomServiceJoinRequestGetLabel(&request)), "label");
  EXPECT_EQ(QelRoomServiceJoinRequestGetLevel(&request), 3);
  EXPECT_EQ(QelRoomServiceJoinRequestGetKind(&request), 1);
  EXPECT_STREQ(QelStringCStr(QelRoomServiceJoinRequestGetText(&request)), "hello");

  QelVector_QelRoomServiceJoinRequest requests;
  QelVector_QelRoomServiceJoinRequestConstructDefault(&requests, allocator);
  QelVector_QelRoomServiceJoinRequestPushBack(&requests, &request);
  QelSharedPtr_QelRoomServiceJoinRequestImplDestruct(&request);
  EXPECT_EQ(QelSharedPtrRefCountGetUseCount(requests.begin->ref), 1);
  QelVector_QelRoomServiceJoinRequestDestruct(&requests);
  EXPECT_EQ(allocator.liveBlocks(), 0u);
}

TEST(RoomServiceOccupant, KeepsGivenPropertiesShared) {
  CountingAllocator allocator;
  QelComponentProperties properties;
  QelComponentPropertiesConstruct(&properties, allocator);
  QelRoomServiceOccupant occupant;
  ASSERT_NE(QelRoomServiceOccupantCreate(&occupant, "n", "r", "f", "u", "l", &properties, allocator), nullptr);
  EXPECT_EQ(QelRoomServiceOccupantGetProperties(&occupant)->object, properties.object);
  QelSharedPtr_QelRoomServiceOccupantImplDestruct(&occupant);
  QelComponentPropertiesDestruct(&properties);
}

TEST(RoomServiceMessage, TimeAndOptionalTexts) {
  CountingAllocator allocator;
  const QelTime before = QelTimeGetCurrentWallClockTime();
  QelRoomServiceMessage message;
  ASSERT_NE(QelRoomServiceMessageCreate(&message, 42, "nick", "", "body", 1, nullptr, allocator), nullptr);
  const QelTime after = QelTimeGetCurrentWallClockTime();
  EXPECT_GE(QelRoomServiceMessageGetTime(&message), before);
  EXPECT_LE(QelRoomServiceMessageGetTime(&message), after);
  EXPECT_EQ(QelRoomServiceMessageGetFurtherAddress(&message), nullptr);
  EXPECT_STREQ(QelStringCStr(QelRoomServiceMessageGetSender(&message)), "nick");
  EXPECT_EQ(QelRoomServiceMessageGetId(&message), 42u);
  EXPECT_EQ(QelRoomServiceMessageGetFlag(&message), 0);
  QelSharedPtr_QelRoomServiceMessageImplDestruct(&message);

  const QelTime given = 1234567;
  ASSERT_NE(QelRoomServiceMessageCreate(&message, 1, nullptr, "a@b", nullptr, 2, &given, allocator), nullptr);
  EXPECT_EQ(QelRoomServiceMessageGetTime(&message), given);
  EXPECT_EQ(QelRoomServiceMessageGetSender(&message), nullptr);
  EXPECT_STREQ(QelStringCStr(QelRoomServiceMessageGetFurtherAddress(&message)), "a@b");
  QelSharedPtr_QelRoomServiceMessageImplDestruct(&message);
}

TEST(RoomServiceRecords, CreationLeavesNothingWhenMemoryFails) {
  const std::size_t runs = qel::test::ForEachRefusal([](qel::test::RefusingAllocator& allocator) {
    QelRoomServiceOccupant occupant;
    if (QelRoomServiceOccupantCreate(&occupant, "a nickname long enough", "a room address long enough", "x",
                                     "a user address long enough", "a label long enough", nullptr,
                                     allocator) == nullptr)
      return;
    QelRoomServiceJoinRequest request;
    if (QelRoomServiceJoinRequestCreate(&request, &occupant, 1, 2, "a request text long enough", allocator))
      QelSharedPtr_QelRoomServiceJoinRequestImplDestruct(&request);
    QelSharedPtr_QelRoomServiceOccupantImplDestruct(&occupant);
  });
  EXPECT_GE(runs, 6u);
}

TEST(RoomHistory, PageCopiesItsEntries) {
  CountingAllocator allocator;
  QelVector_QelRoomHistoryEntry entries;
  QelVector_QelRoomHistoryEntryConstructDefault(&entries, allocator);
  const QelInt types[] = {1, 2, 7};
  for (QelInt type : types) {
    QelRoomHistoryEntry entry;
    QelRoomHistoryEntryConstruct(&entry, 10 + type, 99, "n", nullptr, type, "text", allocator);
    QelVector_QelRoomHistoryEntryPushBack(&entries, &entry);
    QelRoomHistoryEntryDestruct(&entry);
  }
  QelRoomHistoryPage page;
  ASSERT_NE(QelRoomHistoryPageConstructFrom(&page, &entries, 3, 40), nullptr);
  QelVector_QelRoomHistoryEntryDestruct(&entries);
  ASSERT_EQ(QelVector_QelRoomHistoryEntrySize(&page.entries), 3u);
  EXPECT_EQ(QelRoomHistoryEntryGetReportedType(page.entries.begin + 1), 2);
  EXPECT_EQ(QelRoomHistoryEntryGetReportedType(page.entries.begin + 2), 0);
  EXPECT_EQ(page.firstCounter, 3);
  EXPECT_EQ(page.secondCounter, 40);
  EXPECT_EQ(page.third, 0);
  QelRoomHistoryPageDestruct(&page);

  QelVector_QelRoomMessageCursor cursors;
  QelVector_QelRoomMessageCursorConstructDefault(&cursors, allocator);
  QelRoomMessageCursor cursor;
  QelRoomMessageCursorConstruct(&cursor, "room@conf", -5, allocator);
  QelVector_QelRoomMessageCursorPushBack(&cursors, &cursor);
  QelRoomMessageCursorDestruct(&cursor);
  EXPECT_EQ(cursors.begin->cursor, -5);
  QelVector_QelRoomMessageCursorDestruct(&cursors);
}

}  // namespace
