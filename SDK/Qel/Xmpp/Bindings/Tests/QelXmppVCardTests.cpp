// What the vcard-temp binding does beyond the conformance test: a card's
// properties kept as they came (repeated and unordered), the all groups read
// in any order and written in member order, the properties that do not fit
// the model, xCard's list of cards, and the choice members' names.
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"
#include "Xmpp/Bindings/QelXmppVCard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::Written;

constexpr const char* kVCardTestsOpen = "<vCard xmlns=\"vcard-temp\">";

std::string VCardTestsCard(const std::string& children) { return kVCardTestsOpen + children + "</vCard>"; }

// Each item as the name of the alternative it holds, in document order.
std::vector<std::string> VCardTestsItems(const QelXmppVCard* card) {
  std::vector<std::string> out;
  const QelVector_QelXmppVCardContent* items = QelXmppVCardGetContent(card);
  if (items == nullptr) return out;
  for (const QelXmppVCardContent* item = items->begin; item != items->end; ++item) {
    const QelUint index = QelXmppVCardContentGetChoice(item);
    out.push_back(std::to_string(index) + ":" + QelXmppVCardContentTypeToCStr(index));
  }
  return out;
}

std::string VCardTestsWrite(const QelXmppVCard* card, QelAllocator* allocator) {
  return Written([&](QelString* o) { return QelXmppVCardSerialize(card, 0, o); }, allocator);
}

// The items keep the document's order and repetitions, and the card is
// written back with the same children.
TEST(QelXmppVCard, ACardKeepsRepeatedAndUnorderedProperties) {
  CountingAllocator allocator;
  const struct {
    std::string children;
    std::vector<std::string> items;
  } cases[] = {
      {"<FN>A</FN><TEL><NUMBER>1</NUMBER></TEL><TEL><NUMBER>2</NUMBER></TEL><EMAIL><USERID>a@b</USERID></EMAIL>",
       {"2:fN", "9:tEL", "9:tEL", "10:eMAIL"}},
      {"<DESC>d</DESC><VERSION>2.0</VERSION><FN>x</FN><DESC>e</DESC>", {"30:dESC", "1:vERSION", "2:fN", "30:dESC"}},
      {"<SORT-STRING>s</SORT-STRING><KEY><CRED>c</CRED></KEY><CLASS><PUBLIC/></CLASS>",
       {"24:sORTSTRING", "29:kEY", "28:cLASS"}},
      {"<PHOTO><BINVAL>AAA=</BINVAL><TYPE>image/png</TYPE></PHOTO><LOGO><EXTVAL>u</EXTVAL></LOGO>",
       {"5:pHOTO", "17:lOGO"}},
      {"", {}},
  };
  for (const auto& c : cases) {
    const std::string xml = VCardTestsCard(c.children);
    SCOPED_TRACE(xml);
    QelXmppVCard* card = QelXmppVCardCreateFromXmlString(xml.c_str(), allocator);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(VCardTestsItems(card), c.items);
    const std::string written = VCardTestsWrite(card, allocator);
    QelXmppVCardDelete(card);
    QelXmppVCard* again = QelXmppVCardCreateFromXmlString(written.c_str(), allocator);
    ASSERT_NE(again, nullptr) << written;
    EXPECT_EQ(VCardTestsItems(again), c.items);
    EXPECT_EQ(VCardTestsWrite(again, allocator), written);
    QelXmppVCardDelete(again);
  }
}

// The all groups take their members in any order and write them in the
// order of their members (flags in the long form unless asked for short).
TEST(QelXmppVCard, AllGroupsReadInAnyOrderAndWriteInMemberOrder) {
  CountingAllocator allocator;
  const struct {
    const char* read;
    const char* written;
  } cases[] = {
      {"<ADR><CTRY>C</CTRY><INTL/><HOME/><STREET>S</STREET></ADR>",
       "<ADR><HOME></HOME><INTL></INTL><STREET>S</STREET><CTRY>C</CTRY></ADR>"},
      {"<LABEL><LINE>1</LINE><PREF/><LINE>2</LINE><WORK/></LABEL>",
       "<LABEL><WORK></WORK><PREF></PREF><LINE>1</LINE><LINE>2</LINE></LABEL>"},
      {"<TEL><NUMBER>5</NUMBER><PREF/><VOICE/><HOME/></TEL>",
       "<TEL><HOME></HOME><VOICE></VOICE><PREF></PREF><NUMBER>5</NUMBER></TEL>"},
      {"<EMAIL><USERID>u</USERID><INTERNET/></EMAIL>", "<EMAIL><INTERNET></INTERNET><USERID>u</USERID></EMAIL>"},
      {"<N><GIVEN>g</GIVEN><FAMILY>f</FAMILY></N>", "<N><FAMILY>f</FAMILY><GIVEN>g</GIVEN></N>"},
      {"<ORG><ORGUNIT>a</ORGUNIT><ORGNAME>n</ORGNAME><ORGUNIT>b</ORGUNIT></ORG>",
       "<ORG><ORGNAME>n</ORGNAME><ORGUNIT>a</ORGUNIT><ORGUNIT>b</ORGUNIT></ORG>"},
      {"<GEO><LON>2</LON><LAT>1</LAT></GEO>", "<GEO><LAT>1</LAT><LON>2</LON></GEO>"},
      {"<PHOTO><BINVAL>QQ==</BINVAL><TYPE>image/png</TYPE></PHOTO>",
       "<PHOTO><TYPE>image/png</TYPE><BINVAL>QQ==</BINVAL></PHOTO>"},
      {"<LOGO><BINVAL>QQ==</BINVAL><TYPE>image/gif</TYPE></LOGO>",
       "<LOGO><TYPE>image/gif</TYPE><BINVAL>QQ==</BINVAL></LOGO>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.read);
    QelXmppVCard* card = QelXmppVCardCreateFromXmlString(VCardTestsCard(c.read).c_str(), allocator);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(VCardTestsWrite(card, allocator), VCardTestsCard(c.written));
    QelXmppVCardDelete(card);
  }
}

// A property that does not fit the model (a missing required member, AGENT
// holding a card, a group member alone, a second choice, text where
// elements belong, a flag that is not the property's) costs only itself:
// the card keeps the properties around it and is written without it.
// Element names that are not the binding's still make the card unreadable.
TEST(QelXmppVCard, APropertyOutsideTheModelIsLeftOutOfTheCard) {
  CountingAllocator allocator;
  const char* skipped[] = {
      "<TEL><HOME/></TEL>",
      "<EMAIL><INTERNET/></EMAIL>",
      "<GEO><LAT>1</LAT></GEO>",
      "<LABEL><HOME/></LABEL>",
      "<KEY><TYPE>t</TYPE></KEY>",
      "<CATEGORIES/>",
      "<CATEGORIES>friends</CATEGORIES>",
      "<SOUND/>",
      "<AGENT><vCard><FN>x</FN></vCard></AGENT>",
      "<PHOTO><TYPE>image/png</TYPE></PHOTO>",
      "<LOGO><BINVAL>QQ==</BINVAL></LOGO>",
      "<CLASS><PUBLIC/><PRIVATE/></CLASS>",
      "<TEL><NUMBER>1</NUMBER><NUMBER>2</NUMBER></TEL>",
      "<TEL><HOME/><NUMBER>1</NUMBER><fax/></TEL>",
  };
  const std::string before = "<FN>Ann</FN>";
  const std::string after = "<NOTE>n</NOTE>";
  for (const char* property : skipped) {
    SCOPED_TRACE(property);
    QelXmppVCard* card = QelXmppVCardCreateFromXmlString(VCardTestsCard(before + property + after).c_str(), allocator);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(VCardTestsItems(card), (std::vector<std::string>{"2:fN", "21:nOTE"}));
    EXPECT_EQ(VCardTestsWrite(card, allocator), VCardTestsCard(before + after));
    QelXmppVCardDelete(card);
  }
  for (const char* children : {"<sORTSTRING>s</sORTSTRING>", "<sort-string>s</sort-string>", "<fn>x</fn>"}) {
    SCOPED_TRACE(children);
    EXPECT_EQ(QelXmppVCardCreateFromXmlString(VCardTestsCard(before + children).c_str(), allocator), nullptr);
  }
  QelXmppVCard* agent =
      QelXmppVCardCreateFromXmlString(VCardTestsCard("<AGENT><EXTVAL>x</EXTVAL></AGENT>").c_str(), allocator);
  ASSERT_NE(agent, nullptr);
  EXPECT_EQ(VCardTestsItems(agent), std::vector<std::string>{"18:aGENT"});
  QelXmppVCardDelete(agent);
}

// xCard holds one card or more, each kept apart.
TEST(QelXmppVCard, AnXCardHoldsOneCardOrMore) {
  CountingAllocator allocator;
  const struct {
    const char* xml;
    int cards;
  } cases[] = {
      {"<xCard xmlns='vcard-temp'><vCard><FN>a</FN></vCard></xCard>", 1},
      {"<xCard xmlns='vcard-temp'><vCard><FN>a</FN></vCard><vCard/><vCard><NOTE>n</NOTE></vCard></xCard>", 3},
      {"<xCard xmlns='vcard-temp'/>", -1},
      {"<xCard xmlns='vcard-temp'><FN>a</FN></xCard>", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xml);
    QelXmppXCard* xcard = QelXmppXCardConstructFromXmlString(c.xml, 0, allocator);
    if (c.cards < 0) {
      EXPECT_EQ(xcard, nullptr);
      continue;
    }
    ASSERT_NE(xcard, nullptr);
    const QelVector_QelXmppVCard* cards = QelXmppXCardContentGetVCard(QelXmppXCardGetContent(xcard));
    ASSERT_NE(cards, nullptr);
    EXPECT_EQ(cards->end - cards->begin, c.cards);
    QelXmppXCardDelete(xcard);
  }
}

// The reader matches an element by the hash of its name, hyphen included,
// then by the name itself.
TEST(QelXmppVCard, ElementNamesHashAsTheReaderMatchesThem) {
  const struct {
    const QelXsdParticle* particle;
    const char* name;
    QelUint hash;
  } cases[] = {
      {QelXmppNGetXsdRoot(), "N", 78u},
      {QelXmppFNGetXsdRoot(), "FN", 2388u},
      {QelXmppTELGetXsdRoot(), "TEL", 93829u},
      {QelXmppVCardGetXsdRoot(), "vCard", 142455952u},
      {QelXmppXCardGetXsdRoot(), "xCard", 144827794u},
      {QelXmppSORTSTRINGGetXsdRoot(), "SORT-STRING", 2709435852u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.particle, nullptr);
    ASSERT_NE(c.particle->element, nullptr);
    EXPECT_STREQ(c.particle->element->name, c.name);
    EXPECT_EQ(c.particle->element->hash, c.hash);
    EXPECT_STREQ(c.particle->element->namespaceUri, "vcard-temp");
  }
}

}  // namespace
