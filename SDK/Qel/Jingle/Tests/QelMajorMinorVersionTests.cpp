#include "Jingle/QelMajorMinorVersion.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct VersionCase {
  const char* text;
  QelUint major;
  QelUint minor;
};

TEST(MajorMinorVersion, ReadsMajorDotMinorAndKeepsMinorWithoutDigits) {
  const VersionCase cases[] = {
      {"1.0", 1, 0},
      {"2", 2, 0},
      {"1.x", 1, 0},
      {".5", 9, 7},
      {"", 9, 7},
      {" 3.12", 3, 12},
      {"99999999999.1", 0xFFFFFFFFu, 1},
  };
  for (const VersionCase& c : cases) {
    SCOPED_TRACE(c.text);
    QelMajorMinorVersion version{5, 7};
    QelMajorMinorVersionConstructFromCStr(&version, c.text);
    EXPECT_EQ(version.major, c.major);
    EXPECT_EQ(version.minor, c.minor);
  }
}

TEST(MajorMinorVersion, WritingReportsTheWholeLengthWhenCut) {
  const QelMajorMinorVersion version{1, 0};
  char buffer[8];
  EXPECT_EQ(QelMajorMinorVersionToCStr(&version, buffer, sizeof buffer), 3);
  EXPECT_EQ(std::string(buffer), "1.0");
  char small[3];
  EXPECT_EQ(QelMajorMinorVersionToCStr(&version, small, sizeof small), 3);
  EXPECT_EQ(std::string(small), "1.");
}

}  // namespace
