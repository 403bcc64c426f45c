// What the conference-info binding does beyond the conformance test: the
// focus flag is written only when stated.
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"
#include "Xmpp/Bindings/QelJingleConferenceInfo.h"

#include <gtest/gtest.h>

namespace {

using qel::test::CountingAllocator;
using qel::test::Written;

TEST(QelJingleConferenceInfo, TheFocusFlagIsWrittenOnlyWhenStated) {
  CountingAllocator allocator;
  QelJingleConferenceInfo info;
  ASSERT_NE(QelJingleConferenceInfoConstruct(&info, allocator), nullptr);
  const auto written = [&] {
    return Written([&](QelString* o) { return QelJingleConferenceInfoSerializeElement(&info, 0, o); }, allocator);
  };
  EXPECT_EQ(written(), "<conference-info xmlns=\"urn:xmpp:jingle:apps:coin:1\"></conference-info>");
  ASSERT_NE(QelJingleConferenceInfoSetIsfocus(&info, true), nullptr);
  EXPECT_EQ(written(), "<conference-info xmlns=\"urn:xmpp:jingle:apps:coin:1\" isfocus=\"true\"></conference-info>");
  QelJingleConferenceInfoDestruct(&info);
}

}  // namespace
