// What the Jingle errors binding does beyond the conformance test: the four
// conditions by number, name and element, the namespace they always declare
// inside a stanza error, copies that stay apart, and a fresh empty value
// that holds zero whatever its storage held before.
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"
#include "Xml/QelXsdParser.h"
#include "Xmpp/Bindings/QelJingleError.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::ExpectCutShortWritesFail;
using qel::test::Written;

constexpr char kJingleErrorNs[] = "urn:xmpp:jingle:errors:1";
constexpr char kJingleErrorStanzasNs[] = "urn:ietf:params:xml:ns:xmpp-stanzas";

typedef QelJingleErrorChoice* (*JingleErrorConstructor)(QelJingleErrorChoice*, QelJingleErrorEmpty, QelAllocator*);

struct JingleErrorCondition {
  QelUint index;
  const char* element;
  const char* name;
  JingleErrorConstructor construct;
  const QelXsdParticle* (*particle)();
};

const JingleErrorCondition kJingleErrorConditions[] = {
    {1, "out-of-order", "outOfOrder", QelJingleErrorChoiceConstructOutOfOrder,
     QelJingleErrorOutOfOrderGetElementParticle},
    {2, "tie-break", "tieBreak", QelJingleErrorChoiceConstructTieBreak, QelJingleErrorTieBreakGetElementParticle},
    {3, "unknown-session", "unknownSession", QelJingleErrorChoiceConstructUnknownSession,
     QelJingleErrorUnknownSessionGetElementParticle},
    {4, "unsupported-info", "unsupportedInfo", QelJingleErrorChoiceConstructUnsupportedInfo,
     QelJingleErrorUnsupportedInfoGetElementParticle},
};

// Inside a stanza error the condition declares its own namespace, and an
// empty one is still written with both tags.
TEST(QelJingleError, EveryConditionHasItsNumberNameAndElement) {
  CountingAllocator allocator;
  for (const JingleErrorCondition& c : kJingleErrorConditions) {
    SCOPED_TRACE(c.element);
    QelJingleErrorChoice choice;
    ASSERT_NE(c.construct(&choice, QEL_XSD_EMPTY, allocator), nullptr);
    EXPECT_EQ(QelJingleErrorChoiceGetType(&choice), c.index);
    EXPECT_STREQ(QelJingleErrorChoiceGetMemberName(c.index), c.name);
    const std::string declared =
        std::string("<") + c.element + " xmlns=\"" + kJingleErrorNs + "\"></" + c.element + ">";
    for (const char* inForce : {kJingleErrorStanzasNs, "jabber:client", ""}) {
      EXPECT_EQ(Written([&](QelString* o) { return QelJingleErrorChoiceSerialize(&choice, "", "", "", inForce, 0, o); },
                        allocator),
                declared);
    }
    EXPECT_EQ(
        Written([&](QelString* o) { return QelJingleErrorChoiceSerialize(&choice, "", "", "", kJingleErrorNs, 0, o); },
                allocator),
        std::string("<") + c.element + "></" + c.element + ">");
    // Read alone, with or without text, the element gives the empty value.
    for (const std::string& text :
         {declared, std::string("<") + c.element + " xmlns='" + kJingleErrorNs + "'>late</" + c.element + ">"}) {
      const QelXsdParticle* root = c.particle();
      auto* value = static_cast<QelJingleErrorEmpty*>(QelXsdParseString(text.c_str(), &root, allocator));
      ASSERT_NE(value, nullptr) << text;
      EXPECT_EQ(*value, QEL_XSD_EMPTY);
      QelJingleErrorEmptyDestroy(value, allocator);
    }
    QelJingleErrorChoiceDestruct(&choice);
  }
  for (QelUint outside : {0u, 5u}) EXPECT_STREQ(QelJingleErrorChoiceGetMemberName(outside), "Unknown enum");
}

TEST(QelJingleError, AnEmptyChoiceWritesNothing) {
  CountingAllocator allocator;
  QelJingleErrorChoice none;
  ASSERT_NE(QelJingleErrorChoiceConstructDefault(&none, allocator), nullptr);
  EXPECT_EQ(QelJingleErrorChoiceGetType(&none), 0u);
  EXPECT_EQ(
      Written([&](QelString* o) { return QelJingleErrorChoiceSerialize(&none, "", "", "", "", 0, o); }, allocator), "");
  QelJingleErrorChoiceDestruct(&none);
}

TEST(QelJingleError, ACopyChangedLeavesItsSourceAlone) {
  CountingAllocator allocator;
  QelJingleErrorChoice source;
  ASSERT_NE(QelJingleErrorChoiceConstructOutOfOrder(&source, QEL_XSD_EMPTY, allocator), nullptr);
  QelJingleErrorChoice copy;
  QelJingleErrorChoiceConstructCopy(&copy, &source);
  EXPECT_TRUE(QelJingleErrorChoiceEqual(&copy, &source));
  QelJingleErrorChoiceSetTieBreak(&copy, QEL_XSD_EMPTY);
  EXPECT_EQ(QelJingleErrorChoiceGetType(&copy), 2u);
  EXPECT_EQ(QelJingleErrorChoiceGetType(&source), 1u);
  QelJingleErrorChoiceDestruct(&copy);
  QelJingleErrorChoiceDestruct(&source);
}

// Hands out blocks full of a pattern, so that a value left unwritten shows.
void* JingleErrorDirtyAllocate(QelAllocator*, QelSizeT size) {
  void* block = ::operator new(size);
  std::memset(block, 0xa5, size);
  return block;
}
void JingleErrorDirtyDeallocate(QelAllocator*, void* block, QelSizeT) { ::operator delete(block); }

TEST(QelJingleError, TheEmptyValueIsZeroAndOnlyZeroHasAText) {
  QelAllocator dirty{JingleErrorDirtyAllocate, JingleErrorDirtyDeallocate, static_cast<QelSizeT>(-1), nullptr};
  auto* created = static_cast<QelJingleErrorEmpty*>(QelJingleErrorEmptyCreate(&dirty));
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(*created, QEL_XSD_EMPTY);
  QelJingleErrorEmptyDestroy(created, &dirty);
  QelJingleErrorEmpty constructed = 7;
  EXPECT_EQ(*QelJingleErrorEmptyConstruct(&constructed), QEL_XSD_EMPTY);
  const QelJingleErrorEmpty zero = QEL_XSD_EMPTY, one = 1;
  EXPECT_STREQ(QelJingleErrorEmptyToCStr(&zero), "");
  EXPECT_STREQ(QelJingleErrorEmptyToCStr(&one), "ERROR!");
}

// A condition cut short by a full output is reported, so that the error
// carrying it is dropped rather than sent truncated.
TEST(QelJingleError, AFailedAppendIsReported) {
  CountingAllocator allocator;
  QelJingleErrorChoice choice;
  ASSERT_NE(QelJingleErrorChoiceConstructUnknownSession(&choice, QEL_XSD_EMPTY, allocator), nullptr);
  ExpectCutShortWritesFail(
      [&](QelString* o) { return QelJingleErrorChoiceSerialize(&choice, "", "", "", kJingleErrorStanzasNs, 0, o); }, 60,
      3);
  const QelJingleErrorEmpty value = QEL_XSD_EMPTY;
  ExpectCutShortWritesFail([&](QelString* o) { return QelJingleErrorUnknownSessionSerializeElement(&value, 0, o); }, 60,
                           3);
  QelJingleErrorChoiceDestruct(&choice);
}

}  // namespace
