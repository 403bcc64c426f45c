// Show parameters between the plain record and the "params" payload element:
// which child stands for which member, round trips, absent children and
// refused allocations.
#include "Protocol/QelProtocol.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::ForEachRefusal;
using qel::test::RefusingAllocator;

constexpr char kShowParametersConversionsNs[] = "http://www.zoket.com/ns/QelProtocol.xsd";
constexpr QelUint kShowParametersConversionsAllMembers = 0x7FF;
constexpr QelUint kShowParametersConversionsMax = 0xFFFFFFFF;

const QelUint kBits[] = {
    QEL_SHOWPARAMETERS_Preference,      QEL_SHOWPARAMETERS_WindowSize,
    QEL_SHOWPARAMETERS_FramesPerSec,    QEL_SHOWPARAMETERS_PixelRate,
    QEL_SHOWPARAMETERS_Bandwidth,       QEL_SHOWPARAMETERS_MinWindowSize,
    QEL_SHOWPARAMETERS_MinFramesPerSec, QEL_SHOWPARAMETERS_MinPixelRate,
    QEL_SHOWPARAMETERS_MinBandwidth,    QEL_SHOWPARAMETERS_TemporalSpatialTradeoff,
    QEL_SHOWPARAMETERS_ConnectionId,
};

// Every member present, each word a different number.
QelShowParameters Numbered() {
  return {kShowParametersConversionsAllMembers, 1, {2, 3}, 4, 5, 6, {7, 8}, 9, 10, 11, 12, 13};
}

// Every word of the record the same value.
QelShowParameters Filled(QelUint presence, QelUint value) {
  return {presence, value, {value, value}, value, value, value, {value, value}, value, value, value, value, value};
}

std::string Encoded(const QelProtocolShowParameters* element, QelUint flags, QelAllocator* allocator) {
  QelString output;
  QelStringConstructDefault(&output, allocator);
  EXPECT_TRUE(QelProtocolShowParametersEncodeRoot(element, flags, &output));
  std::string text(QelStringCStr(&output), output.length);
  QelStringDestruct(&output);
  return text;
}

std::string Document(const std::string& children) {
  return std::string("<params xmlns=\"") + kShowParametersConversionsNs + "\">" + children + "</params>";
}

struct ShowParametersConversions : ::testing::Test {
  CountingAllocator allocator;

  // The record read from a document, starting from words that absent
  // members must leave as they are.
  QelShowParameters Read(const std::string& text, QelUint untouched = 0xABABABAB) {
    QelShowParameters parameters = Filled(kShowParametersConversionsAllMembers, untouched);
    QelProtocolShowParameters* element = QelProtocolShowParametersConstructFromXmlString(text.c_str(), 0, allocator);
    EXPECT_NE(element, nullptr) << text;
    if (element == nullptr) return parameters;
    EXPECT_EQ(QelShowParametersConstructFromProtocol(&parameters, element), &parameters);
    QelProtocolShowParametersDelete(element);
    return parameters;
  }

  std::string Written(const QelShowParameters& parameters, QelUint flags) {
    QelProtocolShowParameters element;
    EXPECT_NE(QelProtocolShowParametersConstructFromShowParameters(&element, &parameters, allocator), nullptr);
    const std::string text = Encoded(&element, flags, allocator);
    QelProtocolShowParametersDestruct(&element);
    return text;
  }

  QelShowParameters RoundTrip(const QelShowParameters& parameters) {
    QelProtocolShowParameters element;
    EXPECT_EQ(QelProtocolShowParametersConstructFromGeneric(&element, &parameters, allocator), &element);
    QelShowParameters back = Filled(kShowParametersConversionsAllMembers, 0x5A5A5A5A);
    EXPECT_EQ(QelProtocolShowParametersToGeneric(&back, &element), &back);
    QelProtocolShowParametersDestruct(&element);
    return back;
  }
};

const char kAllChildren[] =
    "<windowSize><width>2</width><height>3</height></windowSize><framesPerSec>4</framesPerSec>"
    "<pixelRate>5</pixelRate><preference>1</preference><bandwidth>6</bandwidth>"
    "<minWindowSize><width>7</width><height>8</height></minWindowSize><minFramesPerSec>9</minFramesPerSec>"
    "<minPixelRate>10</minPixelRate><minBandwidth>11</minBandwidth>"
    "<temporalSpatialTradeoff>12</temporalSpatialTradeoff><connectionId>13</connectionId>";

TEST_F(ShowParametersConversions, EachChildGivesItsOwnMember) {
  const QelShowParameters read = Read(Document(kAllChildren));
  const QelShowParameters expected = Numbered();
  EXPECT_EQ(read.presence, kShowParametersConversionsAllMembers);
  EXPECT_EQ(std::memcmp(&read, &expected, sizeof read), 0);
}

TEST_F(ShowParametersConversions, EachMemberGivesItsOwnChildInSchemaOrder) {
  EXPECT_EQ(Written(Numbered(), 0), Document(kAllChildren));
}

TEST_F(ShowParametersConversions, TheCompactFormCarriesTheShortNames) {
  const std::string shortChildren =
      "<windowSize><width>2</width><height>3</height></windowSize><framesPerSec>4</framesPerSec>"
      "<pixelRate>5</pixelRate><pref>1</pref><bandwidth>6</bandwidth>"
      "<minWindowSize><width>7</width><height>8</height></minWindowSize><mfps>9</mfps>"
      "<minPixelRate>10</minPixelRate><minBandwidth>11</minBandwidth><tsto>12</tsto>"
      "<connectionId>13</connectionId>";
  EXPECT_EQ(Written(Numbered(), 1), Document(shortChildren));
  const QelShowParameters read = Read(Document(shortChildren));
  const QelShowParameters expected = Numbered();
  EXPECT_EQ(std::memcmp(&read, &expected, sizeof read), 0);
}

TEST_F(ShowParametersConversions, AbsentChildrenLeaveTheirMembersAbsentAndTheirWordsAlone) {
  const QelShowParameters none = Read(Document(""));
  EXPECT_EQ(none.presence, 0u);
  const QelShowParameters untouched = Filled(kShowParametersConversionsAllMembers, 0xABABABAB);
  EXPECT_EQ(std::memcmp(&none.preference, &untouched.preference, sizeof none - sizeof none.presence), 0);

  const QelShowParameters some =
      Read(Document("<pixelRate>0</pixelRate><minWindowSize><width>0</width>"
                    "<height>4294967295</height></minWindowSize>"));
  EXPECT_EQ(some.presence, QEL_SHOWPARAMETERS_PixelRate | QEL_SHOWPARAMETERS_MinWindowSize);
  EXPECT_EQ(some.pixelRate, 0u);
  EXPECT_EQ(some.minWindowSize.width, 0u);
  EXPECT_EQ(some.minWindowSize.height, kShowParametersConversionsMax);
  EXPECT_EQ(some.windowSize.width, 0xABABABABu);
}

TEST_F(ShowParametersConversions, AttributesAndChildrenWithoutAMemberAreLeftOut) {
  const std::string text = std::string("<params xmlns=\"") + kShowParametersConversionsNs +
                           "\" extra=\"1\"><bandwidth>64000</bandwidth><other xmlns=\"urn:o\">7</other></params>";
  const QelShowParameters read = Read(text);
  EXPECT_EQ(read.presence, QEL_SHOWPARAMETERS_Bandwidth);
  EXPECT_EQ(read.bandwidth, 64000u);
}

TEST_F(ShowParametersConversions, AnEmptyHandleGivesARecordWithNothingPresent) {
  QelProtocolShowParameters empty{};
  QelShowParameters parameters = Numbered();
  EXPECT_EQ(QelProtocolShowParametersToGeneric(&parameters, &empty), &parameters);
  EXPECT_EQ(parameters.presence, 0u);
  EXPECT_EQ(parameters.connectionId, 13u);
}

TEST_F(ShowParametersConversions, ARecordWithNothingPresentGivesAnElementWithoutChildren) {
  EXPECT_EQ(Written(Filled(0, 1), 0), Document(""));
}

TEST_F(ShowParametersConversions, OnlyTheMembersOfTheRecordTravel) {
  // Bits no member stands for are never set in a record read back.
  const QelShowParameters back = RoundTrip(Filled(0xFFFFFFFF, 42));
  EXPECT_EQ(back.presence, kShowParametersConversionsAllMembers);
  const QelShowParameters expected = Filled(kShowParametersConversionsAllMembers, 42);
  EXPECT_TRUE(QelShowParametersEqual(&back, &expected));
}

TEST_F(ShowParametersConversions, EveryMemberAloneAndAllTogetherSurviveTheRoundTrip) {
  for (QelUint value : {0u, 1u, 4096u, kShowParametersConversionsMax}) {
    for (QelUint bit : kBits) {
      SCOPED_TRACE(testing::Message() << "bit " << bit << " value " << value);
      const QelShowParameters parameters = Filled(bit, value);
      const QelShowParameters back = RoundTrip(parameters);
      EXPECT_EQ(back.presence, bit);
      EXPECT_TRUE(QelShowParametersEqual(&back, &parameters));
    }
    SCOPED_TRACE(testing::Message() << "all, value " << value);
    const QelShowParameters all = Filled(kShowParametersConversionsAllMembers, value);
    const QelShowParameters allBack = RoundTrip(all);
    EXPECT_TRUE(QelShowParametersEqual(&allBack, &all));
  }
  const QelShowParameters numbered = Numbered();
  const QelShowParameters back = RoundTrip(numbered);
  EXPECT_EQ(std::memcmp(&back, &numbered, sizeof back), 0);
}

TEST_F(ShowParametersConversions, BothSpellingsBuildTheSameElement) {
  const QelShowParameters parameters = Numbered();
  QelProtocolShowParameters generic;
  QelProtocolShowParameters named;
  ASSERT_NE(QelProtocolShowParametersConstructFromGeneric(&generic, &parameters, allocator), nullptr);
  ASSERT_NE(QelProtocolShowParametersConstructFromShowParameters(&named, &parameters, allocator), nullptr);
  EXPECT_EQ(Encoded(&generic, 0, allocator), Encoded(&named, 0, allocator));
  QelShowParameters viaGeneric = Filled(0, 0);
  QelShowParameters viaProtocol = Filled(0, 1);
  QelProtocolShowParametersToGeneric(&viaGeneric, &named);
  QelShowParametersConstructFromProtocol(&viaProtocol, &generic);
  EXPECT_EQ(std::memcmp(&viaGeneric, &viaProtocol, sizeof viaGeneric), 0);
  QelProtocolShowParametersDestruct(&named);
  QelProtocolShowParametersDestruct(&generic);
}

TEST(ShowParametersConversionsMemory, ARefusedAllocationLeavesAnEmptyHandleAndNothingBehind) {
  const QelShowParameters parameters = Numbered();
  const std::size_t refusals = ForEachRefusal([&](RefusingAllocator& allocator) {
    QelProtocolShowParameters element;
    std::memset(&element, 0x5C, sizeof element);
    if (QelProtocolShowParametersConstructFromGeneric(&element, &parameters, allocator) == nullptr) {
      EXPECT_EQ(element.ref, nullptr);
      EXPECT_EQ(element.object, nullptr);
      QelProtocolShowParametersDestruct(&element);  // does nothing
      return;
    }
    EXPECT_EQ(allocator.refused(), 0u);
    QelShowParameters back = Filled(0, 0);
    QelProtocolShowParametersToGeneric(&back, &element);
    EXPECT_TRUE(QelShowParametersEqual(&back, &parameters));
    QelProtocolShowParametersDestruct(&element);
  });
  // The element, its content and both resolutions each take their own blocks.
  EXPECT_GE(refusals, 4u);
}

}  // namespace
