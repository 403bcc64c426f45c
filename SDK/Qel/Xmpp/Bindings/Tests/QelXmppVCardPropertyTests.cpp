// Every vCard property type, one row each: read, written back, cloned apart
// from its source; and what refused allocations do to the writers (a card
// cut short is reported, never sent truncated) and to deep copies (the
// copy holds only complete items, or nothing).
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"
#include "Xmpp/Bindings/QelXmppVCard.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::RefusingAllocator;
using qel::test::Written;

// One property of each of the thirty kinds, as the writer gives it back.
const char* const kVCardPropertyRows[] = {
    "<VERSION>2.0</VERSION>",
    "<FN>Peter Saint-Andre</FN>",
    "<N><FAMILY>Saint-Andre</FAMILY><GIVEN>Peter</GIVEN><MIDDLE></MIDDLE></N>",
    "<NICKNAME>stpeter</NICKNAME>",
    "<PHOTO><TYPE>image/jpeg</TYPE><BINVAL>Base64-encoded-data</BINVAL></PHOTO>",
    "<BDAY>1966-08-06</BDAY>",
    "<ADR><WORK></WORK><DOM></DOM><EXTADD>Suite 600</EXTADD><STREET>1899 Wynkoop Street</STREET>"
    "<LOCALITY>Denver</LOCALITY><REGION>CO</REGION><PCODE>80202</PCODE><CTRY>USA</CTRY></ADR>",
    "<LABEL><HOME></HOME><INTL></INTL><LINE>Suite 600</LINE><LINE>Denver</LINE></LABEL>",
    "<TEL><WORK></WORK><VOICE></VOICE><NUMBER>303-308-3282</NUMBER></TEL>",
    "<EMAIL><INTERNET></INTERNET><PREF></PREF><USERID>stpeter@jabber.org</USERID></EMAIL>",
    "<JABBERID>stpeter@jabber.org</JABBERID>",
    "<MAILER>none</MAILER>",
    "<TZ>-07:00</TZ>",
    "<GEO><LAT>39.59</LAT><LON>-105.01</LON></GEO>",
    "<TITLE>Executive Director</TITLE>",
    "<ROLE>Patron Saint</ROLE>",
    "<LOGO><EXTVAL>http://www.jabber.org/images/logo.png</EXTVAL></LOGO>",
    "<AGENT><EXTVAL>xmpp:agent@example.org</EXTVAL></AGENT>",
    "<ORG><ORGNAME>Jabber Software Foundation</ORGNAME><ORGUNIT>a</ORGUNIT><ORGUNIT>b</ORGUNIT></ORG>",
    "<CATEGORIES><KEYWORD>one</KEYWORD><KEYWORD>two</KEYWORD></CATEGORIES>",
    "<NOTE>A &amp; B &lt;c></NOTE>",
    "<PRODID>-//HandGen//NONSGML vGen v1.0//EN</PRODID>",
    "<REV>2004-01-01T00:00:00Z</REV>",
    "<SORT-STRING>Saint-Andre</SORT-STRING>",
    "<SOUND><PHONETIC>saint andray</PHONETIC></SOUND>",
    "<UID>urn:uuid:1</UID>",
    "<URL>http://www.xmpp.org/xsf/people/stpeter.shtml</URL>",
    "<CLASS><CONFIDENTIAL></CONFIDENTIAL></CLASS>",
    "<KEY><TYPE>x509</TYPE><CRED>key-data</CRED></KEY>",
    "<DESC>More information about me is located on my personal website.</DESC>",
};

std::string VCardPropertyCard(const std::string& children) {
  return "<vCard xmlns=\"vcard-temp\">" + children + "</vCard>";
}

std::string VCardPropertyWrite(const QelXmppVCard* card, QelAllocator* allocator) {
  return Written([&](QelString* o) { return QelXmppVCardSerialize(card, 0, o); }, allocator);
}

std::string VCardPropertyAll() {
  std::string children;
  for (const char* row : kVCardPropertyRows) children += row;
  return children;
}

// Read, written back as read, and a clone emptied without touching the
// card it came from.
TEST(QelXmppVCardProperty, EveryPropertyIsReadWrittenAndClonedApart) {
  CountingAllocator allocator;
  QelUint index = 0;
  for (const char* row : kVCardPropertyRows) {
    ++index;
    SCOPED_TRACE(row);
    const std::string xml = VCardPropertyCard(row);
    QelXmppVCard* card = QelXmppVCardCreateFromXmlString(xml.c_str(), allocator);
    ASSERT_NE(card, nullptr);
    const QelVector_QelXmppVCardContent* items = QelXmppVCardGetContent(card);
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(items->end - items->begin, 1);
    EXPECT_EQ(QelXmppVCardContentGetChoice(items->begin), index);
    EXPECT_EQ(VCardPropertyWrite(card, allocator), xml);

    QelXmppVCard clone;
    ASSERT_NE(QelXmppVCardClone(&clone, card), nullptr);
    QelVector_QelXmppVCardContent none;
    QelVector_QelXmppVCardContentConstructDefault(&none, allocator);
    ASSERT_NE(QelXmppVCardSetContent(&clone, &none), nullptr);
    QelVector_QelXmppVCardContentDestruct(&none);
    EXPECT_EQ(VCardPropertyWrite(&clone, allocator), VCardPropertyCard(""));
    EXPECT_EQ(VCardPropertyWrite(card, allocator), xml);
    QelXmppVCardDestruct(&clone);
    QelXmppVCardDelete(card);
  }
}

// A card that does not fit in the output is reported, whichever writer
// (text, flag, choice, repeated member, nested group, item) meets the
// refusal.
TEST(QelXmppVCardProperty, AWriterCutShortReportsFailure) {
  CountingAllocator allocator;
  QelXmppVCard* card = QelXmppVCardCreateFromXmlString(VCardPropertyCard(VCardPropertyAll()).c_str(), allocator);
  ASSERT_NE(card, nullptr);
  const std::string whole = VCardPropertyWrite(card, allocator);
  for (std::size_t limit = 1; limit < whole.size(); limit += 5) {
    SCOPED_TRACE(limit);
    RefusingAllocator small(RefusingAllocator::kNever, limit);
    QelString output;
    QelStringConstructDefault(&output, small);
    EXPECT_FALSE(QelXmppVCardSerialize(card, 0, &output));
    QelStringDestruct(&output);
  }
  QelXmppVCardDelete(card);
}

// A deep copy that meets a refused allocation at any step gives back what
// it made; one that succeeds holds every item, each complete.
TEST(QelXmppVCardProperty, AClonedCardIsCompleteOrNothing) {
  RefusingAllocator allocator;
  QelXmppVCard* card = QelXmppVCardCreateFromXmlString(VCardPropertyCard(VCardPropertyAll()).c_str(), allocator);
  ASSERT_NE(card, nullptr);
  const std::string whole = VCardPropertyWrite(card, allocator);
  const QelVector_QelXmppVCardContent* items = QelXmppVCardGetContent(card);
  ASSERT_NE(items, nullptr);
  const std::size_t live = allocator.liveBlocks();
  bool completed = false;
  for (std::size_t refused = 1; !completed; ++refused) {
    SCOPED_TRACE(refused);
    allocator.RefuseRequest(refused);
    QelVector_QelXmppVCardContent copy;
    if (QelVector_QelXmppVCardContentConstructClone(&copy, items) == nullptr) {
      EXPECT_EQ(allocator.liveBlocks(), live);
      continue;
    }
    completed = allocator.refused() == 0;
    allocator.RefuseRequest(RefusingAllocator::kNever);
    ASSERT_EQ(QelVector_QelXmppVCardContentSize(&copy), QelVector_QelXmppVCardContentSize(items));
    QelXmppVCard holder;
    ASSERT_NE(QelXmppVCardConstruct(&holder, allocator), nullptr);
    ASSERT_NE(QelXmppVCardSetContent(&holder, &copy), nullptr);
    EXPECT_EQ(VCardPropertyWrite(&holder, allocator), whole);
    QelXmppVCardDestruct(&holder);
    QelVector_QelXmppVCardContentDestruct(&copy);
    EXPECT_EQ(allocator.liveBlocks(), live);
  }
  QelXmppVCardDelete(card);
}

// A writer of the property `construct` makes: false when it could not be made.
template <class T, class Construct>
std::function<bool(QelString*)> VCardPropertyMade(Construct construct,
                                                  QelBool (*serialize)(const T*, QelUint, QelString*),
                                                  void (*destruct)(T*)) {
  return [=](QelString* o) {
    T value;
    if (construct(&value) == nullptr) return false;
    const bool ok = serialize(&value, 0, o);
    destruct(&value);
    return ok;
  };
}

// The handle over a body made apart; the body is given back when the
// handle cannot take it.
template <class T, class Record>
T* VCardPropertyFromBody(T* x, Record* body, QelAllocator* allocator, T* (*construct)(T*, Record*, QelAllocator*),
                         void (*deleter)(void*, QelAllocator*)) {
  if (body == nullptr) return nullptr;
  if (construct(x, body, allocator) != nullptr) return x;
  deleter(body, allocator);
  return nullptr;
}

// A property made holding one member of its choice (in place, or as a body
// made apart) writes that member; a refused allocation at any step leaves
// nothing built.
TEST(QelXmppVCardProperty, ChoicePropertiesAreMadeHoldingOneMember) {
  RefusingAllocator allocator;
  QelXmppPUBLIC flag;
  ASSERT_NE(QelXmppPUBLICConstruct(&flag, allocator), nullptr);
  const struct {
    std::function<bool(QelString*)> make;
    const char* written;
  } cases[] = {
      {VCardPropertyMade<QelXmppSOUND>(
           [&](QelXmppSOUND* x) { return QelXmppSOUNDConstructWithPHONETICCStr(x, "sownd", allocator); },
           QelXmppSOUNDSerialize, QelXmppSOUNDDestruct),
       "<SOUND xmlns=\"vcard-temp\"><PHONETIC>sownd</PHONETIC></SOUND>"},
      {VCardPropertyMade<QelXmppPHOTO>(
           [&](QelXmppPHOTO* x) { return QelXmppPHOTOConstructWithEXTVALCStr(x, "http://x/p.png", allocator); },
           QelXmppPHOTOSerialize, QelXmppPHOTODestruct),
       "<PHOTO xmlns=\"vcard-temp\"><EXTVAL>http://x/p.png</EXTVAL></PHOTO>"},
      {VCardPropertyMade<QelXmppCLASS>(
           [&](QelXmppCLASS* x) { return QelXmppCLASSConstructPUBLIC(x, &flag, allocator); }, QelXmppCLASSSerialize,
           QelXmppCLASSDestruct),
       "<CLASS xmlns=\"vcard-temp\"><PUBLIC></PUBLIC></CLASS>"},
      {VCardPropertyMade<QelXmppCLASS>(
           [&](QelXmppCLASS* x) {
             return VCardPropertyFromBody(x, QelXmppCLASSRecordCreatePUBLIC(&flag, allocator), allocator,
                                          QelXmppCLASSConstructFromRecord, QelXmppCLASSDefaultDeleter);
           },
           QelXmppCLASSSerialize, QelXmppCLASSDestruct),
       "<CLASS xmlns=\"vcard-temp\"><PUBLIC></PUBLIC></CLASS>"},
      {VCardPropertyMade<QelXmppSOUND>(
           [&](QelXmppSOUND* x) {
             return VCardPropertyFromBody(x, QelXmppSOUNDBodyNewWithBINVALCStr("QQ==", allocator), allocator,
                                          QelXmppSOUNDConstructFromRecord, QelXmppSOUNDDefaultDeleter);
           },
           QelXmppSOUNDSerialize, QelXmppSOUNDDestruct),
       "<SOUND xmlns=\"vcard-temp\"><BINVAL>QQ==</BINVAL></SOUND>"},
      {VCardPropertyMade<QelXmppPHOTO>(
           [&](QelXmppPHOTO* x) { return QelXmppPHOTOConstructWithS0CStr(x, "image/png", "QQ==", allocator); },
           QelXmppPHOTOSerialize, QelXmppPHOTODestruct),
       "<PHOTO xmlns=\"vcard-temp\"><TYPE>image/png</TYPE><BINVAL>QQ==</BINVAL></PHOTO>"},
      {VCardPropertyMade<QelXmppLOGO>(
           [&](QelXmppLOGO* x) {
             return VCardPropertyFromBody(x, QelXmppLOGOBodyNewWithS0CStr("image/png", "QQ==", allocator), allocator,
                                          QelXmppLOGOConstructFromRecord, QelXmppLOGODefaultDeleter);
           },
           QelXmppLOGOSerialize, QelXmppLOGODestruct),
       "<LOGO xmlns=\"vcard-temp\"><TYPE>image/png</TYPE><BINVAL>QQ==</BINVAL></LOGO>"},
      {VCardPropertyMade<QelXmppAGENT>(
           [&](QelXmppAGENT* x) { return QelXmppAGENTConstructCStr(x, "xmpp:a@b", allocator); }, QelXmppAGENTSerialize,
           QelXmppAGENTDestruct),
       "<AGENT xmlns=\"vcard-temp\"><EXTVAL>xmpp:a@b</EXTVAL></AGENT>"},
  };
  CountingAllocator output;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    EXPECT_EQ(Written(c.make, output), c.written);
    const std::size_t live = allocator.liveBlocks();
    for (std::size_t refused = 1;; ++refused) {
      allocator.RefuseRequest(refused);
      QelString text;
      QelStringConstructDefault(&text, output);
      const bool made = c.make(&text);
      QelStringDestruct(&text);
      EXPECT_EQ(allocator.liveBlocks(), live) << refused;
      if (allocator.refused() == 0) {
        EXPECT_TRUE(made);
        break;
      }
      EXPECT_FALSE(made) << refused;
    }
    allocator.RefuseRequest(RefusingAllocator::kNever);
  }
  QelXmppPUBLICDestruct(&flag);
}

// Media properties are built from texts: the image's TYPE and BINVAL, which
// are then set through the property and its content only while it holds the
// image; bodies made apart write as the handles built in place.
TEST(QelXmppVCardProperty, MediaPropertiesAreBuiltFromTextsAndTheirImageSetThroughThem) {
  CountingAllocator allocator;
  const auto written = [&](const QelXmppLOGO* logo) {
    return Written([&](QelString* o) { return QelXmppLOGOSerialize(logo, 0, o); }, allocator);
  };
  QelXmppLOGO logo;
  ASSERT_NE(QelXmppLOGOConstructWithS0CStr(&logo, "image/png", "QQ==", allocator), nullptr);
  const std::string image = "<LOGO xmlns=\"vcard-temp\"><TYPE>image/png</TYPE><BINVAL>QQ==</BINVAL></LOGO>";
  EXPECT_EQ(written(&logo), image);
  QelXmppLOGO shared;
  QelXmppLOGOConstructCopy(&shared, &logo);
  ASSERT_NE(QelXmppLOGOSetTYPECStr(&logo, "image/gif"), nullptr);
  ASSERT_NE(QelXmppLOGOSetBINVALCStr(&logo, "Qg=="), nullptr);
  EXPECT_EQ(written(&logo), "<LOGO xmlns=\"vcard-temp\"><TYPE>image/gif</TYPE><BINVAL>Qg==</BINVAL></LOGO>");
  EXPECT_EQ(written(&shared), image);
  QelXmppLOGO fromBody;
  ASSERT_NE(QelXmppLOGOConstructFromRecord(&fromBody, QelXmppLOGOBodyNewWithS0CStr("image/png", "QQ==", allocator),
                                           allocator),
            nullptr);
  EXPECT_EQ(written(&fromBody), image);
  QelXmppLOGODestruct(&fromBody);
  // An external value has no image to set.
  ASSERT_NE(QelXmppLOGOConstructFromRecord(&fromBody, QelXmppLOGOBodyNewWithEXTVALCStr("http://x/l.png", allocator),
                                           allocator),
            nullptr);
  const std::string external = "<LOGO xmlns=\"vcard-temp\"><EXTVAL>http://x/l.png</EXTVAL></LOGO>";
  EXPECT_EQ(written(&fromBody), external);
  EXPECT_EQ(QelXmppLOGOSetTYPECStr(&fromBody, "image/png"), nullptr);
  EXPECT_EQ(written(&fromBody), external);
  QelXmppLOGODestruct(&fromBody);
  QelXmppLOGODestruct(&shared);
  QelXmppLOGODestruct(&logo);
  QelXmppSOUND sound;
  ASSERT_NE(QelXmppSOUNDConstructFromRecord(&sound, QelXmppSOUNDBodyNewWithPHONETICCStr("ann", allocator), allocator),
            nullptr);
  EXPECT_EQ(Written([&](QelString* o) { return QelXmppSOUNDSerialize(&sound, 0, o); }, allocator),
            "<SOUND xmlns=\"vcard-temp\"><PHONETIC>ann</PHONETIC></SOUND>");
  QelXmppSOUNDDestruct(&sound);
}

}  // namespace
