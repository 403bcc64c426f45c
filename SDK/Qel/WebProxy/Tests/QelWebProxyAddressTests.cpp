#include "Support/QelTestAllocators.h"
#include "WebProxy/QelWebProxyAddress.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::ForEachRefusal;
using qel::test::RefusingAllocator;

std::string Text(const QelString* text) { return text == nullptr ? "<none>" : QelStringCStr(text); }

struct OwnedText {
  OwnedText(const char* text, QelAllocator* allocator) { QelStringConstructCStr(&string, text, allocator); }
  ~OwnedText() { QelStringDestruct(&string); }
  QelString string;
};

TEST(QelWebProxyAddress, CredentialsAreOptionalAndFollowAssignment) {
  CountingAllocator allocator;
  OwnedText host("proxy.example.net", allocator), other("[::1]", allocator), user("ann", allocator),
      secret("s3cret", allocator);
  QelWebProxyAddress bare, full, copy;
  ASSERT_NE(QelWebProxyAddressConstruct(&bare, &host.string, 3128, nullptr, nullptr, allocator), nullptr);
  ASSERT_NE(QelWebProxyAddressConstruct(&full, &other.string, 8080, &user.string, &secret.string, allocator), nullptr);
  EXPECT_EQ(Text(QelWebProxyAddressGetAddress(&bare)), "proxy.example.net");
  EXPECT_EQ(QelWebProxyAddressGetPort(&bare), 3128);
  EXPECT_EQ(QelWebProxyAddressGetUserName(&bare), nullptr);
  EXPECT_EQ(QelWebProxyAddressGetPassword(&bare), nullptr);
  ASSERT_NE(QelWebProxyAddressConstructCopy(&copy, &full), nullptr);
  EXPECT_EQ(Text(QelWebProxyAddressGetUserName(&copy)), "ann");
  EXPECT_EQ(Text(QelWebProxyAddressGetPassword(&copy)), "s3cret");
  EXPECT_NE(copy.password, full.password);  // a separate allocation

  ASSERT_NE(QelWebProxyAddressAssign(&bare, &full), nullptr);  // creates both texts
  EXPECT_EQ(Text(QelWebProxyAddressGetAddress(&bare)), "[::1]");
  EXPECT_EQ(QelWebProxyAddressGetPort(&bare), 8080);
  EXPECT_EQ(Text(QelWebProxyAddressGetPassword(&bare)), "s3cret");
  QelWebProxyAddress plain;
  ASSERT_NE(QelWebProxyAddressConstruct(&plain, &host.string, 0, nullptr, nullptr, allocator), nullptr);
  ASSERT_NE(QelWebProxyAddressAssign(&copy, &plain), nullptr);  // drops both texts
  EXPECT_EQ(QelWebProxyAddressGetUserName(&copy), nullptr);
  EXPECT_EQ(QelWebProxyAddressGetPassword(&copy), nullptr);
  EXPECT_EQ(QelWebProxyAddressGetPort(&copy), 0);
  EXPECT_EQ(QelWebProxyAddressAssign(&copy, &copy), &copy);
  for (QelWebProxyAddress* entry : {&bare, &full, &copy, &plain}) QelWebProxyAddressDestruct(entry);
}

TEST(QelWebProxyAddress, AFailedConstructionOrCopyLeavesNothingAllocated) {
  CountingAllocator texts;
  OwnedText host("proxy", texts), user("ann", texts), secret("pw", texts);
  ForEachRefusal([&](RefusingAllocator& allocator) {
    QelWebProxyAddress entry, copy;
    if (QelWebProxyAddressConstruct(&entry, &host.string, 1, &user.string, &secret.string, allocator) == nullptr)
      return;
    QelVector_QelWebProxyAddress list;
    if (QelVector_QelWebProxyAddressConstructN(&list, 3, &entry, allocator) != nullptr) {
      EXPECT_EQ(Text(QelWebProxyAddressGetPassword(&list.begin[2])), "pw");
      QelVector_QelWebProxyAddressDestruct(&list);
    }
    if (QelWebProxyAddressConstructCopy(&copy, &entry) != nullptr) QelWebProxyAddressDestruct(&copy);
    QelWebProxyAddressDestruct(&entry);
  });
}

}  // namespace
