#include "Client/Conference/QelActionToken.h"

#include "Client/Conference/Tests/QelConferenceTestOwner.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using qel::test::ConferenceTestOwner;

namespace {

class ActionTokenTest : public ::testing::Test {
 protected:
  void TearDown() override {
    owner_.reset();
    EXPECT_EQ(allocator_.liveBlocks(), 0u);
  }

  QelActionToken Root() {
    QelActionToken root{};
    EXPECT_TRUE(QelActionTokenConstructRoot(&root, owner_->Weak(), ConferenceTestOwner::OwnerStart,
                                            ConferenceTestOwner::OwnerEnd, allocator_));
    return root;
  }

  qel::test::CountingAllocator allocator_;
  std::unique_ptr<ConferenceTestOwner> owner_ = std::make_unique<ConferenceTestOwner>(allocator_);
};

TEST_F(ActionTokenTest, StartRunsAtOnceAndEndWithTheLastHolder) {
  QelActionToken root = Root();
  EXPECT_EQ(owner_->Reports(), (std::vector<std::string>{"+owner"}));
  QelActionToken copy;
  QelSharedPtr_QelActionTokenImplConstructCopy(&copy, &root);
  QelSharedPtr_QelActionTokenImplDestruct(&root);
  EXPECT_EQ(owner_->Reports(), (std::vector<std::string>{"+owner"}));
  QelSharedPtr_QelActionTokenImplDestruct(&copy);
  EXPECT_EQ(owner_->Reports(), (std::vector<std::string>{"+owner", "-owner"}));
}

// A dependent token keeps its parent: the parent's end follows the child's
// even when the parent's own holder lets go first.
TEST_F(ActionTokenTest, ParentEndsOnlyAfterEveryChild) {
  QelActionToken root = Root();
  QelActionToken child{};
  ASSERT_TRUE(
      QelActionTokenConstruct(&child, &root, nullptr, nullptr, nullptr, ConferenceTestOwner::OwnerEnd, allocator_));
  QelSharedPtr_QelActionTokenImplDestruct(&root);
  EXPECT_EQ(owner_->Reports(), (std::vector<std::string>{"+owner"}));
  QelSharedPtr_QelActionTokenImplDestruct(&child);
  EXPECT_EQ(owner_->Reports(), (std::vector<std::string>{"+owner", "-owner", "-owner"}));
}

TEST_F(ActionTokenTest, ActionsAreSkippedOnceTheOwnerIsGone) {
  QelActionToken root = Root();
  owner_->Drop();
  QelActionToken child{};
  ASSERT_TRUE(QelActionTokenConstruct(&child, &root, nullptr, nullptr, ConferenceTestOwner::OwnerStart,
                                      ConferenceTestOwner::OwnerEnd, allocator_));
  QelSharedPtr_QelActionTokenImplDestruct(&child);
  QelSharedPtr_QelActionTokenImplDestruct(&root);
  EXPECT_EQ(owner_->Reports(), (std::vector<std::string>{"+owner"}));
}

// A token that cannot be made reports neither its start nor its end.
TEST_F(ActionTokenTest, WithoutMemoryNothingIsReported) {
  QelActionToken root = Root();
  const std::size_t refusals = qel::test::ForEachRefusal([&](QelAllocator* allocator) {
    ConferenceTestOwner owner(allocator_);
    QelActionToken token{};
    const bool made = QelActionTokenConstruct(&token, &root, nullptr, nullptr, ConferenceTestOwner::OwnerStart,
                                              ConferenceTestOwner::OwnerEnd, allocator);
    const std::vector<std::string> before = owner_->Reports();
    if (made) QelSharedPtr_QelActionTokenImplDestruct(&token);
    EXPECT_EQ(owner_->Reports().size(), before.size() + (made ? 1 : 0));
  });
  EXPECT_EQ(refusals, 2u);
  QelSharedPtr_QelActionTokenImplDestruct(&root);
  const std::vector<std::string> reports = owner_->Reports();
  EXPECT_EQ(std::count(reports.begin(), reports.end(), "+owner"), 2);
}

// Copies held by many threads (queued events) release in any order; the end
// is reported once, after the last.
TEST_F(ActionTokenTest, EndRunsOnceWhenManyThreadsReleaseCopies) {
  for (int round = 0; round < 50; ++round) {
    QelActionToken root = Root();
    std::vector<QelActionToken> copies(8);
    for (QelActionToken& copy : copies) QelSharedPtr_QelActionTokenImplConstructCopy(&copy, &root);
    QelSharedPtr_QelActionTokenImplDestruct(&root);
    std::vector<std::thread> threads;
    for (QelActionToken& copy : copies) {
      threads.emplace_back([&copy] { QelSharedPtr_QelActionTokenImplDestruct(&copy); });
    }
    for (std::thread& thread : threads) thread.join();
  }
  const std::vector<std::string> reports = owner_->Reports();
  EXPECT_EQ(std::count(reports.begin(), reports.end(), "+owner"), 50);
  EXPECT_EQ(std::count(reports.begin(), reports.end(), "-owner"), 50);
}

}  // namespace
