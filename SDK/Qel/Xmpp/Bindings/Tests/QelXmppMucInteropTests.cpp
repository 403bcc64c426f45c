// The room bindings against real servers and peers: prosody's room service
// (joins with user data and status codes, item lists, the configuration
// form, mediated invitations, a room's destruction), a direct invitation
// slixmpp sends, the product's room extensions as a test module on the room
// service answers them, and the product's own extensions exchanged with a
// slixmpp component. Every stanza received is read by the stanza binding and
// written back; xmllint's canonical form is the judge of equal XML.
#include "Support/QelLoopbackPeers.h"
#include "Support/QelPeerProcess.h"
#include "Support/QelProsodyFixture.h"
#include "Support/QelRequirePeer.h"
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"
#include "Support/QelXmppChoiceIndices.h"
#include "Support/QelXmppRawClient.h"
#include "Xmpp/Bindings/QelXmppClient.h"
#include "Xmpp/Bindings/QelXmppNamespaces.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::PeerProcess;
using qel::test::Written;
using RawStream = qel::test::XmppRawClient;

constexpr const char* kMucXmllint = "/usr/bin/xmllint";
constexpr const char* kMucPython = "/usr/bin/python3";
constexpr const char* kRoom = "room@conference.localhost";

// The canonical form of an XML text by xmllint, or "" when it is no XML.
std::string MucCanonical(const std::string& xml) {
  const std::string path = std::string(QEL_XMPP_WORK_DIR) + "/muc-c14n-" + std::to_string(getpid()) + ".xml";
  std::ofstream(path) << xml;
  std::string canonical;
  if (FILE* pipe = popen((std::string(kMucXmllint) + " --c14n " + path + " 2>/dev/null").c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) canonical.append(buffer, n);
    if (pclose(pipe) != 0) canonical.clear();
  }
  std::filesystem::remove(path);
  return canonical;
}

// Every stanza called `name` in a text of stanzas, each with the namespace
// the stream gives it.
std::vector<std::string> MucStanzas(const std::string& text, const std::string& name) {
  std::vector<std::string> stanzas;
  const std::string open = "<" + name + " ", close = "</" + name + ">";
  for (std::size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
    const std::size_t tagEnd = text.find('>', at);
    if (tagEnd == std::string::npos) break;
    std::size_t end = text[tagEnd - 1] == '/' ? tagEnd + 1 : text.find(close, at);
    if (end == std::string::npos) break;
    if (text[tagEnd - 1] != '/') end += close.size();
    stanzas.push_back("<" + name + " xmlns='jabber:client'" +
                      text.substr(at + name.size() + 1, end - at - name.size() - 1));
  }
  return stanzas;
}

// The one stanza called `name` holding `marker`, among those received.
std::string MucStanzaWith(const std::string& text, const std::string& name, const std::string& marker) {
  for (const std::string& stanza : MucStanzas(text, name)) {
    if (stanza.find(marker) != std::string::npos) return stanza;
  }
  return "";
}

// A stanza read and written back by the client's stanza set; "" when refused.
template <class T>
std::string MucRoundTrip(const std::string& stanza, T* (*read)(const char*, QelAllocator*),
                         bool (*write)(const T*, QelUint, QelString*), void (*remove)(T*),
                         const std::function<void(const T*)>& check) {
  CountingAllocator allocator;
  T* value = read(stanza.c_str(), allocator);
  if (value == nullptr) return "";
  check(value);
  const std::string written = Written([&](QelString* o) { return write(value, 0, o); }, allocator);
  remove(value);
  return written;
}

std::string MucPresenceRoundTrip(const std::string& stanza, const std::function<void(const QelXmppPresence*)>& check) {
  return MucRoundTrip<QelXmppPresence>(stanza, QelXmppClientPresenceCreateFromXmlString,
                                       QelXmppClientPresenceSerializeElement, QelXmppClientPresenceDelete, check);
}
std::string MucMessageRoundTrip(const std::string& stanza, const std::function<void(const QelXmppMessage*)>& check) {
  return MucRoundTrip<QelXmppMessage>(stanza, QelXmppClientMessageCreateFromXmlString,
                                      QelXmppClientMessageSerializeElement, QelXmppClientMessageDelete, check);
}
std::string MucIqRoundTrip(const std::string& stanza, const std::function<void(const QelXmppIq*)>& check) {
  return MucRoundTrip<QelXmppIq>(stanza, QelXmppClientIqCreateFromXmlString, QelXmppClientIqSerializeElement,
                                 QelXmppClientIqDelete, check);
}

// The stanza and our writing of it are the same XML; `difference` turns the
// received text into what we write where the two legitimately differ.
void ExpectMucSame(const std::string& received, const std::string& written,
                   const std::function<std::string(std::string)>& difference = nullptr) {
  ASSERT_FALSE(received.empty());
  ASSERT_FALSE(written.empty()) << received;
  const std::string canonical = MucCanonical(difference ? difference(received) : received);
  ASSERT_FALSE(canonical.empty()) << received;
  EXPECT_EQ(MucCanonical(written), canonical);
}

// Every `from` in the text replaced by `to`.
std::function<std::string(std::string)> MucReplacing(const std::string& from, const std::string& to) {
  return [=](std::string text) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
    return text;
  };
}

// The message's children rebuilt in the order of their start markers (each
// child runs to its end tag, or is an empty-element tag).
std::string MucChildrenInOrder(const std::string& message, const std::vector<std::string>& markers) {
  std::string children;
  std::size_t first = message.size();
  for (const std::string& marker : markers) {
    const std::size_t start = message.find(marker);
    if (start == std::string::npos) continue;
    first = std::min(first, start);
    const std::string name =
        marker.substr(1, marker.find(' ') == std::string::npos ? std::string::npos : marker.find(' ') - 1);
    const std::size_t open = message.find('>', start);
    const std::size_t end =
        message[open - 1] == '/' ? open + 1 : message.find("</" + name + ">", start) + name.size() + 3;
    children += message.substr(start, end - start);
  }
  return message.substr(0, first) + children + "</message>";
}

// The room user data of a presence (null when it has none).
const QelXmppMucUserElement* MucUserOf(const QelXmppPresence* presence) {
  const QelVector_QelXmppPresencePayload* payload = QelXmppPresenceGetPayload(presence);
  if (payload == nullptr) return nullptr;
  for (const QelXmppPresencePayload* child = payload->begin; child != payload->end; ++child) {
    if (const QelXmppMucUserElement* x = QelXmppPresencePayloadGetMucUserX(child)) return x;
  }
  return nullptr;
}

// The status codes of a presence's room user data, in document order.
std::vector<int> MucStatusCodes(const QelXmppPresence* presence) {
  std::vector<int> codes;
  const QelVector_QelXmppPresencePayload* payload = QelXmppPresenceGetPayload(presence);
  if (payload == nullptr) return codes;
  for (const QelXmppPresencePayload* child = payload->begin; child != payload->end; ++child) {
    const QelXmppMucUserElement* x = QelXmppPresencePayloadGetMucUserX(child);
    if (x == nullptr || QelXmppMucUserElementGetChoices(x) == nullptr) continue;
    const QelVector_QelXmppMucUserElementChoice* choices = QelXmppMucUserElementGetChoices(x);
    for (const QelXmppMucUserElementChoice* item = choices->begin; item != choices->end; ++item) {
      if (const QelXmppMucUserStatus* status = QelXmppMucUserElementChoiceGetStatus(item)) {
        codes.push_back(*QelXmppMucUserStatusAttrsGetCode(QelXmppMucUserStatusGetAttrs(status)));
      }
    }
  }
  return codes;
}

class XmppMucInterop : public ::testing::Test {
 protected:
  void SetUp() override {
    QEL_REQUIRE_PEER(qel::test::ProsodyFixture::kProgram);
    QEL_REQUIRE_PEER(kMucXmllint);
    QEL_REQUIRE_PEER(kMucPython);
    std::filesystem::create_directories(QEL_XMPP_WORK_DIR);
    prosody_ = std::make_unique<qel::test::ProsodyFixture>(QEL_XMPP_WORK_DIR);
    componentPort_ = qel::test::FreePort();
    qel::test::ProsodyOptions options;
    options.settings = {
        "c2s_require_encryption = false", "allow_unencrypted_plain_auth = true",
        "component_ports = { " + std::to_string(componentPort_) + " }", "component_interfaces = { \"127.0.0.1\" }",
        // The room service, with unique names and the test module of the room extensions.
        "Component \"conference.localhost\" \"muc\"", "  modules_enabled = { \"muc_unique\", \"qel_test_mucmedia\" }",
        // The slixmpp component of the product's extensions.
        "Component \"ext.localhost\"", "  component_secret = \"secret\""};
    options.pluginFolder = QEL_PROSODY_TEST_MODULES;
    ASSERT_TRUE(prosody_->Configure(options));
    for (const char* user : {"alice", "bob", "carol", "dave"}) ASSERT_TRUE(prosody_->Register(user, "secret"));
    ASSERT_TRUE(prosody_->Start()) << prosody_->Log();
  }

  // A python peer of the test folder, its output in its own log.
  std::unique_ptr<PeerProcess> Peer(const std::string& script, const std::vector<std::string>& arguments) {
    std::vector<std::string> command{kMucPython, std::string(QEL_XMPP_TEST_DIR) + "/" + script};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return std::make_unique<PeerProcess>(command, prosody_->folder() + "/" + script + ".out");
  }

  std::unique_ptr<qel::test::ProsodyFixture> prosody_;
  unsigned componentPort_ = 0;
};

// What one stream received, taken stanza by stanza in any order of arrival.
class MucInbox {
 public:
  explicit MucInbox(RawStream& stream) : stream_(stream) {}
  // The first stanza called `name` holding `marker`, waiting for it; "" when
  // it does not come.
  std::string Take(const std::string& name, const std::string& marker) {
    for (;;) {
      const std::string found = MucStanzaWith(pool_, name, marker);
      if (!found.empty()) {
        const std::string raw = found.substr(0, 1 + name.size()) + found.substr(found.find("'jabber:client'") + 15);
        if (const std::size_t at = pool_.find(raw); at != std::string::npos) pool_.erase(at, raw.size());
        return found;
      }
      const std::string more = stream_.Until("</" + name + ">");
      if (more.empty()) return "";
      pool_ += more;
    }
  }

 private:
  RawStream& stream_;
  std::string pool_;
};

// The start tag of the answer to the iq `id` (its attributes come in no
// fixed order).
std::string MucAnswerTag(RawStream& stream, const std::string& id) {
  std::string text = stream.Until("id='" + id + "'");
  text += stream.Until(">");
  const std::size_t start = text.rfind("<iq ");
  return start == std::string::npos ? "" : text.substr(start);
}

// A join presence our binding writes, with its history request.
std::string MucJoinPresence(const std::string& to) {
  CountingAllocator allocator;
  QelXmppMucHistory history;
  QelXmppMucHistoryConstruct(&history, allocator);
  QelXmppMucHistorySetMaxstanzas(&history, 0);
  QelXmppMucElement x;
  QelXmppMucElementConstruct(&x, allocator);
  QelXmppMucElementSetHistory(&x, &history);
  QelXmppPresencePayload join;
  QelXmppPresencePayloadConstructMucX(&join, &x, allocator);
  QelVector_QelXmppPresencePayload payload;
  QelVector_QelXmppPresencePayloadConstructN(&payload, 1, &join, allocator);
  QelXmppPresence presence;
  QelXmppPresenceConstruct(&presence, allocator);
  QelXmppPresenceSetToCStr(&presence, to.c_str());
  QelXmppPresenceSetPayload(&presence, &payload);
  const std::string text =
      Written([&](QelString* o) { return QelXmppClientPresenceSerializeElement(&presence, 0, o); }, allocator);
  QelXmppPresenceDestruct(&presence);
  QelVector_QelXmppPresencePayloadDestruct(&payload);
  QelXmppPresencePayloadDestruct(&join);
  QelXmppMucElementDestruct(&x);
  QelXmppMucHistoryDestruct(&history);
  return text;
}

// An admin request our binding writes: one item giving `jid` an affiliation.
std::string MucAffiliationRequest(const std::string& id, const std::string& jid, QelUint affiliation) {
  CountingAllocator allocator;
  QelXmppMucAdminItem item;
  QelXmppMucAdminItemConstruct(&item, allocator);
  QelXmppMucAdminItemSetJidCStr(&item, jid.c_str());
  QelXmppMucAdminItemSetAffiliation(&item, affiliation);
  QelVector_QelXmppMucAdminItem items;
  QelVector_QelXmppMucAdminItemConstructN(&items, 1, &item, allocator);
  QelXmppMucAdminQuery query;
  QelXmppMucAdminQueryConstructWithItem(&query, &items, allocator);
  QelXmppIqPayload payload;
  QelXmppIqPayloadConstructMucAdminQuery(&payload, &query, allocator);
  QelXmppIq iq;
  QelXmppIqConstructWithIdTypeCStr(&iq, id.c_str(), QEL_XMPPIQATTRSTYPE_set, allocator);
  QelXmppIqSetToCStr(&iq, kRoom);
  QelXmppIqSetPayload(&iq, &payload);
  const std::string text = Written([&](QelString* o) { return QelXmppClientIqSerializeElement(&iq, 0, o); }, allocator);
  QelXmppIqDestruct(&iq);
  QelXmppIqPayloadDestruct(&payload);
  QelXmppMucAdminQueryDestruct(&query);
  QelVector_QelXmppMucAdminItemDestruct(&items);
  QelXmppMucAdminItemDestruct(&item);
  return text;
}

TEST_F(XmppMucInterop, RoomStanzasAreReadAndWrittenBackAlike) {
  RawStream alice(prosody_->clientPort()), bob(prosody_->clientPort()), carol(prosody_->clientPort());
  ASSERT_TRUE(alice.LogIn("alice", "secret", "desk"));
  ASSERT_TRUE(bob.LogIn("bob", "secret", "phone"));
  ASSERT_TRUE(carol.LogIn("carol", "secret", "tablet"));
  // Carol is available, so that messages to her bare address reach her.
  ASSERT_TRUE(carol.Send("<presence/>"));
  // Alice makes the room with our join element: she is its owner, told that
  // the presence is her own (110) and that the room is new (201).
  ASSERT_TRUE(alice.Send(MucJoinPresence(std::string(kRoom) + "/alice")));
  const std::string own = MucStanzaWith(alice.Until("</presence>"), "presence", "muc#user");
  ExpectMucSame(own, MucPresenceRoundTrip(own, [](const QelXmppPresence* presence) {
                  std::vector<int> codes = MucStatusCodes(presence);
                  std::sort(codes.begin(), codes.end());
                  EXPECT_EQ(codes, (std::vector<int>{110, 201}));
                }));
  // The configuration form reads through the owner query, validation kept.
  ASSERT_TRUE(
      alice.Send("<iq type='get' id='o1' to='room@conference.localhost'><query "
                 "xmlns='http://jabber.org/protocol/muc#owner'/></iq>"));
  const std::string form = MucStanzaWith(alice.Until("</iq>"), "iq", "id='o1'");
  ASSERT_NE(form.find("xdata-validate"), std::string::npos) << form;
  const std::string formWritten = MucIqRoundTrip(form, [](const QelXmppIq* iq) {
    const QelXmppMucOwnerQuery* query = QelXmppIqPayloadGetMucOwnerQuery(QelXmppIqGetPayload(iq));
    ASSERT_NE(query, nullptr);
    const QelXmppMucOwnerQueryChoice* choice =
        QelXmppMucOwnerQuerySequenceGetChoice(QelXmppMucOwnerQueryGetSequence(query));
    ASSERT_NE(choice, nullptr);
    EXPECT_NE(QelXmppMucOwnerQueryChoiceGetX(choice), nullptr);
  });
  ASSERT_FALSE(formWritten.empty()) << form;
  // The form's fields write their children in schema order (prosody writes
  // options before values): read again, our writing is a fixed point.
  EXPECT_EQ(MucIqRoundTrip(formWritten, [](const QelXmppIq*) {}), formWritten);
  ASSERT_TRUE(
      alice.Send("<iq type='set' id='o2' to='room@conference.localhost'><query "
                 "xmlns='http://jabber.org/protocol/muc#owner'><x xmlns='jabber:x:data' type='submit'/>"
                 "</query></iq>"));
  ASSERT_NE(MucAnswerTag(alice, "o2").find("type='result'"), std::string::npos);
  // Bob enters; Alice sees him as a participant.
  ASSERT_TRUE(bob.Send(MucJoinPresence(std::string(kRoom) + "/bob")));
  std::string bobText = bob.Until("code='110'");
  bobText += bob.Until("</presence>");
  const std::string bobOwn = MucStanzaWith(bobText, "presence", "code='110'");
  const std::string seen = MucStanzaWith(alice.Until("</presence>"), "presence", "/bob");
  for (const std::string& presence : {seen}) {
    ExpectMucSame(presence, MucPresenceRoundTrip(presence, [](const QelXmppPresence* read) {
                    const QelXmppMucUserElement* x = MucUserOf(read);
                    ASSERT_NE(x, nullptr);
                    const QelXmppMucUserItem* item =
                        QelXmppMucUserElementChoiceGetItem(QelXmppMucUserElementGetChoices(x)->begin);
                    ASSERT_NE(item, nullptr);
                    EXPECT_EQ(*QelXmppMucUserItemAttrsGetRole(QelXmppMucUserItemGetAttrs(item)),
                              QEL_XMPPMUCUSERITEMATTRSROLE_participant);
                  }));
  }
  // Our admin request makes Bob a member; the member list names him.
  ASSERT_TRUE(alice.Send(MucAffiliationRequest("a1", "bob@localhost", QEL_XMPPMUCADMINITEMATTRSAFFILIATION_member)));
  ASSERT_NE(MucAnswerTag(alice, "a1").find("type='result'"), std::string::npos);
  ASSERT_TRUE(
      alice.Send("<iq type='get' id='a2' to='room@conference.localhost'><query "
                 "xmlns='http://jabber.org/protocol/muc#admin'><item affiliation='member'/></query></iq>"));
  const std::string members = MucStanzaWith(alice.Until("</iq>"), "iq", "id='a2'");
  ExpectMucSame(members, MucIqRoundTrip(members, [](const QelXmppIq* iq) {
                  const QelXmppMucAdminQuery* query = QelXmppIqPayloadGetMucAdminQuery(QelXmppIqGetPayload(iq));
                  ASSERT_NE(query, nullptr);
                  const QelVector_QelXmppMucAdminItem* items =
                      QelXmppMucAdminQuerySequenceGetItem(QelXmppMucAdminQueryGetSequence(query));
                  ASSERT_EQ(items->end - items->begin, 1);
                  EXPECT_STREQ(QelStringCStr(QelXmppMucAdminItemAttrsGetJid(QelXmppMucAdminItemGetAttrs(items->begin))),
                               "bob@localhost");
                }));
  // An empty list (nobody is banned) is an answer too.
  ASSERT_TRUE(
      alice.Send("<iq type='get' id='a3' to='room@conference.localhost'><query "
                 "xmlns='http://jabber.org/protocol/muc#admin'><item affiliation='outcast'/></query></iq>"));
  const std::string outcasts = MucStanzaWith(alice.Until("</iq>"), "iq", "id='a3'");
  ExpectMucSame(outcasts, MucIqRoundTrip(outcasts, [](const QelXmppIq*) {}));
  // A mediated invitation reaches Carol from the room.
  ASSERT_TRUE(
      alice.Send("<message to='room@conference.localhost'><x xmlns='http://jabber.org/protocol/muc#user'>"
                 "<invite to='carol@localhost'><reason>Join us &amp; talk</reason></invite></x></message>"));
  const std::string invitation = MucStanzaWith(carol.Until("</message>"), "message", "<invite");
  // prosody adds the older invitation form, whose reason as text is dropped;
  // a message read without a type is written "normal", and its payload
  // children (the body) before its extensions.
  ExpectMucSame(invitation,
                MucMessageRoundTrip(invitation,
                                    [](const QelXmppMessage* message) {
                                      EXPECT_EQ(QelXmppChoiceIndices(QelXmppMessageGetExtension(message),
                                                                     QelXmppMessageExtensionGetType),
                                                (std::vector<QelUint>{1, 2}));
                                    }),
                [](std::string text) {
                  // In canonical form, where prosody's attributes have one order.
                  text = MucReplacing("<message ", "<message type='normal' ")(MucCanonical(text));
                  text = MucReplacing("\">Join us &amp; talk</x>", "\"></x>")(text);
                  return MucChildrenInOrder(text, {"<body", "<x xmlns=\"http://jabber.org/protocol/muc#user\"",
                                                   "<x xmlns=\"jabber:x:conference\""});
                });
  // slixmpp sends Carol a direct invitation.
  auto inviter = Peer("QelXmppMucSlixmppInviter.py", {std::to_string(prosody_->clientPort()), "dave@localhost/bot",
                                                      "secret", "carol@localhost", kRoom, "cauldron", "Come & see"});
  const std::string direct = MucStanzaWith(carol.Until("</message>"), "message", "jabber:x:conference");
  ExpectMucSame(
      direct,
      MucMessageRoundTrip(direct,
                          [](const QelXmppMessage* message) {
                            const QelXmppConferenceElement* x =
                                QelXmppMessageExtensionGetConferenceX(QelXmppMessageGetExtension(message)->begin);
                            ASSERT_NE(x, nullptr);
                            const QelXmppConferenceElementAttrs* attrs = QelXmppConferenceElementGetAttrs(x);
                            EXPECT_STREQ(QelStringCStr(QelXmppConferenceElementAttrsGetJid(attrs)), kRoom);
                            EXPECT_STREQ(QelStringCStr(QelXmppConferenceElementAttrsGetPassword(attrs)), "cauldron");
                            EXPECT_STREQ(QelStringCStr(QelXmppConferenceElementAttrsGetReason(attrs)), "Come & see");
                          }),
      MucReplacing("<message ", "<message type='normal' "));
  EXPECT_TRUE(
      qel::test::WaitUntil([&] { return inviter->Log().find("sent") != std::string::npos; }, std::chrono::seconds(10)))
      << inviter->Log();
  // The room is destroyed: Bob is told where to go, and why.
  ASSERT_TRUE(
      alice.Send("<iq type='set' id='o3' to='room@conference.localhost'><query "
                 "xmlns='http://jabber.org/protocol/muc#owner'><destroy jid='other@conference.localhost'>"
                 "<reason>Macbeth doth come.</reason></destroy></query></iq>"));
  std::string goneText = bob.Until("<destroy");
  goneText += bob.Until("</presence>");
  const std::string gone = MucStanzaWith(goneText, "presence", "<destroy");
  ExpectMucSame(gone, MucPresenceRoundTrip(gone, [](const QelXmppPresence*) {}));
  ExpectMucSame(bobOwn, MucPresenceRoundTrip(bobOwn, [](const QelXmppPresence* presence) {
                  EXPECT_EQ(MucStatusCodes(presence), (std::vector<int>{110}));
                }));
}

// The product's room extensions, answered by the test module on the room
// service: each answer read into its iq row and written back alike.
TEST_F(XmppMucInterop, RoomExtensionAnswersAreReadAndWrittenBackAlike) {
  RawStream alice(prosody_->clientPort());
  ASSERT_TRUE(alice.LogIn("alice", "secret", "desk"));
  struct Case {
    const char* request;
    QelUint index;
  };
  const Case cases[] = {
      {"<iq type='get' id='x1' to='conference.localhost'><query xmlns='" QEL_XMPP_NAMESPACE_MESSAGE_CURSOR
       "'><getcursor><participant>alice@localhost</participant></getcursor></query></iq>",
       16},
      {"<iq type='set' id='x2' to='conference.localhost'><start xmlns='" QEL_XMPP_NAMESPACE_MUC_MEDIA
       "'><ip>192.0.2.1</ip><loc lat='52.5' lon='13.4'/></start></iq>",
       19},
      {"<iq type='set' id='x3' to='conference.localhost'><stop xmlns='" QEL_XMPP_NAMESPACE_MUC_MEDIA "'/></iq>", 20},
      {"<iq type='get' id='x4' to='conference.localhost'><state xmlns='" QEL_XMPP_NAMESPACE_MUC_MEDIA
       "' media='enabled'/></iq>",
       20},
      {"<iq type='get' id='x5' to='conference.localhost'><conf xmlns='" QEL_XMPP_NAMESPACE_MUC_MEDIA
       "' reflector='' id=''/></iq>",
       19},
      {"<iq type='get' id='x6' to='conference.localhost'><query xmlns='" QEL_XMPP_NAMESPACE_MUC_HISTORY
       "'><gethistory before='3'><apexmessageid>104</apexmessageid></gethistory></query></iq>",
       22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    // The request goes out as our binding writes it.
    const std::string request =
        MucIqRoundTrip(std::string(c.request).insert(3, " xmlns='jabber:client'"), [](const QelXmppIq*) {});
    ASSERT_FALSE(request.empty());
    ASSERT_TRUE(alice.Send(request));
    const std::string answer = MucStanzas(alice.Until("</iq>"), "iq").back();
    // A history record read without a type is a chat message, and written so.
    ExpectMucSame(
        answer,
        MucIqRoundTrip(
            answer, [&](const QelXmppIq* iq) { EXPECT_EQ(QelXmppIqPayloadGetType(QelXmppIqGetPayload(iq)), c.index); }),
        MucReplacing("body='hello &amp; welcome'", "type='chat' body='hello &amp; welcome'"));
  }
}

// The product's own extensions with a slixmpp component: its stanzas, built
// from raw XML, are read into their rows and written back alike; ours reach
// it and come back with the same fields.
TEST_F(XmppMucInterop, ComponentExtensionsTravelBothWays) {
  auto component = Peer("QelXmppComponentSlixmppPeer.py", {std::to_string(componentPort_), "ext.localhost", "secret"});
  ASSERT_TRUE(qel::test::WaitUntil([&] { return component->Log().find("ready") != std::string::npos; },
                                   std::chrono::seconds(20)))
      << component->Log() << prosody_->Log();
  RawStream alice(prosody_->clientPort());
  ASSERT_TRUE(alice.LogIn("alice", "secret", "desk"));
  ASSERT_TRUE(alice.Send("<message to='ext.localhost' type='chat'><body>send</body></message>"));
  MucInbox inbox(alice);
  const struct {
    const char* id;
    QelUint index;
  } sent[] = {{"c1", 5}, {"c2", 7}, {"c3", 6}, {"c4", 11}, {"c5", 10}, {"c6", 29}};
  for (const auto& s : sent) {
    const std::string iq = inbox.Take("iq", std::string("id='") + s.id + "'");
    SCOPED_TRACE(iq);
    ExpectMucSame(iq, MucIqRoundTrip(iq, [&](const QelXmppIq* read) {
                    EXPECT_EQ(QelXmppIqPayloadGetType(QelXmppIqGetPayload(read)), s.index);
                  }));
  }
  const std::string fecc = inbox.Take("message", "id='c7'");
  // Velocities and values are written with six decimals.
  ExpectMucSame(fecc,
                MucMessageRoundTrip(fecc,
                                    [](const QelXmppMessage* message) {
                                      EXPECT_EQ(QelXmppChoiceIndices(QelXmppMessageGetPayload(message),
                                                                     QelXmppMessagePayloadGetType),
                                                (std::vector<QelUint>{11}));
                                    }),
                [](std::string text) {
                  return MucReplacing("'-0.25'", "'-0.250000'")(MucReplacing("'1.5'", "'1.500000'")(text));
                });
  // Ours, as our writers write them, come back as they went.
  struct Case {
    std::string stanza;
    const char* element;
    const char* fields;  // what the component read
  };
  const Case cases[] = {
      {"<iq xmlns='jabber:client' type='set' id='o1' to='ext.localhost'><request "
       "xmlns='" QEL_XMPP_NAMESPACE_COMPONENT_MESSAGE
       "'><topic>t &amp; u</topic><message>{\"a\":1}</message></request></iq>",
       "request", "request [] topic=t & u message={\"a\":1}"},
      {"<iq xmlns='jabber:client' type='set' id='o2' to='ext.localhost'><notify "
       "xmlns='" QEL_XMPP_NAMESPACE_COMPONENT_MESSAGE
       "'><topic>n</topic><message>m</message><k xmlns='urn:example:kept'>v</k></notify></iq>",
       "notify", "notify [] topic=n message=m k=v"},
      {"<iq xmlns='jabber:client' type='set' id='o3' to='ext.localhost'><hello xmlns='" QEL_XMPP_NAMESPACE_HELLO
       "' type='endpoint'><props xmlns='http://www.zoket.com/ns/QelProps.xsd'><name>Desk</name></props></hello></iq>",
       "hello", "hello [type=endpoint] props="},
      {"<iq xmlns='jabber:client' type='get' id='o4' to='ext.localhost'><identify xmlns='" QEL_XMPP_NAMESPACE_HELLO
       "'/></iq>",
       "identify", "identify [] "},
      {"<iq xmlns='jabber:client' type='set' id='o5' to='ext.localhost'><UpdateDisco "
       "xmlns='" QEL_XMPP_NAMESPACE_UPDATE_DISCO
       "'><feature xmlns='http://jabber.org/protocol/disco#info' var='v'/></UpdateDisco></iq>",
       "UpdateDisco", "UpdateDisco [] feature="},
      {"<message xmlns='jabber:client' type='chat' to='ext.localhost'><fecc xmlns='" QEL_XMPP_NAMESPACE_FECC
       "'><cmds source='near'><go param='pan' vel='-1'/><nudge param='zoom' nudges='4'/></cmds></fecc></message>",
       "fecc", "cmds [source=near] go= nudge="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stanza);
    const bool isMessage = c.stanza.rfind("<message", 0) == 0;
    const std::string ours = isMessage ? MucMessageRoundTrip(c.stanza, [](const QelXmppMessage*) {})
                                       : MucIqRoundTrip(c.stanza, [](const QelXmppIq*) {});
    ASSERT_FALSE(ours.empty());
    ASSERT_TRUE(alice.Send(ours));
    const std::string back = inbox.Take(isMessage ? "message" : "iq", std::string("<") + c.element);
    const auto inner = [&](const std::string& stanza) {
      return MucCanonical(qel::test::XmppElementIn(stanza, c.element));
    };
    EXPECT_EQ(inner(back), inner(ours)) << back;
    EXPECT_TRUE(qel::test::WaitUntil([&] { return component->Log().find(c.fields) != std::string::npos; },
                                     std::chrono::seconds(5)))
        << component->Log();
  }
}

}  // namespace
