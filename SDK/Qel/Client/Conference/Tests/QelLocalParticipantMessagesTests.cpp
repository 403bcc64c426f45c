#include "Client/Conference/QelLocalParticipantMessages.h"

#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using qel::test::CountingAllocator;

// What a handler saw, as "name first second participant".
using LocalParticipantMessagesLog = std::vector<std::string>;

QelBool LocalParticipantMessagesRecord(const char* name, QelUint first, QelUint second, void* log, void* participant) {
  static_cast<LocalParticipantMessagesLog*>(log)->push_back(std::string(name) + " " + std::to_string(first) + " " +
                                                            std::to_string(second) + " " +
                                                            static_cast<const char*>(participant));
  return true;
}

class LocalParticipantMessagesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(QelLocalParticipantMessagesConstruct(&messages_, allocator_), nullptr); }
  void TearDown() override {
    QelLocalParticipantMessagesDestruct(&messages_);
    allocator_.ExpectNoLeaks();
  }

  std::vector<std::string> HandlerNames() {
    QelVector_QelString names;
    QelVector_QelStringConstructDefault(&names, allocator_);
    EXPECT_TRUE(QelLocalParticipantMessagesGetHandlerNames(&messages_, &names));
    std::vector<std::string> out;
    for (const QelString* n = names.begin; n != names.end; ++n) out.emplace_back(QelStringCStr(n));
    QelVector_QelStringDestruct(&names);
    std::sort(out.begin(), out.end());
    return out;
  }

  bool SetRecipients(const std::vector<std::string>& list) {
    QelVector_QelString names;
    QelVector_QelStringConstructDefault(&names, allocator_);
    for (const std::string& text : list) {
      QelString name;
      QelStringConstructCStr(&name, text.c_str(), allocator_);
      QelVector_QelStringPushBack(&names, &name);
      QelStringDestruct(&name);
    }
    const bool set = QelLocalParticipantMessagesSetRecipients(&messages_, &names);
    QelVector_QelStringDestruct(&names);
    return set;
  }

  CountingAllocator allocator_;
  QelLocalParticipantMessages messages_;
  char participant_[12] = "participant";
};

TEST_F(LocalParticipantMessagesTest, ARegistrationUnderAKnownNameReplacesItsHandler) {
  LocalParticipantMessagesLog replaced;
  LocalParticipantMessagesLog log;
  ASSERT_TRUE(QelLocalParticipantMessagesRegister(&messages_, "volume", LocalParticipantMessagesRecord, &replaced));
  ASSERT_TRUE(QelLocalParticipantMessagesRegister(&messages_, "mute", LocalParticipantMessagesRecord, &log));
  ASSERT_TRUE(QelLocalParticipantMessagesRegister(&messages_, "volume", LocalParticipantMessagesRecord, &log));
  EXPECT_EQ(HandlerNames(), (std::vector<std::string>{"mute", "volume"}));

  QelLocalParticipantMessagesDeliver(&messages_, "volume", 3, 4, participant_);
  QelLocalParticipantMessagesDeliver(&messages_, "mute", 1, 0, participant_);
  QelLocalParticipantMessagesDeliver(&messages_, "unknown", 9, 9, participant_);
  EXPECT_TRUE(replaced.empty());
  EXPECT_EQ(log, (LocalParticipantMessagesLog{"volume 3 4 participant", "mute 1 0 participant"}));
}

TEST_F(LocalParticipantMessagesTest, OnlyNamesOfTheFarEndsLatestListMayBeReached) {
  EXPECT_FALSE(QelLocalParticipantMessagesMayReach(&messages_, "volume"));
  ASSERT_TRUE(SetRecipients({"volume", "mute"}));
  EXPECT_TRUE(QelLocalParticipantMessagesMayReach(&messages_, "volume"));
  EXPECT_TRUE(QelLocalParticipantMessagesMayReach(&messages_, "mute"));
  ASSERT_TRUE(SetRecipients({"mute"}));
  EXPECT_FALSE(QelLocalParticipantMessagesMayReach(&messages_, "volume"));
  EXPECT_TRUE(QelLocalParticipantMessagesMayReach(&messages_, "mute"));
  ASSERT_TRUE(SetRecipients({}));
  EXPECT_FALSE(QelLocalParticipantMessagesMayReach(&messages_, "mute"));
}

}  // namespace
