// The hosted-room service on a component connection to a scripted server:
// what occupants send reaches the listener, what the listener answers goes
// out as XEP-0045 says, and room requests are answered.
#include "Support/QelXmppRoomServiceDoubles.h"
#include "Xmpp/QelXmppRoomService.h"
#include "Xmpp/Tests/QelXmppLoopbackStack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qel::test::RecordingRoomListener;
using qel::test::RoomServiceRouter;

const char* const kRoom = "coven@rooms.example.org";
const char* const kUser = "hag66@shakespeare.lit/pda";

std::string IdOf(const std::string& text) {
  const size_t at = text.find("id=\"");
  return at == std::string::npos ? "" : text.substr(at + 4, text.find('"', at + 4) - at - 4);
}

class QelXmppRoomServiceTest : public qel::test::XmppLoopbackStackTest {
 protected:
  void SetUp() override {
    XmppLoopbackStackTest::SetUp();
    QelLoginCredentials credentials;
    ASSERT_NE(QelLoginCredentialsConstruct(&credentials, "rooms.example.org", "secret",
                                           QEL_LOGINCREDENTIALSTYPE_Password, "", allocator_),
              nullptr);
    StartSignaling(&signaling_, &connection_, &RoomServiceRouter::kOps, &router_, server_.port(), "example.org",
                   &credentials);
    QelLoginCredentialsDestruct(&credentials);
    ASSERT_TRUE(connectionBuilt_);
    QelXmppRoomServiceConstruct(&service_, &connection_, allocator_);
    router_.service = &service_;
    QelXmppRoomServiceSetListener(&service_, listener_.listener());
    ASSERT_EQ(QelXmppSignalingConnectionLogin(&connection_), QEL_XMPPLOGIN_Started);
    ASSERT_TRUE(server_.Accept());
    EXPECT_NE(server_.Next(">").find("jabber:component:accept"), std::string::npos);
    ASSERT_TRUE(
        server_.Write("<stream:stream xmlns='jabber:component:accept' xmlns:stream='http://etherx.jabber.org/streams' "
                      "id='S1' from='rooms.example.org'>"));
    EXPECT_NE(server_.Next("</handshake>"), "");
    ASSERT_TRUE(server_.Write("<handshake/>"));
    ASSERT_TRUE(qel::test::WaitFor([&] {
      std::lock_guard<std::mutex> hold(router_.lock);
      return router_.established;
    }));
  }
  void TearDown() override {
    StopSignaling(&signaling_, &connection_);
    QelXmppRoomServiceDestruct(&service_);
    XmppLoopbackStackTest::TearDown();
  }

  // A stanza the scripted server sends us; returns all we sent while it
  // was handled, which a ping behind it marks the end of.
  std::string Deliver(const std::string& stanza) {
    const std::string id = "sync" + std::to_string(++syncs_);
    if (!server_.Write(stanza + "<iq type='get' id='" + id +
                       "' from='server.example.org' to='rooms.example.org'>"
                       "<ping xmlns='urn:xmpp:ping'/></iq>"))
      return "";
    const std::string sent = server_.Next("id=\"" + id + "\"");
    server_.Next("</iq>");
    return sent;
  }
  // What we sent up to the end of the next stanza of `kind`.
  std::string Next(const std::string& kind) { return server_.Next("</" + kind + ">"); }

  QelRoomServiceOccupant Occupant(const char* nick, const char* full, const char* label = nullptr) {
    QelRoomServiceOccupant occupant;
    QelRoomServiceOccupantCreate(&occupant, nick, kRoom, "", full, label != nullptr ? label : nick, nullptr,
                                 allocator_);
    return occupant;
  }

  RecordingRoomListener listener_;
  RoomServiceRouter router_;
  QelXmppRoomService service_{};
  QelXmppSignalingStack signaling_{};
  QelXmppSignalingConnection connection_{};
  int syncs_ = 0;
};

TEST_F(QelXmppRoomServiceTest, JoinReachesTheListenerWithTheHistoryAskedFor) {
  Deliver(std::string("<presence from='") + kUser + "' to='" + kRoom +
          "/thirdwitch'><x xmlns='http://jabber.org/protocol/muc'><history maxstanzas='20' "
          "since='1970-01-01T00:00:05Z'/></x><props xmlns='http://www.zoket.com/ns/QelProps.xsd'><name>Hag</name>"
          "</props></presence>");
  EXPECT_EQ(listener_.Calls(),
            (std::vector<std::string>{"join coven@rooms.example.org nick=thirdwitch user=hag66@shakespeare.lit "
                                      "full=hag66@shakespeare.lit/pda name=Hag maxstanzas=20 since=5000000000"}));
}

TEST_F(QelXmppRoomServiceTest, PresencesChangeOnlyFromUsersToOurOwnOccupantAddresses) {
  struct Case {
    const char* presence;
    const char* call;  // "" when nothing may happen
  };
  const Case cases[] = {
      {"<presence from='hag66@shakespeare.lit/pda' to='coven@rooms.example.org/thirdwitch'><show>dnd</show>"
       "<status>brewing</status></presence>",
       "presence coven@rooms.example.org hag66@shakespeare.lit/pda state=1 status=brewing"},
      {"<presence from='hag66@shakespeare.lit/pda' to='coven@rooms.example.org/thirdwitch'><show>away</show>"
       "</presence>",
       "presence coven@rooms.example.org hag66@shakespeare.lit/pda state=3 status="},
      // A room without a nick, another component's room, a room or a
      // server speaking as an occupant, another presence type: nothing.
      {"<presence from='hag66@shakespeare.lit/pda' to='coven@rooms.example.org'/>", ""},
      {"<presence from='hag66@shakespeare.lit/pda' to='coven@other.example.org/thirdwitch'/>", ""},
      {"<presence from='coven@rooms.example.org/firstwitch' to='coven@rooms.example.org/thirdwitch'/>", ""},
      {"<presence from='shakespeare.lit' to='coven@rooms.example.org/thirdwitch'/>", ""},
      {"<presence from='hag66@shakespeare.lit/pda' to='coven@rooms.example.org/thirdwitch' type='subscribe'/>", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.presence);
    listener_.Clear();
    Deliver(c.presence);
    EXPECT_EQ(listener_.Calls(), c.call[0] != '\0' ? std::vector<std::string>{c.call} : std::vector<std::string>{});
  }
}

TEST_F(QelXmppRoomServiceTest, AcceptSendsTheOthersThenTheSelfPresence) {
  listener_.participants = {
      {"firstwitch", "crone1@shakespeare.lit/desktop", QEL_ROOMCLEARANCE_OWNER, 4, ""},
      {"thirdwitch", kUser, QEL_ROOMCLEARANCE_MEMBER, 4, ""},
      {"secondwitch", "wiccarocks@shakespeare.lit/laptop", QEL_ROOMCLEARANCE_NONMEMBER, 1, "busy"}};
  for (QelBool semi : {false, true}) {
    SCOPED_TRACE(semi);
    listener_.semiAnonymous = semi;
    listener_.Clear();
    QelRoomServiceOccupant joiner = Occupant("thirdwitch", kUser);
    QelRoomServiceJoinRequest participant;
    QelRoomServiceJoinRequestCreate(&participant, &joiner, QEL_ROOMCLEARANCE_MEMBER, 4, "", allocator_);
    EXPECT_TRUE(service_.ops->accept(&service_, nullptr, &participant, reinterpret_cast<void*>(7)));
    const std::string first = Next("presence");
    EXPECT_NE(first.find("from=\"coven@rooms.example.org/firstwitch\""), std::string::npos) << first;
    EXPECT_NE(first.find("affiliation=\"owner\""), std::string::npos) << first;
    EXPECT_NE(first.find("role=\"moderator\""), std::string::npos) << first;
    EXPECT_EQ(first.find("jid=\"crone1@shakespeare.lit/desktop\"") != std::string::npos, !semi) << first;
    const std::string second = Next("presence");
    EXPECT_NE(second.find("from=\"coven@rooms.example.org/secondwitch\""), std::string::npos) << second;
    EXPECT_NE(second.find("<show>dnd</show><status>busy</status>"), std::string::npos) << second;
    const std::string self = Next("presence");
    EXPECT_NE(self.find("from=\"coven@rooms.example.org/thirdwitch\""), std::string::npos) << self;
    EXPECT_NE(self.find("to=\"hag66@shakespeare.lit/pda\""), std::string::npos) << self;
    EXPECT_EQ(self.find("jid="), std::string::npos) << self;
    EXPECT_EQ(self.find("code=\"100\"") != std::string::npos, !semi) << self;
    EXPECT_NE(self.find("<status code=\"110\"></status><status code=\"210\"></status>"), std::string::npos) << self;
    EXPECT_TRUE(qel::test::WaitFor([&] { return listener_.Has("accepted hag66@shakespeare.lit/pda 7"); }));
    QelSharedPtr_QelRoomServiceJoinRequestImplDestruct(&participant);
    QelSharedPtr_QelRoomServiceOccupantImplDestruct(&joiner);
  }
}

TEST_F(QelXmppRoomServiceTest, LeaveIsConfirmedOnlyWhenTheListenerLetsGo) {
  const std::string left =
      Deliver(std::string("<presence type='unavailable' from='") + kUser + "' to='" + kRoom + "/thirdwitch'/>");
  EXPECT_NE(left.find("type=\"unavailable\""), std::string::npos) << left;
  EXPECT_NE(left.find("<item affiliation=\"none\" role=\"none\"></item><status code=\"110\"></status></x>"),
            std::string::npos)
      << left;
  listener_.results["leave"] = QEL_XMPPROOMSERVICE_Forbidden;
  const std::string after =
      Deliver(std::string("<presence type='unavailable' from='") + kUser + "' to='" + kRoom + "/thirdwitch'/>");
  EXPECT_EQ(after.find("<presence"), std::string::npos) << after;
}

TEST_F(QelXmppRoomServiceTest, RejectionsCarryTheReasonsError) {
  struct Case {
    QelInt reason;
    const char* error;
  };
  const Case cases[] = {
      {3, "<error type=\"wait\"><service-unavailable"},
      {9, "<error type=\"cancel\"><service-unavailable"},
      {1, "<error type=\"auth\"><not-authorized"},
      {5, "<error type=\"auth\"><forbidden"},
  };
  QelRoomServiceOccupant occupant = Occupant("thirdwitch", kUser);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    EXPECT_TRUE(service_.ops->reject(&service_, &occupant, c.reason));
    const std::string sent = Next("presence");
    EXPECT_NE(sent.find("type=\"error\""), std::string::npos) << sent;
    EXPECT_NE(sent.find("<x xmlns=\"http://jabber.org/protocol/muc\"></x>"), std::string::npos) << sent;
    EXPECT_NE(sent.find(c.error), std::string::npos) << sent;
  }
  QelSharedPtr_QelRoomServiceOccupantImplDestruct(&occupant);
}

TEST_F(QelXmppRoomServiceTest, BootNamesTheActorAndTheReason) {
  QelRoomServiceOccupant occupant = Occupant("thirdwitch", kUser);
  QelRoomServiceOccupant actor = Occupant("firstwitch", "crone1@shakespeare.lit/desktop", "Crone");
  QelString reason;
  QelStringConstructCStr(&reason, "Avaunt", allocator_);
  EXPECT_TRUE(service_.ops->boot(&service_, &occupant, &actor, &reason));
  const std::string sent = Next("presence");
  EXPECT_NE(sent.find("<item affiliation=\"none\" role=\"none\"><actor nick=\"Crone\"></actor><reason>Avaunt</reason>"
                      "</item><status code=\"307\"></status></x>"),
            std::string::npos)
      << sent;
  QelStringDestruct(&reason);
  QelSharedPtr_QelRoomServiceOccupantImplDestruct(&actor);
  QelSharedPtr_QelRoomServiceOccupantImplDestruct(&occupant);
}

TEST_F(QelXmppRoomServiceTest, MessagesFromTheRoomCarryTheirHistoryAndKind) {
  struct Case {
    QelBool live;
    const char* sender;
    QelInt kind;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  const Case cases[] = {
      {false,
       "firstwitch",
       0,
       {"id=\"77\"", "from=\"coven@rooms.example.org/firstwitch\"", "type=\"groupchat\"", "<body>Thrice</body>",
        "<request xmlns=\"urn:xmpp:receipts\"></request>",
        "from=\"coven@rooms.example.org\" stamp=\"1970-01-01T00:00:09Z\"",
        "<address jid=\"crone1@shakespeare.lit\" type=\"ofrom\">"},
       {"subtype="}},
      {true, "firstwitch", 2, {"subtype=\"mediastop\""}, {"urn:xmpp:delay", "addresses"}},
      {true, "", 1, {"from=\"coven@rooms.example.org\" ", "subtype=\"mediastart\""}, {}},
  };
  QelRoomServiceOccupant recipient = Occupant("thirdwitch", kUser);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const QelTime time = 9000000000LL;
    QelRoomServiceMessage message;
    QelRoomServiceMessageCreate(&message, 77, c.sender, "crone1@shakespeare.lit", "Thrice", c.kind, &time, allocator_);
    EXPECT_TRUE(service_.ops->sendMessage(&service_, &recipient, &message, c.live, false));
    const std::string sent = Next("message");
    for (const std::string& p : c.present) EXPECT_NE(sent.find(p), std::string::npos) << p << " in " << sent;
    for (const std::string& a : c.absent) EXPECT_EQ(sent.find(a), std::string::npos) << a << " in " << sent;
    QelSharedPtr_QelRoomServiceMessageImplDestruct(&message);
  }
  QelSharedPtr_QelRoomServiceOccupantImplDestruct(&recipient);
}

TEST_F(QelXmppRoomServiceTest, ReceiptsAndChatStatesRefuseWhatTheyCannotSay) {
  QelRoomServiceOccupant recipient = Occupant("thirdwitch", kUser);
  QelRoomServiceOccupant sender = Occupant("firstwitch", "crone1@shakespeare.lit/desktop");
  EXPECT_FALSE(service_.ops->sendMessageAck(&service_, &recipient, &sender, 0));
  EXPECT_FALSE(service_.ops->sendMessageAck(&service_, nullptr, &sender, 42));
  EXPECT_FALSE(service_.ops->sendChatState(&service_, &recipient, &sender, QEL_XMPPROOMCHATSTATE_None));
  EXPECT_TRUE(service_.ops->sendMessageAck(&service_, &recipient, &sender, 42));
  const std::string ack = Next("message");
  EXPECT_NE(ack.find("from=\"coven@rooms.example.org/firstwitch\""), std::string::npos) << ack;
  EXPECT_NE(ack.find("<received xmlns=\"urn:xmpp:receipts\" id=\"42\"></received>"), std::string::npos) << ack;
  EXPECT_TRUE(service_.ops->sendChatState(&service_, &recipient, &sender, QEL_XMPPROOMCHATSTATE_Composing));
  const std::string state = Next("message");
  EXPECT_NE(state.find("<composing xmlns=\"http://jabber.org/protocol/chatstates\"></composing>"), std::string::npos)
      << state;
  // Only the two sent ones went out.
  EXPECT_EQ(ack.find("id=\"0\""), std::string::npos);
  QelSharedPtr_QelRoomServiceOccupantImplDestruct(&sender);
  QelSharedPtr_QelRoomServiceOccupantImplDestruct(&recipient);
}

TEST_F(QelXmppRoomServiceTest, MediaConferenceFlattensItsPropertyBag) {
  QelRoomServiceOccupant occupant = Occupant("thirdwitch", kUser);
  QelProperties bag;
  QelPropertiesConstruct(&bag, allocator_);
  QelProperties nested;
  QelPropertiesConstruct(&nested, allocator_);
  QelPropertiesSetUint(&nested, "c", 3, true);
  QelPropertiesSetBool(&bag, "a", true, true);
  QelPropertiesSetProperties(&bag, "b", &nested, true);
  QelPropertiesSetFloat32(&bag, "f", 1.5f, true);
  QelString reflector;
  QelStringConstructCStr(&reflector, "10.0.0.1:5000", allocator_);
  QelString id;
  QelStringConstructCStr(&id, "conf-1", allocator_);
  EXPECT_TRUE(service_.ops->sendMediaConference(&service_, &occupant, &reflector, &id, &bag));
  const std::string conf = Next("iq");
  EXPECT_NE(conf.find("type=\"set\""), std::string::npos) << conf;
  EXPECT_NE(conf.find("from=\"coven@rooms.example.org/thirdwitch\""), std::string::npos) << conf;
  EXPECT_NE(conf.find("reflector=\"10.0.0.1:5000\" id=\"conf-1\""), std::string::npos) << conf;
  EXPECT_NE(conf.find("<prop name=\"a\" value=\"true\" type=\"bool\"></prop><prop name=\"b.c\" value=\"3\" "
                      "type=\"uint\"></prop></conf>"),
            std::string::npos)
      << conf;
  for (QelUint state : {0u, 2u}) {
    EXPECT_TRUE(service_.ops->sendMediaState(&service_, &occupant, state));
    const std::string sent = Next("iq");
    EXPECT_NE(sent.find(state == 0 ? "media=\"conference_failed\"" : "media=\"enabled\""), std::string::npos) << sent;
  }
  QelStringDestruct(&id);
  QelStringDestruct(&reflector);
  QelPropertiesDestruct(&nested);
  QelPropertiesDestruct(&bag);
  QelSharedPtr_QelRoomServiceOccupantImplDestruct(&occupant);
}

TEST_F(QelXmppRoomServiceTest, MessagesReachTheListenerByWhatTheyHold) {
  struct Case {
    const char* children;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"<body>Hi</body><composing xmlns='http://jabber.org/protocol/chatstates'/>",
       {"message coven@rooms.example.org hag66@shakespeare.lit/pda Hi active=0"}},
      {"<active xmlns='http://jabber.org/protocol/chatstates'/><body>Hi</body>",
       {"message coven@rooms.example.org hag66@shakespeare.lit/pda Hi active=1"}},
      {"<paused xmlns='http://jabber.org/protocol/chatstates'/>",
       {"chatstate coven@rooms.example.org hag66@shakespeare.lit/pda 4"}},
      {"<received xmlns='urn:xmpp:receipts' id='1099511627776'/>",
       {"ack coven@rooms.example.org hag66@shakespeare.lit/pda 1099511627776"}},
      {"<received xmlns='urn:xmpp:receipts'/>", {}},
      {"<subject>Toil</subject>", {"subject coven@rooms.example.org hag66@shakespeare.lit/pda Toil"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.children);
    listener_.Clear();
    Deliver(std::string("<message type='groupchat' from='") + kUser + "' to='" + kRoom + "'>" + c.children +
            "</message>");
    EXPECT_EQ(listener_.Calls(), c.calls);
  }
  // A groupchat message from a room address changes nothing.
  listener_.Clear();
  Deliver(
      "<message type='groupchat' from='coven@rooms.example.org/firstwitch' to='coven@rooms.example.org'>"
      "<body>forged</body></message>");
  EXPECT_EQ(listener_.Calls(), std::vector<std::string>{});
}

TEST_F(QelXmppRoomServiceTest, InvitationsGoOnOnlyWhenTheListenerAgrees) {
  const std::string invite = std::string("<message from='") + kUser + "' to='" + kRoom +
                             "'><x xmlns='http://jabber.org/protocol/muc#user'><invite to='hecate@shakespeare.lit'>"
                             "<reason>Come</reason></invite></x></message>";
  const std::string sent = Deliver(invite);
  EXPECT_TRUE(listener_.Has("invite coven@rooms.example.org hag66@shakespeare.lit hecate@shakespeare.lit"));
  EXPECT_NE(sent.find("from=\"coven@rooms.example.org\" to=\"hecate@shakespeare.lit\""), std::string::npos) << sent;
  EXPECT_NE(sent.find("<invite from=\"hag66@shakespeare.lit/pda\"><reason>Come</reason></invite>"), std::string::npos)
      << sent;
  listener_.results["invite"] = QEL_XMPPROOMSERVICE_Forbidden;
  const std::string refused = Deliver(invite);
  EXPECT_EQ(refused.find("<message"), std::string::npos) << refused;
  const std::string declined =
      Deliver(std::string("<message from='hecate@shakespeare.lit/broom' to='") + kRoom +
              "'><x xmlns='http://jabber.org/protocol/muc#user'><decline to='hag66@shakespeare.lit'/></x></message>");
  EXPECT_NE(declined.find("<decline from=\"hecate@shakespeare.lit/broom\"></decline>"), std::string::npos) << declined;
}

// Room requests, each answered by the listener's result.
TEST_F(QelXmppRoomServiceTest, AdminListsAskForTheClearancesTheItemNames) {
  struct Case {
    const char* item;
    const char* call;
  };
  const Case cases[] = {
      {"<item affiliation='member'/>", "mask=12"},
      {"<item role='moderator'/>", "mask=56"},
      {"<item affiliation='none'/>", "mask=0"},
      {"<item affiliation='owner'/>", "mask=32"},
      {"<item affiliation='outcast' role='none'/>", "mask=1"},
  };
  listener_.users = {{"crone1@shakespeare.lit", QEL_ROOMCLEARANCE_MODERATOR},
                     {"wiccarocks@shakespeare.lit", QEL_ROOMCLEARANCE_NONMEMBER},
                     {"hag66@shakespeare.lit", QEL_ROOMCLEARANCE_OWNER}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    listener_.Clear();
    ASSERT_TRUE(server_.Write(std::string("<iq type='get' id='a1' from='") + kUser + "' to='" + kRoom +
                              "'><query xmlns='http://jabber.org/protocol/muc#admin'>" + c.item + "</query></iq>"));
    const std::string answer = Next("iq");
    EXPECT_EQ(listener_.Calls(),
              std::vector<std::string>{std::string("users coven@rooms.example.org hag66@shakespeare.lit ") + c.call});
    EXPECT_NE(answer.find("<item jid=\"crone1@shakespeare.lit\" role=\"moderator\"></item>"
                          "<item jid=\"wiccarocks@shakespeare.lit\"></item>"
                          "<item affiliation=\"owner\" jid=\"hag66@shakespeare.lit\"></item>"),
              std::string::npos)
        << answer;
  }
}

TEST_F(QelXmppRoomServiceTest, RoomRequestsAreAnsweredAsTheListenerDecides) {
  struct Case {
    const char* name;
    const char* payload;
    std::map<std::string, QelInt> results;
    std::vector<std::string> calls;
    std::vector<std::string> answer;  // texts the answer holds
  };
  const std::string admin = "<query xmlns='http://jabber.org/protocol/muc#admin'>";
  const Case cases[] = {
      {"kick then owner",
       "<query xmlns='http://jabber.org/protocol/muc#admin'><item affiliation='owner' jid='crone1@shakespeare.lit'/>"
       "<item role='none' nick='secondwitch'><reason>Out</reason></item></query>",
       {},
       {"kick coven@rooms.example.org hag66@shakespeare.lit coven@rooms.example.org/secondwitch Out",
        "setclearances coven@rooms.example.org hag66@shakespeare.lit crone1@shakespeare.lit:5"},
       {"type=\"result\""}},
      {"kick refused",
       "<query xmlns='http://jabber.org/protocol/muc#admin'><item affiliation='owner' jid='crone1@shakespeare.lit'/>"
       "<item role='none' nick='secondwitch'/></query>",
       {{"kick", 4}},
       {"kick coven@rooms.example.org hag66@shakespeare.lit coven@rooms.example.org/secondwitch (null)"},
       {"type=\"error\"", "<error type=\"auth\"><forbidden"}},
      {"visitor",
       "<query xmlns='http://jabber.org/protocol/muc#admin'><item role='visitor' nick='x'/></query>",
       {},
       {},
       {"<error type=\"modify\"><not-acceptable"}},
      {"moderator granted",
       "<query xmlns='http://jabber.org/protocol/muc#admin'><item role='moderator' nick='x'/></query>",
       {{"moderator", 3}},
       {"moderator coven@rooms.example.org hag66@shakespeare.lit coven@rooms.example.org/x 1"},
       {"<error type=\"cancel\"><item-not-found"}},
      {"owner form",
       "<query xmlns='http://jabber.org/protocol/muc#owner'/>",
       {},
       {"getproperties coven@rooms.example.org hag66@shakespeare.lit"},
       {"<title>Room Configuration</title><instructions>Hit me with your best shot.</instructions>",
        "var=\"muc#roomconfig_roomname\""}},
      {"owner form refused",
       "<query xmlns='http://jabber.org/protocol/muc#owner'/>",
       {{"getproperties", 2}},
       {"getproperties coven@rooms.example.org hag66@shakespeare.lit"},
       {"<error type=\"cancel\"><item-not-found"}},
      {"owner submit",
       "<query xmlns='http://jabber.org/protocol/muc#owner'><x xmlns='jabber:x:data' type='submit'>"
       "<field var='muc#roomconfig_roomname'><value>Coven</value></field>"
       "<field var='muc#roomconfig_membersonly'><value>1</value></field></x></query>",
       {},
       {"setproperties coven@rooms.example.org hag66@shakespeare.lit name=Coven membersOnly=1"},
       {"type=\"result\""}},
      {"owner cancel",
       "<query xmlns='http://jabber.org/protocol/muc#owner'><x xmlns='jabber:x:data' type='cancel'/>"
       "</query>",
       {},
       {},
       {"type=\"result\""}},
      {"owner destroy",
       "<query xmlns='http://jabber.org/protocol/muc#owner'><destroy/></query>",
       {},
       {},
       {"<error type=\"cancel\"><feature-not-implemented"}},
      {"history",
       "<query xmlns='http://www.zoket.com/ns/QelXmppMucHistory.xsd'><gethistory before='20'>"
       "<apextimestamp>2015-06-01T10:00:00Z</apextimestamp></gethistory></query>",
       {},
       {"history coven@rooms.example.org hag66@shakespeare.lit kind=1 apex=1433152800000000000 before=20 after=0"},
       {"<history count=\"9\">", "from=\"coven@rooms.example.org\"", "type=\"mediastop\"",
        "from=\"coven@rooms.example.org/firstwitch\" ofrom=\"crone1@shakespeare.lit\""}},
      {"history code 7",
       "<query xmlns='http://www.zoket.com/ns/QelXmppMucHistory.xsd'><gethistory>"
       "<apexmessageid>5</apexmessageid></gethistory></query>",
       {{"history", 7}},
       {"history coven@rooms.example.org hag66@shakespeare.lit kind=0 apex=5 before=0 after=0"},
       {"<error type=\"cancel\"><service-unavailable"}},
      {"cursor",
       "<query xmlns='http://www.zoket.com/ns/QelXmppMessageCursor.xsd'><getcursor><participant>a</participant>"
       "</getcursor></query>",
       {},
       {"cursor coven@rooms.example.org hag66@shakespeare.lit a"},
       {"<participantpos participant=\"a\" pos=\"12\"></participantpos>"}},
      {"media start",
       "<start xmlns='http://www.zoket.com/ns/QelXmppMucMedia.xsd'><ip>10.0.0.2</ip></start>",
       {{"mediastart", 5}},
       {"mediastart coven@rooms.example.org hag66@shakespeare.lit/pda"},
       {"<error type=\"modify\"><not-acceptable"}},
  };
  listener_.fillProperties = [](QelRoomProperties* p) { QelStringAssignCStr(&p->name, "Coven"); };
  listener_.cursors = {{"a", 12}};
  QelRoomHistory history;
  QelRoomHistoryConstruct(&history, allocator_);
  history.count = 9;
  QelRoomHistoryEntry entries[2];
  QelRoomHistoryEntryConstruct(&entries[0], 1, 0, "", "", 2, "stopped", allocator_);
  QelRoomHistoryEntryConstruct(&entries[1], 2, 0, "firstwitch", "crone1@shakespeare.lit", 0, "Thrice", allocator_);
  for (QelRoomHistoryEntry& e : entries) {
    QelVector_QelRoomHistoryEntryPushBack(&history.entries, &e);
    QelRoomHistoryEntryDestruct(&e);
  }
  listener_.history = &history;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    listener_.Clear();
    listener_.results = c.results;
    ASSERT_TRUE(server_.Write(std::string("<iq type='set' id='r1' from='") + kUser + "' to='" + kRoom + "'>" +
                              c.payload + "</iq>"));
    const std::string answer = Next("iq");
    EXPECT_EQ(listener_.Calls(), c.calls);
    for (const std::string& a : c.answer) EXPECT_NE(answer.find(a), std::string::npos) << a << " in " << answer;
  }
  listener_.history = nullptr;
  QelRoomHistoryDestruct(&history);
}

TEST_F(QelXmppRoomServiceTest, UniqueNamesNeedANode) {
  for (const char* room : {"x7q@rooms.example.org", "rooms.example.org"}) {
    SCOPED_TRACE(room);
    listener_.uniqueRoom = room;
    ASSERT_TRUE(server_.Write(std::string("<iq type='get' id='u1' from='") + kUser +
                              "' to='rooms.example.org'><unique xmlns='http://jabber.org/protocol/muc#unique'/></iq>"));
    const std::string answer = Next("iq");
    if (room[0] == 'x') {
      EXPECT_NE(answer.find(">x7q</unique>"), std::string::npos) << answer;
    } else {
      EXPECT_NE(answer.find("<error type=\"cancel\"><service-unavailable"), std::string::npos) << answer;
    }
  }
}

TEST_F(QelXmppRoomServiceTest, WithoutAListenerRequestsAreUnavailableAndEventsDropped) {
  QelXmppRoomServiceSetListener(&service_, nullptr);
  const std::string left =
      Deliver(std::string("<presence type='unavailable' from='") + kUser + "' to='" + kRoom + "/thirdwitch'/>");
  EXPECT_EQ(left.find("<presence"), std::string::npos) << "no leave confirmed: " << left;
  ASSERT_TRUE(server_.Write(std::string("<iq type='get' id='n1' from='") + kUser + "' to='" + kRoom +
                            "'><query xmlns='http://jabber.org/protocol/muc#owner'/></iq>"));
  const std::string answer = Next("iq");
  EXPECT_NE(answer.find("<error type=\"cancel\"><service-unavailable"), std::string::npos) << answer;
  QelString requester;
  QelStringConstructCStr(&requester, "hag66@shakespeare.lit", allocator_);
  EXPECT_EQ(QelXmppRoomServiceGetBasicSearchFields(&service_, &requester, nullptr), 1);
  QelStringDestruct(&requester);
  EXPECT_EQ(listener_.Calls(), std::vector<std::string>{});
}

}  // namespace
