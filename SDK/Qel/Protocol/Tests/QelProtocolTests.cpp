// What the signalling payload binding does beyond the conformance test: the
// forms in which SCIP and VUDU writers embed its records, the namespace each
// child declares, and the hand-written helpers.
#include "Protocol/QelProtocol.h"
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::ForEachRefusal;
using qel::test::RefusingAllocator;
using qel::test::Written;

constexpr char kNs[] = "http://www.zoket.com/ns/QelProtocol.xsd";
constexpr char kOther[] = "urn:other";

std::string Text(const QelString* string) {
  return string == nullptr ? "(absent)" : std::string(QelStringCStr(string), string->length);
}

TEST(QelProtocol, TheNamespaceIsTheOneTheTablesCarry) {
  EXPECT_STREQ(QelXsdType_QelProtocolHeaderInfo.namespaceUri, kNs);
  EXPECT_STREQ(QelXsdGenElement_QelProtocol_source.namespaceUri, kNs);
}

struct HeaderInfo : ::testing::Test {
  CountingAllocator allocator;
  QelProtocolDialogId id;
  QelProtocolHeaderInfo header;

  void SetUp() override {
    ASSERT_NE(QelProtocolDialogIdConstructFromLocal(&id, 7, allocator), nullptr);
    ASSERT_NE(QelProtocolHeaderInfoConstructFromDialogId(&header, &id, allocator), nullptr);
  }
  void TearDown() override {
    QelProtocolHeaderInfoDestruct(&header);
    QelProtocolDialogIdDestruct(&id);
  }
  std::string Serialized(const char* name, const char* declare, const char* inForce, QelUint flags) {
    return Written(
        [&](QelString* o) { return QelProtocolHeaderInfoSerialize(&header, name, "", declare, inForce, flags, o); },
        allocator);
  }
};

// The command and reply writers call the header info without a name: only its
// children, which declare the payload namespace where another is in force.
TEST_F(HeaderInfo, WithoutANameOnlyTheChildrenAreWrittenInThePayloadNamespace) {
  const std::string dialog = "<local>7</local></dialogId>";
  EXPECT_EQ(Serialized("", "", kOther, 0), std::string("<dialogId xmlns=\"") + kNs + "\">" + dialog);
  EXPECT_EQ(Serialized("", "", kNs, 0), "<dialogId>" + dialog);
  ASSERT_NE(QelProtocolHeaderInfoSetIsFocus(&header, true), nullptr);
  QelProtocolAuthenticationInfo auth;
  ASSERT_NE(QelProtocolAuthenticationInfoConstructWithTextCStr(&auth, "t<k", allocator), nullptr);
  ASSERT_NE(QelProtocolHeaderInfoSetAuthinfo(&header, &auth), nullptr);
  QelProtocolAuthenticationInfoDestruct(&auth);
  EXPECT_EQ(Serialized("", "", kNs, 0), "<dialogId>" + dialog + "<authinfo>t&lt;k</authinfo>");
  EXPECT_EQ(Serialized("", "", kNs, 1), "<dialogId>" + dialog + "<auth>t&lt;k</auth>");
  EXPECT_EQ(Serialized("", "", kOther, 1),
            std::string("<dialogId xmlns=\"") + kNs + "\">" + dialog + "<auth xmlns=\"" + kNs + "\">t&lt;k</auth>");
}

TEST_F(HeaderInfo, WithANameTheFocusFlagAndKeptAttributesComeFirst) {
  ASSERT_NE(QelProtocolDialogIdSetRemote(&id, 9), nullptr);
  // The header shares the dialog id it was built from; the change made the
  // caller's own copy.
  EXPECT_EQ(Serialized("h", "", kNs, 0), "<h><dialogId><local>7</local></dialogId></h>");
  ASSERT_NE(QelProtocolHeaderInfoSetDialogId(&header, &id), nullptr);
  ASSERT_NE(QelProtocolHeaderInfoSetIsFocus(&header, false), nullptr);
  ASSERT_NE(QelProtocolHeaderInfoSetUnparsedCStr(&header, "x"), nullptr);
  EXPECT_EQ(Serialized("h", kNs, kNs, 0), std::string("<h xmlns=\"") + kNs +
                                              "\" isFocus=\"false\" unparsed=\"x\"><dialogId><local>7</local>"
                                              "<remote>9</remote></dialogId></h>");
}

TEST_F(HeaderInfo, AReadHeaderWithoutFocusHasNoFocusFlag) {
  const std::string text = std::string("<headerInfo xmlns=\"") + kNs +
                           "\"><dialogId><local>1</local><remote>2</remote></dialogId><auth>a</auth></headerInfo>";
  QelProtocolHeaderInfo* read = QelProtocolHeaderInfoConstructFromXmlString(text.c_str(), 0, allocator);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(QelProtocolHeaderInfoAttributesGetIsFocus(QelProtocolHeaderInfoGetAttributes(read)), nullptr);
  const QelProtocolHeaderInfoContent* content = QelProtocolHeaderInfoGetContent(read);
  const QelProtocolDialogIdContent* dialog =
      QelProtocolDialogIdGetContent(QelProtocolHeaderInfoContentGetDialogId(content));
  EXPECT_EQ(*QelProtocolDialogIdContentGetLocal(dialog), 1u);
  EXPECT_EQ(*QelProtocolDialogIdContentGetRemote(dialog), 2u);
  EXPECT_EQ(Text(QelProtocolAuthenticationInfoGetText(QelProtocolHeaderInfoContentGetAuthinfo(content))), "a");
  QelProtocolHeaderInfoDelete(read);
}

TEST(QelProtocolVersionMismatch, AttributesInOrderThenTheKeptChildrenAsTheyCame) {
  CountingAllocator allocator;
  QelProtocolVersionMismatch mismatch;
  ASSERT_NE(QelProtocolVersionMismatchConstructFromIdCurrentVersionCStr(&mismatch, "a\"&<b", 4000000000u, allocator),
            nullptr);
  QelVector_QelString kept;
  QelVector_QelStringConstructDefault(&kept, allocator);
  ASSERT_TRUE(QelVector_QelStringAppendCStr(&kept, "<why xmlns=\"urn:w\">old &amp; new</why>", false));
  ASSERT_NE(QelProtocolVersionMismatchSetKept(&mismatch, &kept), nullptr);
  ASSERT_NE(QelProtocolVersionMismatchSetUnparsedCStr(&mismatch, "r"), nullptr);
  EXPECT_EQ(
      Written([&](QelString* o) { return QelProtocolVersionMismatchSerialize(&mismatch, "verMis", "", "", kNs, 1, o); },
              allocator),
      "<verMis id=\"a&quot;&amp;&lt;b\" currentVersion=\"4000000000\" unparsed=\"r\">"
      "<why xmlns=\"urn:w\">old &amp; new</why></verMis>");
  QelVector_QelStringDestruct(&kept);
  QelProtocolVersionMismatchDestruct(&mismatch);
}

TEST(QelProtocolIdentity, EachIdentityIsOneElementWithShortChildNamesInTheCompactForm) {
  CountingAllocator allocator;
  QelVector_QelProtocolIdentity identities;
  QelVector_QelProtocolIdentityConstructDefault(&identities, allocator);
  const char* pairs[][2] = {{"ZoketTechnology", "4.1.12.8"}, {"os", "Linux"}};
  for (const auto& pair : pairs) {
    QelProtocolIdentity identity;
    ASSERT_NE(QelProtocolIdentityConstructFromNameVersionCStr(&identity, pair[0], pair[1], allocator), nullptr);
    ASSERT_TRUE(QelVector_QelProtocolIdentityPushBack(&identities, &identity));
    QelProtocolIdentityDestruct(&identity);
  }
  ASSERT_NE(QelProtocolIdentitySetUnparsedCStr(QelVector_QelProtocolIdentityAt(&identities, 1), "u"), nullptr);
  auto serialized = [&](QelUint flags, const char* inForce) {
    return Written(
        [&](QelString* o) {
          return QelVector_QelProtocolIdentitySerialize(&identities, "id", "", "", inForce, flags, o);
        },
        allocator);
  };
  EXPECT_EQ(serialized(1, kNs),
            "<id><n>ZoketTechnology</n><v>4.1.12.8</v></id><id unparsed=\"u\"><n>os</n><v>Linux</v></id>");
  EXPECT_EQ(serialized(0, kNs),
            "<id><name>ZoketTechnology</name><version>4.1.12.8</version></id>"
            "<id unparsed=\"u\"><name>os</name><version>Linux</version></id>");
  const std::string declared = std::string(" xmlns=\"") + kNs + "\"";
  EXPECT_EQ(serialized(1, kOther), "<id><n" + declared + ">ZoketTechnology</n><v" + declared + ">4.1.12.8</v></id>" +
                                       "<id unparsed=\"u\"><n" + declared + ">os</n><v" + declared + ">Linux</v></id>");
  // A deep copy shares no identity with its source.
  QelVector_QelProtocolIdentity clone;
  ASSERT_NE(QelVector_QelProtocolIdentityConstructClone(&clone, &identities), nullptr);
  EXPECT_FALSE(QelProtocolIdentityEqual(clone.begin, identities.begin));
  QelVector_QelProtocolIdentityDestruct(&clone);
  QelVector_QelProtocolIdentityDestruct(&identities);
}

TEST(QelProtocolProperty, APropertyFromTwoTextsGivesThemBackAsAPair) {
  CountingAllocator allocator;
  QelProtocolProperty property;
  ASSERT_NE(QelProtocolPropertyConstructFromStrings(&property, "paused", "true", allocator), nullptr);
  QelPair_QelString__QelString pair;
  ASSERT_NE(QelPairConstructFromProtocolProperty(&pair, &property), nullptr);
  EXPECT_EQ(Text(&pair.first), "paused");
  EXPECT_EQ(Text(&pair.second), "true");
  QelPair_QelString__QelStringDestruct(&pair);
  QelProtocolPropertyDestruct(&property);
  // An empty handle gives no pair.
  QelProtocolProperty empty{};
  EXPECT_EQ(QelPairConstructFromProtocolProperty(&pair, &empty), nullptr);
}

TEST(QelProtocolProperty, EveryRefusedAllocationIsAnsweredWithNothingLeft) {
  const std::size_t runs = ForEachRefusal([](RefusingAllocator& allocator) {
    QelProtocolProperty property;
    if (QelProtocolPropertyConstructFromStrings(&property, "a name long enough for the heap", "and its value",
                                                allocator) == nullptr) {
      return;
    }
    QelPair_QelString__QelString pair;
    if (QelPairConstructFromProtocolProperty(&pair, &property) != nullptr) QelPair_QelString__QelStringDestruct(&pair);
    QelProtocolPropertyDestruct(&property);
  });
  EXPECT_GT(runs, 2u);
}

TEST(QelProtocolProperty, AVectorWritesOneElementPerPropertyUnderTheGivenName) {
  CountingAllocator allocator;
  QelVector_QelProtocolProperty properties;
  QelVector_QelProtocolPropertyConstructDefault(&properties, allocator);
  ASSERT_TRUE(QelVector_QelProtocolPropertyReserve(&properties, 2));
  for (const char* name : {"a", "b&"}) {
    QelProtocolProperty property;
    ASSERT_NE(QelProtocolPropertyConstructFromStrings(&property, name, "v", allocator), nullptr);
    ASSERT_TRUE(QelVector_QelProtocolPropertyPushBack(&properties, &property));
    QelProtocolPropertyDestruct(&property);
  }
  EXPECT_EQ(Written(
                [&](QelString* o) {
                  return QelVector_QelProtocolPropertySerialize(&properties, "attributes", "", "", kNs, 0, o);
                },
                allocator),
            "<attributes><name>a</name><value>v</value></attributes>"
            "<attributes><name>b&amp;</name><value>v</value></attributes>");
  QelVector_QelProtocolPropertyDestruct(&properties);
}

TEST(QelProtocolShowParameters, AGetterPerElementAnswersNullWhenItIsAbsent) {
  CountingAllocator allocator;
  const std::string text = std::string("<params xmlns=\"") + kNs +
                           "\"><windowSize><width>640</width><height>360</height></windowSize>"
                           "<framesPerSec>30</framesPerSec><minBandwidth>128</minBandwidth>"
                           "<connectionId>4</connectionId><later xmlns=\"urn:l\"></later></params>";
  QelProtocolShowParameters* read = QelProtocolShowParametersConstructFromXmlString(text.c_str(), 0, allocator);
  ASSERT_NE(read, nullptr);
  const QelProtocolShowParametersContent* content = QelProtocolShowParametersGetContent(read);
  const QelProtocolResolutionContent* window =
      QelProtocolResolutionGetContent(QelProtocolShowParametersContentGetWindowSize(content));
  EXPECT_EQ(*QelProtocolResolutionContentGetWidth(window), 640u);
  EXPECT_EQ(*QelProtocolResolutionContentGetHeight(window), 360u);
  EXPECT_EQ(*QelProtocolShowParametersContentGetFramesPerSec(content), 30u);
  EXPECT_EQ(*QelProtocolShowParametersContentGetMinBandwidth(content), 128u);
  EXPECT_EQ(*QelProtocolShowParametersContentGetConnectionId(content), 4u);
  EXPECT_EQ(QelProtocolShowParametersContentGetMinWindowSize(content), nullptr);
  EXPECT_EQ(QelProtocolShowParametersContentGetPixelRate(content), nullptr);
  EXPECT_EQ(QelProtocolShowParametersContentGetPreference(content), nullptr);
  EXPECT_EQ(QelProtocolShowParametersContentGetTemporalSpatialTradeoff(content), nullptr);
  EXPECT_EQ(Written([&](QelString* o) { return QelProtocolShowParametersEncodeRoot(read, 0, o); }, allocator), text);
  QelProtocolShowParametersDelete(read);
}

// A source as the VUDU and SCIP peers send it: ids, properties, one SSRC map
// per entry and the camera's remote-control ranges.
TEST(QelProtocolSource, ASourceWithEveryPartIsReadAndWrittenBackAsItCame) {
  CountingAllocator allocator;
  const std::string text =
      std::string("<source xmlns=\"") + kNs +
      "\" id=\"3\" idStr=\"cam-1\" name=\"Camera\" type=\"video\" dyn=\"true\">"
      "<properties><name>ZoketCameraPosition</name><value>front</value></properties>"
      "<ssrcMap connId=\"2\"><ssrc>1234</ssrc><ssrc>4294967295</ssrc></ssrcMap><ssrcMap><ssrc>5</ssrc></ssrcMap>"
      "<rc id=\"ptz\"><parameter name=\"pan\" min=\"-170\" max=\"170\"></parameter>"
      "<parameter name=\"zoom\"></parameter></rc></source>";
  QelProtocolSource* source = QelProtocolSourceConstructFromXmlString(text.c_str(), 0, allocator);
  ASSERT_NE(source, nullptr);
  const QelProtocolSourceAttributes* attributes = QelProtocolSourceGetAttributes(source);
  EXPECT_EQ(*QelProtocolSourceAttributesGetId(attributes), 3u);
  EXPECT_EQ(QelProtocolSourceAttributesGetSecondaryId(attributes), nullptr);
  EXPECT_EQ(Text(QelProtocolSourceAttributesGetType(attributes)), "video");
  const QelProtocolSourceContent* content = QelProtocolSourceGetContent(source);
  const QelVector_QelProtocolSsrcMap* maps = QelProtocolSourceContentGetSsrcMap(content);
  ASSERT_EQ(QelVector_QelProtocolSsrcMapSize(maps), 2u);
  const QelVector_QelUint* ssrcs = QelProtocolSsrcMapContentGetSsrc(QelProtocolSsrcMapGetContent(maps->begin));
  ASSERT_EQ(QelVector_QelUintSize(ssrcs), 2u);
  EXPECT_EQ(ssrcs->begin[1], 4294967295u);
  EXPECT_EQ(*QelProtocolSsrcMapAttributesGetConnId(QelProtocolSsrcMapGetAttributes(maps->begin)), 2u);
  EXPECT_EQ(QelProtocolSsrcMapAttributesGetConnId(QelProtocolSsrcMapGetAttributes(maps->begin + 1)), nullptr);
  EXPECT_EQ(Written([&](QelString* o) { return QelProtocolSourceEncodeRoot(source, 0, o); }, allocator), text);
  QelProtocolSourceDelete(source);
}

TEST(QelProtocolSsrcMap, SettingTheListOfASharedMapLeavesTheOtherHolderAlone) {
  CountingAllocator allocator;
  QelProtocolSsrcMap map;
  ASSERT_NE(QelProtocolSsrcMapConstruct(&map, allocator), nullptr);
  QelVector_QelUint ssrcs;
  QelVector_QelUintConstructDefault(&ssrcs, allocator);
  for (QelUint ssrc : {11u, 12u}) ASSERT_TRUE(QelVector_QelUintPushBack(&ssrcs, &ssrc));
  ASSERT_NE(QelProtocolSsrcMapSetSsrc(&map, &ssrcs), nullptr);
  ASSERT_NE(QelProtocolSsrcMapSetConnId(&map, 65535), nullptr);
  QelProtocolSsrcMap shared;
  QelProtocolSsrcMapConstructCopy(&shared, &map);
  QelVector_QelUintClear(&ssrcs);
  ASSERT_NE(QelProtocolSsrcMapSetSsrc(&shared, &ssrcs), nullptr);
  auto written = [&](const QelProtocolSsrcMap* x) {
    return Written([&](QelString* o) { return QelProtocolSsrcMapSerialize(x, "m", "", "", kNs, 0, o); }, allocator);
  };
  EXPECT_EQ(written(&map), "<m connId=\"65535\"><ssrc>11</ssrc><ssrc>12</ssrc></m>");
  EXPECT_EQ(written(&shared), "<m connId=\"65535\"></m>");
  QelVector_QelUintDestruct(&ssrcs);
  QelProtocolSsrcMapDestruct(&shared);
  QelProtocolSsrcMapDestruct(&map);
}

// The source description binding writes the rc child through the scoped
// writer with its own namespace decision.
TEST(QelProtocolRemoteControl, TheScopedWriterDeclaresWhatItIsGiven) {
  CountingAllocator allocator;
  QelProtocolRemoteControl rc;
  ASSERT_NE(QelProtocolRemoteControlConstructDefault(&rc, allocator), nullptr);
  ASSERT_NE(QelProtocolRemoteControlSetIdCStr(&rc, "1"), nullptr);
  QelProtocolRemoteControlParameter tilt;
  ASSERT_NE(QelProtocolRemoteControlParameterConstructFromNameCStr(&tilt, "tilt", allocator), nullptr);
  ASSERT_NE(QelProtocolRemoteControlParameterSetMin(&tilt, -30), nullptr);
  QelVector_QelProtocolRemoteControlParameter parameters;
  QelVector_QelProtocolRemoteControlParameterConstructN(&parameters, 1, &tilt, allocator);
  ASSERT_NE(QelProtocolRemoteControlSetParameter(&rc, &parameters), nullptr);
  EXPECT_EQ(
      Written([&](QelString* o) { return QelProtocolRemoteControlSerializeScoped(&rc, "rc", "", kNs, kNs, 0, o); },
              allocator),
      std::string("<rc xmlns=\"") + kNs + "\" id=\"1\"><parameter name=\"tilt\" min=\"-30\"></parameter></rc>");
  QelVector_QelProtocolRemoteControlParameterDestruct(&parameters);
  QelProtocolRemoteControlParameterDestruct(&tilt);
  QelProtocolRemoteControlDestruct(&rc);
}

TEST(QelProtocolModule, StartsAndStopsUseCounted) {
  ASSERT_TRUE(QelProtocolSchemasInitialize());
  ASSERT_TRUE(QelProtocolSchemasInitialize());
  QelProtocolSchemasUninitialize();
  QelProtocolSchemasUninitialize();
  ASSERT_TRUE(QelProtocolSchemasInitialize());
  QelProtocolSchemasUninitialize();
}

}  // namespace
