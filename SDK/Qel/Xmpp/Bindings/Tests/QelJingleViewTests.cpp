// What the view binding does beyond the conformance test: parameters in
// their order, unknown attributes dropped and unknown children kept.
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"
#include "Xmpp/Bindings/QelJingleView.h"

#include <gtest/gtest.h>

namespace {

using qel::test::CountingAllocator;
using qel::test::Written;

TEST(QelJingleView, AViewCommandIsWrittenBackAsRead) {
  CountingAllocator allocator;
  QelJingleView* view = QelJingleViewCreateFromXml(
      "<view xmlns='http://www.zoket.com/ns/QelJingleSource.xsd' odd='1'>"
      "<source id='cam' enable='true'><params minBandwidth='64000' width='1280' height='720' framerate='30' "
      "other='x'/><kept xmlns='urn:example'/></source><source id='screen' enable='false'/></view>",
      allocator);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(Written([&](QelString* o) { return QelJingleViewSerializeElement(view, 0, o); }, allocator),
            "<view xmlns=\"http://www.zoket.com/ns/QelJingleSource.xsd\"><source id=\"cam\" enable=\"true\">"
            "<params width=\"1280\" height=\"720\" framerate=\"30\" minBandwidth=\"64000\"></params>"
            "<kept xmlns=\"urn:example\"></kept></source><source id=\"screen\" enable=\"false\"></source></view>");
  QelJingleViewDelete(view);
}

}  // namespace
