// The negotiation elements and stanzas a real server sends: recorded from
// prosody and replayed without it (each read by its binding, written back,
// and both texts canonicalised by xmllint, the oracle of equal XML), and the
// same exchanges live against the shared prosody fixture, whose negotiation
// elements must match the recordings and whose stanzas must be read and
// written back alike.
#include "Os/QelMallocAllocator.h"
#include "Support/QelLoopbackPeers.h"
#include "Support/QelProsodyFixture.h"
#include "Support/QelRequirePeer.h"
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"
#include "Support/QelXmppChoiceIndices.h"
#include "Support/QelXmppRawClient.h"
#include "Xml/QelXml.h"
#include "Xml/QelXsdParser.h"
#include "Xmpp/Bindings/QelJingle.h"
#include "Xmpp/Bindings/QelXmppBind.h"
#include "Xmpp/Bindings/QelXmppClient.h"
#include "Xmpp/Bindings/QelXmppData.h"
#include "Xmpp/Bindings/QelXmppDiscoInfo.h"
#include "Xmpp/Bindings/QelXmppRoster.h"
#include "Xmpp/Bindings/QelXmppSasl.h"
#include "Xmpp/Bindings/QelXmppStanza.h"
#include "Xmpp/Bindings/QelXmppStanzaError.h"
#include "Xmpp/Bindings/QelXmppStreams.h"
#include "Xmpp/Bindings/QelXmppTls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::Written;
using qel::test::XmppBase64;
using qel::test::XmppElementIn;
using RawStream = qel::test::XmppRawClient;

constexpr const char* kXmllint = "/usr/bin/xmllint";

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Recording(const char* name) {
  std::string text = ReadWhole(std::string(QEL_XMPP_RECORDINGS_DIR) + "/" + name);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// The canonical form of an XML text by xmllint, or "" when it is no XML.
std::string Canonical(const std::string& xml) {
  std::filesystem::create_directories(QEL_XMPP_WORK_DIR);
  const std::string path = std::string(QEL_XMPP_WORK_DIR) + "/c14n-" + std::to_string(getpid()) + ".xml";
  std::ofstream(path) << xml;
  std::string canonical;
  if (FILE* pipe = popen((std::string(kXmllint) + " --c14n " + path + " 2>/dev/null").c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) canonical.append(buffer, n);
    if (pclose(pipe) != 0) canonical.clear();
  }
  std::filesystem::remove(path);
  return canonical;
}

// What one recorded element is, read and written back by its binding.
struct Replay {
  const char* recording;
  // Reads the text, checks what it holds, and gives our writing of it ("" when refused).
  std::function<std::string(const std::string&, QelAllocator*)> readAndWrite;
  // Where our writing legitimately differs: the recording as we write it.
  std::function<std::string(const std::string&)> difference = nullptr;
};

// A message read without a type is "normal", and written so.
std::string WrittenAsNormal(const std::string& message) {
  return "<message type='normal'" + message.substr(std::string("<message").size());
}

// The text with `moved` taken out and put back before `before`.
std::string MovedBefore(std::string text, const std::string& moved, const std::string& before) {
  text.erase(text.find(moved), moved.size());
  return text.insert(text.find(before), moved);
}

std::string Text(const QelString* text) {
  return text != nullptr ? std::string(QelStringCStr(text), text->length) : "";
}

// The value of a global element of simple type, read by its particle and
// written by its element writer.
template <class Value>
std::string SimpleElement(const std::string& xml, const QelXsdParticle* root,
                          QelBool (*write)(const Value*, QelUint, QelString*), QelAllocator* allocator) {
  auto* value = static_cast<Value*>(QelXsdParseString(xml.c_str(), &root, allocator));
  if (value == nullptr) return "";
  const std::string written = Written([&](QelString* o) { return write(value, 0, o); }, allocator);
  root->destroy(value, allocator);
  return written;
}

// A roster as our binding reads it: ver, then each item as
// jid/name/subscription with its groups sorted (prosody keeps them in no
// fixed order).
std::string RosterOf(const std::string& xml, QelAllocator* allocator) {
  QelXmppRosterQuery* query = QelXmppRosterQueryParseCStr(xml.c_str(), allocator);
  if (query == nullptr) return "";
  std::string roster = Text(QelXmppRosterQueryGetVer(query));
  const QelVector_QelXmppRosterItem* items = QelXmppRosterQueryGetItem(query);
  for (const QelXmppRosterItem* item = items != nullptr ? items->begin : nullptr;
       items != nullptr && item != items->end; ++item) {
    roster += " " + Text(QelXmppRosterItemGetJid(item)) + "/" + Text(QelXmppRosterItemGetName(item)) + "/" +
              QelXmppRosterItemAttrsSubscriptionToCStr(QelXmppRosterItemGetSubscription(item));
    std::vector<std::string> groups;
    if (const QelVector_QelString* list = QelXmppRosterItemGetGroup(item)) {
      for (const QelString* group = list->begin; group != list->end; ++group) groups.push_back(Text(group));
    }
    std::sort(groups.begin(), groups.end());
    for (const std::string& group : groups) roster += "[" + group + "]";
  }
  QelXmppRosterQueryDelete(query);
  return roster;
}

// A stanza of the client stream read through its element and written back
// by it ("" when refused); `check` looks at what was read.
template <class Stanza>
std::string StanzaRoundTrip(const std::string& xml, QelAllocator* allocator,
                            Stanza* (*read)(const char*, QelAllocator*),
                            QelBool (*write)(const Stanza*, QelUint, QelString*), void (*remove)(Stanza*),
                            const std::function<void(const Stanza*)>& check) {
  Stanza* stanza = read(xml.c_str(), allocator);
  if (stanza == nullptr) return "";
  check(stanza);
  const std::string written = Written([&](QelString* o) { return write(stanza, 0, o); }, allocator);
  remove(stanza);
  return written;
}

std::string IqRoundTrip(const std::string& xml, QelAllocator* allocator,
                        const std::function<void(const QelXmppIq*)>& check) {
  return StanzaRoundTrip<QelXmppIq>(xml, allocator, QelXmppClientIqCreateFromXmlString, QelXmppClientIqSerializeElement,
                                    QelXmppClientIqDelete, check);
}

std::string MessageRoundTrip(const std::string& xml, QelAllocator* allocator,
                             const std::function<void(const QelXmppMessage*)>& check) {
  return StanzaRoundTrip<QelXmppMessage>(xml, allocator, QelXmppClientMessageCreateFromXmlString,
                                         QelXmppClientMessageSerializeElement, QelXmppClientMessageDelete, check);
}

std::string PresenceRoundTrip(const std::string& xml, QelAllocator* allocator,
                              const std::function<void(const QelXmppPresence*)>& check) {
  return StanzaRoundTrip<QelXmppPresence>(xml, allocator, QelXmppClientPresenceCreateFromXmlString,
                                          QelXmppClientPresenceSerializeElement, QelXmppClientPresenceDelete, check);
}

// What the stanzas prosody sent hold, whether recorded or live.
void CheckOfflineMessage(const QelXmppMessage* message) {
  EXPECT_EQ(*QelXmppMessageGetType(message), QEL_XMPPMESSAGEATTRSTYPE_chat);
  EXPECT_EQ(QelXmppChoiceIndices(QelXmppMessageGetPayload(message), QelXmppMessagePayloadGetType),
            (std::vector<QelUint>{2, 3, 4}));
  EXPECT_EQ(QelXmppChoiceIndices(QelXmppMessageGetExtension(message), QelXmppMessageExtensionGetType),
            (std::vector<QelUint>{3}));
  const QelXmppMessagePayload* payload = QelXmppMessageGetPayload(message)->begin;
  EXPECT_EQ(Text(QelXmppBodyGetValue(QelXmppMessagePayloadGetBody(payload))), "Hello & welcome");
  EXPECT_EQ(Text(QelXmppThreadGetValue(QelXmppMessagePayloadGetThread(payload + 1))), "t-1");
}

void CheckPresence(const QelXmppPresence* presence) {
  EXPECT_EQ(Text(QelXmppPresenceGetFrom(presence)), "bob@localhost/phone");
  EXPECT_EQ(QelXmppChoiceIndices(QelXmppPresenceGetPayload(presence), QelXmppPresencePayloadGetType),
            (std::vector<QelUint>{2, 3, 4, 9, 8}));
  const QelXmppPresencePayload* children = QelXmppPresenceGetPayload(presence)->begin;
  EXPECT_EQ(*QelXmppPresencePayloadGetShow(children), QEL_XMPPSHOW_dnd);
  EXPECT_EQ(Text(QelXmppStatusGetValue(QelXmppPresencePayloadGetStatus(children + 1))), "In a call");
  EXPECT_EQ(*QelXmppPresencePayloadGetPriority(children + 2), 5);
  EXPECT_EQ(Text(QelXmppDelayElementGetStamp(QelXmppPresencePayloadGetDelay(children + 4))), "2026-01-01T12:00:00Z");
}

void CheckDiscoInfo(const QelXmppIq* iq) {
  EXPECT_EQ(*QelXmppIqGetType(iq), QEL_XMPPIQATTRSTYPE_result);
  ASSERT_NE(QelXmppIqGetPayload(iq), nullptr);
  EXPECT_EQ(QelXmppIqPayloadGetType(QelXmppIqGetPayload(iq)), 8u);
  const QelXmppDiscoInfoQuery* query = QelXmppIqPayloadGetDiscoInfoQuery(QelXmppIqGetPayload(iq));
  ASSERT_NE(query, nullptr);
  const QelVector_QelXmppDiscoInfoIdentity* identities = QelXmppDiscoInfoQueryGetIdentities(query);
  ASSERT_NE(identities, nullptr);
  ASSERT_EQ(identities->end - identities->begin, 1);
  EXPECT_EQ(Text(QelXmppDiscoInfoIdentityGetCategory(identities->begin)), "server");
  const QelVector_QelXmppDiscoInfoFeature* features = QelXmppDiscoInfoQueryGetFeatures(query);
  ASSERT_NE(features, nullptr);
  EXPECT_GE(features->end - features->begin, 2);
}

// A discovery answer of any entity.
std::function<void(const QelXmppIq*)> CheckDiscoAnswer(QelUint index) {
  return [index](const QelXmppIq* iq) {
    ASSERT_NE(QelXmppIqGetPayload(iq), nullptr);
    EXPECT_EQ(QelXmppIqPayloadGetType(QelXmppIqGetPayload(iq)), index);
  };
}

// The server's items, whatever components it hosts.
void CheckDiscoItems(const QelXmppIq* iq) {
  ASSERT_NE(QelXmppIqGetPayload(iq), nullptr);
  EXPECT_EQ(QelXmppIqPayloadGetType(QelXmppIqGetPayload(iq)), 9u);
}

void CheckIqError(const QelXmppIq* iq) {
  EXPECT_EQ(*QelXmppIqGetType(iq), QEL_XMPPIQATTRSTYPE_error);
  ASSERT_NE(QelXmppIqGetError(iq), nullptr);
  EXPECT_EQ(*QelXmppStanzaErrorGetType(QelXmppIqGetError(iq)), QEL_XMPPSTANZAERRORATTRSTYPE_cancel);
  EXPECT_EQ(QelXmppStanzaErrorGetCondition(QelXmppStanzaErrorGetDefinedCondition(QelXmppIqGetError(iq))), 20u);
}

void CheckMessageError(const QelXmppMessage* message) {
  EXPECT_EQ(*QelXmppMessageGetType(message), QEL_XMPPMESSAGEATTRSTYPE_error);
  ASSERT_NE(QelXmppMessageGetError(message), nullptr);
  EXPECT_EQ(QelXmppStanzaErrorGetCondition(QelXmppStanzaErrorGetDefinedCondition(QelXmppMessageGetError(message))),
            20u);
}

void CheckRosterPush(const QelXmppIq* iq) {
  EXPECT_EQ(*QelXmppIqGetType(iq), QEL_XMPPIQATTRSTYPE_set);
  ASSERT_NE(QelXmppIqGetPayload(iq), nullptr);
  const QelXmppRosterQuery* query = QelXmppIqPayloadGetRosterQuery(QelXmppIqGetPayload(iq));
  ASSERT_NE(query, nullptr);
  const QelVector_QelXmppRosterItem* items = QelXmppRosterQueryGetItem(query);
  ASSERT_NE(items, nullptr);
  ASSERT_EQ(items->end - items->begin, 1);
  EXPECT_EQ(Text(QelXmppRosterItemGetJid(items->begin)), "carol@localhost");
}

const Replay kReplays[] = {
    {"prosody-message-offline.xml",
     [](const std::string& xml, QelAllocator* allocator) {
       return MessageRoundTrip(xml, allocator, CheckOfflineMessage);
     }},
    {"prosody-presence-caps-delay.xml",
     [](const std::string& xml, QelAllocator* allocator) { return PresenceRoundTrip(xml, allocator, CheckPresence); }},
    {"prosody-disco-info-result.xml",
     [](const std::string& xml, QelAllocator* allocator) { return IqRoundTrip(xml, allocator, CheckDiscoInfo); }},
    {"prosody-iq-error.xml",
     [](const std::string& xml, QelAllocator* allocator) { return IqRoundTrip(xml, allocator, CheckIqError); }},
    {"prosody-message-error.xml",
     [](const std::string& xml, QelAllocator* allocator) {
       return MessageRoundTrip(xml, allocator, CheckMessageError);
     }},
    {"prosody-roster-push.xml",
     [](const std::string& xml, QelAllocator* allocator) { return IqRoundTrip(xml, allocator, CheckRosterPush); }},
    // Examples of the RFCs and XEPs.
    {"rfc6120-iq-error-with-payload.xml",
     [](const std::string& xml, QelAllocator* allocator) {
       return IqRoundTrip(xml, allocator, [](const QelXmppIq* iq) {
         EXPECT_EQ(QelXmppIqPayloadGetType(QelXmppIqGetPayload(iq)), 31u);
         EXPECT_EQ(QelXmppStanzaErrorGetCondition(QelXmppStanzaErrorGetDefinedCondition(QelXmppIqGetError(iq))), 3u);
       });
     },
     // The kept payload declares the prefix it uses itself.
     [](const std::string& xml) { return MovedBefore(xml, " xmlns:p='urn:example:p'", " p:node="); }},
    {"rfc6121-roster-push.xml",
     [](const std::string& xml, QelAllocator* allocator) {
       return IqRoundTrip(xml, allocator, [](const QelXmppIq* iq) {
         EXPECT_EQ(QelXmppIqPayloadGetType(QelXmppIqGetPayload(iq)), 25u);
       });
     }},
    {"rfc6121-presence.xml",
     [](const std::string& xml, QelAllocator* allocator) {
       return PresenceRoundTrip(xml, allocator, [](const QelXmppPresence* presence) {
         EXPECT_EQ(QelXmppChoiceIndices(QelXmppPresenceGetPayload(presence), QelXmppPresencePayloadGetType),
                   (std::vector<QelUint>{2, 3, 4}));
       });
     }},
    {"xep0184-request.xml",
     [](const std::string& xml, QelAllocator* allocator) {
       return MessageRoundTrip(xml, allocator, [](const QelXmppMessage* message) {
         EXPECT_EQ(QelXmppChoiceIndices(QelXmppMessageGetPayload(message), QelXmppMessagePayloadGetType),
                   (std::vector<QelUint>{2, 4}));
       });
     },
     WrittenAsNormal},
    {"xep0033-addresses.xml",
     [](const std::string& xml, QelAllocator* allocator) {
       return MessageRoundTrip(xml, allocator, [](const QelXmppMessage* message) {
         EXPECT_EQ(QelXmppChoiceIndices(QelXmppMessageGetExtension(message), QelXmppMessageExtensionGetType),
                   (std::vector<QelUint>{4}));
       });
     },
     // Payload children (the body) are written before extensions.
     [](const std::string& xml) { return MovedBefore(xml, "<body>Hello, world!</body>", "<addresses"); }},
    {"xep0203-delay.xml",
     [](const std::string& xml, QelAllocator* allocator) {
       return MessageRoundTrip(xml, allocator, [](const QelXmppMessage* message) {
         EXPECT_EQ(QelXmppChoiceIndices(QelXmppMessageGetExtension(message), QelXmppMessageExtensionGetType),
                   (std::vector<QelUint>{3}));
       });
     }},
    {"prosody-mechanisms.xml",
     [](const std::string& xml, QelAllocator* allocator) {
       QelXmppSaslMechanisms* mechanisms = QelXmppSaslMechanismsConstructFromXmlString(xml.c_str(), 0, allocator);
       if (mechanisms == nullptr) return std::string();
       const QelVector_QelString* list =
           QelXmppSaslMechanismsSequenceGetMechanism(QelXmppSaslMechanismsGetSequence(mechanisms));
       EXPECT_EQ(list->end - list->begin, 2);
       EXPECT_EQ(Text(list->begin), "PLAIN");
       const std::string written =
           Written([&](QelString* o) { return QelXmppSaslMechanismsSerializeElement(mechanisms, 0, o); }, allocator);
       QelXmppSaslMechanismsDelete(mechanisms);
       return written;
     }},
    {"prosody-sasl-failure.xml",
     [](const std::string& xml, QelAllocator* allocator) {
       QelXmppSaslFailure* failure = QelXmppSaslFailureConstructFromXmlString(xml.c_str(), 0, allocator);
       if (failure == nullptr) return std::string();
       const QelXmppSaslFailureSequence* sequence = QelXmppSaslFailureGetSequence(failure);
       EXPECT_EQ(QelXmppSaslFailureConditionGetType(QelXmppSaslFailureSequenceGetCondition(sequence)), 10u);
       EXPECT_EQ(Text(QelXmppSaslTextGetValue(QelXmppSaslFailureSequenceGetText(sequence))),
                 "Unable to authorize you with the authentication credentials you've sent.");
       const std::string written =
           Written([&](QelString* o) { return QelXmppSaslFailureSerializeElement(failure, 0, o); }, allocator);
       QelXmppSaslFailureDelete(failure);
       return written;
     }},
    {"prosody-sasl-success.xml",
     [](const std::string& xml, QelAllocator* allocator) {
       return SimpleElement<QelString>(xml, QelXmppSaslSuccessGetRootParticle(), QelXmppSaslSuccessSerializeElement,
                                       allocator);
     }},
    {"prosody-bind-result.xml",
     [](const std::string& xml, QelAllocator* allocator) {
       QelXmppBindMessage* bind = QelXmppBindMessageConstructFromXmlString(xml.c_str(), 0, allocator);
       if (bind == nullptr) return std::string();
       const QelXmppBindMessageContent* content = QelXmppBindMessageGetContent(bind);
       EXPECT_EQ(QelXmppBindMessageContentGetMemberIndex(content), 2u);
       EXPECT_EQ(Text(QelXmppBindMessageContentGetJid(content)), "alice@localhost/desk");
       const std::string written =
           Written([&](QelString* o) { return QelXmppBindMessageSerializeElement(bind, 0, o); }, allocator);
       QelXmppBindMessageDelete(bind);
       return written;
     }},
    {"prosody-starttls-offer.xml",
     [](const std::string& xml, QelAllocator* allocator) {
       QelXmppTlsStarttls* starttls = QelXmppTlsStarttlsConstructFromXmlString(xml.c_str(), 0, allocator);
       if (starttls == nullptr) return std::string();
       EXPECT_EQ(QelXmppTlsStarttlsGetContent(starttls), nullptr);
       const std::string written =
           Written([&](QelString* o) { return QelXmppTlsStarttlsSerializeElement(starttls, 0, o); }, allocator);
       QelXmppTlsStarttlsDelete(starttls);
       return written;
     }},
    {"prosody-roster-result.xml",
     [](const std::string& xml, QelAllocator* allocator) {
       EXPECT_EQ(RosterOf(xml, allocator), "1 bob@localhost/Bob & Co/none[Friends][Work]");
       QelXmppRosterQuery* query = QelXmppRosterQueryParseCStr(xml.c_str(), allocator);
       if (query == nullptr) return std::string();
       const std::string written =
           Written([&](QelString* o) { return QelXmppRosterQuerySerializeElement(query, 0, o); }, allocator);
       QelXmppRosterQueryDelete(query);
       return written;
     }},
    {"prosody-iq-error-condition.xml",
     [](const std::string& xml, QelAllocator* allocator) {
       return SimpleElement<QelXmppStanzaErrorEmpty>(xml, QelXmppStanzaErrorServiceUnavailableGetRootParticle(),
                                                     QelXmppStanzaErrorServiceUnavailableSerializeElement, allocator);
     }},
};

class XmppRecordings : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(QelMallocAllocatorInitialize() && QelXmlInitialize()); }
};

TEST_F(XmppRecordings, EveryRecordingIsReadAndWrittenAsTheSameXml) {
  QEL_REQUIRE_PEER(kXmllint);
  CountingAllocator allocator;
  for (const Replay& replay : kReplays) {
    SCOPED_TRACE(replay.recording);
    const std::string recorded = Recording(replay.recording);
    ASSERT_FALSE(recorded.empty());
    const std::string written = replay.readAndWrite(recorded, allocator);
    ASSERT_FALSE(written.empty());
    const std::string canonical = Canonical(replay.difference ? replay.difference(recorded) : recorded);
    ASSERT_FALSE(canonical.empty());
    EXPECT_EQ(Canonical(written), canonical);
  }
}

// The offered mechanisms as our binding reads them, sorted.
std::vector<std::string> MechanismNames(const std::string& xml) {
  CountingAllocator allocator;
  std::vector<std::string> names;
  QelXmppSaslMechanisms* mechanisms = QelXmppSaslMechanismsConstructFromXmlString(xml.c_str(), 0, allocator);
  if (mechanisms == nullptr) return names;
  const QelVector_QelString* list =
      QelXmppSaslMechanismsSequenceGetMechanism(QelXmppSaslMechanismsGetSequence(mechanisms));
  for (const QelString* name = list->begin; name != list->end; ++name) names.push_back(Text(name));
  QelXmppSaslMechanismsDelete(mechanisms);
  std::sort(names.begin(), names.end());
  return names;
}

class XmppProsodyInterop : public XmppRecordings {
 protected:
  void SetUp() override {
    QEL_REQUIRE_PEER(qel::test::ProsodyFixture::kProgram);
    QEL_REQUIRE_PEER(kXmllint);
    prosody_ = std::make_unique<qel::test::ProsodyFixture>(QEL_XMPP_WORK_DIR);
    qel::test::ProsodyOptions options;
    // The exchange runs in the clear, so that it can be compared byte for byte.
    options.settings = {"c2s_require_encryption = false", "allow_unencrypted_plain_auth = true",
                        // A room service, whose discovery answers and forms are read below.
                        "Component \"conference.localhost\" \"muc\""};
    options.pluginFolder = QEL_PROSODY_TEST_MODULES;
    options.modules = {"qel_test_echo"};
    ASSERT_TRUE(prosody_->Configure(options));
    ASSERT_TRUE(prosody_->Register("alice", "secret")) << prosody_->Log();
    ASSERT_TRUE(prosody_->Start()) << prosody_->Log();
  }

  // The canonical forms of an element seen live and of its recording agree.
  void ExpectRecorded(const std::string& live, const char* recording) {
    SCOPED_TRACE(recording);
    ASSERT_FALSE(live.empty());
    EXPECT_EQ(Canonical(live), Canonical(Recording(recording)));
  }

  // A client stream of `user` with `resource` bound, in the clear.
  static void LogIn(RawStream& stream, const std::string& user, const std::string& password,
                    const std::string& resource) {
    ASSERT_TRUE(stream.LogIn(user, password, resource));
  }

  std::unique_ptr<qel::test::ProsodyFixture> prosody_;
};

// The last stanza called `name` of a text that ends with its end tag, with
// the namespace the stream gives it (as the recordings hold it).
std::string LastStanza(const std::string& text, const std::string& name) {
  const std::size_t start = text.rfind("<" + name + " ");
  if (start == std::string::npos) return "";
  return "<" + name + " xmlns='jabber:client'" + text.substr(start + name.size() + 1);
}

// A stanza the server sent, read and written back as the same XML.
template <class RoundTrip, class Check>
void ExpectRoundTrip(const std::string& stanza, RoundTrip roundTrip, Check check, const char* recording) {
  SCOPED_TRACE(recording);
  ASSERT_FALSE(stanza.empty());
  CountingAllocator allocator;
  const std::string written = roundTrip(stanza, allocator, check);
  ASSERT_FALSE(written.empty()) << stanza;
  EXPECT_EQ(Canonical(written), Canonical(stanza));
}

TEST_F(XmppProsodyInterop, NegotiationElementsAreThoseRecorded) {
  CountingAllocator allocator;
  RawStream stream(prosody_->clientPort());
  ASSERT_TRUE(stream.connected());
  const std::string features = stream.OpenStream();
  // prosody offers its mechanisms in no fixed order.
  EXPECT_EQ(MechanismNames(XmppElementIn(features, "mechanisms")), MechanismNames(Recording("prosody-mechanisms.xml")));
  ExpectRecorded(XmppElementIn(features, "starttls"), "prosody-starttls-offer.xml");
  // Our auth and the server's answers to a wrong and a right password.
  QelXmppSaslAuth auth;
  ASSERT_NE(
      QelXmppSaslAuthConstructCStr(&auth, XmppBase64(std::string("\0alice\0wrong", 12)).c_str(), "PLAIN", allocator),
      nullptr);
  ASSERT_TRUE(
      stream.Send(Written([&](QelString* o) { return QelXmppSaslAuthSerializeElement(&auth, 0, o); }, allocator)));
  ExpectRecorded(XmppElementIn(stream.Until("</failure>"), "failure"), "prosody-sasl-failure.xml");
  ASSERT_NE(QelXmppSaslAuthSetValueCStr(&auth, XmppBase64(std::string("\0alice\0secret", 13)).c_str()), nullptr);
  ASSERT_TRUE(
      stream.Send(Written([&](QelString* o) { return QelXmppSaslAuthSerializeElement(&auth, 0, o); }, allocator)));
  QelXmppSaslAuthDestruct(&auth);
  ExpectRecorded(XmppElementIn(stream.Until("/>"), "success"), "prosody-sasl-success.xml");
  stream.OpenStream();
  // Our bind request; the server binds the resource we asked for.
  QelXmppBindMessage bind;
  ASSERT_NE(QelXmppBindMessageConstruct(&bind, allocator), nullptr);
  QelXmppBindMessageContent content;
  ASSERT_NE(QelXmppBindMessageContentConstructResourceCStr(&content, "desk", allocator), nullptr);
  QelXmppBindMessageSetContent(&bind, &content);
  QelXmppBindMessageContentDestruct(&content);
  ASSERT_TRUE(stream.Send(
      "<iq type='set' id='1'>" +
      Written([&](QelString* o) { return QelXmppBindMessageSerializeChildElement(&bind, "jabber:client", 0, o); },
              allocator) +
      "</iq>"));
  QelXmppBindMessageDestruct(&bind);
  ExpectRecorded(XmppElementIn(stream.Until("</iq>"), "bind"), "prosody-bind-result.xml");
  // An iq nobody serves is answered with a stanza error.
  ASSERT_TRUE(stream.Send("<iq type='get' id='2'><query xmlns='urn:xmpp:nothing-here'/></iq>"));
  ExpectRecorded(XmppElementIn(stream.Until("</iq>"), "service-unavailable"), "prosody-iq-error-condition.xml");
  // A contact added to the roster comes back in the roster result.
  ASSERT_TRUE(
      stream.Send("<iq type='set' id='r1'><query xmlns='jabber:iq:roster'><item jid='bob@localhost' "
                  "name='Bob &amp; Co'><group>Friends</group><group>Work</group></item></query></iq>"));
  stream.Until("id='r1'");
  ASSERT_TRUE(stream.Send("<iq type='get' id='r2'><query xmlns='jabber:iq:roster'/></iq>"));
  const std::string result = stream.Until("</iq>");
  EXPECT_EQ(RosterOf(XmppElementIn(result, "query"), allocator),
            RosterOf(Recording("prosody-roster-result.xml"), allocator))
      << result;
  // The fixture's test module answers with the address our bind gave us.
  ASSERT_TRUE(stream.Send("<iq type='get' id='3' to='localhost'><query xmlns='urn:xmpp:qel-test:echo'/></iq>"));
  EXPECT_EQ(Canonical(XmppElementIn(stream.Until("</iq>"), "query")),
            "<query xmlns=\"urn:xmpp:qel-test:echo\">alice@localhost/desk</query>");
}

// The stanzas recorded: an offline message with its delay, a presence with
// caps and delay, discovery answers, iq and message errors and a roster push.
TEST_F(XmppProsodyInterop, StanzasAreReadAndWrittenBackAlike) {
  ASSERT_TRUE(prosody_->Register("bob", "secret")) << prosody_->Log();
  RawStream alice(prosody_->clientPort());
  RawStream bob(prosody_->clientPort());
  LogIn(bob, "bob", "secret", "phone");
  // Alice is away: the message waits for her, and is handed over with a delay.
  ASSERT_TRUE(
      bob.Send("<message to='alice@localhost' type='chat' id='m1'><body>Hello &amp; welcome</body>"
               "<thread>t-1</thread><request xmlns='urn:xmpp:receipts'/></message>"));
  LogIn(alice, "alice", "secret", "desk");
  ASSERT_TRUE(alice.Send("<presence/>"));
  ExpectRoundTrip(LastStanza(alice.Until("</message>"), "message"), MessageRoundTrip, CheckOfflineMessage,
                  "prosody-message-offline.xml");
  ASSERT_TRUE(
      bob.Send("<presence to='alice@localhost/desk'><show>dnd</show><status>In a call</status>"
               "<priority>5</priority><c xmlns='http://jabber.org/protocol/caps' hash='sha-1' "
               "node='https://example.org/client' ver='QgayPKawpkPSDYmwT/WM94uAlu0='/>"
               "<delay xmlns='urn:xmpp:delay' from='bob@localhost/phone' stamp='2026-01-01T12:00:00Z'/>"
               "</presence>"));
  ExpectRoundTrip(LastStanza(alice.Until("</presence>"), "presence"), PresenceRoundTrip, CheckPresence,
                  "prosody-presence-caps-delay.xml");
  ASSERT_TRUE(
      alice.Send("<iq type='get' id='d1' to='localhost'><query xmlns='http://jabber.org/protocol/disco#info'/>"
                 "</iq>"));
  ExpectRoundTrip(LastStanza(alice.Until("</iq>"), "iq"), IqRoundTrip, CheckDiscoInfo, "prosody-disco-info-result.xml");
  // The server's items.
  ASSERT_TRUE(
      alice.Send("<iq type='get' id='d2' to='localhost'><query xmlns='http://jabber.org/protocol/disco#items'/>"
                 "</iq>"));
  ExpectRoundTrip(LastStanza(alice.Until("</iq>"), "iq"), IqRoundTrip, CheckDiscoItems, "disco#items of the server");
  ASSERT_TRUE(alice.Send("<iq type='get' id='e1' to='nobody@localhost'><query xmlns='urn:example:nothing'/></iq>"));
  ExpectRoundTrip(LastStanza(alice.Until("</iq>"), "iq"), IqRoundTrip, CheckIqError, "prosody-iq-error.xml");
  ASSERT_TRUE(alice.Send("<message to='nobody@localhost' type='chat' id='m2'><body>anyone?</body></message>"));
  ExpectRoundTrip(LastStanza(alice.Until("</message>"), "message"), MessageRoundTrip, CheckMessageError,
                  "prosody-message-error.xml");
  // Pushes go to the resources that asked for the roster.
  ASSERT_TRUE(alice.Send("<iq type='get' id='r0'><query xmlns='jabber:iq:roster'/></iq>"));
  alice.Until("</iq>");
  ASSERT_TRUE(
      alice.Send("<iq type='set' id='r1'><query xmlns='jabber:iq:roster'><item jid='carol@localhost' "
                 "name='Carol'/></query></iq>"));
  ExpectRoundTrip(LastStanza(alice.Until("</iq>"), "iq"), IqRoundTrip, CheckRosterPush, "prosody-roster-push.xml");
}

// The room service's discovery answers, a room's information form, and the
// configuration form its owner gets, which carries fields with validation
// children, options before values and the required marker last.
TEST_F(XmppProsodyInterop, RoomServiceAnswersAndFormsAreRead) {
  RawStream alice(prosody_->clientPort());
  LogIn(alice, "alice", "secret", "desk");
  ASSERT_TRUE(
      alice.Send("<iq type='get' id='m1' to='conference.localhost'><query "
                 "xmlns='http://jabber.org/protocol/disco#info'/></iq>"));
  ExpectRoundTrip(LastStanza(alice.Until("</iq>"), "iq"), IqRoundTrip, CheckDiscoAnswer(8), "room service info");
  ASSERT_TRUE(
      alice.Send("<iq type='get' id='m2' to='conference.localhost'><query "
                 "xmlns='http://jabber.org/protocol/disco#items'/></iq>"));
  ExpectRoundTrip(LastStanza(alice.Until("</iq>"), "iq"), IqRoundTrip, CheckDiscoItems, "room service items");
  ASSERT_TRUE(
      alice.Send("<presence to='room@conference.localhost/alice'><x xmlns='http://jabber.org/protocol/muc'/>"
                 "</presence>"));
  alice.Until("</presence>");
  ASSERT_TRUE(
      alice.Send("<iq type='get' id='m3' to='room@conference.localhost'><query "
                 "xmlns='http://jabber.org/protocol/muc#owner'/></iq>"));
  const std::string form = XmppElementIn(LastStanza(alice.Until("</iq>"), "iq"), "x");
  ASSERT_NE(form.find("xdata-validate"), std::string::npos) << form;
  CountingAllocator allocator;
  QelXmppDataElement* read = QelXmppDataElementParseString(form.c_str(), allocator);
  ASSERT_NE(read, nullptr) << form;
  const std::string written =
      Written([&](QelString* o) { return QelXmppDataElementSerializeRoot(read, 0, o); }, allocator);
  QelXmppDataElementDelete(read);
  // The children keep their number; the validation children stay.
  const auto count = [](const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  for (const char* child : {"<field ", "<value", "<option ", "xdata-validate", "<desc>"}) {
    EXPECT_EQ(count(written, child), count(form, child)) << child << "\n" << form << "\n" << written;
  }
  QelXmppDataElement* again = QelXmppDataElementParseString(written.c_str(), allocator);
  ASSERT_NE(again, nullptr) << written;
  EXPECT_EQ(Written([&](QelString* o) { return QelXmppDataElementSerializeRoot(again, 0, o); }, allocator), written);
  QelXmppDataElementDelete(again);
  // The room's information, extended by its form. prosody lists the room's
  // identity after its features; written back it comes first.
  ASSERT_TRUE(
      alice.Send("<iq type='get' id='m4' to='room@conference.localhost'><query "
                 "xmlns='http://jabber.org/protocol/disco#info'/></iq>"));
  const std::string info = LastStanza(alice.Until("</iq>"), "iq");
  const std::string infoWritten = IqRoundTrip(info, allocator, CheckDiscoAnswer(8));
  const auto withoutIdentity = [](std::string text) {
    const std::string identity = XmppElementIn(text, "identity");
    EXPECT_FALSE(identity.empty()) << text;
    return text.erase(text.find(identity), identity.size());
  };
  EXPECT_EQ(withoutIdentity(Canonical(infoWritten)), withoutIdentity(Canonical(info)));
}

// The stream element called `name` (stream:features, stream:error) at the
// end of a text, with the streams prefix it uses declared.
std::string StreamElement(const std::string& text, const std::string& name) {
  const std::size_t start = text.rfind("<stream:" + name);
  if (start == std::string::npos) return "";
  const std::size_t nameEnd = start + 8 + name.size();
  return text.substr(start, nameEnd - start) + " xmlns:stream='http://etherx.jabber.org/streams'" +
         text.substr(nameEnd);
}

// The features offered once authenticated: bind and session with prosody's
// markers inside.
TEST_F(XmppProsodyInterop, FeaturesAfterAuthenticationAreRead) {
  RawStream stream(prosody_->clientPort());
  ASSERT_TRUE(stream.connected());
  stream.OpenStream();
  ASSERT_TRUE(stream.Send("<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='PLAIN'>" +
                          XmppBase64(std::string("\0alice\0secret", 13)) + "</auth>"));
  ASSERT_NE(stream.Until("/>").find("<success"), std::string::npos);
  const std::string features = StreamElement(stream.OpenStream(), "features");
  CountingAllocator allocator;
  QelXmppStreamsFeatures* read = QelXmppStreamsFeaturesParseCStr(features.c_str(), allocator);
  ASSERT_NE(read, nullptr) << features;
  std::vector<QelUint> indices =
      QelXmppChoiceIndices(QelXmppStreamsFeaturesGetFeature(read), QelXmppStreamsFeatureGetMemberIndex);
  EXPECT_NE(std::find(indices.begin(), indices.end(), 3u), indices.end()) << features;
  QelXmppStreamsFeaturesDelete(read);
}

// The stream error in what a stream received, read with the condition of
// that member index.
void ExpectStreamError(const std::string& received, QelUint index) {
  const std::string error = StreamElement(received, "error");
  CountingAllocator allocator;
  QelXmppStreamsError* read = QelXmppStreamsErrorParseCStr(error.c_str(), allocator);
  ASSERT_NE(read, nullptr) << received.substr(0, 500);
  const QelXmppStreamErrorsCondition* condition =
      QelXmppStreamsErrorContentGetCondition(QelXmppStreamsErrorGetContent(read));
  ASSERT_NE(condition, nullptr) << error;
  EXPECT_EQ(QelXmppStreamErrorsConditionGetMemberIndex(condition), index) << error;
  QelXmppStreamsErrorDelete(read);
}

// Stream errors the live server sends, each read with its condition.
TEST_F(XmppProsodyInterop, StreamErrorsNameTheirCondition) {
  struct Case {
    const char* what;
    bool opened;  // sent inside a stream opened first
    std::string send;
    QelUint condition;
  };
  const Case cases[] = {
      {"bad XML", true, "<iq type='get' id='x'><<</iq>", 26},
      {"an unknown host", false,
       "<?xml version='1.0'?><stream:stream to='nowhere.example' version='1.0' xmlns='jabber:client' "
       "xmlns:stream='http://etherx.jabber.org/streams'>",
       6},
      // Beyond the server's stanza size limit.
      {"a stanza too large", true, "<message><body>" + std::string(300 * 1024, 'x') + "</body></message>", 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RawStream stream(prosody_->clientPort());
    ASSERT_TRUE(stream.connected());
    if (c.opened) stream.OpenStream();
    ASSERT_TRUE(stream.Send(c.send));
    ExpectStreamError(stream.Until("</stream:error>"), c.condition);
  }
  // The same resource bound twice: the older stream is closed with a
  // conflict.
  RawStream first(prosody_->clientPort());
  LogIn(first, "alice", "secret", "desk");
  RawStream second(prosody_->clientPort());
  LogIn(second, "alice", "secret", "desk");
  ExpectStreamError(first.Until("</stream:error>"), 3);
}

// A session-initiate sent through prosody to a slixmpp client, which sends
// the jingle element back in an iq of its own: the server routes the iqs and
// declares the namespaces again, and our bindings read what comes back to
// the same records.
TEST_F(XmppProsodyInterop, JingleRelayedBySlixmppReadsToTheSameRecords) {
  constexpr const char* kRelayPython = "/usr/bin/python3";
  QEL_REQUIRE_PEER(kRelayPython);
  ASSERT_TRUE(prosody_->Register("bob", "secret")) << prosody_->Log();
  RawStream alice(prosody_->clientPort());
  LogIn(alice, "alice", "secret", "desk");
  const std::string relayLog = prosody_->folder() + "/relay.log";
  qel::test::PeerProcess relay({kRelayPython, std::string(QEL_XMPP_TEST_DIR) + "/QelJingleSlixmppRelay.py",
                                std::to_string(prosody_->clientPort()), "bob@localhost/relay", "secret"},
                               relayLog);
  for (int i = 0; i < 100 && relay.Log().find("ready") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_NE(relay.Log().find("ready"), std::string::npos) << relay.Log();
  const std::string jingle =
      "<jingle xmlns='urn:xmpp:jingle:1' action='session-initiate' initiator='alice@localhost/desk' sid='s1'>"
      "<content creator='initiator' name='audio'><description xmlns='urn:xmpp:jingle:apps:rtp:1' media='audio'>"
      "<payload-type id='111' name='opus' clockrate='48000' channels='2'><parameter name='minptime' value='10'/>"
      "<rtcp-fb xmlns='urn:xmpp:jingle:apps:rtp:rtcp-fb:0' type='transport-cc'/></payload-type></description>"
      "<transport xmlns='urn:xmpp:jingle:transports:ice-udp:1' pwd='p' ufrag='u'>"
      "<fingerprint xmlns='urn:xmpp:jingle:apps:dtls:0' hash='sha-256' setup='actpass'>AB:CD</fingerprint>"
      "<candidate component='1' foundation='1' generation='0' id='c1' ip='10.0.0.1' network='1' port='1000' "
      "priority='2130706431' protocol='udp' type='host'/></transport></content></jingle>";
  ASSERT_TRUE(alice.Send("<iq type='set' id='j1' to='bob@localhost/relay'>" + jingle + "</iq>"));
  // The relay's answer and its own iq, in either order.
  std::string relayed;
  for (int i = 0; i < 2 && relayed.empty(); ++i) {
    const std::string iq = LastStanza(alice.Until("</iq>"), "iq");
    if (iq.find("<jingle") != std::string::npos) relayed = iq;
  }
  ASSERT_FALSE(relayed.empty()) << relay.Log();
  CountingAllocator allocator;
  const auto written = [&](const QelJingle* element) {
    return Written([&](QelString* o) { return QelJingleSerializeElement(element, 0, o); }, allocator);
  };
  QelJingle* sent = QelJingleCreateFromXml(jingle.c_str(), allocator);
  ASSERT_NE(sent, nullptr);
  QelXmppIq* iq = QelXmppClientIqCreateFromXmlString(relayed.c_str(), allocator);
  ASSERT_NE(iq, nullptr) << relayed;
  ASSERT_EQ(QelXmppIqPayloadGetType(QelXmppIqGetPayload(iq)), 12u) << relayed;
  EXPECT_EQ(written(QelXmppIqPayloadGetJingle(QelXmppIqGetPayload(iq))), written(sent)) << relayed;
  QelXmppClientIqDelete(iq);
  QelJingleDelete(sent);
}

}  // namespace
