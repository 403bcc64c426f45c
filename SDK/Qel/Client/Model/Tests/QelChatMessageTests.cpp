#include "Model/QelCameraControl.h"
#include "Model/QelChatMessage.h"
#include "Model/Tests/QelModelTestSupport.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using qel::test::CountingAllocator;
using qel::test::ForEachRefusal;
using qel::test::OwnedString;
using qel::test::RefusingAllocator;
using qel::test::Text;

TEST(QelChatMessageSender, EmptySenderReportsNullIdsAndTheEmptyParticipantIdAsName) {
  CountingAllocator allocator;
  QelChatMessageSender sender;
  ASSERT_NE(QelChatMessageSenderConstruct(&sender, nullptr, nullptr, false, nullptr, nullptr,
                                          QEL_CHATMESSAGESENDERTYPE_None, allocator),
            nullptr);
  EXPECT_EQ(QelChatMessageSenderGetParticipantId(&sender), nullptr);
  EXPECT_EQ(QelChatMessageSenderGetUserId(&sender), nullptr);
  EXPECT_EQ(QelChatMessageSenderGetDisplayName(&sender), &sender.participantId);
  EXPECT_EQ(QelChatMessageSenderGetContact(&sender), nullptr);
  EXPECT_FALSE(sender.hasContact);
  // Without a contact its bytes are defined, not whatever the memory held.
  QelContact zero;
  std::memset(static_cast<void*>(&zero), 0, sizeof zero);
  EXPECT_EQ(std::memcmp(&sender.contact, &zero, sizeof zero), 0);
  QelChatMessageSenderDestruct(&sender);
}

TEST(QelChatMessageSender, DisplayNameRule) {
  CountingAllocator allocator;
  OwnedString id("alice@example.net", allocator);
  QelContact contact;
  QelContactConstruct(&contact, id, allocator);
  QelStringAssignCStr(&contact.nickname, "Ali");
  struct Case {
    const char* displayName;
    bool withContact;
    const char* expected;
  } cases[] = {
      {"Shown", true, "Shown"},
      {"", true, "Ali"},
      {nullptr, false, "room@conf/alice"},
  };
  for (const Case& c : cases) {
    QelChatMessageSender sender;
    ASSERT_NE(
        QelChatMessageSenderConstruct(&sender, "room@conf/alice", "alice@example.net", true, c.displayName,
                                      c.withContact ? &contact : nullptr, QEL_CHATMESSAGESENDERTYPE_User, allocator),
        nullptr);
    EXPECT_EQ(Text(QelChatMessageSenderGetDisplayName(&sender)), c.expected);
    EXPECT_EQ(sender.hasContact, c.withContact);
    EXPECT_TRUE(QelChatMessageSenderGetFromSelf(&sender));
    EXPECT_EQ(QelChatMessageSenderGetSenderType(&sender), QEL_CHATMESSAGESENDERTYPE_User);
    QelChatMessageSenderDestruct(&sender);
  }
  QelContactDestruct(&contact);
}

TEST(QelChatMessage, FieldsThroughTheSharedPointer) {
  CountingAllocator allocator;
  const QelTime at = 1234567890;
  QelSharedPtr_QelChatMessage message;
  ASSERT_NE(QelChatMessageCreate(&message, "room@conf/bob", "bob@example.net", false, "Bob", nullptr,
                                 QEL_CHATMESSAGESENDERTYPE_User, "hello", QEL_CHATMESSAGETYPE_Chat, &at, allocator),
            nullptr);
  EXPECT_EQ(Text(QelChatMessageGetParticipantId(&message)), "room@conf/bob");
  EXPECT_EQ(Text(QelChatMessageGetUserId(&message)), "bob@example.net");
  EXPECT_EQ(Text(QelChatMessageGetDisplayName(&message)), "Bob");
  EXPECT_EQ(QelChatMessageGetContact(&message), nullptr);
  EXPECT_FALSE(QelChatMessageGetFromSelf(&message));
  EXPECT_EQ(QelChatMessageGetSenderType(&message), QEL_CHATMESSAGESENDERTYPE_User);
  EXPECT_EQ(Text(QelChatMessageGetBody(&message)), "hello");
  EXPECT_EQ(QelChatMessageGetType(&message), QEL_CHATMESSAGETYPE_Chat);
  EXPECT_EQ(*QelChatMessageGetTimestamp(&message), at);
  EXPECT_EQ(QelChatMessageGetMessageId(&message), 0);
  QelChatMessageSetMessageId(&message, 42);
  EXPECT_EQ(QelChatMessageGetMessageId(&message), 42);
  QelSharedPtr_QelChatMessageRelease(&message);
  allocator.ExpectNoLeaks();
}

TEST(QelChatMessage, WithoutTimestampCarriesTheCreationTime) {
  CountingAllocator allocator;
  QelSharedPtr_QelChatMessage message;
  const QelTime before = QelTimeGetCurrentWallClockTime();
  ASSERT_NE(QelChatMessageCreateSystem(&message, QEL_CHATMESSAGESENDERTYPE_System, "maintenance at noon",
                                       QEL_CHATMESSAGETYPE_Chat, nullptr, allocator),
            nullptr);
  const QelTime after = QelTimeGetCurrentWallClockTime();
  EXPECT_GE(*QelChatMessageGetTimestamp(&message), before);
  EXPECT_LE(*QelChatMessageGetTimestamp(&message), after);
  EXPECT_EQ(QelChatMessageGetParticipantId(&message), nullptr);
  EXPECT_EQ(QelChatMessageGetSenderType(&message), QEL_CHATMESSAGESENDERTYPE_System);
  QelSharedPtr_QelChatMessageRelease(&message);
}

TEST(QelChatMessage, LastReleaseDestroysTheMessage) {
  CountingAllocator allocator;
  QelSharedPtr_QelChatMessage message;
  const QelTime at = 1;
  QelChatMessageCreate(&message, "p", "u", false, nullptr, nullptr, QEL_CHATMESSAGESENDERTYPE_User, "body",
                       QEL_CHATMESSAGETYPE_MediaStart, &at, allocator);
  QelSharedPtr_QelChatMessage other;
  QelSharedPtr_QelChatMessageConstructCopy(&other, &message);
  QelSharedPtr_QelChatMessageAddUse(&other);
  QelSharedPtr_QelChatMessageRelease(&other);
  QelSharedPtr_QelChatMessageRelease(&message);
  EXPECT_EQ(Text(QelChatMessageGetBody(&other)), "body");  // still held by one use
  EXPECT_NE(allocator.liveBlocks(), 0u);
  QelSharedPtr_QelChatMessageRelease(&other);
  EXPECT_EQ(allocator.liveBlocks(), 0u);
}

TEST(QelChatMessage, EveryRefusedAllocationOfACreationIsUndone) {
  CountingAllocator contactAllocator;
  OwnedString id("alice@example.net", contactAllocator);
  ForEachRefusal([&](RefusingAllocator& allocator) {
    QelContact contact;
    if (QelContactConstruct(&contact, id, allocator) == nullptr) return;
    QelSharedPtr_QelChatMessage message;
    if (QelChatMessageCreate(&message, "p", "u", false, "d", &contact, QEL_CHATMESSAGESENDERTYPE_User, "b",
                             QEL_CHATMESSAGETYPE_Chat, nullptr, allocator) != nullptr) {
      EXPECT_NE(QelChatMessageGetContact(&message), nullptr);
      QelSharedPtr_QelChatMessageRelease(&message);
    }
    QelContactDestruct(&contact);
  });
}

TEST(QelChatMessage, HistoryVectorSharesItsMessages) {
  CountingAllocator allocator;
  QelVector_QelSharedPtr_QelChatMessage history;
  QelVector_QelSharedPtr_QelChatMessageConstructDefault(&history, allocator);
  for (const char* body : {"one", "two", "three"}) {
    QelSharedPtr_QelChatMessage message;
    QelChatMessageCreateSystem(&message, QEL_CHATMESSAGESENDERTYPE_Room, body, QEL_CHATMESSAGETYPE_Chat, nullptr,
                               allocator);
    ASSERT_TRUE(QelVector_QelSharedPtr_QelChatMessagePushBack(&history, &message));
    QelSharedPtr_QelChatMessageRelease(&message);
  }
  QelVector_QelSharedPtr_QelChatMessage copy;
  ASSERT_NE(QelVector_QelSharedPtr_QelChatMessageConstructCopy(&copy, &history), nullptr);
  EXPECT_EQ(copy.begin[1].object, history.begin[1].object);
  QelVector_QelSharedPtr_QelChatMessageDestruct(&history);
  EXPECT_EQ(Text(QelChatMessageGetBody(copy.begin + 2)), "three");
  QelVector_QelSharedPtr_QelChatMessageDestruct(&copy);
  EXPECT_EQ(allocator.liveBlocks(), 0u);
}

// ------------------------------------------------------------ camera control

TEST(QelCameraControl, CopiesKeepValuesExactly) {
  CountingAllocator allocator;
  QelCameraControlGo go;
  QelCameraControlNudge nudge;
  QelCameraControlSet set;
  QelCameraControlStop stop;
  const double velocity = -0.1234567890123;
  QelCameraControlGoConstructCStr(&go, "pan", velocity, allocator);
  QelCameraControlNudgeConstructCStr(&nudge, "tilt", -1, allocator);
  QelCameraControlSetConstructCStr(&set, "zoom", 2.5, allocator);
  QelCameraControlStopConstructCStr(&stop, "pan", allocator);
  QelCameraControlAction actions[4];
  QelCameraControlActionConstructGo(&actions[0], &go);
  QelCameraControlActionConstructNudge(&actions[1], &nudge);
  QelCameraControlActionConstructSet(&actions[2], &set);
  QelCameraControlActionConstructStop(&actions[3], &stop);
  QelCameraControlAction copies[4];
  for (int i = 0; i < 4; ++i) ASSERT_NE(QelCameraControlActionConstructCopy(&copies[i], &actions[i]), nullptr);
  EXPECT_EQ(std::memcmp(&copies[0].go.vel, &velocity, sizeof velocity), 0);
  EXPECT_EQ(Text(&copies[0].go.param), "pan");
  EXPECT_EQ(copies[1].nudge.nudges, -1);
  EXPECT_EQ(copies[2].set.val, 2.5);
  EXPECT_EQ(copies[3].kind, QEL_CAMERACONTROLACTIONKIND_Stop);
  // Assignment changes the kind with the payload.
  ASSERT_NE(QelCameraControlActionAssign(&copies[0], &copies[1]), nullptr);
  EXPECT_EQ(copies[0].kind, QEL_CAMERACONTROLACTIONKIND_Nudge);
  EXPECT_EQ(Text(&copies[0].nudge.param), "tilt");
  for (auto& action : actions) QelCameraControlActionDestruct(&action);
  for (auto& action : copies) QelCameraControlActionDestruct(&action);
  QelCameraControlGoDestruct(&go);
  QelCameraControlNudgeDestruct(&nudge);
  QelCameraControlSetDestruct(&set);
  QelCameraControlStopDestruct(&stop);
}

TEST(QelCameraControl, PayloadFormsFromStringsCopyAndAssign) {
  CountingAllocator allocator;
  OwnedString zoom("zoom", allocator);
  QelCameraControlSet a, b, c;
  ASSERT_NE(QelCameraControlSetConstruct(&a, zoom, 1.0), nullptr);
  ASSERT_NE(QelCameraControlSetConstructCStr(&b, nullptr, 0.0, allocator), nullptr);
  EXPECT_EQ(Text(&b.param), "");
  ASSERT_NE(QelCameraControlSetAssign(&b, &a), nullptr);
  ASSERT_NE(QelCameraControlSetConstructCopy(&c, &b), nullptr);
  QelCameraControlSetDestruct(&a);
  EXPECT_EQ(Text(&c.param), "zoom");
  EXPECT_EQ(c.val, 1.0);
  QelCameraControlSetDestruct(&b);
  QelCameraControlSetDestruct(&c);
}

TEST(QelCameraControl, UnknownKindsCannotBeCopiedAndHaveNothingToDestroy) {
  QelCameraControlAction unknown{};
  unknown.kind = static_cast<QelCameraControlActionKind>(7);
  QelCameraControlAction copy;
  EXPECT_EQ(QelCameraControlActionConstructCopy(&copy, &unknown), nullptr);
  QelCameraControlActionDestruct(&unknown);
}

TEST(QelCameraControl, AFailedAssignmentLeavesNoPayloadToDestroyTwice) {
  CountingAllocator allocator;
  QelCameraControlStop stop;
  QelCameraControlStopConstructCStr(&stop, "pan", allocator);
  QelCameraControlAction to;
  QelCameraControlActionConstructStop(&to, &stop);
  QelCameraControlAction unknown{};
  unknown.kind = static_cast<QelCameraControlActionKind>(9);  // cannot be copied
  EXPECT_EQ(QelCameraControlActionAssign(&to, &unknown), nullptr);
  QelCameraControlActionDestruct(&to);  // must not free the payload the assignment destroyed
  QelCameraControlStopDestruct(&stop);
  allocator.ExpectNoLeaks();
}

TEST(QelCameraControlMessage, ActionsAreCopiedAndTheSenderIsAUserWithoutDisplayName) {
  CountingAllocator allocator;
  QelVector_QelCameraControlAction actions;
  QelVector_QelCameraControlActionConstructDefault(&actions, allocator);
  for (const char* axis : {"pan", "tilt", "zoom"}) {
    QelCameraControlStop stop;
    QelCameraControlStopConstructCStr(&stop, axis, allocator);
    QelCameraControlAction action;
    QelCameraControlActionConstructStop(&action, &stop);
    ASSERT_TRUE(QelVector_QelCameraControlActionPushBack(&actions, &action));
    QelCameraControlActionDestruct(&action);
    QelCameraControlStopDestruct(&stop);
  }
  OwnedString source("camera-1", allocator);
  QelSharedPtr_QelCameraControlMessage message;
  ASSERT_NE(QelCameraControlMessageCreate(&message, "room@conf/carol", "carol@example.net", false, nullptr, source,
                                          &actions, allocator),
            nullptr);
  QelVector_QelCameraControlActionDestruct(&actions);
  const QelVector_QelCameraControlAction* held = QelCameraControlMessageGetActions(&message);
  ASSERT_EQ(QelVector_QelCameraControlActionSize(held), 3u);
  EXPECT_EQ(Text(&held->begin[2].stop.param), "zoom");
  EXPECT_EQ(Text(QelCameraControlMessageGetSource(&message)), "camera-1");
  EXPECT_EQ(Text(QelCameraControlMessageGetDisplayName(&message)), "room@conf/carol");
  EXPECT_EQ(Text(QelCameraControlMessageGetParticipantId(&message)), "room@conf/carol");
  EXPECT_EQ(Text(QelCameraControlMessageGetUserId(&message)), "carol@example.net");
  EXPECT_EQ(QelCameraControlMessageGetContact(&message), nullptr);
  EXPECT_EQ(QelSharedPtr_QelCameraControlMessageGet(&message)->sender.senderType, QEL_CHATMESSAGESENDERTYPE_User);
  QelSharedPtr_QelCameraControlMessageRelease(&message);
  EXPECT_EQ(allocator.liveBlocks(), 1u);  // the caller's source string alone
}

TEST(QelCameraControlMessage, EveryRefusedAllocationOfACreationIsUndone) {
  ForEachRefusal([](RefusingAllocator& allocator) {
    QelVector_QelCameraControlAction actions;
    QelVector_QelCameraControlActionConstructDefault(&actions, allocator);
    QelCameraControlNudge nudge;
    if (QelCameraControlNudgeConstructCStr(&nudge, "pan", 1, allocator) != nullptr) {
      QelCameraControlAction action;
      if (QelCameraControlActionConstructNudge(&action, &nudge) != nullptr) {
        QelVector_QelCameraControlActionPushBack(&actions, &action);
        QelCameraControlActionDestruct(&action);
      }
      QelCameraControlNudgeDestruct(&nudge);
    }
    QelString source;
    QelStringConstructDefault(&source, allocator);
    QelSharedPtr_QelCameraControlMessage message;
    if (QelCameraControlMessageCreate(&message, "p", "u", true, nullptr, &source, &actions, allocator) != nullptr) {
      QelSharedPtr_QelCameraControlMessageRelease(&message);
    }
    QelVector_QelCameraControlActionDestruct(&actions);
  });
}

}  // namespace
