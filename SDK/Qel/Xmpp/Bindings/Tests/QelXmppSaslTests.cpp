// What the SASL binding does beyond the conformance test: the twelve
// failure conditions, the auth and response the client writes, the
// mechanisms list as offered, and the condition setters at every level.
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"
#include "Xmpp/Bindings/QelXmppSasl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::RefusingAllocator;
using qel::test::Written;

constexpr char kNs[] = "urn:ietf:params:xml:ns:xmpp-sasl";

std::string Declared(const char* name, const std::string& rest) {
  return std::string("<") + name + " xmlns=\"" + kNs + "\"" + rest + "</" + name + ">";
}

std::string Text(const QelString* text) {
  return text != nullptr ? std::string(QelStringCStr(text), text->length) : "";
}

struct Condition {
  QelUint type;
  const char* element;
  const char* name;
};

constexpr Condition kConditions[] = {
    {1, "aborted", "aborted"},
    {2, "account-disabled", "accountDisabled"},
    {3, "credentials-expired", "credentialsExpired"},
    {4, "encryption-required", "encryptionRequired"},
    {5, "incorrect-encoding", "incorrectEncoding"},
    {6, "invalid-authzid", "invalidAuthzid"},
    {7, "invalid-mechanism", "invalidMechanism"},
    {8, "malformed-request", "malformedRequest"},
    {9, "mechanism-too-weak", "mechanismTooWeak"},
    {10, "not-authorized", "notAuthorized"},
    {11, "temporary-auth-failure", "temporaryAuthFailure"},
    {12, "transition-needed", "transitionNeeded"},
};

const QelXmppSaslFailureCondition* ConditionOf(const QelXmppSaslFailure* failure) {
  return QelXmppSaslFailureSequenceGetCondition(QelXmppSaslFailureGetSequence(failure));
}

TEST(QelXmppSasl, EveryConditionIsReadNamedAndWrittenBack) {
  CountingAllocator allocator;
  for (const Condition& c : kConditions) {
    SCOPED_TRACE(c.element);
    // A peer may write the condition self-closing or with content, which is dropped.
    for (const std::string& child :
         {std::string("<") + c.element + "/>", std::string("<") + c.element + ">ignored</" + c.element + ">"}) {
      const std::string text = std::string("<failure xmlns='") + kNs + "'>" + child + "</failure>";
      QelXmppSaslFailure* failure = QelXmppSaslFailureConstructFromXmlString(text.c_str(), 0, allocator);
      ASSERT_NE(failure, nullptr);
      const QelXmppSaslFailureCondition* condition = ConditionOf(failure);
      ASSERT_NE(condition, nullptr);
      EXPECT_EQ(QelXmppSaslFailureConditionGetType(condition), c.type);
      EXPECT_STREQ(QelXmppSaslFailureConditionTypeGetName(QelXmppSaslFailureConditionGetType(condition)), c.name);
      EXPECT_EQ(Written([&](QelString* o) { return QelXmppSaslFailureSerializeElement(failure, 0, o); }, allocator),
                Declared("failure", std::string("><") + c.element + "></" + c.element + ">"));
      QelXmppSaslFailureDelete(failure);
    }
  }
  EXPECT_STREQ(QelXmppSaslFailureConditionTypeGetName(0), "Unknown enum");
  EXPECT_STREQ(QelXmppSaslFailureConditionTypeGetName(13), "Unknown enum");
  // Anything else inside a failure is no condition: the element is refused.
  const std::string other = std::string("<failure xmlns='") + kNs + "'><bad-auth/></failure>";
  EXPECT_EQ(QelXmppSaslFailureConstructFromXmlString(other.c_str(), 0, allocator), nullptr);
}

TEST(QelXmppSasl, TheClientsAuthAndResponseAreWrittenWhole) {
  CountingAllocator allocator;
  QelXmppSaslAuth auth;
  ASSERT_NE(QelXmppSaslAuthConstructCStr(&auth, "", "ANONYMOUS", allocator), nullptr);
  EXPECT_EQ(Written([&](QelString* o) { return QelXmppSaslAuthSerializeElement(&auth, 0, o); }, allocator),
            Declared("auth", " mechanism=\"ANONYMOUS\">"));
  ASSERT_NE(QelXmppSaslAuthSetValueCStr(&auth, "AGFsaWNlAHNlY3JldA=="), nullptr);
  EXPECT_EQ(Written([&](QelString* o) { return QelXmppSaslAuthSerializeElement(&auth, 0, o); }, allocator),
            Declared("auth", " mechanism=\"ANONYMOUS\">AGFsaWNlAHNlY3JldA=="));
  QelXmppSaslAuthDestruct(&auth);
  ASSERT_NE(QelXmppSaslAuthConstructDefault(&auth, allocator), nullptr);
  EXPECT_EQ(Written([&](QelString* o) { return QelXmppSaslAuthSerializeElement(&auth, 0, o); }, allocator),
            Declared("auth", " mechanism=\"\">"));
  QelXmppSaslAuthDestruct(&auth);
  QelString response;
  QelStringConstructDefault(&response, allocator);
  EXPECT_EQ(Written([&](QelString* o) { return QelXmppSaslResponseSerializeElement(&response, 0, o); }, allocator),
            Declared("response", ">"));
  EXPECT_EQ(Written([&](QelString* o) { return QelXmppSaslSuccessSerializeChildElement(&response, "", kNs, 0, o); },
                    allocator),
            "<success></success>");
  QelStringDestruct(&response);
}

TEST(QelXmppSasl, AFailureWithTextDeclaresTheNamespaceOnlyWhereItChanges) {
  CountingAllocator allocator;
  QelXmppSaslFailure failure;
  ASSERT_NE(QelXmppSaslFailureConstructDefault(&failure, allocator), nullptr);
  EXPECT_EQ(Written([&](QelString* o) { return QelXmppSaslFailureSerializeElement(&failure, 0, o); }, allocator),
            Declared("failure", ">"));
  // Without a condition the deep setters refuse.
  EXPECT_EQ(QelXmppSaslFailureSetNotAuthorized(&failure, QEL_XSD_EMPTY), nullptr);
  EXPECT_EQ(ConditionOf(&failure), nullptr);
  QelXmppSaslFailureCondition condition;
  ASSERT_NE(QelXmppSaslFailureConditionConstructCredentialsExpired(&condition, QEL_XSD_EMPTY, allocator), nullptr);
  QelXmppSaslFailureSequence sequence;
  QelXmppSaslFailureSequenceConstructCopy(&sequence, QelXmppSaslFailureGetSequence(&failure));
  ASSERT_NE(QelXmppSaslFailureSequenceSetCondition(&sequence, &condition), nullptr);
  QelXmppSaslFailureSetSequence(&failure, &sequence);
  QelXmppSaslFailureSequenceDestruct(&sequence);
  ASSERT_NE(QelXmppSaslFailureSetNotAuthorized(&failure, QEL_XSD_EMPTY), nullptr);
  EXPECT_EQ(QelXmppSaslFailureConditionGetType(ConditionOf(&failure)), 10u);
  // The condition made first is not changed through the failure.
  EXPECT_EQ(QelXmppSaslFailureConditionGetType(&condition), 3u);
  QelXmppSaslFailureConditionDestruct(&condition);
  QelXmppSaslText text;
  ASSERT_NE(QelXmppSaslTextConstructCStr(&text, "bad <password>", allocator), nullptr);
  ASSERT_NE(QelXmppSaslTextSetLang(&text, 0), nullptr);
  ASSERT_NE(QelXmppSaslFailureSetText(&failure, &text), nullptr);
  QelXmppSaslTextDestruct(&text);
  const std::string children = "<not-authorized></not-authorized><text xml:lang=\"en\">bad &lt;password></text>";
  EXPECT_EQ(Written([&](QelString* o) { return QelXmppSaslFailureSerializeElement(&failure, 0, o); }, allocator),
            Declared("failure", ">" + children));
  EXPECT_EQ(Written(
                [&](QelString* o) {
                  return QelXmppSaslFailureSequenceSerializeMembers(QelXmppSaslFailureGetSequence(&failure), "",
                                                                    "jabber:client", 0, o);
                },
                allocator),
            Declared("not-authorized", ">") + Declared("text", " xml:lang=\"en\">bad &lt;password>"));
  // A clone shares nothing: its text changes alone.
  QelXmppSaslFailure clone;
  ASSERT_NE(QelXmppSaslFailureClone(&clone, &failure), nullptr);
  QelXmppSaslText other;
  ASSERT_NE(QelXmppSaslTextConstructCStr(&other, "other", allocator), nullptr);
  ASSERT_NE(QelXmppSaslFailureSetText(&clone, &other), nullptr);
  QelXmppSaslTextDestruct(&other);
  EXPECT_EQ(Written([&](QelString* o) { return QelXmppSaslFailureSerializeElement(&failure, 0, o); }, allocator),
            Declared("failure", ">" + children));
  QelXmppSaslFailureDestruct(&clone);
  QelXmppSaslFailureDestruct(&failure);
}

TEST(QelXmppSasl, TheOfferedMechanismsKeepTheirOrderAndUnknownChildren) {
  CountingAllocator allocator;
  const std::string text = std::string("<mechanisms xmlns='") + kNs +
                           "'><mechanism>PLAIN</mechanism><mechanism>SCRAM-SHA-1</mechanism>"
                           "<mechanism>PLAIN</mechanism><required-channel-binding/></mechanisms>";
  QelXmppSaslMechanisms* mechanisms = QelXmppSaslMechanismsConstructFromXmlString(text.c_str(), 0, allocator);
  ASSERT_NE(mechanisms, nullptr);
  const QelXmppSaslMechanismsSequence* sequence = QelXmppSaslMechanismsGetSequence(mechanisms);
  const QelVector_QelString* list = QelXmppSaslMechanismsSequenceGetMechanism(sequence);
  ASSERT_NE(list, nullptr);
  std::vector<std::string> names;
  for (const QelString* name = list->begin; name != list->end; ++name) names.push_back(Text(name));
  EXPECT_EQ(names, (std::vector<std::string>{"PLAIN", "SCRAM-SHA-1", "PLAIN"}));
  const QelVector_QelString* unparsed = QelXmppSaslMechanismsSequenceGetUnparsed(sequence);
  ASSERT_NE(unparsed, nullptr);
  ASSERT_EQ(unparsed->end - unparsed->begin, 1);
  const std::string written =
      Written([&](QelString* o) { return QelXmppSaslMechanismsSerializeElement(mechanisms, 0, o); }, allocator);
  EXPECT_EQ(written.substr(written.size() - Text(unparsed->begin).size() - 13),
            Text(unparsed->begin) + "</mechanisms>");
  EXPECT_NE(written.find("<mechanism>SCRAM-SHA-1</mechanism>"), std::string::npos);
  QelXmppSaslMechanismsDelete(mechanisms);
}

// An element cut short by a full output is reported, so that it is never
// sent truncated.
TEST(QelXmppSasl, AFailedAppendIsReported) {
  CountingAllocator allocator;
  QelXmppSaslFailure failure;
  ASSERT_NE(QelXmppSaslFailureConstructDefault(&failure, allocator), nullptr);
  QelXmppSaslFailureCondition condition;
  ASSERT_NE(QelXmppSaslFailureConditionConstructNotAuthorized(&condition, QEL_XSD_EMPTY, allocator), nullptr);
  QelXmppSaslFailureSequence sequence;
  QelXmppSaslFailureSequenceConstructCopy(&sequence, QelXmppSaslFailureGetSequence(&failure));
  QelXmppSaslFailureSequenceSetCondition(&sequence, &condition);
  QelXmppSaslFailureSetSequence(&failure, &sequence);
  QelXmppSaslFailureSequenceDestruct(&sequence);
  QelXmppSaslFailureConditionDestruct(&condition);
  const std::string whole =
      Written([&](QelString* o) { return QelXmppSaslFailureSerializeElement(&failure, 0, o); }, allocator);
  for (std::size_t limit = 1; limit < whole.size(); limit += 5) {
    SCOPED_TRACE(limit);
    RefusingAllocator small(RefusingAllocator::kNever, limit);
    QelString output;
    QelStringConstructDefault(&output, small);
    EXPECT_FALSE(QelXmppSaslFailureSerializeElement(&failure, 0, &output));
    QelStringDestruct(&output);
  }
  QelXmppSaslFailureDestruct(&failure);
}

}  // namespace
