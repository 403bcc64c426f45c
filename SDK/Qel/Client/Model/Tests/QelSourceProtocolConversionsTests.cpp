// A source description and its remote-control block against their payload
// forms: what each member becomes, what survives a round trip, and that no
// refused allocation leaves anything behind.
#include "Model/QelSourceProtocolConversions.h"
#include "Model/Tests/QelModelTestSupport.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::ForEachRefusal;
using qel::test::OwnedString;
using qel::test::RefusingAllocator;
using qel::test::Text;

const std::string kNs = "http://www.zoket.com/ns/QelProtocol.xsd";

std::string SourceXml(const std::string& attributes, const std::string& children) {
  return "<source xmlns=\"" + kNs + "\"" + attributes + ">" + children + "</source>";
}

std::string RcXml(const std::string& id, const std::string& parameters) {
  return "<rc xmlns=\"" + kNs + "\" id=\"" + id + "\">" + parameters + "</rc>";
}

std::string Written(const QelProtocolSource* source, QelAllocator* allocator) {
  QelString output;
  QelStringConstructDefault(&output, allocator);
  EXPECT_TRUE(QelProtocolSourceEncodeRoot(source, 0, &output));
  std::string text = Text(&output);
  QelStringDestruct(&output);
  return text;
}

std::string Written(const QelProtocolRemoteControl* rc, QelAllocator* allocator) {
  QelString output;
  QelStringConstructDefault(&output, allocator);
  EXPECT_TRUE(QelProtocolRemoteControlEncodeRoot(rc, 0, &output));
  std::string text = Text(&output);
  QelStringDestruct(&output);
  return text;
}

std::string Bound(QelFloat64 value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// "name{id:mode:min..max,...}" with the parameters in key order.
std::string Describe(const QelSourceRemoteControl* control) {
  std::string text = Text(&control->name) + "{";
  for (const auto* node = QelOrderedSet_QelSourceRemoteControlParameterBeginConst(&control->parameters);
       node != QelOrderedSet_QelSourceRemoteControlParameterEndConst(&control->parameters);
       node = QelOrderedSet_QelSourceRemoteControlParameterNext(node)) {
    const QelSourceRemoteControlParameter& p = node->key;
    if (text.back() != '{') text += ",";
    text += Text(&p.id) + ":" + Text(&p.mode);
    if (p.hasRange) text += ":" + Bound(p.min) + ".." + Bound(p.max);
  }
  return text + "}";
}

// Every member of a description on one line; SSRC entries as
// ssrc[/secondary][#mapValue].
std::string Describe(const QelSourceDescription* d) {
  std::string text = "id=" + Text(&d->id) + " name=" + Text(&d->name) + " type=" + std::to_string(d->type) +
                     " signal=" + Text(&d->signal) + " dyn=" + std::to_string(d->dynamic) + " ssrcs=[";
  for (const QelSourceSsrc* e = d->ssrcs.begin; e != d->ssrcs.end; ++e) {
    if (e != d->ssrcs.begin) text += ",";
    text += std::to_string(e->ssrc);
    if (e->hasSecondarySsrc) text += "/" + std::to_string(e->secondarySsrc);
    if (e->hasSsrcMapValue) text += "#" + std::to_string(e->ssrcMapValue);
  }
  text += "] params=[";
  for (const auto* pair = d->parameters.begin; pair != d->parameters.end; ++pair) {
    if (pair != d->parameters.begin) text += ",";
    text += Text(&pair->first) + "=" + Text(&pair->second);
  }
  return text + "] rc=" + Describe(&d->remoteControl);
}

// ---------------------------------------------------------------- remote control

struct BlockCase {
  const char* what;
  std::vector<const char*> ids;
  std::vector<std::pair<QelFloat64, QelFloat64>> ranges;  // one per id; NaN pair for none
  std::string rc;
};

class RemoteControlToWire : public ::testing::TestWithParam<BlockCase> {};

constexpr QelFloat64 kNone = std::numeric_limits<QelFloat64>::quiet_NaN();

void Fill(QelSourceRemoteControl* control, const BlockCase& c) {
  for (std::size_t i = 0; i < c.ids.size(); ++i) {
    auto [min, max] = c.ranges[i];
    if (std::isnan(min) && std::isnan(max)) {
      QelSourceRemoteControlAddParameterCStr(control, c.ids[i], "nudge");
    } else {
      QelSourceRemoteControlAddParameterRangeCStr(control, c.ids[i], "nudge", min, max);
    }
  }
}

TEST_P(RemoteControlToWire, EveryParameterTravelsByItsIdWithItsRange) {
  const BlockCase& c = GetParam();
  CountingAllocator allocator;
  QelSourceRemoteControl control;
  ASSERT_NE(QelSourceRemoteControlConstructCStr(&control, "ptz", allocator), nullptr);
  Fill(&control, c);
  QelProtocolRemoteControl rc;
  ASSERT_NE(QelProtocolRemoteControlConstructFromSourceProperties(&rc, &control, allocator), nullptr);
  EXPECT_EQ(Written(&rc, allocator), RcXml("ptz", c.rc));
  QelProtocolRemoteControlDestruct(&rc);
  QelSourceRemoteControlDestruct(&control);
}

constexpr QelFloat64 kInf = std::numeric_limits<QelFloat64>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Blocks, RemoteControlToWire,
    ::testing::Values(
        BlockCase{"NoParameters", {}, {}, ""},
        BlockCase{"NudgesInKeyOrder",
                  {"zoom", "pan", "tilt"},
                  {{kNone, kNone}, {kNone, kNone}, {kNone, kNone}},
                  "<parameter name=\"pan\"></parameter><parameter name=\"tilt\"></parameter>"
                  "<parameter name=\"zoom\"></parameter>"},
        BlockCase{
            "IntegerRange", {"pan"}, {{-170, 170}}, "<parameter name=\"pan\" min=\"-170\" max=\"170\"></parameter>"},
        BlockCase{"FractionsRoundToNearest",
                  {"tilt"},
                  {{-1.5, 2.4}},
                  "<parameter name=\"tilt\" min=\"-2\" max=\"2\"></parameter>"},
        BlockCase{"BoundsBeyond32BitsAreClamped",
                  {"zoom"},
                  {{-kInf, 1e12}},
                  "<parameter name=\"zoom\" min=\"-2147483648\" max=\"2147483647\"></parameter>"},
        BlockCase{"ANaNBoundWritesNoRange", {"pan"}, {{0, kNone}}, "<parameter name=\"pan\"></parameter>"}),
    [](const auto& info) { return std::string(info.param.what); });

struct WireCase {
  const char* what;
  std::string parameters;
  std::string block;
};

class RemoteControlFromWire : public ::testing::TestWithParam<WireCase> {};

TEST_P(RemoteControlFromWire, TheBlockHoldsTheIdAndEachNamedParameter) {
  const WireCase& c = GetParam();
  CountingAllocator allocator;
  QelProtocolRemoteControl* rc =
      QelProtocolRemoteControlConstructFromXmlString(RcXml("cam", c.parameters).c_str(), 0, allocator);
  ASSERT_NE(rc, nullptr);
  QelSourceRemoteControl control;
  ASSERT_NE(QelSourcePropertiesConstructFromProtocolRemoteControl(&control, rc, allocator), nullptr);
  EXPECT_EQ(Describe(&control), c.block);
  QelSourceRemoteControlDestruct(&control);
  QelProtocolRemoteControlDelete(rc);
}

INSTANTIATE_TEST_SUITE_P(
    Elements, RemoteControlFromWire,
    ::testing::Values(WireCase{"NoParameters", "", "cam{}"},
                      WireCase{"BothBoundsMakeARange",
                               "<parameter name=\"pan\" min=\"-170\" max=\"170\"/><parameter name=\"zoom\"/>",
                               "cam{pan::-170..170,zoom:}"},
                      WireCase{"OneBoundAloneIsNoRange", "<parameter name=\"tilt\" min=\"-30\"/>", "cam{tilt:}"},
                      WireCase{"TheFirstOfANameWins",
                               "<parameter name=\"pan\" min=\"1\" max=\"2\"/><parameter name=\"pan\"/>",
                               "cam{pan::1..2}"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(RemoteControlConversion, AnEmptyHandleGivesNoBlock) {
  CountingAllocator allocator;
  QelProtocolRemoteControl rc{};
  QelSourceRemoteControl control;
  EXPECT_EQ(QelSourcePropertiesConstructFromProtocolRemoteControl(&control, &rc, allocator), nullptr);
}

// What the wire carries comes back whole; the control mode does not travel.
TEST(RemoteControlConversion, ABlockComesBackWithoutItsModes) {
  CountingAllocator allocator;
  QelSourceRemoteControl control;
  ASSERT_NE(QelSourceRemoteControlConstructCStr(&control, "ptz", allocator), nullptr);
  QelSourceRemoteControlAddParameterRangeCStr(&control, "pan", "nudge", -170, 170);
  QelSourceRemoteControlAddParameterCStr(&control, "zoom", "nudge");
  QelProtocolRemoteControl rc;
  ASSERT_NE(QelProtocolRemoteControlConstructFromSourceProperties(&rc, &control, allocator), nullptr);
  QelSourceRemoteControl back;
  ASSERT_NE(QelSourcePropertiesConstructFromProtocolRemoteControl(&back, &rc, allocator), nullptr);
  EXPECT_EQ(Describe(&back), "ptz{pan::-170..170,zoom:}");
  QelSourceRemoteControlDestruct(&back);
  QelProtocolRemoteControlDestruct(&rc);
  QelSourceRemoteControlDestruct(&control);
}

TEST(RemoteControlConversion, EveryRefusedAllocationIsUndone) {
  CountingAllocator setup;
  QelSourceRemoteControl control;
  ASSERT_NE(QelSourceRemoteControlConstructCStr(&control, "ptz", setup), nullptr);
  QelSourceRemoteControlAddParameterRangeCStr(&control, "pan", "", -170, 170);
  QelSourceRemoteControlAddParameterCStr(&control, "zoom", "");
  std::size_t refusals = ForEachRefusal([&](RefusingAllocator& allocator) {
    QelProtocolRemoteControl rc;
    if (QelProtocolRemoteControlConstructFromSourceProperties(&rc, &control, allocator) == nullptr) return;
    QelSourceRemoteControl back;
    if (QelSourcePropertiesConstructFromProtocolRemoteControl(&back, &rc, allocator) != nullptr) {
      EXPECT_TRUE(QelSourceRemoteControlEqual(&back, &control));
      QelSourceRemoteControlDestruct(&back);
    }
    QelProtocolRemoteControlDestruct(&rc);
  });
  EXPECT_GT(refusals, 10u);
  QelSourceRemoteControlDestruct(&control);
}

// ---------------------------------------------------------------- sources

// A source as peers send it, with every member set; it round-trips exactly.
const std::string kFullSource = SourceXml(
    " id=\"1234\" idStr=\"cam-1\" secondaryId=\"99\" name=\"Camera\" type=\"video\" signal=\"main\" dyn=\"false\"",
    "<properties><name>position</name><value>front</value></properties>"
    "<properties><name>angle</name><value>wide</value></properties>"
    "<ssrcMap connId=\"2\"><ssrc>1234</ssrc><ssrc>99</ssrc></ssrcMap>"
    "<ssrcMap connId=\"65535\"><ssrc>4294967295</ssrc><ssrc>6</ssrc></ssrcMap>"
    "<rc id=\"ptz\"><parameter name=\"pan\" min=\"-170\" max=\"170\"></parameter>"
    "<parameter name=\"zoom\"></parameter></rc>");

const char kFullDescription[] =
    "id=cam-1 name=Camera type=2 signal=main dyn=0 ssrcs=[1234/99#2,4294967295/6#65535] "
    "params=[position=front,angle=wide] rc=ptz{pan::-170..170,zoom:}";

struct SourceCase {
  const char* what;
  std::string xml;
  const char* description;  // null: not convertible
};

class SourceFromWire : public ::testing::TestWithParam<SourceCase> {};

TEST_P(SourceFromWire, TheDescriptionCarriesEveryMember) {
  const SourceCase& c = GetParam();
  CountingAllocator allocator;
  QelProtocolSource* source = QelProtocolSourceConstructFromXmlString(c.xml.c_str(), 0, allocator);
  ASSERT_NE(source, nullptr);
  QelSourceDescription description;
  const QelBool converted = QelSourceDescriptionConstructFromProtocolSource(&description, source, allocator);
  if (c.description == nullptr) {
    EXPECT_FALSE(converted);
  } else {
    ASSERT_TRUE(converted);
    EXPECT_EQ(Describe(&description), c.description);
    QelSourceDescriptionDestruct(&description);
  }
  QelProtocolSourceDelete(source);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, SourceFromWire,
    ::testing::Values(
        SourceCase{"EveryMember", kFullSource, kFullDescription},
        SourceCase{"IdsAndSsrcFromTheAttributesWithoutMaps",
                   SourceXml(" id=\"7\" secondaryId=\"8\" type=\"streaming audio\" dyn=\"true\"", ""),
                   "id=7 name= type=1 signal= dyn=1 ssrcs=[7/8] params=[] rc={}"},
        SourceCase{"IdFromTheFirstUsableMap",
                   SourceXml(" type=\"audio\"",
                             "<ssrcMap><ssrc>3</ssrc></ssrcMap><ssrcMap><ssrc>5</ssrc><ssrc>6</ssrc><ssrc>9</ssrc>"
                             "</ssrcMap>"),
                   "id=5 name= type=0 signal= dyn=1 ssrcs=[5/6] params=[] rc={}"},
        SourceCase{"IdStrWithoutAnySsrcKeepsOneEntryOfZero", SourceXml(" idStr=\"x\" type=\"other\"", ""),
                   "id=x name= type=4 signal= dyn=1 ssrcs=[0] params=[] rc={}"},
        SourceCase{"ALaterPropertyOfANameReplacesItsValue",
                   SourceXml(" idStr=\"x\" type=\"video\"",
                             "<properties><name>a</name><value>1</value></properties>"
                             "<properties><name>a</name><value>2</value></properties>"),
                   "id=x name= type=2 signal= dyn=1 ssrcs=[0] params=[a=2] rc={}"},
        SourceCase{"TheTypeIsReadWithoutRegardToCase", SourceXml(" id=\"1\" type=\"Video\"", ""),
                   "id=1 name= type=2 signal= dyn=1 ssrcs=[1] params=[] rc={}"},
        SourceCase{"NoIdentityAtAll", SourceXml(" type=\"video\"", "<ssrcMap><ssrc>3</ssrc></ssrcMap>"), nullptr},
        SourceCase{"NoType", SourceXml(" id=\"1\"", ""), nullptr},
        SourceCase{"AnUnknownType", SourceXml(" id=\"1\" type=\"interactive video\"", ""), nullptr}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(SourceConversion, AnEmptyHandleGivesNoDescription) {
  CountingAllocator allocator;
  QelProtocolSource source{};
  QelSourceDescription description;
  EXPECT_FALSE(QelSourceDescriptionConstructFromProtocol(&description, &source, allocator));
}

TEST(SourceConversion, AFullSourceComesBackAsItCame) {
  CountingAllocator allocator;
  QelProtocolSource* source = QelProtocolSourceConstructFromXmlString(kFullSource.c_str(), 0, allocator);
  ASSERT_NE(source, nullptr);
  QelSourceDescription description;
  ASSERT_TRUE(QelSourceDescriptionConstructFromProtocol(&description, source, allocator));
  QelProtocolSource back;
  ASSERT_NE(QelProtocolSourceConstructFromSourceDescription(&back, &description, allocator), nullptr);
  EXPECT_EQ(Written(&back, allocator), kFullSource);
  QelProtocolSourceDestruct(&back);
  QelSourceDescriptionDestruct(&description);
  QelProtocolSourceDelete(source);
}

class SourceProtocolConversionsDescription {
 public:
  SourceProtocolConversionsDescription(const char* id, QelSourceType type, QelAllocator* allocator) {
    OwnedString text(id, allocator);
    EXPECT_NE(QelSourceDescriptionConstruct(&description_, type, text, allocator), nullptr);
  }
  ~SourceProtocolConversionsDescription() { QelSourceDescriptionDestruct(&description_); }
  SourceProtocolConversionsDescription(const SourceProtocolConversionsDescription&) = delete;
  SourceProtocolConversionsDescription& operator=(const SourceProtocolConversionsDescription&) = delete;
  QelSourceDescription* get() { return &description_; }
  QelSourceDescription* operator->() { return &description_; }

 private:
  QelSourceDescription description_;
};

// A description as a local source makes it: only the primary SSRC known,
// dynamic, nothing else set.
TEST(SourceConversion, ALocalSourceWritesItsEntryAsAMapOfTwo) {
  CountingAllocator allocator;
  SourceProtocolConversionsDescription local("17", QEL_SOURCETYPE_InteractiveAudio, allocator);
  QelSourceDescriptionSetPrimarySsrc(local.get(), 17);
  QelProtocolSource source;
  ASSERT_NE(QelProtocolSourceConstructFromGeneric(&source, local.get(), allocator), nullptr);
  EXPECT_EQ(Written(&source, allocator),
            SourceXml(" id=\"17\" idStr=\"17\" type=\"audio\"", "<ssrcMap><ssrc>17</ssrc><ssrc>0</ssrc></ssrcMap>"));
  QelProtocolSourceDestruct(&source);
}

TEST(SourceConversion, ADescriptionOfNoSourceTypeIsRefused) {
  CountingAllocator allocator;
  SourceProtocolConversionsDescription odd("1", QEL_SOURCETYPE_InteractiveVideo, allocator);
  odd->type = static_cast<QelSourceType>(6);
  QelProtocolSource source;
  EXPECT_EQ(QelProtocolSourceConstructFromGeneric(&source, odd.get(), allocator), nullptr);
}

// Every member a payload can carry, set on a description, comes back equal.
TEST(SourceConversion, ADescriptionComesBackEqual) {
  CountingAllocator allocator;
  SourceProtocolConversionsDescription camera("cam-2", QEL_SOURCETYPE_NoninteractiveVideo, allocator);
  ASSERT_TRUE(QelSourceDescriptionSetNameCStr(camera.get(), "Document camera"));
  ASSERT_TRUE(QelSourceDescriptionSetSignalCStr(camera.get(), "slides"));
  QelSourceDescriptionSetDynamic(camera.get(), false);
  QelVector_QelSourceSsrcClear(&camera->ssrcs);
  for (QelUint ssrc : {10u, 20u}) {
    QelSourceSsrc entry{ssrc, ssrc + 1, static_cast<QelUint16>(ssrc / 10), true, true};
    ASSERT_TRUE(QelVector_QelSourceSsrcPushBack(&camera->ssrcs, &entry));
  }
  QelPair_QelString__QelString pair;
  QelStringConstructCStr(&pair.first, "k", allocator);
  QelStringConstructCStr(&pair.second, "v", allocator);
  ASSERT_TRUE(QelSourceDescriptionSetParameter(camera.get(), &pair));
  QelPair_QelString__QelStringDestruct(&pair);
  QelSourceRemoteControl control;
  ASSERT_NE(QelSourceRemoteControlConstructCStr(&control, "ptz", allocator), nullptr);
  QelSourceRemoteControlAddParameterRangeCStr(&control, "tilt", "", -30, 30);
  ASSERT_TRUE(QelSourceDescriptionSetRemoteControl(camera.get(), &control));
  QelSourceRemoteControlDestruct(&control);

  QelProtocolSource source;
  ASSERT_NE(QelProtocolSourceConstructFromGeneric(&source, camera.get(), allocator), nullptr);
  QelSourceDescription back;
  ASSERT_TRUE(QelSourceDescriptionConstructFromProtocolSource(&back, &source, allocator));
  EXPECT_TRUE(QelSourceDescriptionEqual(&back, camera.get())) << Describe(&back) << "\n" << Describe(camera.get());
  QelSourceDescriptionDestruct(&back);
  QelProtocolSourceDestruct(&source);
}

TEST(SourceConversion, EveryRefusedAllocationIsUndone) {
  CountingAllocator setup;
  QelProtocolSource* wire = QelProtocolSourceConstructFromXmlString(kFullSource.c_str(), 0, setup);
  ASSERT_NE(wire, nullptr);
  QelSourceDescription full;
  ASSERT_TRUE(QelSourceDescriptionConstructFromProtocol(&full, wire, setup));
  std::size_t refusals = ForEachRefusal([&](RefusingAllocator& allocator) {
    QelSourceDescription description;
    if (QelSourceDescriptionConstructFromProtocol(&description, wire, allocator)) {
      EXPECT_EQ(Describe(&description), kFullDescription);
      QelSourceDescriptionDestruct(&description);
    }
    QelProtocolSource source;
    if (QelProtocolSourceConstructFromGeneric(&source, &full, allocator) != nullptr) {
      EXPECT_EQ(Written(&source, setup), kFullSource);
      QelProtocolSourceDestruct(&source);
    }
  });
  EXPECT_GT(refusals, 20u);
  QelSourceDescriptionDestruct(&full);
  QelProtocolSourceDelete(wire);
}

}  // namespace
