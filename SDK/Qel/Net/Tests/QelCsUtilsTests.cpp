#include "Net/QelCsUtils.h"

#include <gtest/gtest.h>

#include <string>

namespace qel::test {
namespace {

TEST(CsUtils, VersionTagAndFipsMode) {
  EXPECT_EQ(std::string(QelCsUtilsGetOpenSslVersion()).rfind("OpenSSL 3.", 0), 0u);
  EXPECT_STREQ(QelCsUtilsGetBuildTag(), "qel-cs-4.1.12");
  EXPECT_GE(QelCsUtilsGetLogCategory(), 0);
  EXPECT_FALSE(QelCsUtilsIsFipsMode());
  // No FIPS provider is installed: entering FIPS mode is refused and
  // nothing changes, leaving every algorithm usable.
  EXPECT_FALSE(QelCsUtilsSetFipsMode(true));
  EXPECT_FALSE(QelCsUtilsIsFipsMode());
  EXPECT_TRUE(QelCsUtilsSetFipsMode(false));
}

TEST(CsUtils, StartsAreCounted) {
  ASSERT_TRUE(QelCsUtilsInitialize());
  ASSERT_TRUE(QelCsUtilsInitialize());
  QelCsUtilsUninitialize();
  QelCsUtilsUninitialize();
  // Still started by the test environment.
  EXPECT_STREQ(QelCsUtilsGetBuildTag(), "qel-cs-4.1.12");
}

}  // namespace
}  // namespace qel::test
