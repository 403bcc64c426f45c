// The contact management over the signalling connection, against a scripted
// server that plays the user's server: roster, pushes, presences,
// subscriptions and cards.
#include "Support/QelProsodyFixture.h"
#include "Support/QelRecordingRosterListener.h"
#include "Support/QelRequirePeer.h"
#include "Xmpp/Bindings/QelXmppClient.h"
#include "Xmpp/QelXmppContactManagement.h"
#include "Xmpp/QelXmppSignalingStack.h"
#include "Xmpp/Tests/QelXmppLoopbackStack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using ContactRecorder = qel::test::RecordingRosterListener;

const std::string kContactServerHeader =
    "<stream:stream xmlns='jabber:client' xmlns:stream='http://etherx.jabber.org/streams' id='s1' "
    "from='example.org' version='1.0'>";

std::string ContactIdIn(const std::string& text) {
  const size_t at = text.find("id=\"");
  return at == std::string::npos ? "" : text.substr(at + 4, text.find('"', at + 4) - at - 4);
}

bool ContactHas(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Stands in for the service's routing: presences and roster requests go to
// the contact management, every other request is refused.
struct ContactRouting {
  QelXmppContactManagement* management = nullptr;
  static void Established(void*) {}
  static void Presence(void* data, const QelXmppPresence* presence) {
    QelXmppContactManagementProcessPresence(static_cast<ContactRouting*>(data)->management, presence);
  }
  static void Message(void*, const QelXmppMessage*) {}
  static void Request(void* data, const QelXmppIq* request, QelXmppIq* reply) {
    const QelXmppIqPayload* payload = QelXmppIqGetPayload(request);
    if (payload != nullptr && QelXmppIqPayloadGetRosterQuery(payload) != nullptr) {
      QelXmppContactManagementProcessRosterQuery(static_cast<ContactRouting*>(data)->management, request, reply);
    } else {
      QelXmppIqSetErrorCondition(reply, 20, 1, QelXmppIqGetAllocator(reply));
    }
  }
  static constexpr QelXmppStanzaHandlerOps kOps = {&Established, &Presence, &Message, &Request};
};

// A contact management on a signalling connection to `port`, heard by the
// recorder; the stack stops before the management goes.
class ContactManagementFixture : public qel::test::XmppLoopbackStackTest {
 protected:
  void Build(QelUint16 port, const char* host, const QelLoginCredentials* credentials) {
    StartSignaling(&signaling_, &connection_, &ContactRouting::kOps, &routing_, port, host, credentials);
    ASSERT_TRUE(connectionBuilt_);
    ASSERT_EQ(QelXmppContactManagementConstruct(&contacts_, &connection_, nullptr, allocator_), &contacts_);
    managementBuilt_ = true;
    routing_.management = &contacts_;
    QelXmppContactManagementSetListener(&contacts_, recorder_.Listener());
  }
  void TearDown() override {
    StopSignaling(&signaling_, &connection_);
    if (managementBuilt_) QelXmppContactManagementDestruct(&contacts_);
    XmppLoopbackStackTest::TearDown();
  }

  ContactRouting routing_;
  ContactRecorder recorder_;
  QelXmppSignalingStack signaling_{};
  QelXmppSignalingConnection connection_{};
  QelXmppContactManagement contacts_{};
  bool managementBuilt_ = false;
};

class QelXmppContactManagementTest : public ContactManagementFixture {
 protected:
  void SetUp() override {
    XmppLoopbackStackTest::SetUp();
    QelLoginCredentials guest;
    QelLoginCredentialsConstructDefault(&guest, allocator_);
    Build(server_.port(), "example.org", &guest);
    QelLoginCredentialsDestruct(&guest);
  }

  // A guest log-in through to the bound address x1@example.org/r1.
  void LogIn() {
    ASSERT_EQ(QelXmppSignalingConnectionLogin(&connection_), QEL_XMPPLOGIN_Started);
    ASSERT_TRUE(server_.Accept());
    server_.Next(">");
    ASSERT_TRUE(server_.Write(kContactServerHeader +
                              "<stream:features><mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>"
                              "<mechanism>ANONYMOUS</mechanism></mechanisms></stream:features>"));
    server_.Next("</auth>");
    ASSERT_TRUE(server_.Write("<success xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>"));
    server_.Next("version=\"1.0\">");
    ASSERT_TRUE(server_.Write(kContactServerHeader +
                              "<stream:features><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'/></stream:features>"));
    const std::string bind = server_.Next("</iq>");
    ASSERT_TRUE(server_.Write("<iq type='result' id='" + ContactIdIn(bind) +
                              "'><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'><jid>x1@example.org/r1</jid></bind>"
                              "</iq>"));
    ASSERT_TRUE(qel::test::WaitFor([&] {
      QelString user;
      QelStringConstructDefault(&user, allocator_);
      const bool bound = QelXmppSignalingConnectionGetUserId(&connection_, &user);
      QelStringDestruct(&user);
      return bound;
    }));
  }

  // Answers a card request with a card naming `name`.
  void AnswerCard(const std::string& request, const std::string& from, const std::string& name) {
    ASSERT_TRUE(server_.Write("<iq type='result' id='" + ContactIdIn(request) + "'" +
                              (from.empty() ? "" : " from='" + from + "'") + "><vCard xmlns='vcard-temp'><FN>" + name +
                              "</FN></vCard></iq>"));
  }
};

// The roster after log-in: one report with every item, a card request for
// each, and no subscription request for items we are not subscribed to.
// A second log-in asks only for the cards not read yet.
TEST_F(QelXmppContactManagementTest, RosterAtLogInAsksForCardsOnceAndNoSubscriptions) {
  LogIn();
  ASSERT_TRUE(QelXmppContactManagementRequestRosterAndCard(&contacts_));
  const std::string roster = server_.Next("</iq>");
  EXPECT_TRUE(ContactHas(roster, "jabber:iq:roster")) << roster;
  const std::string ownCard = server_.Next("</iq>");
  EXPECT_TRUE(ContactHas(ownCard, "vcard-temp") && !ContactHas(ownCard, " to=")) << ownCard;
  ASSERT_TRUE(server_.Write("<iq type='result' id='" + ContactIdIn(roster) +
                            "'><query xmlns='jabber:iq:roster'>"
                            "<item jid='bo@example.org' subscription='none'/>"
                            "<item jid='cy@example.org' subscription='to' name='Cy'><group>Work</group></item>"
                            "<item jid='di@example.org' subscription='both'/></query></iq>"));
  AnswerCard(ownCard, "", "Me Myself");
  std::vector<std::string> cards;
  for (int i = 0; i < 3; ++i) cards.push_back(server_.Next("</iq>"));
  for (const std::string& card : cards) EXPECT_FALSE(ContactHas(card, "<presence")) << card;
  EXPECT_TRUE(ContactHas(cards[0], "to=\"bo@example.org\"")) << cards[0];
  EXPECT_TRUE(ContactHas(cards[1], "to=\"cy@example.org\"")) << cards[1];
  EXPECT_TRUE(ContactHas(cards[2], "to=\"di@example.org\"")) << cards[2];
  ASSERT_TRUE(recorder_.WaitForCount(2));
  const std::vector<std::string> seen = recorder_.Seen();
  EXPECT_NE(std::find(seen.begin(), seen.end(), "roster:bo@example.org,cy@example.org,di@example.org"), seen.end());
  EXPECT_NE(std::find(seen.begin(), seen.end(), "updated:x1@example.org"), seen.end());
  EXPECT_EQ(recorder_.Describe("x1@example.org"), "x1@example.org name=Me Myself");
  EXPECT_EQ(recorder_.Describe("cy@example.org"), "cy@example.org handle=Cy groups=Work sub=3 pub=0~");

  AnswerCard(cards[0], "bo@example.org", "Bo");
  ASSERT_TRUE(recorder_.WaitForCount(3));
  ASSERT_TRUE(QelXmppContactManagementRequestRoster(&contacts_));
  const std::string again = server_.Next("</iq>");
  ASSERT_TRUE(server_.Write("<iq type='result' id='" + ContactIdIn(again) +
                            "'><query xmlns='jabber:iq:roster'>"
                            "<item jid='bo@example.org' subscription='none'/>"
                            "<item jid='cy@example.org' subscription='to'/></query></iq>"));
  const std::string next = server_.Next("</iq>");
  EXPECT_TRUE(ContactHas(next, "to=\"cy@example.org\"")) << "bo's card was read: " << next;
}

// Roster pushes change contacts only when they come from our own account.
TEST_F(QelXmppContactManagementTest, RosterPushesFromOthersAreRefused) {
  struct Case {
    const char* from;  // null: no "from"
    bool taken;
  };
  const Case cases[] = {
      {nullptr, true},
      {"x1@example.org", true},
      {"X1@Example.ORG", true},
      {"x1@example.org/r1", false},
      {"mallory@example.org", false},
      {"example.org", false},
      {"x1@example.org.evil", false},
  };
  LogIn();
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from == nullptr ? "(none)" : c.from);
    const std::string jid = "p" + std::to_string(++number) + "@example.org";
    recorder_.Clear();
    ASSERT_TRUE(server_.Write(std::string("<iq type='set' id='push") + std::to_string(number) + "'" +
                              (c.from == nullptr ? "" : std::string(" from='") + c.from + "'") +
                              "><query xmlns='jabber:iq:roster'><item jid='" + jid +
                              "' subscription='both'/></query></iq>"));
    const std::string answer = server_.Next("</iq>");
    EXPECT_EQ(ContactHas(answer, "type=\"result\""), c.taken) << answer;
    EXPECT_EQ(ContactHas(answer, "service-unavailable"), !c.taken) << answer;
    QelContact stored;
    QelString id;
    QelStringConstructCStr(&id, jid.c_str(), allocator_);
    QelContactConstruct(&stored, &id, allocator_);
    EXPECT_EQ(QelXmppContactManagementGetContact(&contacts_, jid.c_str(), &stored) != nullptr, c.taken);
    QelContactDestruct(&stored);
    QelStringDestruct(&id);
    EXPECT_EQ(recorder_.Seen(), c.taken ? std::vector<std::string>{"updated:" + jid} : std::vector<std::string>{});
  }
  // A push that removes reports the removal, not a change.
  recorder_.Clear();
  ASSERT_TRUE(
      server_.Write("<iq type='set' id='rm'><query xmlns='jabber:iq:roster'>"
                    "<item jid='p1@example.org' subscription='remove'/></query></iq>"));
  server_.Next("</iq>");
  ASSERT_TRUE(recorder_.WaitForCount(1));
  EXPECT_EQ(recorder_.Seen(), std::vector<std::string>{"removed:p1@example.org"});
}

TEST_F(QelXmppContactManagementTest, PresencesSetResourcesAndSubscriptionStates) {
  struct Step {
    const char* stanza;
    const char* described;  // of bo@example.org afterwards; null: nothing reported
  };
  const Step steps[] = {
      {"<presence from='bo@example.org/desk' type='subscribe'/>", "bo@example.org pub=2"},
      {"<presence from='bo@example.org/desk'><show>xa</show><status>out</status>"
       "<delay xmlns='urn:xmpp:delay' stamp='2026-01-02T03:04:05Z'/></presence>",
       "bo@example.org pub=2 presence=bo@example.org/desk:2:out@1767323045"},
      {"<presence from='bo@example.org/phone'/>",
       "bo@example.org pub=2 presence=bo@example.org/phone:4: presence=bo@example.org/desk:2:out@1767323045"},
      {"<presence from='bo@example.org/phone' type='unavailable'><show>chat</show></presence>",
       "bo@example.org pub=2 presence=bo@example.org/desk:2:out@1767323045 presence=bo@example.org/phone:0:"},
      {"<presence from='bo@example.org' type='subscribed'/>",
       "bo@example.org sub=3 pub=2 presence=bo@example.org/desk:2:out@1767323045 presence=bo@example.org/phone:0:"},
      {"<presence from='bo@example.org' type='unsubscribed'/>",
       "bo@example.org sub=0 pub=2 presence=bo@example.org/desk:2:out@1767323045 presence=bo@example.org/phone:0:"},
      {"<presence from='bo@example.org' type='error'/>", nullptr},
      {"<presence type='subscribe'/>", nullptr},
      {"<presence from='bo@example.org' type='probe'/>", nullptr},
  };
  LogIn();
  int marks = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.stanza);
    recorder_.Clear();
    ASSERT_TRUE(server_.Write(s.stanza));
    // The answer to a request sent after the presence shows that the
    // presence was read; a card request may come before it.
    const std::string mark = "mark" + std::to_string(++marks);
    ASSERT_TRUE(
        server_.Write("<iq type='get' id='" + mark + "' from='example.org'><ping xmlns='urn:xmpp:ping'/></iq>"));
    std::string piece;
    for (int i = 0; i < 3 && !ContactHas(piece, "\"" + mark + "\""); ++i) piece = server_.Next("</iq>");
    ASSERT_TRUE(ContactHas(piece, "\"" + mark + "\"")) << piece;
    if (s.described == nullptr) {
      EXPECT_TRUE(recorder_.Seen().empty());
      continue;
    }
    ASSERT_TRUE(recorder_.WaitForCount(1));
    EXPECT_EQ(recorder_.Describe("bo@example.org", true), s.described);
  }
}

TEST_F(QelXmppContactManagementTest, SubscribedAsksForTheCard) {
  LogIn();
  ASSERT_TRUE(server_.Write("<presence from='bo@example.org' type='subscribed'/>"));
  const std::string card = server_.Next("</iq>");
  EXPECT_TRUE(ContactHas(card, "vcard-temp") && ContactHas(card, "to=\"bo@example.org\"")) << card;
}

TEST_F(QelXmppContactManagementTest, OwnPresenceCarriesShowStatusAndType) {
  struct Case {
    QelContactPresenceState state;
    const char* status;
    const char* sent;
  };
  const Case cases[] = {
      {QEL_CONTACTPRESENCESTATE_Available, "", "from=\"x1@example.org/r1\"></presence>"},
      {QEL_CONTACTPRESENCESTATE_Unavailable, "", "from=\"x1@example.org/r1\" type=\"unavailable\"></presence>"},
      {QEL_CONTACTPRESENCESTATE_DoNotDisturb, "busy",
       "from=\"x1@example.org/r1\"><show>dnd</show><status>busy</status></presence>"},
  };
  LogIn();
  for (const Case& c : cases) {
    QelContactPresence presence;
    QelContactPresenceConstruct(&presence, c.state, c.status, allocator_);
    EXPECT_TRUE(QelXmppContactManagementUpdatePresence(&contacts_, &presence));
    QelContactPresenceDestruct(&presence);
    EXPECT_EQ(server_.Next("</presence>"), std::string("<presence xmlns=\"jabber:client\" ") + c.sent);
  }
}

TEST_F(QelXmppContactManagementTest, AddAndRemoveSendRosterSetsAndSubscriptions) {
  LogIn();
  QelString id;
  QelStringConstructCStr(&id, "Bo@Example.org", allocator_);
  QelContact contact;
  QelContactConstruct(&contact, &id, allocator_);
  QelStringAssignCStr(&contact.handle, "Bo & co");
  ASSERT_TRUE(QelXmppContactManagementAddContact(&contacts_, &contact));
  QelContactDestruct(&contact);
  QelStringDestruct(&id);
  EXPECT_EQ(recorder_.Seen(), std::vector<std::string>{"updated:bo@example.org"}) << "reported before the answer";
  const std::string set = server_.Next("</iq>");
  EXPECT_TRUE(ContactHas(set, "type=\"set\"") && ContactHas(set, "jid=\"bo@example.org\"") &&
              ContactHas(set, "name=\"Bo &amp; co\""))
      << set;
  const std::string subscribe = server_.Next("</presence>");
  EXPECT_TRUE(ContactHas(subscribe, "type=\"subscribe\"") && ContactHas(subscribe, "to=\"bo@example.org\""))
      << subscribe;
  EXPECT_TRUE(ContactHas(server_.Next("</iq>"), "vcard-temp"));
  ASSERT_TRUE(server_.Write("<iq type='result' id='" + ContactIdIn(set) + "'/>"));

  ASSERT_TRUE(QelXmppContactManagementRemoveContact(&contacts_, "bo@example.org"));
  const std::string unsubscribe = server_.Next("</presence>");
  EXPECT_TRUE(ContactHas(unsubscribe, "type=\"unsubscribe\"")) << unsubscribe;
  const std::string remove = server_.Next("</iq>");
  EXPECT_TRUE(ContactHas(remove, "subscription=\"remove\"")) << remove;
  EXPECT_FALSE(QelXmppContactManagementRemoveContact(&contacts_, "b\xc3@example.org"))
      << "bad UTF-8 cannot be prepared";
}

TEST_F(QelXmppContactManagementTest, SubscriberAnswersChangeOnlyStoredContacts) {
  LogIn();
  recorder_.Clear();
  EXPECT_TRUE(QelXmppContactManagementAllowSubscriber(&contacts_, "eve@example.org"));
  EXPECT_TRUE(ContactHas(server_.Next("</presence>"), "type=\"subscribed\""));
  EXPECT_TRUE(recorder_.Seen().empty()) << "eve is not stored";
  ASSERT_TRUE(server_.Write("<presence from='eve@example.org/x' type='subscribe'/>"));
  ASSERT_TRUE(recorder_.WaitForCount(1));
  EXPECT_TRUE(QelXmppContactManagementBlockSubscriber(&contacts_, "eve@example.org"));
  EXPECT_TRUE(ContactHas(server_.Next("</presence>"), "type=\"unsubscribed\""));
  ASSERT_TRUE(recorder_.WaitForCount(2));
  EXPECT_EQ(recorder_.Describe("eve@example.org"), "eve@example.org pub=0");
}

// Explicit card requests: each completion runs once with the answer's
// result and never reaches the stored contacts; a silent server cannot grow
// the pending requests without end.
TEST_F(QelXmppContactManagementTest, ExplicitCardRequestsCompleteOnceAndAreBounded) {
  QelString address;
  QelStringConstructCStr(&address, "bo@example.org", allocator_);
  EXPECT_FALSE(
      QelXmppContactManagementGetContactFromServer(&contacts_, &address, ContactRecorder::Completed, &recorder_))
      << "not connected";
  LogIn();
  struct Case {
    std::string answer;  // "%s": the request's id
    std::string completed;
  };
  const Case cases[] = {
      {"<iq type='result' id='%s' from='bo@example.org'><vCard xmlns='vcard-temp'><FN>Bo</FN></vCard></iq>",
       "card:0:bo@example.org name=Bo"},
      {"<iq type='error' id='%s' from='bo@example.org'><error type='cancel'>"
       "<item-not-found xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></iq>",
       "card:4"},
      {"<iq type='result' id='%s' from='bo@example.org'/>", "card:4"},
  };
  for (const Case& c : cases) {
    recorder_.Clear();
    ASSERT_TRUE(
        QelXmppContactManagementGetContactFromServer(&contacts_, &address, ContactRecorder::Completed, &recorder_));
    const std::string request = server_.Next("</iq>");
    std::string answer = c.answer;
    answer.replace(answer.find("%s"), 2, ContactIdIn(request));
    ASSERT_TRUE(server_.Write(answer));
    ASSERT_TRUE(recorder_.WaitForCount(1));
    EXPECT_EQ(recorder_.Seen(), std::vector<std::string>{c.completed});
  }
  QelContact stored;
  QelContactConstruct(&stored, &address, allocator_);
  EXPECT_EQ(QelXmppContactManagementGetContact(&contacts_, "bo@example.org", &stored), nullptr);
  QelContactDestruct(&stored);

  for (QelSizeT i = 0; i < QEL_XMPP_CONTACT_PENDING_CARDS_MAX; ++i) {
    ASSERT_TRUE(
        QelXmppContactManagementGetContactFromServer(&contacts_, &address, ContactRecorder::Completed, &recorder_));
  }
  EXPECT_FALSE(
      QelXmppContactManagementGetContactFromServer(&contacts_, &address, ContactRecorder::Completed, &recorder_));
  QelStringDestruct(&address);
  // Answered, the requests make room again.
  recorder_.Clear();
  for (QelSizeT i = 0; i < QEL_XMPP_CONTACT_PENDING_CARDS_MAX; ++i) {
    const std::string request = server_.Next("</iq>");
    ASSERT_TRUE(server_.Write("<iq type='result' from='bo@example.org' id='" + ContactIdIn(request) + "'/>"));
  }
  ASSERT_TRUE(recorder_.WaitForCount(QEL_XMPP_CONTACT_PENDING_CARDS_MAX));
  EXPECT_EQ(contacts_.pending.size, 0U);
}

// Against prosody with python3-slixmpp as bob, a second user who publishes
// a card with a photo, goes online and asks to see alice's presence.
class XmppContactManagementProsody : public ContactManagementFixture {
 protected:
  void SetUp() override {
    QEL_REQUIRE_PEER(qel::test::ProsodyFixture::kProgram);
    QEL_REQUIRE_PEER("/usr/bin/python3");
    XmppLoopbackStackTest::SetUp();
    prosody_ = std::make_unique<qel::test::ProsodyFixture>(QEL_XMPP_WORK_DIR);
    qel::test::ProsodyOptions options;
    options.settings = {"c2s_require_encryption = true"};
    options.modules = {"vcard_legacy"};
    ASSERT_TRUE(prosody_->Configure(options));
    ASSERT_TRUE(prosody_->Register("alice", "secret")) << prosody_->Log();
    ASSERT_TRUE(prosody_->Register("bob", "hunter2")) << prosody_->Log();
    ASSERT_TRUE(prosody_->Start()) << prosody_->Log();
    authority_ = prosody_->folder() + "/certificate.pem";
    UseStartTls(authority_, "localhost");
    QelLoginCredentials credentials;
    ASSERT_NE(QelLoginCredentialsConstruct(&credentials, "alice@localhost", "secret", QEL_LOGINCREDENTIALSTYPE_Password,
                                           "", allocator_),
              nullptr);
    Build(QelUint16(prosody_->clientPort()), "localhost", &credentials);
    QelLoginCredentialsDestruct(&credentials);
  }

  std::unique_ptr<qel::test::ProsodyFixture> prosody_;
  std::string authority_;
};

TEST_F(XmppContactManagementProsody, SubscriptionBothWaysPresenceAndCardOfASecondUser) {
  ASSERT_EQ(QelXmppSignalingConnectionLogin(&connection_), QEL_XMPPLOGIN_Started);
  QelString user;
  QelStringConstructDefault(&user, allocator_);
  ASSERT_TRUE(qel::test::WaitFor([&] { return QelXmppSignalingConnectionGetUserId(&connection_, &user); }))
      << prosody_->Log();
  const std::string full = QelStringCStr(&user);
  QelStringDestruct(&user);
  ASSERT_TRUE(QelXmppContactManagementRequestRosterAndCard(&contacts_));
  ASSERT_TRUE(recorder_.WaitFor("roster:")) << "an empty roster at first";
  QelContactPresence online;
  QelContactPresenceConstruct(&online, QEL_CONTACTPRESENCESTATE_Available, "", allocator_);
  EXPECT_TRUE(QelXmppContactManagementUpdatePresence(&contacts_, &online));
  QelContactPresenceDestruct(&online);

  qel::test::PeerProcess bob({"/usr/bin/python3", QEL_XMPP_TEST_DIR "/QelXmppSlixmppContact.py", "bob@localhost",
                              "hunter2", "alice@localhost", full, std::to_string(prosody_->clientPort()), authority_},
                             prosody_->folder() + "/slixmpp-contact.out");
  ASSERT_TRUE(bob.started());
  // Bob's request arrives as awaiting our approval.
  ASSERT_TRUE(qel::test::WaitFor([&] { return ContactHas(recorder_.Describe("bob@localhost"), "pub=2"); }))
      << recorder_.Describe("bob@localhost") << bob.Log();
  EXPECT_TRUE(QelXmppContactManagementAllowSubscriber(&contacts_, "bob@localhost"));
  QelString id;
  QelStringConstructCStr(&id, "bob@localhost", allocator_);
  QelContact contact;
  QelContactConstruct(&contact, &id, allocator_);
  QelStringAssignCStr(&contact.handle, "Bobby");
  EXPECT_TRUE(QelXmppContactManagementAddContact(&contacts_, &contact));
  QelContactDestruct(&contact);

  // Bob approves ours; his presence and his card follow; the photo's data
  // is a PNG whatever the card's TYPE says, and its folding is gone.
  ASSERT_TRUE(qel::test::WaitFor([&] {
    const std::string bob = recorder_.Describe("bob@localhost", true);
    return ContactHas(bob, "sub=3 pub=3") && ContactHas(bob, ":3:here") && ContactHas(bob, "name=Bob Example");
  })) << recorder_.Describe("bob@localhost", true)
      << "\n"
      << bob.Log();
  const std::string described = recorder_.Describe("bob@localhost", true);
  EXPECT_TRUE(ContactHas(described, "handle=Bobby nickname=bob")) << described;
  EXPECT_TRUE(ContactHas(described, "photo=data:image/png;base64,iVBORw0KGgo ")) << described;

  // The forged push from bob is refused and plants nothing.
  ASSERT_TRUE(qel::test::WaitFor([&] { return ContactHas(bob.Log(), "forged push "); })) << bob.Log();
  EXPECT_TRUE(ContactHas(bob.Log(), "forged push error service-unavailable")) << bob.Log();
  QelContact mallory;
  QelStringAssignCStr(&id, "mallory@localhost");
  QelContactConstruct(&mallory, &id, allocator_);
  EXPECT_EQ(QelXmppContactManagementGetContact(&contacts_, "mallory@localhost", &mallory), nullptr);
  QelContactDestruct(&mallory);

  // The card asked for explicitly goes to its completion.
  recorder_.Clear();
  QelStringAssignCStr(&id, "bob@localhost");
  ASSERT_TRUE(QelXmppContactManagementGetContactFromServer(&contacts_, &id, ContactRecorder::Completed, &recorder_));
  QelStringDestruct(&id);
  // Presences and pushes may still be reported around it.
  std::string card;
  ASSERT_TRUE(qel::test::WaitFor([&] {
    for (const std::string& seen : recorder_.Seen()) {
      if (seen.rfind("card:", 0) == 0) card = seen;
    }
    return !card.empty();
  }));
  EXPECT_EQ(card.rfind("card:0:bob@localhost name=Bob Example nickname=bob", 0), 0U) << card;

  // The server's roster now holds bob with both subscriptions.
  recorder_.Clear();
  ASSERT_TRUE(QelXmppContactManagementRequestRoster(&contacts_));
  ASSERT_TRUE(recorder_.WaitFor("roster:bob@localhost"));
  EXPECT_TRUE(ContactHas(recorder_.Describe("bob@localhost"), "handle=Bobby")) << recorder_.Describe("bob@localhost");

  EXPECT_EQ(QelXmppSignalingConnectionLogout(&connection_), QEL_XMPPLOGIN_Started);
  EXPECT_EQ(bob.Wait(std::chrono::seconds(30)), 0) << bob.Log();
  EXPECT_TRUE(ContactHas(bob.Log(), "approved by user")) << bob.Log();
}

}  // namespace
