// What the component-properties binding does beyond the conformance test:
// the props element as presences and hello requests carry it, with its
// location and the session identities in the payload namespace.
#include "Protocol/QelProps.h"
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::Written;

constexpr char kProps[] = "http://www.zoket.com/ns/QelProps.xsd";
constexpr char kPayload[] = "http://www.zoket.com/ns/QelProtocol.xsd";

TEST(QelProps, TheElementIsPropsInTheProductsPropsNamespace) {
  EXPECT_STREQ(QelXsdGenElement_QelProps_props.name, "props");
  EXPECT_STREQ(QelXsdGenElement_QelProps_props.namespaceUri, kProps);
  EXPECT_EQ(QelXsdGenElement_QelProps_props.root, &QelXsdRoot_QelProps_props);
}

// What the endpoint hooks set and the room presence writes: a name, the pool,
// the location in arc-minutes and one identity per session property.
TEST(QelProps, APresencesPropsCarryNameLocationPoolAndIdentities) {
  CountingAllocator allocator;
  QelComponentProperties props;
  ASSERT_NE(QelComponentPropertiesConstruct(&props, allocator), nullptr);
  ASSERT_NE(QelComponentPropertiesSetNameCStr(&props, "Ann & Bo"), nullptr);
  ASSERT_NE(QelComponentPropertiesSetPoolCStr(&props, "eu-1"), nullptr);
  QelGeoCoords location;
  ASSERT_NE(QelGeoCoordsConstruct(&location, allocator), nullptr);
  ASSERT_NE(QelGeoCoordsSetLatitude(&location, 3151), nullptr);  // 52.52 degrees
  ASSERT_NE(QelGeoCoordsSetLongitude(&location, -8), nullptr);   // -0.14 degrees
  ASSERT_NE(QelComponentPropertiesSetLoc(&props, &location), nullptr);
  QelProtocolIdentity identity;
  ASSERT_NE(QelProtocolIdentityConstructFromNameVersionCStr(&identity, "ZoketTechnology", "4.1.12.8", allocator),
            nullptr);
  QelVector_QelProtocolIdentity identities;
  QelVector_QelProtocolIdentityConstructN(&identities, 1, &identity, allocator);
  ASSERT_NE(QelComponentPropertiesSetId(&props, &identities), nullptr);
  const std::string payload = std::string(" xmlns=\"") + kPayload + "\"";
  const std::string content =
      "<name>Ann &amp; Bo</name><pool>eu-1</pool><loc lat=\"3151\" lon=\"-8\"></loc>"
      "<id><name" +
      payload + ">ZoketTechnology</name><version" + payload + ">4.1.12.8</version></id></props>";
  // The hello writer declares the props namespace on the element it names.
  EXPECT_EQ(Written(
                [&](QelString* o) {
                  return QelComponentPropertiesSerializeElement(&props, "props", "", kProps, kProps, 0, o);
                },
                allocator),
            std::string("<props xmlns=\"") + kProps + "\">" + content);
  EXPECT_EQ(Written([&](QelString* o) { return QelComponentPropertiesSerializeGlobalElement(&props, kProps, 0, o); },
                    allocator),
            "<props>" + content);
  QelVector_QelProtocolIdentityDestruct(&identities);
  QelProtocolIdentityDestruct(&identity);
  QelGeoCoordsDestruct(&location);
  QelComponentPropertiesDestruct(&props);
}

// The room service reads whether a name is present and sends a new props
// element with that member only; the shared original keeps its pool.
TEST(QelProps, PropsCarryingOnlyTheNameAreBuiltFromReadOnes) {
  CountingAllocator allocator;
  const std::string text = std::string("<props xmlns=\"") + kProps +
                           "\"><name>Ann</name><pool>eu-1</pool><link>l</link><instance>2</instance>"
                           "<future>kept</future></props>";
  QelComponentProperties* read = QelComponentPropertiesConstructFromXmlString(text.c_str(), 0, allocator);
  ASSERT_NE(read, nullptr);
  const QelString* name = QelComponentPropertiesContentGetName(QelComponentPropertiesGetContent(read));
  ASSERT_NE(name, nullptr);
  QelComponentProperties named;
  ASSERT_NE(QelComponentPropertiesConstruct(&named, allocator), nullptr);
  ASSERT_NE(QelComponentPropertiesSetName(&named, name), nullptr);
  EXPECT_EQ(Written([&](QelString* o) { return QelComponentPropertiesEncodeRoot(&named, 0, o); }, allocator),
            std::string("<props xmlns=\"") + kProps + "\"><name>Ann</name></props>");
  EXPECT_EQ(
      Written([&](QelString* o) { return QelComponentPropertiesEncodeRoot(read, 0, o); }, allocator),
      std::string("<props xmlns=\"") + kProps +
          "\"><name>Ann</name><pool>eu-1</pool><link>l</link><instance>2</instance><future>kept</future></props>");
  QelComponentPropertiesDestruct(&named);
  QelComponentPropertiesDelete(read);
}

}  // namespace
