// What the resource binding does beyond the conformance test: the bind
// element as the client sends it and the server answers it, its child's
// namespace, and copy on write through the bind's own setters.
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"
#include "Xmpp/Bindings/QelXmppBind.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::RefusingAllocator;
using qel::test::Written;

constexpr char kNs[] = "urn:ietf:params:xml:ns:xmpp-bind";

std::string Bind(const std::string& children) {
  return std::string("<bind xmlns=\"") + kNs + "\">" + children + "</bind>";
}

std::string Text(const QelString* text) {
  return text != nullptr ? std::string(QelStringCStr(text), text->length) : "";
}

// A bind holding a content that selects `resource`.
QelXmppBindMessage* WithResource(QelXmppBindMessage* bind, const char* resource, QelAllocator* allocator) {
  if (QelXmppBindMessageConstruct(bind, allocator) == nullptr) return nullptr;
  QelXmppBindMessageContent content;
  if (QelXmppBindMessageContentConstructResourceCStr(&content, resource, allocator) == nullptr) return nullptr;
  QelXmppBindMessageSetContent(bind, &content);
  QelXmppBindMessageContentDestruct(&content);
  return bind;
}

TEST(QelXmppBind, ANewBindIsItsStartAndEndTagDeclaringTheNamespace) {
  CountingAllocator allocator;
  QelXmppBindMessage bind;
  ASSERT_NE(QelXmppBindMessageConstruct(&bind, allocator), nullptr);
  EXPECT_EQ(QelXmppBindMessageGetContent(&bind), nullptr);
  EXPECT_EQ(Written([&](QelString* o) { return QelXmppBindMessageSerializeElement(&bind, 0, o); }, allocator),
            Bind(""));
  QelXmppBindMessageDestruct(&bind);
}

TEST(QelXmppBind, TheChildInheritsTheNamespaceInScopeOrDeclaresItsOwn) {
  CountingAllocator allocator;
  QelXmppBindMessage bind;
  ASSERT_NE(WithResource(&bind, "desk", allocator), nullptr);
  const struct {
    const char* parent;
    std::string text;
  } cases[] = {
      {kNs, "<bind><resource>desk</resource></bind>"},
      {"jabber:client", Bind("<resource>desk</resource>")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.parent);
    EXPECT_EQ(Written([&](QelString* o) { return QelXmppBindMessageSerializeChildElement(&bind, c.parent, 0, o); },
                      allocator),
              c.text);
  }
  EXPECT_EQ(Written([&](QelString* o) { return QelXmppBindMessageSerializeElement(&bind, 0, o); }, allocator),
            Bind("<resource>desk</resource>"));
  // Nothing declared at the bind and another namespace in scope: the child
  // declares the bind namespace itself.
  QelXmppBindMessageContent content;
  ASSERT_NE(QelXmppBindMessageContentConstructJidCStr(&content, "a@b/c", allocator), nullptr);
  QelXmppBindMessageSetContent(&bind, &content);
  QelXmppBindMessageContentDestruct(&content);
  EXPECT_EQ(
      Written([&](QelString* o) { return QelXmppBindMessageSerialize(&bind, "bind", "", "", "jabber:client", 0, o); },
              allocator),
      std::string("<bind><jid xmlns=\"") + kNs + "\">a@b/c</jid></bind>");
  QelXmppBindMessageDestruct(&bind);
}

TEST(QelXmppBind, WhatTheServerAnswersIsRead) {
  CountingAllocator allocator;
  const struct {
    std::string text;
    QelUint index;
    const char* value;
  } cases[] = {
      {Bind("<jid>juliet@example.com/balcony</jid>"), 2, "juliet@example.com/balcony"},
      {Bind("<resource>a&lt;b&amp;c</resource>"), 1, "a<b&c"},
      {Bind(""), 0, ""},
      {"<bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'/>", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    QelXmppBindMessage* bind = QelXmppBindMessageConstructFromXmlString(c.text.c_str(), 0, allocator);
    ASSERT_NE(bind, nullptr);
    const QelXmppBindMessageContent* content = QelXmppBindMessageGetContent(bind);
    EXPECT_EQ(content != nullptr, c.index != 0);
    if (content != nullptr) {
      EXPECT_EQ(QelXmppBindMessageContentGetMemberIndex(content), c.index);
      const QelString* value =
          c.index == 1 ? QelXmppBindMessageContentGetResource(content) : QelXmppBindMessageContentGetJid(content);
      EXPECT_EQ(Text(value), c.value);
    }
    QelXmppBindMessageDelete(bind);
  }
  EXPECT_EQ(QelXmppBindMessageConstructFromXmlString("<bind xmlns='urn:other'/>", 0, allocator), nullptr);
  EXPECT_EQ(QelXmppBindMessageCreateFromXmlString(nullptr, allocator), nullptr);
}

TEST(QelXmppBind, AnEscapedResourceRoundTrips) {
  CountingAllocator allocator;
  QelXmppBindMessage bind;
  ASSERT_NE(WithResource(&bind, "a<b&c", allocator), nullptr);
  const std::string text =
      Written([&](QelString* o) { return QelXmppBindMessageSerializeElement(&bind, 0, o); }, allocator);
  EXPECT_EQ(text, Bind("<resource>a&lt;b&amp;c</resource>"));
  QelXmppBindMessage* again = QelXmppBindMessageCreateFromXml(text.data(), text.size(), allocator);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(QelXmppBindMessageContentGetMemberIndex(QelXmppBindMessageGetContent(again)), 1u);
  EXPECT_EQ(Text(QelXmppBindMessageContentGetResource(QelXmppBindMessageGetContent(again))), "a<b&c");
  QelXmppBindMessageDelete(again);
  QelXmppBindMessageDestruct(&bind);
}

// The bind's own setters reach into its content: without one they refuse
// and leave the bind as it was.
TEST(QelXmppBind, SettingAMemberOfAnAbsentContentIsRefused) {
  CountingAllocator allocator;
  QelXmppBindMessage bind;
  ASSERT_NE(QelXmppBindMessageConstruct(&bind, allocator), nullptr);
  QelXmppBindMessage other;
  QelXmppBindMessageConstructCopy(&other, &bind);
  EXPECT_EQ(QelXmppBindMessageSetJidCStr(&bind, "a@b/c"), nullptr);
  EXPECT_EQ(QelXmppBindMessageSetResourceCStr(&bind, "desk"), nullptr);
  EXPECT_TRUE(QelXmppBindMessageEqual(&bind, &other));
  EXPECT_EQ(QelXmppBindMessageGetContent(&bind), nullptr);
  EXPECT_EQ(Written([&](QelString* o) { return QelXmppBindMessageSerializeElement(&bind, 0, o); }, allocator),
            Bind(""));
  QelXmppBindMessageDestruct(&other);
  QelXmppBindMessageDestruct(&bind);
}

TEST(QelXmppBind, ACopyKeepsItsValueWhenTheOtherHolderChanges) {
  CountingAllocator allocator;
  QelXmppBindMessage bind;
  ASSERT_NE(WithResource(&bind, "desk", allocator), nullptr);
  QelXmppBindMessage copy;
  QelXmppBindMessageConstructCopy(&copy, &bind);
  EXPECT_TRUE(QelXmppBindMessageEqual(&copy, &bind));
  ASSERT_NE(QelXmppBindMessageSetResourceCStr(&bind, "phone"), nullptr);
  EXPECT_FALSE(QelXmppBindMessageEqual(&copy, &bind));
  EXPECT_EQ(Text(QelXmppBindMessageContentGetResource(QelXmppBindMessageGetContent(&copy))), "desk");
  EXPECT_EQ(Text(QelXmppBindMessageContentGetResource(QelXmppBindMessageGetContent(&bind))), "phone");
  // A clone shares no body at any level.
  QelXmppBindMessage clone;
  ASSERT_NE(QelXmppBindMessageClone(&clone, &bind), nullptr);
  EXPECT_FALSE(
      QelXmppBindMessageContentEqual(QelXmppBindMessageGetContent(&clone), QelXmppBindMessageGetContent(&bind)));
  QelXmppBindMessageDestruct(&clone);
  QelXmppBindMessageDestruct(&copy);
  QelXmppBindMessageDestruct(&bind);
}

TEST(QelXmppBind, StoringTheOtherMemberReplacesTheFirst) {
  CountingAllocator allocator;
  QelXmppBindMessageContent content;
  ASSERT_NE(QelXmppBindMessageContentConstructResourceCStr(&content, "desk", allocator), nullptr);
  ASSERT_NE(QelXmppBindMessageContentSetJidCStr(&content, "a@b/c"), nullptr);
  EXPECT_EQ(QelXmppBindMessageContentGetMemberIndex(&content), 2u);
  EXPECT_EQ(QelXmppBindMessageContentGetResource(&content), nullptr);
  EXPECT_EQ(Text(QelXmppBindMessageContentGetJid(&content)), "a@b/c");
  QelXmppBindMessageContentDestruct(&content);
  const struct {
    QelUint index;
    const char* name;
  } names[] = {{0, "Unknown enum"}, {1, "resource"}, {2, "jid"}, {3, "Unknown enum"}};
  for (const auto& n : names) EXPECT_STREQ(QelXmppBindMessageContentMemberName(n.index), n.name);
}

// A bind cut short by a full output is reported, so that the stanza
// carrying it is dropped rather than sent truncated.
TEST(QelXmppBind, AFailedAppendIsReported) {
  CountingAllocator allocator;
  QelXmppBindMessage bind;
  ASSERT_NE(WithResource(&bind, "desk", allocator), nullptr);
  const std::string whole =
      Written([&](QelString* o) { return QelXmppBindMessageSerializeElement(&bind, 0, o); }, allocator);
  for (std::size_t limit = 1; limit < whole.size(); limit += 7) {
    SCOPED_TRACE(limit);
    RefusingAllocator small(RefusingAllocator::kNever, limit);
    QelString output;
    QelStringConstructDefault(&output, small);
    EXPECT_FALSE(QelXmppBindMessageSerializeElement(&bind, 0, &output));
    QelStringDestruct(&output);
  }
  QelXmppBindMessageDestruct(&bind);
}

}  // namespace
