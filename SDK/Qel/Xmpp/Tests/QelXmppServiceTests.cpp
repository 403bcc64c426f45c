// The XMPP service: discovery against answers the test writes, the routing
// of received stanzas into recording memberships and listeners, its own
// discovery answers, and against prosody a log-in with discovery and a chat
// with receipts.
#include "Jingle/QelJingleSession.h"
#include "Model/QelCameraControl.h"
#include "Model/QelChatMessage.h"
#include "Support/QelLoopbackPeers.h"
#include "Support/QelPeerProcess.h"
#include "Support/QelProsodyFixture.h"
#include "Support/QelRequirePeer.h"
#include "Support/QelXmppRawClient.h"
#include "Support/QelXmppRoomServiceDoubles.h"
#include "Utils/QelUri.h"
#include "Xmpp/QelXmppComponentExchange.h"
#include "Xmpp/QelXmppRemoteComponent.h"
#include "Xmpp/Tests/QelXmppLoopbackStack.h"
#include "Xmpp/Tests/QelXmppServiceHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using qel::test::FakeXmppMemberships;
using qel::test::XmppDiscoveredOf;
using qel::test::XmppIqRecorder;
using qel::test::XmppSentTo;

constexpr const char* kInfoNs = "http://jabber.org/protocol/disco#info";
constexpr const char* kItemsNs = "http://jabber.org/protocol/disco#items";

// What the services-changed callback heard: "+address" per added entity,
// then "more" or "last".
struct ServicesHeard {
  std::mutex lock;
  std::vector<std::string> events;

  static void Callback(QelUserSignalingInterface*, const QelVector_QelDiscoveredService* added,
                       const QelVector_QelDiscoveredService*, QelBool more, void* data) {
    auto* self = static_cast<ServicesHeard*>(data);
    std::lock_guard<std::mutex> hold(self->lock);
    for (const QelDiscoveredService* e = added != nullptr ? added->begin : nullptr; added != nullptr && e != added->end;
         ++e) {
      self->events.push_back(std::string("+") + QelStringCStr(&e->address));
    }
    self->events.push_back(more ? "more" : "last");
  }
  std::vector<std::string> Events() {
    std::lock_guard<std::mutex> hold(lock);
    return events;
  }
  size_t Lasts() {
    std::lock_guard<std::mutex> hold(lock);
    size_t count = 0;
    for (const std::string& e : events) count += e == "last";
    return count;
  }
};

// A disco answer from `from`: an info query with the identities
// ("category/type") and features, or an items query with the jids.
std::string InfoAnswer(const std::string& from, const std::vector<std::string>& identities,
                       const std::vector<std::string>& features) {
  std::string xml =
      "<iq xmlns='jabber:client' type='result' id='1' from='" + from + "'><query xmlns='" + kInfoNs + "'>";
  for (const std::string& identity : identities) {
    const size_t slash = identity.find('/');
    xml += "<identity category='" + identity.substr(0, slash) + "' type='" + identity.substr(slash + 1) + "'/>";
  }
  for (const std::string& feature : features) xml += "<feature var='" + feature + "'/>";
  return xml + "</query></iq>";
}

std::string ItemsAnswer(const std::string& from, const std::vector<std::string>& jids) {
  std::string xml =
      "<iq xmlns='jabber:client' type='result' id='1' from='" + from + "'><query xmlns='" + kItemsNs + "'>";
  for (const std::string& jid : jids) xml += "<item jid='" + jid + "'/>";
  return xml + "</query></iq>";
}

class QelXmppServiceTest : public qel::test::XmppLoopbackStackTest {
 protected:
  void SetUp() override {
    XmppLoopbackStackTest::SetUp();
    service_ = MakeService(QEL_XMPPSERVICEROLE_Client, "alice@example.org", "127.0.0.1", server_.port());
    ASSERT_NE(service_, nullptr);
    recorder_.Install(service_);
    QelXmppServiceSetMembershipFunctions(service_, FakeXmppMemberships::Functions());
  }
  void TearDown() override {
    // The transaction layer ends every request it took; so does the recorder.
    recorder_.AnswerAll([](const std::string&) { return std::string(); }, allocator_);
    if (service_ != nullptr) {
      QelXmppServiceStop(service_);
      QelXmppServiceRelease(service_);
    }
    XmppLoopbackStackTest::TearDown();
  }

  // A service of `role` for `user` (a component name without "@") whose
  // server is at host:port; not started.
  QelXmppService* MakeService(QelXmppServiceRole role, const char* user, const char* host, QelUint16 port) {
    QelTransport* tcp = QelTcpTransportGetBase(&tcp_);
    QelVector_QelTransportAddress locals;
    QelVector_QelTransportAddressConstructDefault(&locals, allocator_);
    QelTransportAddress local;
    QelTransportAddressConstructFromString(&local, tcp, "127.0.0.1:0", 11);
    QelVector_QelTransportAddressPushBack(&locals, &local);
    QelTransportAddressDestruct(&local);
    const std::string text = std::string(host) + ":" + std::to_string(port);
    QelTransportAddress agent;
    QelTransportAddressConstructFromString(&agent, tcp, text.c_str(), text.size());
    QelUri uri;
    QelUriConstructCStr(&uri, "xmpp://example.org", allocator_);
    QelLoginCredentials credentials;
    QelLoginCredentialsConstruct(&credentials, user, "secret", QEL_LOGINCREDENTIALSTYPE_Password, "", allocator_);
    QelXmppService* service =
        QelXmppServiceCreate(&uri, &agent, &credentials, &locals, "Qel Client", role, &timers_, allocator_);
    QelLoginCredentialsDestruct(&credentials);
    QelUriDestruct(&uri);
    QelTransportAddressDestruct(&agent);
    QelVector_QelTransportAddressDestruct(&locals);
    return service;
  }

  void Handle(const char* kind, const std::string& xml) {
    const QelXmppStanzaHandlerOps* ops = &QelXmppServiceStanzaHandlerOps;
    if (std::string(kind) == "presence") {
      QelXmppPresence* presence = QelXmppClientPresenceCreateFromXmlString(xml.c_str(), allocator_);
      ASSERT_NE(presence, nullptr) << xml;
      ops->presenceReceived(service_, presence);
      QelXmppClientPresenceDelete(presence);
    } else {
      QelXmppMessage* message = QelXmppClientMessageCreateFromXmlString(xml.c_str(), allocator_);
      ASSERT_NE(message, nullptr) << xml;
      ops->messageReceived(service_, message);
      QelXmppClientMessageDelete(message);
    }
  }

  // Routes the request; the reply as text ("" for an empty result).
  std::string Request(const std::string& xml) {
    QelXmppIq* request = QelXmppClientIqCreateFromXmlString(xml.c_str(), allocator_);
    EXPECT_NE(request, nullptr) << xml;
    if (request == nullptr) return "?";
    QelXmppIq* reply =
        QelXmppClientIqCreateFromXmlString("<iq xmlns='jabber:client' type='result' id='7'/>", allocator_);
    QelXmppServiceStanzaHandlerOps.requestReceived(service_, request, reply);
    std::string text;
    if (QelXmppIqGetPayload(reply) != nullptr || QelXmppIqGetError(reply) != nullptr) {
      QelString out;
      QelStringConstructDefault(&out, allocator_);
      QelXmppClientIqSerializeElement(reply, 0, &out);
      text = QelStringCStr(&out);
      QelStringDestruct(&out);
    }
    QelXmppClientIqDelete(reply);
    QelXmppClientIqDelete(request);
    return text;
  }

  // Registers `address` as a component, as discovery does for an entity
  // that answers with features.
  void RegisterComponent(const char* address) {
    QelString name;
    QelStringConstructCStr(&name, address, allocator_);
    QelVector_QelString features;
    QelVector_QelStringConstructDefault(&features, allocator_);
    QelString feature;
    QelStringConstructCStr(&feature, "urn:xmpp:ping", allocator_);
    QelVector_QelStringPushBack(&features, &feature);
    QelSharedPtr_QelXmppComponentInfo info;
    ASSERT_NE(QelXmppComponentInfoCreate(&info, &name, &features, allocator_), nullptr);
    EXPECT_TRUE(QelXmppComponentManagementSetComponent(QelXmppServiceGetComponentManagement(service_), &info));
    QelSharedPtr_QelXmppComponentInfoDestruct(&info);
    QelStringDestruct(&feature);
    QelVector_QelStringDestruct(&features);
    QelStringDestruct(&name);
  }

  std::vector<std::string> Discovered(QelSizeT kind) { return XmppDiscoveredOf(service_, kind, allocator_); }

  std::vector<std::string> InfoTargets() {
    std::vector<std::string> targets;
    for (const qel::test::XmppSentIq& iq : recorder_.sent) {
      if (iq.xml.find(kInfoNs) != std::string::npos) targets.push_back(XmppSentTo(iq.xml));
    }
    return targets;
  }

  QelXmppService* service_ = nullptr;
  XmppIqRecorder recorder_;
  FakeXmppMemberships memberships_;
  ServicesHeard heard_;
};

// ---------------------------------------------------------------------------
// Discovery

// The walk asks the domain, its items and their items, each address once,
// never the items of a conference service, and ends with one last notice.
TEST_F(QelXmppServiceTest, DiscoveryWalksTheTreeOnceWithoutCyclesOrRooms) {
  QelXmppServiceAddServicesChangedCallback(service_, &ServicesHeard::Callback, &heard_);
  QelXmppServiceStanzaHandlerOps.established(service_);
  recorder_.AnswerAll(
      [](const std::string& xml) -> std::string {
        const std::string to = XmppSentTo(xml);
        const bool items = xml.find(kItemsNs) != std::string::npos;
        if (to == "example.org") {
          return items ? ItemsAnswer(to, {"muc.example.org", "dir.example.org", "example.org"})
                       : InfoAnswer(to, {"server/im"}, {kItemsNs});
        }
        if (to == "muc.example.org") {
          return items ? ItemsAnswer(to, {"room1@muc.example.org"})
                       : InfoAnswer(to, {"conference/text"}, {kItemsNs, "urn:xmpp:receipts"});
        }
        if (to == "dir.example.org") {
          // Its items lead back to the domain and to itself.
          return items ? ItemsAnswer(to, {"example.org", "dir.example.org", "deep.example.org"})
                       : InfoAnswer(to, {"directory/user"}, {kItemsNs});
        }
        // deep.example.org is two steps away: asked, but its items are not.
        return InfoAnswer(to, {"zoket/admin"}, {kItemsNs});
      },
      allocator_);
  EXPECT_EQ(InfoTargets(),
            (std::vector<std::string>{"example.org", "muc.example.org", "dir.example.org", "deep.example.org"}));
  for (const qel::test::XmppSentIq& iq : recorder_.sent) {
    if (iq.xml.find(kItemsNs) != std::string::npos) {
      EXPECT_NE(XmppSentTo(iq.xml), "muc.example.org") << "a conference service's items are its rooms";
      EXPECT_NE(XmppSentTo(iq.xml), "deep.example.org") << "beyond the depth";
    }
  }
  EXPECT_EQ(heard_.Lasts(), 1U);
  EXPECT_EQ(Discovered(QEL_SERVICEKIND_TextConference), std::vector<std::string>{"muc.example.org"});
  EXPECT_EQ(Discovered(QEL_SERVICEKIND_UserDirectory), std::vector<std::string>{"dir.example.org"});
  EXPECT_TRUE(QelXmppServiceHasFeature(service_, "muc.example.org", QEL_SERVICEFEATURE_Receipts));
  EXPECT_FALSE(QelXmppServiceHasFeature(service_, "never.example.org", QEL_SERVICEFEATURE_Receipts));
}

// A domain listing far more items than a run may ask stops at the cap, and
// the run still completes once the requests sent are answered.
TEST_F(QelXmppServiceTest, DiscoveryStopsAtTheRequestCap) {
  QelXmppServiceAddServicesChangedCallback(service_, &ServicesHeard::Callback, &heard_);
  QelXmppServiceStanzaHandlerOps.established(service_);
  std::vector<std::string> many;
  for (int i = 0; i < 500; ++i) many.push_back("item" + std::to_string(i) + ".example.org");
  recorder_.AnswerAll(
      [&](const std::string& xml) -> std::string {
        const std::string to = XmppSentTo(xml);
        if (xml.find(kItemsNs) != std::string::npos) return ItemsAnswer(to, many);
        return InfoAnswer(to, {"server/im"}, {to == "example.org" ? kItemsNs : "urn:xmpp:ping"});
      },
      allocator_);
  EXPECT_EQ(recorder_.sent.size(), size_t(QEL_XMPPDISCOVERY_MaxRequests));
  EXPECT_EQ(heard_.Events(), std::vector<std::string>{"last"});

  // A new log-in runs again within its own cap.
  recorder_.sent.clear();
  QelXmppServiceStanzaHandlerOps.established(service_);
  EXPECT_EQ(recorder_.Open(kInfoNs).size(), 1U);
}

// Unanswered requests end with the time-out: one last notice, and a late
// answer adds its entity without a second one.
TEST_F(QelXmppServiceTest, DiscoveryTimesOutOnceAndKeepsLateAnswers) {
  QelXmppServiceAddServicesChangedCallback(service_, &ServicesHeard::Callback, &heard_);
  QelXmppServiceStanzaHandlerOps.established(service_);
  ASSERT_TRUE(recorder_.Answer(0, InfoAnswer("example.org", {"server/im"}, {kItemsNs}), allocator_));
  ASSERT_TRUE(recorder_.Answer(1, ItemsAnswer("example.org", {"muc.example.org"}), allocator_));
  ASSERT_EQ(recorder_.Open(kInfoNs).size(), 1U);
  Advance(QEL_XMPPDISCOVERY_Timeout + kSecond);
  EXPECT_EQ(heard_.Events(), std::vector<std::string>{"last"});
  ASSERT_TRUE(
      recorder_.Answer(2, InfoAnswer("muc.example.org", {"conference/multimedia"}, {"urn:xmpp:ping"}), allocator_));
  EXPECT_EQ(heard_.Lasts(), 1U);
  QelString muc;
  QelStringConstructDefault(&muc, allocator_);
  EXPECT_TRUE(QelXmppServiceGetMucService(service_, &muc));
  EXPECT_STREQ(QelStringCStr(&muc), "muc.example.org");
  QelStringDestruct(&muc);

  // Registered after completion: told at once, and only once per pair.
  ServicesHeard late;
  QelXmppServiceAddServicesChangedCallback(service_, &ServicesHeard::Callback, &late);
  QelXmppServiceAddServicesChangedCallback(service_, &ServicesHeard::Callback, &late);
  EXPECT_EQ(late.Events(), (std::vector<std::string>{"+muc.example.org", "last"}));
}

// Without a discovered service the lookups answer the domain.
TEST_F(QelXmppServiceTest, LookupsFallBackToTheDomain) {
  QelString out;
  QelStringConstructDefault(&out, allocator_);
  using Lookup = QelBool (*)(QelXmppService*, QelString*);
  for (Lookup lookup : {Lookup(&QelXmppServiceGetMucService), Lookup(&QelXmppServiceGetUserSearchService),
                        Lookup(&QelXmppServiceGetRoomSearchService), Lookup(&QelXmppServiceGetMessageSearchService)}) {
    QelStringClear(&out);
    EXPECT_TRUE(lookup(service_, &out));
    EXPECT_STREQ(QelStringCStr(&out), "example.org");
  }
  QelStringDestruct(&out);
}

// ---------------------------------------------------------------------------
// Routing

// Stanzas that only name a room reach a membership the user has; none
// creates one, except an invitation, and those only so many a minute.
TEST_F(QelXmppServiceTest, RoomStanzasReachOnlyMembershipsTheUserHas) {
  memberships_.Enter(service_, "lobby@muc.example.org");
  struct Case {
    const char* kind;
    std::string xml;
    std::vector<std::string> seen;
  };
  const Case cases[] = {
      {"presence",
       "<presence xmlns='jabber:client' from='lobby@muc.example.org/bob'/>",
       {"presence:lobby@muc.example.org"}},
      {"presence", "<presence xmlns='jabber:client' from='other@muc.example.org/bob'/>", {}},
      {"message",
       "<message xmlns='jabber:client' type='groupchat' from='lobby@muc.example.org/bob'><body>hi</body></message>",
       {"message:lobby@muc.example.org"}},
      {"message",
       "<message xmlns='jabber:client' type='groupchat' from='forged@muc.example.org/x'><body>hi</body></message>",
       {}},
      {"message", "<message xmlns='jabber:client' subtype='mediastart' from='forged@muc.example.org/x'/>", {}},
      {"message",
       "<message xmlns='jabber:client' from='forged@muc.example.org'><x "
       "xmlns='http://jabber.org/protocol/muc#user'/></message>",
       {}},
      {"message",
       "<message xmlns='jabber:client' from='bob@example.org/r'><x xmlns='jabber:x:conference' "
       "jid='new@muc.example.org'/></message>",
       {"create:new@muc.example.org", "message:new@muc.example.org"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    memberships_.seen.clear();
    Handle(c.kind, c.xml);
    EXPECT_EQ(memberships_.seen, c.seen);
  }
}

TEST_F(QelXmppServiceTest, InvitationsAreBoundedPerMinute) {
  auto invite = [&](int i) {
    Handle("message", "<message xmlns='jabber:client' from='bob@example.org/r'><x xmlns='jabber:x:conference' jid='r" +
                          std::to_string(i) + "@muc.example.org'/></message>");
  };
  for (int i = 0; i < 20; ++i) invite(i);
  EXPECT_EQ(memberships_.created, 8);
  Advance(60 * kSecond);
  invite(100);
  EXPECT_EQ(memberships_.created, 9);
  QelXmppServiceStop(service_);
  EXPECT_EQ(memberships_.destroyed, memberships_.created) << "stop gives back every membership";
}

// Iq requests by member: the answer each gets, and whom it reaches.
TEST_F(QelXmppServiceTest, IqRequestsAreAnsweredByMember) {
  memberships_.Enter(service_, "lobby@muc.example.org");
  RegisterComponent("svcs.example.org");
  QelXmppServiceStanzaHandlerOps.established(service_);  // discovery started
  const size_t before = recorder_.sent.size();
  struct Case {
    std::string xml;
    std::string answerHolds;  // "" for an empty result
    std::vector<std::string> seen;
  };
  const std::string media = "http://www.zoket.com/ns/QelXmppMucMedia.xsd";
  const Case cases[] = {
      {"<iq xmlns='jabber:client' type='get' id='1' from='example.org'><ping xmlns='urn:xmpp:ping'/></iq>", "", {}},
      {"<iq xmlns='jabber:client' type='get' id='1' from='bob@example.org/r'><vCard xmlns='vcard-temp'/></iq>",
       "feature-not-implemented",
       {}},
      {"<iq xmlns='jabber:client' type='set' id='1' from='lobby@muc.example.org'><conf xmlns='" + media + "'/></iq>",
       "",
       {"conf:lobby@muc.example.org"}},
      {"<iq xmlns='jabber:client' type='set' id='1' from='forged@muc.example.org'><conf xmlns='" + media + "'/></iq>",
       "item-not-found",
       {}},
      {"<iq xmlns='jabber:client' type='set' id='1' from='bob@example.org/r'><jingle xmlns='urn:xmpp:jingle:1' "
       "action='session-terminate' sid='nope'/></iq>",
       "unknown-session",
       {}},
      {"<iq xmlns='jabber:client' type='get' id='1' from='bob@example.org/r'><query "
       "xmlns='http://jabber.org/protocol/disco#items'/></iq>",
       "disco#items",
       {}},
      // A roster push reaches the contact management, which takes it only
      // from the user's own account.
      {"<iq xmlns='jabber:client' type='set' id='1'><query xmlns='jabber:iq:roster'><item jid='carol@example.org'/>"
       "</query></iq>",
       "",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    memberships_.seen.clear();
    const std::string answer = Request(c.xml);
    if (c.answerHolds.empty()) {
      EXPECT_EQ(answer, "");
    } else {
      EXPECT_NE(answer.find(c.answerHolds), std::string::npos) << answer;
    }
    EXPECT_EQ(memberships_.seen, c.seen);
  }
  EXPECT_EQ(recorder_.sent.size(), before);

  // An update-disco from a stranger asks nothing; from a component, its
  // information is asked again.
  const std::string update = "http://www.zoket.com/ns/QelXmppUpdateDisco.xsd";
  Request("<iq xmlns='jabber:client' type='set' id='1' from='stranger.example.org'><UpdateDisco xmlns='" + update +
          "'/></iq>");
  EXPECT_EQ(recorder_.sent.size(), before);
  Request("<iq xmlns='jabber:client' type='set' id='1' from='svcs.example.org'><UpdateDisco xmlns='" + update +
          "'/></iq>");
  ASSERT_EQ(recorder_.sent.size(), before + 1);
  EXPECT_EQ(XmppSentTo(recorder_.sent.back().xml), "svcs.example.org");
}

// Hello and component messages: only from a registered component (a notify
// also from a user), and then to the listener.
struct ProductHeard {
  QelXmppHelloListener hello{&kHelloOps};
  QelXmppComponentExchangeListener exchange{&kExchangeOps};
  std::vector<std::string> seen;

  static ProductHeard* FromHello(QelXmppHelloListener* l) {
    return reinterpret_cast<ProductHeard*>(reinterpret_cast<char*>(l) - offsetof(ProductHeard, hello));
  }
  static ProductHeard* FromExchange(QelXmppComponentExchangeListener* l) {
    return reinterpret_cast<ProductHeard*>(reinterpret_cast<char*>(l) - offsetof(ProductHeard, exchange));
  }
  static void Hello(QelXmppHelloListener* l, const char* sender, const QelXmppHelloHello*) {
    FromHello(l)->seen.push_back(std::string("hello:") + sender);
  }
  static QelBool Request(QelXmppComponentExchangeListener* l, const QelString* from, const QelString* topic,
                         const QelString*, QelString* reply) {
    FromExchange(l)->seen.push_back(std::string("request:") + QelStringCStr(from) + ":" + QelStringCStr(topic));
    QelStringAssignCStr(reply, "pong");
    return true;
  }
  static QelBool Notify(QelXmppComponentExchangeListener* l, const QelString* from, const QelString* topic,
                        const QelString*) {
    FromExchange(l)->seen.push_back(std::string("notify:") + QelStringCStr(from) + ":" + QelStringCStr(topic));
    return true;
  }
  static void Reply(QelXmppComponentExchangeListener*, const QelString*, const QelString*, QelBool, const QelString*,
                    void*) {}
  static void Ack(QelXmppComponentExchangeListener*, const QelString*, const QelString*, QelBool, void*) {}
  static constexpr QelXmppHelloListenerOps kHelloOps = {&Hello};
  static constexpr QelXmppComponentExchangeListenerOps kExchangeOps = {&Request, &Notify, &Reply, &Ack};
};

TEST_F(QelXmppServiceTest, ProductRequestsOnlyFromTheirComponents) {
  ProductHeard heard;
  QelXmppServiceSetHelloListener(service_, &heard.hello);
  QelXmppServiceSetComponentExchangeListener(service_, &heard.exchange);
  RegisterComponent("svcs.example.org");
  const std::string hello = "http://www.zoket.com/ns/QelXmppHello.xsd";
  const std::string cm = "http://www.zoket.com/ns/QelXmppComponentMessage.xsd";
  const std::string props = "<props xmlns='http://www.zoket.com/ns/QelProps.xsd'/>";
  struct Case {
    std::string xml;
    std::string answerHolds;
    std::vector<std::string> seen;
  };
  const Case cases[] = {
      {"<iq xmlns='jabber:client' type='set' id='1' from='forged.example.org'><hello xmlns='" + hello +
           "' type='svcs'>" + props + "</hello></iq>",
       "",
       {}},
      {"<iq xmlns='jabber:client' type='set' id='1' from='svcs.example.org'><hello xmlns='" + hello + "' type='svcs'>" +
           props + "</hello></iq>",
       "",
       {"hello:svcs.example.org"}},
      {"<iq xmlns='jabber:client' type='get' id='1' from='forged.example.org'><request xmlns='" + cm +
           "'><topic>t</topic><message>m</message></request></iq>",
       "bad-request",
       {}},
      {"<iq xmlns='jabber:client' type='get' id='1' from='svcs.example.org'><request xmlns='" + cm +
           "'><topic>t</topic><message>m</message></request></iq>",
       "pong",
       {"request:svcs.example.org:t"}},
      {"<iq xmlns='jabber:client' type='set' id='1' from='forged.example.org'><notify xmlns='" + cm +
           "'><topic>t</topic><message>m</message></notify></iq>",
       "bad-request",
       {}},
      {"<iq xmlns='jabber:client' type='set' id='1' from='bob@example.org/r'><notify xmlns='" + cm +
           "'><topic>u</topic><message>m</message></notify></iq>",
       "",
       {"notify:bob@example.org/r:u"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    heard.seen.clear();
    const std::string answer = Request(c.xml);
    if (c.answerHolds.empty()) {
      EXPECT_EQ(answer, "");
    } else {
      EXPECT_NE(answer.find(c.answerHolds), std::string::npos) << answer;
    }
    EXPECT_EQ(heard.seen, c.seen);
  }
  QelXmppServiceSetHelloListener(service_, nullptr);
  QelXmppServiceSetComponentExchangeListener(service_, nullptr);
}

// Requests and notifies sent to components end once each: a reply's text,
// an error, a wrong answer or none, and a notify's acknowledgement.
struct ExchangeHeard {
  QelXmppComponentExchangeListener listener{&kOps};
  std::vector<std::string> seen;
  static ExchangeHeard* Of(QelXmppComponentExchangeListener* l) { return reinterpret_cast<ExchangeHeard*>(l); }
  static QelBool Request(QelXmppComponentExchangeListener*, const QelString*, const QelString*, const QelString*,
                         QelString*) {
    return false;
  }
  static QelBool Notify(QelXmppComponentExchangeListener*, const QelString*, const QelString*, const QelString*) {
    return false;
  }
  static void Reply(QelXmppComponentExchangeListener* l, const QelString* component, const QelString* topic,
                    QelBool success, const QelString* reply, void* userData) {
    Of(l)->seen.push_back(std::string(QelStringCStr(component)) + ":" + QelStringCStr(topic) + ":" +
                          (success ? "ok" : "failed") + ":" + (reply != nullptr ? QelStringCStr(reply) : "-") + ":" +
                          static_cast<const char*>(userData));
  }
  static void Ack(QelXmppComponentExchangeListener* l, const QelString* component, const QelString* topic,
                  QelBool success, void* userData) {
    Of(l)->seen.push_back(std::string(QelStringCStr(component)) + ":" + QelStringCStr(topic) + ":" +
                          (success ? "acked" : "failed") + ":" + static_cast<const char*>(userData));
  }
  static constexpr QelXmppComponentExchangeListenerOps kOps = {&Request, &Notify, &Reply, &Ack};
};

TEST_F(QelXmppServiceTest, ComponentExchangesEndOnceEach) {
  ExchangeHeard heard;
  QelXmppServiceSetComponentExchangeListener(service_, &heard.listener);
  const std::string cm = "http://www.zoket.com/ns/QelXmppComponentMessage.xsd";
  const struct {
    bool notify;
    std::string answer;  // "" for none
    std::string seen;
  } cases[] = {
      {false,
       "<iq xmlns='jabber:client' type='result' id='1' from='svcs.example.org'><reply xmlns='" + cm +
           "'><topic>t</topic><message>pong</message></reply></iq>",
       "svcs.example.org:t:ok:pong:u"},
      {false,
       "<iq xmlns='jabber:client' type='error' id='1' from='svcs.example.org'><error type='cancel'>"
       "<item-not-found xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></iq>",
       "svcs.example.org:t:failed:-:u"},
      {false, "<iq xmlns='jabber:client' type='result' id='1' from='svcs.example.org'/>",
       "svcs.example.org:t:failed:-:u"},
      {false, "", "svcs.example.org:t:failed:-:u"},
      {true, "<iq xmlns='jabber:client' type='result' id='1' from='svcs.example.org'/>", "svcs.example.org:t:acked:u"},
      {true, "", "svcs.example.org:t:failed:u"},
  };
  char userData[] = "u";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    heard.seen.clear();
    const size_t index = recorder_.sent.size();
    ASSERT_TRUE(c.notify ? QelXmppServiceSendComponentNotify(service_, "svcs.example.org", "t", "m & n", userData)
                         : QelXmppServiceSendComponentRequest(service_, "svcs.example.org", "t", "m & n", userData));
    ASSERT_EQ(recorder_.sent.size(), index + 1);
    EXPECT_NE(recorder_.sent[index].xml.find(c.notify ? "type=\"set\"" : "type=\"get\""), std::string::npos);
    EXPECT_NE(recorder_.sent[index].xml.find("m &amp; n"), std::string::npos) << recorder_.sent[index].xml;
    ASSERT_TRUE(recorder_.Answer(index, c.answer, allocator_));
    EXPECT_EQ(heard.seen, std::vector<std::string>{c.seen});
  }
  recorder_.accept = false;
  EXPECT_FALSE(QelXmppServiceSendComponentRequest(service_, "svcs.example.org", "t", "m", userData));
  EXPECT_TRUE(heard.seen.size() == 1) << "a refused send ends unheard";
  recorder_.accept = true;
  QelXmppServiceSetComponentExchangeListener(service_, nullptr);
}

// One-to-one messages reach the chat listener: a body as a message, a bare
// receipt as the acknowledged number (0 for text that is none).
struct ChatHeard {
  QelUserChatListener listener{&kFunctions};
  std::vector<std::string> seen;
  static ChatHeard* Of(QelUserChatListener* l) { return reinterpret_cast<ChatHeard*>(l); }
  static void Message(QelUserChatListener* l, const QelChatMessage* m, QelBool*) {
    Of(l)->seen.push_back(std::string("message:") + QelStringCStr(&m->sender.participantId) + ":" +
                          QelStringCStr(&m->body));
  }
  static void Receipt(QelUserChatListener* l, const char* sender, QelUint64 id, QelInt) {
    Of(l)->seen.push_back(std::string("receipt:") + sender + ":" + std::to_string(static_cast<QelInt64>(id)));
  }
  static constexpr QelUserChatListenerFunctions kFunctions = {&Message, &Receipt};
};

TEST_F(QelXmppServiceTest, ChatMessagesAndReceiptsReachTheChatListener) {
  ChatHeard heard;
  QelXmppServiceSetChatListener(service_, &heard.listener);
  const struct {
    std::string xml;
    std::vector<std::string> seen;
  } cases[] = {
      {"<message xmlns='jabber:client' type='chat' id='5' from='bob@example.org/r'><body>hello</body></message>",
       {"message:bob@example.org/r:hello"}},
      {"<message xmlns='jabber:client' from='bob@example.org/r'><received xmlns='urn:xmpp:receipts' "
       "id='12345'/></message>",
       {"receipt:bob@example.org/r:12345"}},
      {"<message xmlns='jabber:client' from='bob@example.org/r'><received xmlns='urn:xmpp:receipts' id='x'/></message>",
       {"receipt:bob@example.org/r:0"}},
      {"<message xmlns='jabber:client' type='error' from='bob@example.org/r'><body>bounced</body></message>", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xml);
    heard.seen.clear();
    Handle("message", c.xml);
    EXPECT_EQ(heard.seen, c.seen);
  }
  QelXmppServiceSetChatListener(service_, nullptr);
  heard.seen.clear();
  Handle("message", cases[0].xml);
  EXPECT_TRUE(heard.seen.empty());
}

// Camera control from a participant of the user's room (by its address in
// the room or its real one) reaches the listener, its commands read up to
// the first unknown one; from anyone else it is dropped.
struct CameraHeard {
  QelXmppCameraControlListener listener{&kOps};
  std::vector<std::string> seen;
  static void Received(QelXmppCameraControlListener* l, const QelCameraControlMessage* m) {
    std::string line = std::string(QelStringCStr(&m->source)) + ":";
    for (const QelCameraControlAction* a = m->actions.begin; a != m->actions.end; ++a) {
      line += std::to_string(a->kind);
    }
    reinterpret_cast<CameraHeard*>(l)->seen.push_back(line);
  }
  static constexpr QelXmppCameraControlListenerOps kOps = {&Received};
};

TEST_F(QelXmppServiceTest, CameraControlOnlyFromRoomParticipants) {
  CameraHeard heard;
  QelXmppServiceSetCameraControlListener(service_, &heard.listener);
  memberships_.Enter(service_, "lobby@muc.example.org");
  // Bob by his address in the room, carol by the real address the room told.
  memberships_.occupants = {"lobby@muc.example.org/bob", "carol@example.org/desk"};
  const std::string fecc =
      "<fecc xmlns='http://www.zoket.com/ns/QelXmppFecc.xsd'><cmds source='cam1'>"
      "<go param='pan' vel='0.5'/><nudge param='zoom' nudges='2'/><spin xmlns='urn:x'/>"
      "<stop param='pan'/></cmds></fecc>";
  const struct {
    const char* from;
    std::vector<std::string> seen;
  } cases[] = {
      {"lobby@muc.example.org/bob", {"cam1:02"}},
      {"lobby@muc.example.org/mallory", {}},
      {"bob@example.org/r", {}},
      // Sent to our own address, as a participant's camera control is.
      {"carol@example.org/desk", {"cam1:02"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    heard.seen.clear();
    Handle("message",
           std::string("<message xmlns='jabber:client' type='chat' from='") + c.from + "'>" + fecc + "</message>");
    EXPECT_EQ(heard.seen, c.seen);
  }
  QelXmppServiceSetCameraControlListener(service_, nullptr);
}

// ---------------------------------------------------------------------------
// The service's own answers and registries

TEST_F(QelXmppServiceTest, DiscoInfoAnswersByRole) {
  QelVector_QelString features;
  QelVector_QelStringConstructDefault(&features, allocator_);
  QelString extra;
  QelStringConstructCStr(&extra, "urn:example:extra", allocator_);
  QelVector_QelStringPushBack(&features, &extra);
  QelXmppComponentManagementSetLocalEntity(QelXmppServiceGetComponentManagement(service_), nullptr, &features);
  QelStringDestruct(&extra);
  QelVector_QelStringDestruct(&features);
  const std::string answer = Request(
      "<iq xmlns='jabber:client' type='get' id='1' from='bob@example.org/r'><query "
      "xmlns='http://jabber.org/protocol/disco#info'/></iq>");
  EXPECT_NE(answer.find("category=\"client\" name=\"Qel Client\" type=\"pc\""), std::string::npos) << answer;
  const std::vector<std::string> order = {kInfoNs,
                                          "vcard-temp",
                                          "urn:xmpp:jingle:apps:rtp:audio",
                                          "urn:xmpp:jingle:apps:rtp:video",
                                          "http://jabber.org/protocol/muc\"",
                                          "urn:xmpp:ping",
                                          "QelVudu.xsd",
                                          "urn:xmpp:receipts",
                                          "chatstates",
                                          "QelXmppMessageCursor.xsd",
                                          "QelXmppHello.xsd",
                                          "urn:example:extra"};
  size_t at = 0;
  for (const std::string& feature : order) {
    const size_t found = answer.find(feature, at);
    ASSERT_NE(found, std::string::npos) << feature << " in order in " << answer;
    at = found;
  }

  // A muc-role service asked about a room it does not know, and a role
  // without answers.
  for (QelXmppServiceRole role : {QelXmppServiceRole(QEL_XMPPSERVICEROLE_Muc), QelXmppServiceRole(7)}) {
    service_->role = role;
    EXPECT_NE(Request("<iq xmlns='jabber:client' type='get' id='1' from='bob@example.org/r' to='room@conf.example.org'>"
                      "<query xmlns='http://jabber.org/protocol/disco#info'/></iq>")
                  .find("service-unavailable"),
              std::string::npos);
  }
}

// On a component connection the service hosts rooms: room queries and
// discovery of a room reach the room service's listener; on a client
// connection a hosted-room query is refused.
TEST_F(QelXmppServiceTest, HostedRoomsAnswerOnlyOnAComponentConnection) {
  EXPECT_NE(Request("<iq xmlns='jabber:client' type='get' id='1' from='bob@example.org/r' to='alice@example.org'>"
                    "<unique xmlns='http://jabber.org/protocol/muc#unique'/></iq>")
                .find("bad-request"),
            std::string::npos);
  QelXmppServiceStop(service_);
  QelXmppServiceRelease(service_);
  service_ = MakeService(QEL_XMPPSERVICEROLE_Muc, "rooms.example.org", "127.0.0.1", server_.port());
  ASSERT_NE(service_, nullptr);
  recorder_.Install(service_);
  qel::test::RecordingRoomListener rooms;
  rooms.fillProperties = [](QelRoomProperties* properties) { QelStringAssignCStr(&properties->name, "Coven"); };
  rooms.uniqueRoom = "r1";
  QelXmppRoomServiceSetListener(&service_->roomService, rooms.listener());
  const std::string info = "<query xmlns='http://jabber.org/protocol/disco#info'/>";
  const std::string room = Request(
      "<iq xmlns='jabber:client' type='get' id='1' from='bob@example.org/r' "
      "to='coven@rooms.example.org'>" +
      info + "</iq>");
  EXPECT_NE(room.find("category=\"conference\" name=\"Coven\" type=\"text\""), std::string::npos) << room;
  EXPECT_NE(room.find("jabber:x:data"), std::string::npos) << room;
  EXPECT_TRUE(rooms.Has("getproperties coven@rooms.example.org bob@example.org"));
  EXPECT_NE(Request("<iq xmlns='jabber:client' type='get' id='1' from='bob@example.org/r' "
                    "to='coven@rooms.example.org/nick'>" +
                    info + "</iq>")
                .find("service-unavailable"),
            std::string::npos);
  const std::string itself = Request(
      "<iq xmlns='jabber:client' type='get' id='1' from='bob@example.org/r' "
      "to='rooms.example.org'>" +
      info + "</iq>");
  EXPECT_NE(itself.find("zoket"), std::string::npos) << itself;
  rooms.Clear();
  EXPECT_NE(Request("<iq xmlns='jabber:client' type='get' id='1' from='bob@example.org/r'>"
                    "<unique xmlns='http://jabber.org/protocol/muc#unique'/></iq>")
                .find("bad-request"),
            std::string::npos)
      << "a hosted-room query needs both addresses";
  Request(
      "<iq xmlns='jabber:client' type='get' id='1' from='bob@example.org/r' to='rooms.example.org'>"
      "<unique xmlns='http://jabber.org/protocol/muc#unique'/></iq>");
  EXPECT_EQ(rooms.Calls().size(), 1U);

  // The room directory in both dialects: no fields offered leaves the
  // fields request empty; a search pages from 0 by 100 unless the request
  // says otherwise, and the listener's refusal becomes the answer's error.
  rooms.Clear();
  const std::string advanced = "http://www.zoket.com/ns/QelXmppAdvancedSearch.xsd";
  const std::string search =
      "<query xmlns='jabber:iq:search'><x xmlns='jabber:x:data' type='submit'>"
      "<field var='FORM_TYPE'><value>jabber:iq:search</value></field>"
      "<field var='jid'><value>coven</value></field><field var='empty'/></x>";
  const struct {
    std::string xml;
    std::string answerHolds;
    std::string call;
    QelInt listenerResult;
  } cases[] = {
      {"<iq xmlns='jabber:client' type='get' id='1' from='bob@example.org/r'><query xmlns='jabber:iq:search'/></iq>",
       "", "basicfields bob@example.org", 0},
      {"<iq xmlns='jabber:client' type='set' id='1' from='bob@example.org/r'>" + search + "</query></iq>", "count",
       "basicsearch bob@example.org 0 100", 0},
      {"<iq xmlns='jabber:client' type='set' id='1' from='bob@example.org/r'>" + search +
           "<set xmlns='http://jabber.org/protocol/rsm'><index>5</index><max>10</max></set></query></iq>",
       "count", "basicsearch bob@example.org 5 10", 0},
      {"<iq xmlns='jabber:client' type='set' id='1' from='bob@example.org/r'>" + search + "</query></iq>",
       "not-authorized", "basicsearch bob@example.org 0 100", 4},
      {"<iq xmlns='jabber:client' type='set' id='1' from='bob@example.org/r'><query xmlns='jabber:iq:search'>"
       "<nick>x</nick></query></iq>",
       "bad-request", "", 0},
      // The advanced dialect: fields of the rooms, or of a message type at
      // the address asked; a search by its offset and maximum.
      {"<iq xmlns='jabber:client' type='get' id='1' from='bob@example.org/r'><query xmlns='" + advanced +
           "'><getfields searchtype='room'/></query></iq>",
       "", "advancedfields bob@example.org", 0},
      {"<iq xmlns='jabber:client' type='get' id='1' from='bob@example.org/r' to='msgs@rooms.example.org/x'>"
       "<query xmlns='" +
           advanced + "'><getfields searchtype='message'/></query></iq>",
       "", "advancedfieldsoftype msgs@rooms.example.org bob@example.org", 0},
      {"<iq xmlns='jabber:client' type='set' id='1' from='bob@example.org/r'><query xmlns='" + advanced +
           "'><search searchtype='room'><find><field name='name' value='c'/></find>"
           "<return offset='20' max='5'/></search></query></iq>",
       "result", "advancedsearch bob@example.org 20 5", 0},
      {"<iq xmlns='jabber:client' type='set' id='1' from='bob@example.org/r'><query xmlns='" + advanced +
           "'><search searchtype='room'><find><field name='name' value='c'/></find>"
           "<return offset='0' max='5'/></search></query></iq>",
       "not-authorized", "advancedsearch bob@example.org 0 5", 4},
      {"<iq xmlns='jabber:client' type='get' id='1' from='bob@example.org/r'><query xmlns='" + advanced +
           "'><search searchtype='room'><find><field name='name' value='c'/></find>"
           "<return offset='0' max='5'/></search></query></iq>",
       "bad-request", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xml);
    rooms.Clear();
    rooms.results["basicsearch"] = c.listenerResult;
    rooms.results["advancedsearch"] = c.listenerResult;
    const std::string answer = Request(c.xml);
    if (c.answerHolds.empty()) {
      EXPECT_EQ(answer, "");
    } else {
      EXPECT_NE(answer.find(c.answerHolds), std::string::npos) << answer;
    }
    EXPECT_EQ(rooms.Calls(), c.call.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.call});
  }
  QelXmppRoomServiceSetListener(&service_->roomService, nullptr);
}

// Components discovery registers carry a connectivity monitor: two failed
// exchanges mark one unavailable and the component management's listener
// hears it; other addresses are not monitored.
struct ConnectivityHeard {
  QelXmppComponentManagementListener listener{&kOps};
  std::vector<std::string> seen;
  static ConnectivityHeard* Of(QelXmppComponentManagementListener* l) {
    return reinterpret_cast<ConnectivityHeard*>(l);
  }
  static void Changed(QelXmppComponentManagementListener*, const QelSharedPtr_QelXmppComponentInfo*) {}
  static void Removed(QelXmppComponentManagementListener*, const QelString*) {}
  static void Connectivity(QelXmppComponentManagementListener* l, const QelSharedPtr_QelXmppComponentInfo* c,
                           QelInt state) {
    Of(l)->seen.push_back(std::string(QelStringCStr(&c->object->name)) + ":" + QelXmppAvailabilityName(state));
  }
  static constexpr QelXmppComponentManagementListenerOps kOps = {&Changed, &Removed, &Connectivity};
};

TEST_F(QelXmppServiceTest, DiscoveredComponentsAreMonitored) {
  ConnectivityHeard heard;
  QelXmppComponentManagementSetListener(QelXmppServiceGetComponentManagement(service_), &heard.listener);
  QelXmppServiceStanzaHandlerOps.established(service_);
  ASSERT_TRUE(recorder_.Answer(0, InfoAnswer("example.org", {"server/im"}, {"urn:xmpp:ping"}), allocator_));
  RegisterComponent("plain.example.org");
  EXPECT_FALSE(QelXmppServiceStartComponentMonitoring(service_, "nowhere.example.org", kSecond, 30 * kSecond));
  EXPECT_FALSE(QelXmppServiceStartComponentMonitoring(service_, "plain.example.org", kSecond, 30 * kSecond));
  EXPECT_TRUE(QelXmppServiceStartComponentMonitoring(service_, "example.org", kSecond, 30 * kSecond));
  EXPECT_TRUE(QelXmppServiceComponentConnectivityUpdate(service_, "example.org", QEL_XMPPCONNECTIVITY_Error));
  EXPECT_TRUE(QelXmppServiceComponentConnectivityUpdate(service_, "example.org", QEL_XMPPCONNECTIVITY_Error));
  EXPECT_EQ(heard.seen, std::vector<std::string>{"example.org:unavailable"});
  QelXmppServiceStopComponentMonitoring(service_, "example.org");
  QelXmppComponentManagementSetListener(QelXmppServiceGetComponentManagement(service_), nullptr);
}

TEST_F(QelXmppServiceTest, RegistriesKeepTheFirstAndReleaseOnStop) {
  memberships_.Enter(service_, "a@muc.example.org");
  memberships_.Enter(service_, "a@muc.example.org");
  EXPECT_EQ(memberships_.destroyed, 1) << "the second registration took no reference";
  QelXmppMembership* found = QelXmppServiceFindMembership(service_, "A@muc.example.org/nick");
  ASSERT_NE(found, nullptr) << "found by the bare, prepared address";
  QelXmppServiceUnregisterMembership(service_, reinterpret_cast<QelXmppMembership*>(&memberships_),
                                     "a@muc.example.org");
  QelXmppServiceReleaseMembership(found);
  EXPECT_EQ(memberships_.destroyed, 1) << "another object's unregistration changed nothing";
  QelXmppServiceStop(service_);
  QelXmppServiceStop(service_);
  EXPECT_EQ(memberships_.destroyed, 2);
}

// The client user's table: calls get fresh session ids and are registered;
// a chat message is refused before log-in; discovered entities reach the
// client user's services listener as search services.
struct UserServicesHeard {
  std::vector<std::string> added;
  static void Changed(QelUserSignalingInterface*, const QelVector_QelSearchService* added,
                      const QelVector_QelSearchService*, void* context) {
    auto* self = static_cast<UserServicesHeard*>(context);
    for (const QelSearchService* s = added->begin; s != added->end; ++s) self->added.push_back(QelStringCStr(&s->name));
  }
};

TEST_F(QelXmppServiceTest, TheUserTableReachesCallsChatAndServices) {
  QelUserSignalingInterface* user = QelXmppServiceGetUserSignalingInterface(service_);
  EXPECT_EQ(QelXmppServiceFromUserSignalingInterface(user), service_);
  EXPECT_NE(user->functions->getLoginInterface(user), nullptr);
  EXPECT_NE(user->functions->getRosterInterface(user), nullptr);
  EXPECT_NE(user->functions->getSearchInterface(user), nullptr);
  EXPECT_FALSE(user->functions->sendChatMessage(user, "bob@example.org", 1, "hi")) << "not logged in";
  EXPECT_FALSE(user->functions->sendChatMessage(user, "bad@@address", 1, "hi"));
  QelCallSignalingInterface* first = user->functions->createCall(user, "bob@example.org/r", 0, 0, 0, 0);
  QelCallSignalingInterface* second = user->functions->createCallToAddress(user, "bob@example.org/r");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  QelString a;
  QelString b;
  QelStringConstructDefault(&a, allocator_);
  QelStringConstructDefault(&b, allocator_);
  ASSERT_TRUE(QelJingleSessionGetId(first, &a));
  ASSERT_TRUE(QelJingleSessionGetId(second, &b));
  EXPECT_EQ(QelStringLength(&a), 16U);
  EXPECT_STRNE(QelStringCStr(&a), QelStringCStr(&b));
  QelJingleSession* found = QelXmppServiceFindCall(service_, QelStringCStr(&a));
  EXPECT_EQ(found, QelJingleSessionFromCallInterface(first));
  if (found != nullptr) QelJingleSessionRelease(found);
  QelXmppServiceUnregisterCall(service_, &a);
  EXPECT_EQ(QelXmppServiceFindCall(service_, QelStringCStr(&a)), nullptr);
  QelJingleSessionRelease(QelJingleSessionFromCallInterface(first));
  QelJingleSessionRelease(QelJingleSessionFromCallInterface(second));
  QelStringDestruct(&b);
  QelStringDestruct(&a);
  EXPECT_EQ(user->functions->createConferenceControl(user, nullptr, 0, 0, "c", 0), nullptr) << "no conference control";

  UserServicesHeard heard;
  user->functions->addServicesChangedListener(user, &UserServicesHeard::Changed, &heard);
  QelXmppServiceStanzaHandlerOps.established(service_);
  ASSERT_TRUE(recorder_.Answer(0, InfoAnswer("example.org", {"conference/multimedia"}, {"urn:xmpp:ping"}), allocator_));
  EXPECT_EQ(heard.added, std::vector<std::string>{"example.org"});
  QelVector_QelSearchService services;
  QelVector_QelSearchServiceConstructDefault(&services, allocator_);
  EXPECT_TRUE(user->functions->getServicesWithFeature(user, QEL_SERVICEKIND_MultimediaConference, &services));
  EXPECT_EQ(services.end - services.begin, 1);
  QelVector_QelSearchServiceDestruct(&services);
  user->functions->removeServicesChangedListener(user, &UserServicesHeard::Changed, &heard);
}

// A room id that is an address names a room someone else made: the user
// enters it there rather than making "name@service" of the whole address.
// Without an id (null or empty) the membership has the room service name
// the room; the properties and the room service go with every new room.
TEST_F(QelXmppServiceTest, TheUserTableMakesRoomsByNameOrEntersThemByAddress) {
  QelUserSignalingInterface* user = QelXmppServiceGetUserSignalingInterface(service_);
  QelRoomProperties properties;
  QelRoomPropertiesConstruct(&properties, allocator_);
  QelRoomPropertiesSetNameCStr(&properties, "Topic");
  EXPECT_EQ(user->functions->createRoom(user, "lobby", nullptr, nullptr, 0, 0), nullptr);
  EXPECT_EQ(user->functions->createRoom(user, "lobby@conference.example.org", &properties, nullptr, 0, 0), nullptr);
  EXPECT_EQ(user->functions->createRoom(user, "", &properties, nullptr, 0, 0), nullptr);
  EXPECT_EQ(user->functions->createRoom(user, nullptr, &properties, "muc.example.org", 0, 0), nullptr);
  QelRoomPropertiesDestruct(&properties);
  EXPECT_EQ(memberships_.seen, (std::vector<std::string>{"createroom:lobby", "create:lobby@conference.example.org",
                                                         "createroom:-:Topic", "createroom:-:Topic:muc.example.org"}));
  EXPECT_EQ(memberships_.destroyed, 4);
}

TEST_F(QelXmppServiceTest, CreationNeedsALocalAddress) {
  QelUri uri;
  QelUriConstructCStr(&uri, "xmpp://example.org", allocator_);
  QelVector_QelTransportAddress none;
  QelVector_QelTransportAddressConstructDefault(&none, allocator_);
  EXPECT_EQ(QelXmppServiceCreate(&uri, nullptr, nullptr, &none, "x", QEL_XMPPSERVICEROLE_Client, &timers_, allocator_),
            nullptr);
  QelVector_QelTransportAddressDestruct(&none);
  QelUriDestruct(&uri);
}

TEST_F(QelXmppServiceTest, TheMucServiceOverrideStaysFirst) {
  QelXmppServiceStop(service_);
  QelXmppServiceRelease(service_);
  setenv("QEL_XMPP_MUCSERVICE", "second.example.org", 1);
  service_ = MakeService(QEL_XMPPSERVICEROLE_Client, "alice@example.org", "127.0.0.1", server_.port());
  unsetenv("QEL_XMPP_MUCSERVICE");
  ASSERT_NE(service_, nullptr);
  recorder_.Install(service_);
  QelXmppServiceStanzaHandlerOps.established(service_);
  recorder_.AnswerAll(
      [](const std::string& xml) -> std::string {
        const std::string to = XmppSentTo(xml);
        if (xml.find(kItemsNs) != std::string::npos)
          return ItemsAnswer(to, {"first.example.org", "second.example.org"});
        if (to == "example.org") return InfoAnswer(to, {"server/im"}, {kItemsNs});
        return InfoAnswer(to, {"conference/multimedia"}, {"urn:xmpp:ping"});
      },
      allocator_);
  EXPECT_EQ(Discovered(QEL_SERVICEKIND_MultimediaConference),
            (std::vector<std::string>{"second.example.org", "first.example.org"}));
  QelString muc;
  QelStringConstructDefault(&muc, allocator_);
  QelXmppServiceGetMucService(service_, &muc);
  EXPECT_STREQ(QelStringCStr(&muc), "second.example.org");
  QelStringDestruct(&muc);
}

// ---------------------------------------------------------------------------
// Against prosody

// Prosody with a conference host and a user directory (a slixmpp component
// on its component port), and alice's service built for it.
class XmppServiceProsody : public qel::test::XmppLoopbackStackTest {
 protected:
  void SetUp() override {
    QEL_REQUIRE_PEER(qel::test::ProsodyFixture::kProgram);
    QEL_REQUIRE_PEER("/usr/bin/python3");
    XmppLoopbackStackTest::SetUp();
    prosody_ = std::make_unique<qel::test::ProsodyFixture>(QEL_XMPP_WORK_DIR);
    const unsigned componentPort = qel::test::FreePort();
    qel::test::ProsodyOptions options;
    // Bob's raw client logs in with PLAIN in the clear.
    options.settings = {"c2s_require_encryption = false",
                        "allow_unencrypted_plain_auth = true",
                        "component_ports = { " + std::to_string(componentPort) + " }",
                        "component_interfaces = { \"127.0.0.1\" }",
                        "Component \"conference.localhost\" \"muc\"",
                        "Component \"people.localhost\"",
                        "  component_secret = \"directory\""};
    ASSERT_TRUE(prosody_->Configure(options));
    ASSERT_TRUE(prosody_->Register("alice", "secret")) << prosody_->Log();
    ASSERT_TRUE(prosody_->Register("bob", "secret")) << prosody_->Log();
    ASSERT_TRUE(prosody_->Start()) << prosody_->Log();
    ASSERT_TRUE(qel::test::WaitForPort(componentPort)) << prosody_->Log();
    directory_ = std::make_unique<qel::test::PeerProcess>(
        std::vector<std::string>{"/usr/bin/python3", QEL_XMPP_TEST_DIR "/QelXmppSlixmppDiscoComponent.py",
                                 "people.localhost", "directory", std::to_string(componentPort)},
        prosody_->folder() + "/directory.out");
    ASSERT_TRUE(directory_->started());
    ASSERT_TRUE(qel::test::WaitFor([&] { return directory_->Log().find("ready") != std::string::npos; }))
        << directory_->Log() << prosody_->Log();
    // STARTTLS with the server's own certificate as the one authority.
    UseStartTls(prosody_->folder() + "/certificate.pem", "localhost");
    CreateService();
  }
  void TearDown() override {
    if (service_ != nullptr) {
      QelXmppServiceStop(service_);
      QelXmppServiceRelease(service_);
    }
    directory_.reset();
    XmppLoopbackStackTest::TearDown();
  }

  void CreateService() {
    QelTransportAddress local;
    QelTransportAddress agent;
    MakeAddresses(&local, &agent, QelUint16(prosody_->clientPort()));
    service_ = qel::test::XmppLocalhostClientService("alice@localhost", &local, &agent, &timers_, allocator_);
    ASSERT_NE(service_, nullptr);
  }

  std::unique_ptr<qel::test::ProsodyFixture> prosody_;
  std::unique_ptr<qel::test::PeerProcess> directory_;
  QelXmppService* service_ = nullptr;
};

using LockedLines = qel::test::XmppLockedLines;
using LoginHeard = qel::test::XmppLoginHeard;

struct LockedChat {
  QelUserChatListener listener{&kFunctions};
  LockedLines lines;
  static LockedChat* Of(QelUserChatListener* l) { return reinterpret_cast<LockedChat*>(l); }
  static void Message(QelUserChatListener* l, const QelChatMessage* m, QelBool*) {
    Of(l)->lines.Note(std::string("message:") + QelStringCStr(&m->body));
  }
  static void Receipt(QelUserChatListener* l, const char*, QelUint64 id, QelInt) {
    Of(l)->lines.Note("receipt:" + std::to_string(id));
  }
  static constexpr QelUserChatListenerFunctions kFunctions = {&Message, &Receipt};
};

// Alice logs in with the resource she asked for, discovery finds the
// conference host and completes, and a chat with bob carries receipts both ways.
TEST_F(XmppServiceProsody, LogsInDiscoversAndChatsWithReceipts) {
  QelString resource;
  QelStringConstructCStr(&resource, "desk", allocator_);
  EXPECT_TRUE(QelXmppServiceSetResource(service_, &resource));
  QelStringDestruct(&resource);
  ServicesHeard services;
  QelXmppServiceAddServicesChangedCallback(service_, &ServicesHeard::Callback, &services);
  LockedChat chat;
  QelUserSignalingInterface* user = QelXmppServiceGetUserSignalingInterface(service_);
  user->functions->setChatListener(user, &chat.listener);
  ASSERT_TRUE(QelXmppServiceStart(service_));
  QelUserLoginInterface* login = user->functions->getLoginInterface(user);
  LoginHeard logins;
  login->functions->setListener(login, &logins.listener);
  ASSERT_EQ(login->functions->startLogin(login), 0);
  ASSERT_TRUE(qel::test::WaitFor([&] { return !logins.lines.Seen().empty(); })) << prosody_->Log();
  ASSERT_EQ(logins.lines.Seen().front(), "login:0") << prosody_->Log();
  EXPECT_STREQ(login->functions->getOwnAddress(login), "alice@localhost/desk");

  ASSERT_TRUE(qel::test::WaitFor([&] { return services.Lasts() == 1; })) << prosody_->Log();
  EXPECT_EQ(XmppDiscoveredOf(service_, QEL_SERVICEKIND_TextConference, allocator_),
            std::vector<std::string>{"conference.localhost"});

  qel::test::XmppRawClient bob(prosody_->clientPort());
  ASSERT_TRUE(bob.LogIn("bob", "secret", "r")) << prosody_->Log();
  bob.Send("<presence/>");
  QelString to;
  QelStringConstructCStr(&to, "bob@localhost/r", allocator_);
  ASSERT_TRUE(QelXmppServiceSendChatMessage(service_, &to, 42, "hi bob & co"));
  QelStringDestruct(&to);
  const std::string sent = bob.Until("</message>");
  EXPECT_NE(sent.find("hi bob &amp; co"), std::string::npos) << sent;
  EXPECT_NE(sent.find("urn:xmpp:receipts"), std::string::npos) << sent;
  bob.Send("<message to='alice@localhost/desk'><received xmlns='urn:xmpp:receipts' id='42'/></message>");
  bob.Send(
      "<message to='alice@localhost/desk' type='chat' id='b1'><body>hi alice</body>"
      "<request xmlns='urn:xmpp:receipts'/></message>");
  ASSERT_TRUE(qel::test::WaitFor([&] { return chat.lines.Seen().size() == 2; })) << prosody_->Log();
  EXPECT_EQ(chat.lines.Seen(), (std::vector<std::string>{"receipt:42", "message:hi alice"}));
  const std::string receipt = bob.Until("</message>");
  // Attribute order is the server's choice.
  const std::string received = qel::test::XmppElementIn(receipt, "received");
  EXPECT_NE(received.find("id='b1'"), std::string::npos) << receipt;
  EXPECT_NE(received.find("urn:xmpp:receipts"), std::string::npos) << receipt;
  user->functions->setChatListener(user, nullptr);
  login->functions->setListener(login, nullptr);
}

// Discovery walks the server's items to the user directory, asks it for its
// search fields and keeps it as the user search service before it says it
// is done.
TEST_F(XmppServiceProsody, DiscoveryFindsTheDirectoryAndItsFields) {
  ServicesHeard services;
  QelXmppServiceAddServicesChangedCallback(service_, &ServicesHeard::Callback, &services);
  ASSERT_TRUE(QelXmppServiceStart(service_));
  QelUserSignalingInterface* user = QelXmppServiceGetUserSignalingInterface(service_);
  QelUserLoginInterface* login = user->functions->getLoginInterface(user);
  ASSERT_EQ(login->functions->startLogin(login), 0);
  ASSERT_TRUE(qel::test::WaitFor([&] { return services.Lasts() == 1; })) << prosody_->Log() << directory_->Log();
  const std::vector<std::string> events = services.Events();
  EXPECT_NE(std::find(events.begin(), events.end(), "+people.localhost"), events.end());
  EXPECT_EQ(XmppDiscoveredOf(service_, QEL_SERVICEKIND_UserDirectory, allocator_),
            std::vector<std::string>{"people.localhost"});
  EXPECT_TRUE(QelXmppServiceHasFeature(service_, "people.localhost", QEL_SERVICEFEATURE_Receipts));
  QelString address;
  QelStringConstructDefault(&address, allocator_);
  EXPECT_TRUE(QelXmppServiceGetUserSearchService(service_, &address));
  EXPECT_STREQ(QelStringCStr(&address), "people.localhost");
  QelStringDestruct(&address);
  QelVector_QelSearchService list;
  QelVector_QelSearchServiceConstructDefault(&list, allocator_);
  ASSERT_TRUE(QelXmppServiceGetSearchServices(service_, QEL_SEARCHTYPE_User, &list));
  ASSERT_EQ(list.end - list.begin, 1);
  EXPECT_TRUE(QelBitSetIsSet(&list.begin->capabilities, QEL_SEARCHSERVICE_HasBasicFields));
  EXPECT_FALSE(list.begin->basicFields.begin == list.begin->basicFields.end);
  QelVector_QelSearchServiceDestruct(&list);
  EXPECT_NE(directory_->Log().find("get jabber:iq:search"), std::string::npos) << directory_->Log();
}

}  // namespace
