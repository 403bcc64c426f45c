#include "Os/Private/QelVersionPrivate.h"
#include "Os/QelVersion.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <string>

namespace {

QelVersion Parse(std::string tag) {
  QelVersion version = 0xFFFFFFFF;
  EXPECT_EQ(QelVersionConstructFromTag(&version, tag.data()), &version);
  return version;
}

TEST(QelVersions, TagsParseIntoPackedVersions) {
  const struct {
    const char* tag;
    QelVersion version;
  } cases[] = {
      {"$Name: Zoket_4_1_12_8 $", 0x04010C08},
      {"$Name: Zoket_4_1_12 $", 0x04010C00},
      {"$Name:  $", 0},
      {"", 0},
      {"no underscore at all", 0},
      // A number above 255 spills into the field above it.
      {"$Name: Zoket_0_256_0_1 $", 0x01000001},
  };
  for (const auto& c : cases) EXPECT_EQ(Parse(c.tag), c.version) << c.tag;
}

TEST(QelVersions, FieldsAndTexts) {
  const QelVersion version = 0x04010C08;
  EXPECT_EQ(QelVersionGetMajor(&version), 4u);
  EXPECT_EQ(QelVersionGetMinor(&version), 1u);
  EXPECT_EQ(QelVersionGetPatch(&version), 12u);
  EXPECT_EQ(QelVersionGetBuild(&version), 8u);
  char buffer[16];
  EXPECT_STREQ(QelVersionToCStr(&version, buffer, sizeof buffer), "4.1.12.8");
  // Eight characters need nine bytes: the cut text stays terminated.
  char small[8];
  EXPECT_EQ(QelVersionToCStr(&version, small, sizeof small), nullptr);
  EXPECT_STREQ(small, "4.1.12.");

  qel::test::CountingAllocator allocator;
  QelString text;
  QelStringConstructDefault(&text, allocator);
  EXPECT_EQ(QelVersionToString(&version, &text), &text);
  EXPECT_STREQ(QelStringCStr(&text), "4.1.12.8");
  QelStringDestruct(&text);
  qel::test::RefusingAllocator refusing(1);
  QelStringConstructDefault(&text, refusing);
  EXPECT_EQ(QelVersionToString(&version, &text), nullptr);
  QelStringDestruct(&text);
}

TEST(QelVersions, ReleaseNamesComeFromTheTag) {
  const struct {
    const char* tag;
    QelSizeT size;
    const char* name;
  } cases[] = {
      {"$Name: Zoket_4_1_12_8 $", 64, "Zoket_4_1_12_8"},
      {"$Name:   Zoket_4_1_12_8 $", 64, "Zoket_4_1_12_8"},
      {"$Name: Zoket_4_1_12_8 $", 4, "Zok"},
      {"$Name:  $", 64, ""},
      {"Zoket_1$", 64, "Zoket_1"},
  };
  for (const auto& c : cases) {
    char buffer[64];
    EXPECT_STREQ(QelVersionReleaseNameFromTag_(c.tag, buffer, c.size), c.name) << c.tag;
  }
  char untouched = 'x';
  QelVersionReleaseNameFromTag_("$Name: Zoket_4 $", &untouched, 0);
  EXPECT_EQ(untouched, 'x');
}

// The library's own tag carries the project's version.
TEST(QelVersions, TheCurrentVersionIsSetAtStartUp) {
  ASSERT_TRUE(QelVersionInitialize());
  EXPECT_EQ(QelVersionGetCurrent(), 0x04010C08u);
  EXPECT_STREQ(QelVersionGetString(), "4.1.12.8");
  char name[256];
  EXPECT_STREQ(QelVersionGetReleaseName(name, sizeof name), "Zoket_4_1_12_8");
  QelVersionUninitialize();
  EXPECT_EQ(QelVersionGetCurrent(), 0x04010C08u);
}

}  // namespace
