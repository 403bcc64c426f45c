// Components: deep copies, assignment across protection states and the setters.
#include "Media/QelMediaComponent.h"
#include "Media/Tests/QelMediaTestAddresses.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using qel::test::CountingAllocator;

// Which protection records a component carries.
struct Protection {
  bool authentication;
  bool encryption;
};

void Protect(QelMediaComponent* component, Protection protection, const char* cipher) {
  if (protection.authentication) {
    ASSERT_TRUE(QelMediaComponentSetAuthentication(component, "SHA-1", "HMAC", 160, 80));
  }
  if (protection.encryption) {
    ASSERT_TRUE(QelMediaComponentSetEncryption(component, cipher, "CM", 256));
  }
}

struct AssignCase {
  const char* name;
  Protection target;
  Protection source;
};

const AssignCase kAssignments[] = {
    {"NoneOntoBoth", {true, true}, {false, false}},   {"BothOntoNone", {false, false}, {true, true}},
    {"BothOntoBoth", {true, true}, {true, true}},     {"EncryptionOntoAuthentication", {true, false}, {false, true}},
    {"NoneOntoNone", {false, false}, {false, false}},
};

class MediaComponentAssignTest : public ::testing::TestWithParam<AssignCase> {
 protected:
  CountingAllocator allocator;
};

TEST_P(MediaComponentAssignTest, TargetTakesTheSourcesProtection) {
  const AssignCase& param = GetParam();
  qel::test::TextOnlyTransport transport;
  auto addresses = std::make_unique<qel::test::AddressList>(
      transport.get(), std::initializer_list<const char*>{"192.0.2.1:5004"}, allocator);

  QelMediaComponent target, source;
  ASSERT_NE(nullptr, QelMediaComponentConstruct(&target, QEL_MEDIACOMPONENTKIND_Rtp, nullptr, allocator));
  ASSERT_NE(nullptr, QelMediaComponentConstruct(&source, QEL_MEDIACOMPONENTKIND_Rtcp, addresses->get(), allocator));
  Protect(&target, param.target, "DES");
  Protect(&source, param.source, "AES");
  ASSERT_NE(nullptr, QelMediaComponentAssign(&target, &source));
  QelMediaComponent copy;
  ASSERT_NE(nullptr, QelMediaComponentConstructCopy(&copy, &source));
  QelMediaComponentDestruct(&source);
  addresses.reset();
  for (const QelMediaComponent* back : {&target, &copy}) {
    EXPECT_EQ(QEL_MEDIACOMPONENTKIND_Rtcp, back->kind);
    ASSERT_EQ(1u, QelVector_QelTransportAddressSize(&back->addresses));
    EXPECT_EQ("192.0.2.1:5004", qel::test::AddressText(back->addresses.begin));
    EXPECT_EQ(param.source.authentication, back->authentication != nullptr);
    EXPECT_EQ(param.source.encryption, back->encryption != nullptr);
    EXPECT_EQ(param.source.encryption ? 256u : 0u, QelMediaComponentGetEncryptionKeyLength(back));
    if (back->encryption != nullptr) {
      EXPECT_STREQ("AES", QelStringCStr(&back->encryption->method));
    }
    if (back->authentication != nullptr) {
      EXPECT_EQ(80u, back->authentication->tagLength);
    }
  }
  QelMediaComponentDestruct(&copy);
  QelMediaComponentDestruct(&target);
  EXPECT_EQ(0u, allocator.liveBlocks());
}

INSTANTIATE_TEST_SUITE_P(Assignments, MediaComponentAssignTest, ::testing::ValuesIn(kAssignments),
                         [](const ::testing::TestParamInfo<AssignCase>& info) { return info.param.name; });

TEST(MediaComponentTest, NullModeKeepsTheEarlierMode) {
  CountingAllocator allocator;
  QelMediaComponent component;
  ASSERT_NE(nullptr, QelMediaComponentConstruct(&component, QEL_MEDIACOMPONENTKIND_Rtp, nullptr, allocator));
  ASSERT_TRUE(QelMediaComponentSetAuthentication(&component, "SHA-1", "HMAC", 160, 80));
  ASSERT_TRUE(QelMediaComponentSetAuthentication(&component, "SHA-256", nullptr, 256, 32));
  EXPECT_STREQ("SHA-256", QelStringCStr(&component.authentication->method));
  EXPECT_STREQ("HMAC", QelStringCStr(&component.authentication->mode));
  EXPECT_EQ(1, component.authentication->modePresent);
  EXPECT_EQ(32u, component.authentication->tagLength);
  QelString method, mode;
  QelStringConstructCStr(&method, "AES", allocator);
  QelStringConstructCStr(&mode, "f8", allocator);
  ASSERT_TRUE(QelMediaComponentSetEncryptionString(&component, &method, nullptr, 128));
  EXPECT_EQ(0, component.encryption->modePresent);
  ASSERT_TRUE(QelMediaComponentSetEncryptionString(&component, &method, &mode, 128));
  EXPECT_STREQ("f8", QelStringCStr(&component.encryption->mode));
  EXPECT_EQ(1, component.encryption->modePresent);
  QelStringDestruct(&method);
  QelStringDestruct(&mode);
  QelMediaComponentDestruct(&component);
}

}  // namespace
