// What the chat states binding does beyond the conformance test: each of
// the five states written with and without its namespace, and read from
// any of the forms a peer writes.
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"
#include "Xml/QelXsdParser.h"
#include "Xmpp/Bindings/QelXmppChatState.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::Written;

constexpr char kNs[] = "http://jabber.org/protocol/chatstates";

struct State {
  const char* name;
  QelBool (*element)(const QelXmppChatStateEmpty*, QelUint, QelString*);
  QelBool (*child)(const QelXmppChatStateEmpty*, const char*, const char*, QelUint, QelString*);
  const QelXsdParticle* (*particle)();
};

constexpr State kStates[] = {
    {"active", QelXmppChatStateActiveSerializeElement, QelXmppChatStateActiveSerializeChildElement,
     QelXmppChatStateActiveGetRootParticle},
    {"gone", QelXmppChatStateGoneSerializeElement, QelXmppChatStateGoneSerializeChildElement,
     QelXmppChatStateGoneGetRootParticle},
    {"paused", QelXmppChatStatePausedSerializeElement, QelXmppChatStatePausedSerializeChildElement,
     QelXmppChatStatePausedGetRootParticle},
    {"inactive", QelXmppChatStateInactiveSerializeElement, QelXmppChatStateInactiveSerializeChildElement,
     QelXmppChatStateInactiveGetRootParticle},
    {"composing", QelXmppChatStateComposingSerializeElement, QelXmppChatStateComposingSerializeChildElement,
     QelXmppChatStateComposingGetRootParticle},
};

TEST(QelXmppChatState, EveryStateIsWrittenEmptyDeclaringItsNamespaceWhereNeeded) {
  CountingAllocator allocator;
  const QelXmppChatStateEmpty value = QEL_XSD_EMPTY;
  for (const State& s : kStates) {
    SCOPED_TRACE(s.name);
    const std::string declared = std::string("<") + s.name + " xmlns=\"" + kNs + "\"></" + s.name + ">";
    EXPECT_EQ(Written([&](QelString* o) { return s.element(&value, 0, o); }, allocator), declared);
    EXPECT_EQ(Written([&](QelString* o) { return s.child(&value, "", kNs, 0, o); }, allocator),
              std::string("<") + s.name + "></" + s.name + ">");
    EXPECT_EQ(Written([&](QelString* o) { return s.child(&value, "", "jabber:client", 0, o); }, allocator), declared);
  }
}

TEST(QelXmppChatState, AStateIsReadWhateverItHolds) {
  CountingAllocator allocator;
  for (const State& s : kStates) {
    for (const std::string& text : {std::string("<") + s.name + " xmlns='" + kNs + "'/>",
                                    std::string("<") + s.name + " xmlns='" + kNs + "'></" + s.name + ">",
                                    std::string("<") + s.name + " xmlns='" + kNs + "'>typing</" + s.name + ">"}) {
      SCOPED_TRACE(text);
      const QelXsdParticle* root = s.particle();
      auto* value = static_cast<QelXmppChatStateEmpty*>(QelXsdParseString(text.c_str(), &root, allocator));
      ASSERT_NE(value, nullptr);
      EXPECT_EQ(*value, QEL_XSD_EMPTY);
      QelXmppChatStateEmptyDestroy(value, allocator);
    }
  }
  // Another state's element is not this one.
  const QelXsdParticle* root = QelXmppChatStateActiveGetRootParticle();
  const std::string paused = std::string("<paused xmlns='") + kNs + "'/>";
  EXPECT_EQ(QelXsdParseString(paused.c_str(), &root, allocator), nullptr);
}

}  // namespace
