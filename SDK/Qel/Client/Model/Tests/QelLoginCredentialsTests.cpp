#include "Model/QelLoginCredentials.h"
#include "Model/Tests/QelModelTestSupport.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::ForEachRefusal;
using qel::test::RefusingAllocator;
using qel::test::Text;

TEST(QelLoginCredentials, NullTextsConstructEmptyStrings) {
  CountingAllocator allocator;
  QelLoginCredentials credentials;
  ASSERT_NE(QelLoginCredentialsConstruct(&credentials, nullptr, nullptr, QEL_LOGINCREDENTIALSTYPE_Password, nullptr,
                                         allocator),
            nullptr);
  EXPECT_EQ(credentials.type, QEL_LOGINCREDENTIALSTYPE_Password);
  EXPECT_EQ(Text(&credentials.userName), "");
  EXPECT_EQ(Text(&credentials.secret), "");
  EXPECT_EQ(Text(&credentials.applicationName), "");
  QelLoginCredentialsDestruct(&credentials);
}

TEST(QelLoginCredentials, DefaultIsAGuestWithEmptyStrings) {
  CountingAllocator allocator;
  QelLoginCredentials credentials;
  QelLoginCredentialsConstructDefault(&credentials, allocator);
  EXPECT_EQ(credentials.type, QEL_LOGINCREDENTIALSTYPE_None);
  EXPECT_TRUE(QelStringIsEmpty(&credentials.userName));
  EXPECT_TRUE(QelStringIsEmpty(&credentials.secret));
  EXPECT_TRUE(QelStringIsEmpty(&credentials.applicationName));
  QelLoginCredentialsDestruct(&credentials);
  EXPECT_EQ(allocator.allocations(), 0u);
}

TEST(QelLoginCredentials, EveryRefusedAllocationIsUndone) {
  ForEachRefusal([](RefusingAllocator& allocator) {
    QelLoginCredentials credentials;
    if (QelLoginCredentialsConstruct(&credentials, "alice@example.net", "pw", QEL_LOGINCREDENTIALSTYPE_Password, "app",
                                     allocator) == nullptr) {
      return;
    }
    QelLoginCredentials copy;
    if (QelLoginCredentialsConstructCopy(&copy, &credentials) != nullptr) QelLoginCredentialsDestruct(&copy);
    QelLoginCredentialsDestruct(&credentials);
  });
}

TEST(QelLoginCredentials, CopyAndAssignmentAreIndependentOfTheirSource) {
  CountingAllocator allocator;
  QelLoginCredentials source;
  QelLoginCredentialsConstruct(&source, "alice", "secret", QEL_LOGINCREDENTIALSTYPE_AccessToken, "app", allocator);
  QelLoginCredentials copy;
  ASSERT_NE(QelLoginCredentialsConstructCopy(&copy, &source), nullptr);
  QelLoginCredentials assigned;
  QelLoginCredentialsConstructDefault(&assigned, allocator);
  ASSERT_NE(QelLoginCredentialsAssign(&assigned, &source), nullptr);
  QelLoginCredentialsDestruct(&source);
  for (QelLoginCredentials* c : {&copy, &assigned}) {
    EXPECT_EQ(c->type, QEL_LOGINCREDENTIALSTYPE_AccessToken);
    EXPECT_EQ(Text(&c->userName), "alice");
    EXPECT_EQ(Text(&c->secret), "secret");
    EXPECT_EQ(Text(&c->applicationName), "app");
    QelLoginCredentialsDestruct(c);
  }
}

TEST(QelLoginCredentials, FailedAssignmentKeepsTheStringsAssignedBeforeIt) {
  CountingAllocator source;
  QelLoginCredentials other;
  QelLoginCredentialsConstruct(&other, "bob", "a-much-longer-secret", QEL_LOGINCREDENTIALSTYPE_Password, "x", source);
  RefusingAllocator allocator;
  QelLoginCredentials credentials;
  QelLoginCredentialsConstructDefault(&credentials, allocator);
  allocator.RefuseRequest(2);  // the secret's copy
  EXPECT_EQ(QelLoginCredentialsAssign(&credentials, &other), nullptr);
  EXPECT_EQ(Text(&credentials.userName), "bob");
  EXPECT_EQ(Text(&credentials.secret), "");
  QelLoginCredentialsDestruct(&credentials);
  QelLoginCredentialsDestruct(&other);
}

// Remembers the bytes of every block handed back, to see what was left in them.
class InspectingAllocator {
 public:
  InspectingAllocator() { QelAllocatorConstruct(&record_, Allocate, Deallocate, static_cast<QelSizeT>(-1), this); }
  QelAllocator* get() { return &record_; }
  bool SawText(const char* text) const {
    for (const std::string& block : returned_) {
      if (block.find(text) != std::string::npos) return true;
    }
    return false;
  }

 private:
  static void* Allocate(QelAllocator*, QelSizeT size) { return std::malloc(size); }
  static void Deallocate(QelAllocator* allocator, void* block, QelSizeT size) {
    static_cast<InspectingAllocator*>(allocator->context)->returned_.emplace_back(static_cast<char*>(block), size);
    std::free(block);
  }
  QelAllocator record_;
  std::vector<std::string> returned_;
};

TEST(QelLoginCredentials, SecretMemoryIsClearedBeforeItIsGivenBack) {
  InspectingAllocator allocator;
  QelLoginCredentials credentials;
  QelLoginCredentialsConstruct(&credentials, "alice", "hunter2-password", QEL_LOGINCREDENTIALSTYPE_Password, "app",
                               allocator.get());
  QelLoginCredentials replacement;
  QelLoginCredentialsConstruct(&replacement, "alice", "other-token", QEL_LOGINCREDENTIALSTYPE_AccessToken, "app",
                               allocator.get());
  QelLoginCredentialsAssign(&credentials, &replacement);  // the old secret's buffer goes back here
  QelLoginCredentialsDestruct(&credentials);
  QelLoginCredentialsDestruct(&replacement);
  EXPECT_FALSE(allocator.SawText("hunter2"));
  EXPECT_FALSE(allocator.SawText("other-token"));
  EXPECT_TRUE(allocator.SawText("alice"));  // the inspection does see what is not wiped
}

TEST(QelLoginCredentials, DescriptionShowsAPlaceholderInPlaceOfTheSecret) {
  CountingAllocator allocator;
  struct Case {
    const char* secret;
    const char* expected;
  } cases[] = {
      {"hunter2",
       "type=QEL_LOGINCREDENTIALSTYPE_Password userName=\"alice\" secret=\"********\" applicationName=\"app\""},
      {nullptr, "type=QEL_LOGINCREDENTIALSTYPE_Password userName=\"alice\" secret=\"\" applicationName=\"app\""},
  };
  for (const Case& c : cases) {
    QelLoginCredentials credentials;
    QelLoginCredentialsConstruct(&credentials, "alice", c.secret, QEL_LOGINCREDENTIALSTYPE_Password, "app", allocator);
    QelString text;
    QelStringConstructDefault(&text, allocator);
    ASSERT_NE(QelLoginCredentialsDescribe(&credentials, &text), nullptr);
    EXPECT_EQ(Text(&text), c.expected);
    QelStringDestruct(&text);
    QelLoginCredentialsDestruct(&credentials);
  }
}

TEST(QelLoginCredentials, TypeNames) {
  EXPECT_STREQ(QelLoginCredentialsTypeGetName(QEL_LOGINCREDENTIALSTYPE_None), "QEL_LOGINCREDENTIALSTYPE_None");
  EXPECT_STREQ(QelLoginCredentialsTypeGetName(QEL_LOGINCREDENTIALSTYPE_AccessToken),
               "QEL_LOGINCREDENTIALSTYPE_AccessToken");
  EXPECT_STREQ(QelLoginCredentialsTypeGetName(static_cast<QelLoginCredentialsType>(4)), "?");
  EXPECT_STREQ(QelLoginCredentialsTypeGetName(static_cast<QelLoginCredentialsType>(-1)), "?");
}

}  // namespace
