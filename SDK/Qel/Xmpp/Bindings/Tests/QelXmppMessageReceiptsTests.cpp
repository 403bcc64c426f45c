// What the delivery receipts binding does beyond the conformance test: the
// received with and without the acknowledged id, the request, and writers
// that report a cut-short output.
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"
#include "Xml/QelXsdParser.h"
#include "Xmpp/Bindings/QelXmppMessageReceipts.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::RefusingAllocator;
using qel::test::Written;

constexpr char kNs[] = "urn:xmpp:receipts";

std::string Received(const std::string& attributes) {
  return std::string("<received xmlns=\"") + kNs + "\"" + attributes + "></received>";
}

std::string IdOf(const QelXmppMessageReceiptsReceived* received) {
  const QelString* id = QelXmppMessageReceiptsReceivedAttrsGetId(QelXmppMessageReceiptsReceivedGetAttrs(received));
  return id != nullptr ? std::string(QelStringCStr(id), id->length) : "(none)";
}

TEST(QelXmppMessageReceipts, TheReceivedNamesTheAcknowledgedMessage) {
  CountingAllocator allocator;
  QelXmppMessageReceiptsReceived received;
  ASSERT_NE(QelXmppMessageReceiptsReceivedConstructWithValue(&received, QEL_XSD_EMPTY, allocator), nullptr);
  EXPECT_EQ(
      Written([&](QelString* o) { return QelXmppMessageReceiptsReceivedSerializeElement(&received, 0, o); }, allocator),
      Received(""));
  ASSERT_NE(QelXmppMessageReceiptsReceivedSetIdCStr(&received, "a\"b&c<d>e"), nullptr);
  EXPECT_EQ(
      Written([&](QelString* o) { return QelXmppMessageReceiptsReceivedSerializeElement(&received, 0, o); }, allocator),
      Received(" id=\"a&quot;b&amp;c&lt;d>e\""));
  const struct {
    const char* inForce;
    std::string text;
  } cases[] = {{kNs, "<received id=\"42\"></received>"}, {"jabber:client", Received(" id=\"42\"")}};
  ASSERT_NE(QelXmppMessageReceiptsReceivedSetIdCStr(&received, "42"), nullptr);
  for (const auto& c : cases) {
    EXPECT_EQ(Written(
                  [&](QelString* o) {
                    return QelXmppMessageReceiptsReceivedSerializeChildElement(&received, "", c.inForce, 0, o);
                  },
                  allocator),
              c.text);
  }
  // Without a name only the empty content is written.
  EXPECT_EQ(
      Written([&](QelString* o) { return QelXmppMessageReceiptsReceivedSerialize(&received, "", "", "", "", 0, o); },
              allocator),
      "");
  QelXmppMessageReceiptsReceivedDestruct(&received);
}

TEST(QelXmppMessageReceipts, AnIdSetThroughOneHolderLeavesEveryOther) {
  CountingAllocator allocator;
  QelXmppMessageReceiptsReceived a;
  ASSERT_NE(QelXmppMessageReceiptsReceivedConstruct(&a, allocator), nullptr);
  QelXmppMessageReceiptsReceivedSetIdCStr(&a, "1");
  // b shares a's body; c shares only its attributes.
  QelXmppMessageReceiptsReceived b;
  QelXmppMessageReceiptsReceivedConstructCopy(&b, &a);
  QelXmppMessageReceiptsReceived c;
  ASSERT_NE(QelXmppMessageReceiptsReceivedConstruct(&c, allocator), nullptr);
  QelXmppMessageReceiptsReceivedSetAttrs(&c, QelXmppMessageReceiptsReceivedGetAttrs(&a));
  ASSERT_NE(QelXmppMessageReceiptsReceivedSetIdCStr(&b, "2"), nullptr);
  EXPECT_EQ(IdOf(&a), "1");
  EXPECT_EQ(IdOf(&b), "2");
  EXPECT_EQ(IdOf(&c), "1");
  QelXmppMessageReceiptsReceived clone;
  ASSERT_NE(QelXmppMessageReceiptsReceivedClone(&clone, &b), nullptr);
  EXPECT_FALSE(QelXmppMessageReceiptsReceivedAttrsEqual(QelXmppMessageReceiptsReceivedGetAttrs(&clone),
                                                        QelXmppMessageReceiptsReceivedGetAttrs(&b)));
  EXPECT_EQ(IdOf(&clone), "2");
  for (QelXmppMessageReceiptsReceived* r : {&a, &b, &c, &clone}) QelXmppMessageReceiptsReceivedDestruct(r);
}

TEST(QelXmppMessageReceipts, WhatPeersSendIsRead) {
  CountingAllocator allocator;
  const struct {
    const char* text;
    const char* id;
  } cases[] = {
      {"<received xmlns='urn:xmpp:receipts' id='richard2-4.1.247'/>", "richard2-4.1.247"},
      {"<received xmlns='urn:xmpp:receipts'></received>", "(none)"},
  };
  for (const auto& c : cases) {
    QelXmppMessageReceiptsReceived* received =
        QelXmppMessageReceiptsReceivedConstructFromXmlString(c.text, 0, allocator);
    ASSERT_NE(received, nullptr) << c.text;
    EXPECT_EQ(*QelXmppMessageReceiptsReceivedGetValue(received), QEL_XSD_EMPTY);
    EXPECT_EQ(IdOf(received), c.id);
    QelXmppMessageReceiptsReceivedDelete(received);
  }
  const QelXmppMessageReceiptsEmpty value = QEL_XSD_EMPTY;
  EXPECT_EQ(
      Written([&](QelString* o) { return QelXmppMessageReceiptsRequestSerializeElement(&value, 0, o); }, allocator),
      std::string("<request xmlns=\"") + kNs + "\"></request>");
  const QelXsdParticle* root = QelXmppMessageReceiptsRequestGetRootParticle();
  auto* request = static_cast<QelXmppMessageReceiptsEmpty*>(
      QelXsdParseString("<request xmlns='urn:xmpp:receipts'/>", &root, allocator));
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(*request, QEL_XSD_EMPTY);
  QelXmppMessageReceiptsEmptyDestroy(request, allocator);
  EXPECT_STREQ(QelXmppMessageReceiptsEmptyGetName(QEL_XSD_EMPTY), "");
  EXPECT_STREQ(QelXmppMessageReceiptsEmptyGetName(5), "ERROR!");
}

// A receipt cut short by a full output is reported, so that the message
// carrying it is dropped rather than sent truncated.
TEST(QelXmppMessageReceipts, AFailedAppendIsReported) {
  CountingAllocator allocator;
  QelXmppMessageReceiptsReceived received;
  ASSERT_NE(QelXmppMessageReceiptsReceivedConstruct(&received, allocator), nullptr);
  QelXmppMessageReceiptsReceivedSetIdCStr(&received, "message-1");
  const QelXmppMessageReceiptsEmpty value = QEL_XSD_EMPTY;
  for (std::size_t limit = 1; limit < 50; limit += 3) {
    SCOPED_TRACE(limit);
    RefusingAllocator small(RefusingAllocator::kNever, limit);
    QelString output;
    QelStringConstructDefault(&output, small);
    EXPECT_FALSE(QelXmppMessageReceiptsReceivedSerializeElement(&received, 0, &output));
    QelStringClear(&output);
    if (limit < 30) {
      EXPECT_FALSE(QelXmppMessageReceiptsRequestSerializeElement(&value, 0, &output));
    }
    QelStringDestruct(&output);
  }
  QelXmppMessageReceiptsReceivedDestruct(&received);
}

}  // namespace
