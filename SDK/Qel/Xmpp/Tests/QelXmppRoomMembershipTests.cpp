// A room membership over a logged-in connection, the room's side written by
// the test: entry, creation with its configuration, occupants, messages,
// invitations, the media route and leaving. Every received stanza is handed
// to every membership, as a careless router would: the memberships
// themselves must keep to their own room.
#include "Client/Model/QelCameraControl.h"
#include "Client/Model/QelChatMessage.h"
#include "Client/Model/QelContactPresence.h"
#include "Client/Model/QelRoomProperties.h"
#include "Client/Model/QelSourceRemoteControl.h"
#include "Os/QelRefCount.h"
#include "Os/QelStringVector.h"
#include "Protocol/QelProps.h"
#include "Session/QelRoomHistory.h"
#include "Session/QelSessionDescription.h"
#include "Session/QelSessionProperty.h"
#include "Support/QelFakeConferenceMember.h"
#include "Support/QelFakeMembershipHost.h"
#include "Support/QelPeerProcess.h"
#include "Support/QelProsodyFixture.h"
#include "Support/QelRecordingConferenceListeners.h"
#include "Support/QelRequirePeer.h"
#include "Support/QelScriptedCall.h"
#include "Support/QelXmppRawClient.h"
#include "Xmpp/QelXmppRoomMembership.h"
#include "Xmpp/Tests/QelXmppLoopbackStack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using qel::test::ConferenceEvent;
using qel::test::ConferenceTable;
using qel::test::RoomListenerSlot;

constexpr const char* kMembershipTestRoom = "room@conference.example.org";
const std::string kMembershipTestFormType =
    "<field var='FORM_TYPE' type='hidden'><value>http://jabber.org/protocol/muc#roomconfig</value></field>";

std::vector<std::string> MembershipTestTexts(const std::vector<ConferenceEvent>& events) {
  std::vector<std::string> out;
  for (const ConferenceEvent& event : events) {
    std::string text = std::to_string(event.slot);
    for (const std::string& t : event.texts) text += ":" + t;
    for (QelInt64 v : event.values) text += ":" + std::to_string(v);
    out.push_back(text);
  }
  return out;
}

void MembershipTestStrings(QelVector_QelString* out, std::initializer_list<const char*> texts,
                           QelAllocator* allocator) {
  QelVector_QelStringConstructDefault(out, allocator);
  for (const char* text : texts) {
    QelString copy;
    QelStringConstructCStr(&copy, text, allocator);
    QelVector_QelStringPushBack(out, &copy);
    QelStringDestruct(&copy);
  }
}

std::string MembershipTestSlot(RoomListenerSlot slot) { return std::to_string(static_cast<int>(slot)); }

// Memberships over one connection, the received stanzas routed to all of
// them, and the room listener's record.
class RoomMembershipFixture : public qel::test::XmppLoopbackStackTest {
 protected:
  explicit RoomMembershipFixture(const char* mucService) : host_(mucService) {}
  // Starts the connection to the server at `port` and waits for its binding.
  void Connect(QelUint16 port, const char* host, const QelLoginCredentials* credentials, bool scripted) {
    StartSignaling(&signaling_, &connection_, &kRouting, this, port, host, credentials);
    ASSERT_TRUE(connectionBuilt_);
    if (scripted) {
      ScriptGuestLogIn(&connection_);
    } else {
      ASSERT_EQ(QelXmppSignalingConnectionLogin(&connection_), QEL_XMPPLOGIN_Started);
    }
    QelString user;
    QelStringConstructDefault(&user, allocator_);
    ASSERT_TRUE(qel::test::WaitFor([&] { return QelXmppSignalingConnectionGetUserId(&connection_, &user); }));
    QelStringDestruct(&user);
  }
  void TearDown() override {
    // Requests the room never answered end (the stack's clock is the test's).
    Advance(120 * kSecond);
    std::vector<QelXmppMembership*> memberships;
    {
      std::lock_guard<std::mutex> hold(lock_);
      memberships.swap(memberships_);
    }
    for (QelXmppMembership* m : memberships) {
      QelRoomSignalingInterface* room = QelXmppMembershipGetSignalingInterface(m);
      room->functions->stop(room);
      QelXmppMembershipRelease(m);
    }
    StopSignaling(&signaling_, &connection_);
    host_.ReleaseAll();
    EXPECT_EQ(host_.References(), 0) << "every membership gone";
    XmppLoopbackStackTest::TearDown();
  }

  QelXmppMembership* Keep(QelXmppMembership* m) {
    if (m != nullptr) {
      std::lock_guard<std::mutex> hold(lock_);
      memberships_.push_back(m);
    }
    return m;
  }
  QelXmppMembership* Create(const char* name, const QelRoomProperties* properties = nullptr) {
    return Keep(QelXmppMembershipCreateWithHost(name, properties, nullptr, host_.Host(), &connection_, allocator_));
  }
  QelXmppMembership* CreateFromAddress(const char* address) {
    return Keep(QelXmppMembershipCreateFromAddressWithHost(address, host_.Host(), &connection_, allocator_));
  }
  static QelRoomSignalingInterface* Room(QelXmppMembership* m) { return QelXmppMembershipGetSignalingInterface(m); }

  // Start (a room made here) and enter; returns the join presence and keeps
  // the nickname.
  std::string Join(QelXmppMembership* m, bool start = true) {
    QelRoomSignalingInterface* room = Room(m);
    if (start) EXPECT_TRUE(room->functions->start(room, listeners_.Room()));
    EXPECT_TRUE(room->functions->enter(room, listeners_.Room()));
    std::string join;
    do {  // past unavailable presences of rooms left before
      join = server_.Next("</presence>");
    } while (!join.empty() && join.find("http://jabber.org/protocol/muc\"") == std::string::npos);
    const size_t at = join.find("to=\"", join.rfind("<presence"));  // past answers sent before it
    own_ = at == std::string::npos ? "" : join.substr(at + 4, join.find('"', at + 4) - at - 4);
    nick_ = own_.substr(own_.find('/') + 1);
    return join;
  }
  std::string Own() const { return own_; }
  // Starts a room made here whose join makes it anew with us as its owner,
  // and answers the configuration request with a form of the room name and
  // `formFields`; `own` is our occupant address.
  void MakeAsOwner(QelXmppMembership* m, const std::string& formFields, std::string* own) {
    QelRoomSignalingInterface* room = Room(m);
    ASSERT_TRUE(room->functions->start(room, listeners_.Room()));
    const std::string join = server_.Next("</presence>");
    const size_t to = join.find("to=\"");
    ASSERT_NE(to, std::string::npos) << join;
    *own = join.substr(to + 4, join.find('"', to + 4) - to - 4);
    ASSERT_TRUE(server_.Write("<presence from='" + *own +
                              "'><x xmlns='http://jabber.org/protocol/muc#user'><item affiliation='owner' "
                              "role='moderator'/><status code='110'/><status code='201'/></x></presence>"));
    const std::string get = NextIq("muc#owner");
    ASSERT_TRUE(server_.Write(std::string("<iq type='result' id='") + SentId(get) + "' from='" + kMembershipTestRoom +
                              "'><query xmlns='http://jabber.org/protocol/muc#owner'><x xmlns='jabber:x:data' "
                              "type='form'><field var='muc#roomconfig_roomname' type='text-single'/>" +
                              formFields + "</x></query></iq>"));
  }
  // The room echoes our presence; not the owner, so no configuration.
  void EchoJoin(const std::string& affiliation = "member") {
    ASSERT_TRUE(server_.Write("<presence from='" + Own() +
                              "'><x xmlns='http://jabber.org/protocol/muc#user'>"
                              "<item affiliation='" +
                              affiliation +
                              "' role='participant'/><status code='110'/>"
                              "</x></presence>"));
  }
  void EnterRoom(QelXmppMembership* m) {
    size_t changes = 0;
    for (int s : listeners_.Log().SlotsOf(ConferenceTable::Room)) {
      changes += s == int(RoomListenerSlot::ParticipantsChanged);
    }
    Join(m);
    EchoJoin();
    ASSERT_TRUE(WaitForSlot(RoomListenerSlot::ParticipantsChanged, changes + 1));
  }
  bool WaitForSlot(RoomListenerSlot slot, size_t count = 1) {
    return qel::test::WaitFor([&] {
      size_t seen = 0;
      for (int s : listeners_.Log().SlotsOf(ConferenceTable::Room)) seen += s == static_cast<int>(slot);
      return seen >= count;
    });
  }
  std::vector<std::string> Events() { return MembershipTestTexts(listeners_.Log().EventsOf(ConferenceTable::Room)); }
  // The next iq we send that holds `marker`; our answers to the room's
  // requests, written by the network thread in their own time, are skipped.
  std::string NextIq(const std::string& marker) {
    for (;;) {
      const std::string iq = server_.Next("</iq>");
      if (iq.empty() || iq.find(marker) != std::string::npos) return iq;
    }
  }
  // The next ping to the room service; the connection's own pings to the
  // server on the way are answered.
  std::string RoomServicePing() {
    for (;;) {
      const std::string iq = server_.Next("</iq>");
      if (iq.empty() || iq.find("to=\"conference.example.org\"") != std::string::npos) return iq;
      if (iq.find("to=\"example.org\"") != std::string::npos) {
        EXPECT_TRUE(server_.Write("<iq type='result' id='" + SentId(iq) + "' from='example.org'/>"));
      }
    }
  }
  // Writes a stanza, then a marker message the membership ignores and waits
  // until the marker's receipt request has been read; what the stanza did is
  // then done.
  void WriteAndSettle(const std::string& stanza) {
    ASSERT_TRUE(server_.Write(stanza));
    ASSERT_TRUE(server_.Write("<iq type='get' id='settle' from='example.org'><ping xmlns='urn:xmpp:ping'/></iq>"));
    std::string answer;
    do {
      answer = server_.Next("</iq>");
    } while (!answer.empty() && answer.find("settle") == std::string::npos);
    ASSERT_NE(answer, "");
  }

  static void Established(void*) {}
  static void Presence(void* handler, const QelXmppPresence* presence) {
    for (QelXmppMembership* m : Of(handler)->Memberships()) QelXmppMembershipProcessPresence(m, presence);
  }
  static void Message(void* handler, const QelXmppMessage* message) {
    for (QelXmppMembership* m : Of(handler)->Memberships()) QelXmppMembershipProcessMessage(m, message);
  }
  static void Request(void* handler, const QelXmppIq* request, QelXmppIq* response) {
    for (QelXmppMembership* m : Of(handler)->Memberships()) {
      QelXmppMembershipProcessConference(m, request, response);
      QelXmppMembershipProcessMediaState(m, request, response);
    }
  }
  static RoomMembershipFixture* Of(void* handler) { return static_cast<RoomMembershipFixture*>(handler); }
  std::vector<QelXmppMembership*> Memberships() {
    std::lock_guard<std::mutex> hold(lock_);
    return memberships_;
  }
  static constexpr QelXmppStanzaHandlerOps kRouting = {&Established, &Presence, &Message, &Request};

  qel::test::FakeMembershipHost host_;
  qel::test::RecordingRoomListeners listeners_;
  QelXmppSignalingStack signaling_{};
  QelXmppSignalingConnection connection_{};
  std::mutex lock_;
  std::vector<QelXmppMembership*> memberships_;
  std::string own_;  // our occupant address in the last room joined
  std::string nick_;
};

class QelXmppRoomMembershipTest : public RoomMembershipFixture {
 protected:
  QelXmppRoomMembershipTest() : RoomMembershipFixture("conference.example.org") {}
  void SetUp() override {
    RoomMembershipFixture::SetUp();
    QelLoginCredentials guest;
    QelLoginCredentialsConstructDefault(&guest, allocator_);
    Connect(server_.port(), "example.org", &guest, true);
    QelLoginCredentialsDestruct(&guest);
  }
};

TEST_F(QelXmppRoomMembershipTest, EntersByNameWithPasswordAndSeesOccupantsComeAndGo) {
  host_.SetFeature(QEL_XMPPMUCFEATURE_History, true);
  QelRoomProperties properties;
  QelRoomPropertiesConstruct(&properties, allocator_);
  QelString password;
  QelStringConstructCStr(&password, "s3cret", allocator_);
  QelRoomPropertiesSetPassword(&properties, &password);
  QelStringDestruct(&password);
  QelXmppMembership* m = Create("Room", &properties);
  QelRoomPropertiesDestruct(&properties);
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(host_.Has(std::string("register:") + kMembershipTestRoom));
  QelRoomSignalingInterface* room = Room(m);
  EXPECT_FALSE(room->functions->setDisplayName(room, "Ann") == false);

  const std::string join = Join(m);
  EXPECT_EQ(nick_.size(), 16u) << join;
  EXPECT_NE(join.find("<history maxstanzas=\"0\"></history><password>s3cret</password>"), std::string::npos) << join;
  EXPECT_NE(join.find("<name>Ann</name>"), std::string::npos) << join;
  EXPECT_FALSE(room->functions->enter(room, listeners_.Room())) << "entering twice";
  EchoJoin();
  ASSERT_TRUE(WaitForSlot(RoomListenerSlot::ParticipantsChanged));
  EXPECT_EQ(Events(),
            (std::vector<std::string>{MembershipTestSlot(RoomListenerSlot::Created) + ":0",
                                      MembershipTestSlot(RoomListenerSlot::EnterResult) + ":0",
                                      MembershipTestSlot(RoomListenerSlot::ParticipantsChanged) + ":added:" + nick_}));

  const std::string alice = std::string(kMembershipTestRoom) + "/alice";
  ASSERT_TRUE(server_.Write("<presence from='" + alice +
                            "'><x xmlns='http://jabber.org/protocol/muc#user'>"
                            "<item affiliation='none' role='participant' jid='alice@example.org/pc'/></x>"
                            "<props xmlns='http://www.zoket.com/ns/QelProps.xsd'><name>Alice</name></props>"
                            "</presence>"));
  ASSERT_TRUE(WaitForSlot(RoomListenerSlot::ParticipantsChanged, 2));
  ASSERT_TRUE(server_.Write("<presence from='" + alice +
                            "'><show>away</show><x xmlns='http://jabber.org/protocol/"
                            "muc#user'><item affiliation='none' role='participant'/></x></presence>"));
  ASSERT_TRUE(WaitForSlot(RoomListenerSlot::ParticipantStateChanged));
  ASSERT_TRUE(server_.Write("<presence from='" + alice +
                            "' type='unavailable'><x xmlns='http://jabber.org/protocol/"
                            "muc#user'><item affiliation='none' role='none'/></x></presence>"));
  ASSERT_TRUE(WaitForSlot(RoomListenerSlot::ParticipantsChanged, 3));
  const std::vector<std::string> events = Events();
  ASSERT_EQ(events.size(), 6u);
  EXPECT_EQ(events[3], MembershipTestSlot(RoomListenerSlot::ParticipantsChanged) + ":added:alice");
  EXPECT_EQ(events[5], MembershipTestSlot(RoomListenerSlot::ParticipantsChanged) + ":removed:alice");
}

// Stanzas that name the room's occupants but do not come from the room.
TEST_F(QelXmppRoomMembershipTest, StanzasFromOutsideTheRoomChangeNothing) {
  QelXmppMembership* m = Create("room");
  ASSERT_NE(m, nullptr);
  EnterRoom(m);
  QelRoomSignalingInterface* room = Room(m);
  ASSERT_TRUE(room->functions->acquireMediaRoute(room, nullptr, nullptr));
  const std::string start = NextIq("<start");
  ASSERT_NE(start.find("<start"), std::string::npos);
  ASSERT_TRUE(server_.Write("<iq type='result' id='" + SentId(start) + "' from='" + Own() + "'/>"));
  const size_t before = Events().size();
  const std::string mucUser =
      "<x xmlns='http://jabber.org/protocol/muc#user'><item affiliation='owner' role='moderator'/></x>";
  const char* const forgedSenders[] = {"room@conference.evil.org/mallory", "room@conference.example.org.evil/mallory",
                                       "room@conference.example.orgx/mallory", "mallory@example.org/pc",
                                       "conference.example.org"};
  for (const char* from : forgedSenders) {
    SCOPED_TRACE(from);
    const std::string f = from;
    WriteAndSettle("<presence from='" + f + "'>" + mucUser + "</presence>");
    WriteAndSettle("<presence from='" + f + "' type='unavailable'>" + mucUser + "</presence>");
    WriteAndSettle("<message type='groupchat' from='" + f + "' id='7'><body>forged</body></message>");
    WriteAndSettle("<message from='" + f +
                   "'><x xmlns='http://jabber.org/protocol/muc#user'><invite from='"
                   "mallory@example.org'/></x></message>");
    WriteAndSettle("<iq type='set' id='c1' from='" + f +
                   "'><conf xmlns='http://www.zoket.com/ns/QelXmppMucMedia.xsd'"
                   " reflector='evil' id='x'/></iq>");
    WriteAndSettle("<iq type='set' id='c2' from='" + f +
                   "'><state xmlns='http://www.zoket.com/ns/QelXmppMucMedia.xsd'"
                   " media='conference_failed'/></iq>");
    // Our own occupant address under a forged room service.
    WriteAndSettle("<presence from='" + f + "/" + nick_ + "' type='unavailable'>" + mucUser + "</presence>");
  }
  EXPECT_EQ(Events().size(), before) << ::testing::PrintToString(Events());
  EXPECT_TRUE(room->functions->sendMessage(room, "still here"));
  EXPECT_NE(server_.Next("</message>").find("<body>still here</body>"), std::string::npos);
  // The real room's answer still counts.
  ASSERT_TRUE(server_.Write(std::string("<iq type='set' id='c3' from='") + kMembershipTestRoom +
                            "'><conf xmlns='http://www.zoket.com/ns/QelXmppMucMedia.xsd' reflector='r1.example.org'"
                            " id='c-1'/></iq>"));
  ASSERT_TRUE(WaitForSlot(RoomListenerSlot::MediaRouteAcquired));
  EXPECT_EQ(Events().back(), MembershipTestSlot(RoomListenerSlot::MediaRouteAcquired) + ":r1.example.org");
}

// Occupants may reach us from their own addresses (camera control does);
// those count only where the room named them.
TEST_F(QelXmppRoomMembershipTest, OccupantsAreKnownByRoomAddressAndByTheRealAddressTheRoomGave) {
  QelXmppMembership* m = Create("room");
  ASSERT_NE(m, nullptr);
  EnterRoom(m);
  const std::string roomAddress = kMembershipTestRoom;
  WriteAndSettle("<presence from='" + roomAddress +
                 "/bob'><x xmlns='http://jabber.org/protocol/muc#user'>"
                 "<item affiliation='none' role='participant' jid='Bob@Example.org/desk'/></x></presence>");
  WriteAndSettle("<presence from='" + roomAddress +
                 "/carol'><x xmlns='http://jabber.org/protocol/muc#user'>"
                 "<item affiliation='none' role='participant'/></x></presence>");
  const struct {
    std::string address;
    bool known;
  } cases[] = {
      {Own(), true},
      {roomAddress + "/bob", true},
      {roomAddress + "/carol", true},
      {"bob@example.org/desk", true},
      {"BOB@example.org/desk", true},
      {"bob@example.org", false},
      {"bob@example.org/phone", false},
      {"bob@example.org.evil/desk", false},
      {"carol@example.org/pc", false},
      {roomAddress + "/mallory", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(QelXmppMembershipHasOccupant(m, c.address.c_str()) != false, c.known);
  }
  // Once bob has left, his real address names nobody here.
  WriteAndSettle("<presence type='unavailable' from='" + roomAddress +
                 "/bob'><x xmlns='http://jabber.org/protocol/muc#user'>"
                 "<item affiliation='none' role='none' jid='bob@example.org/desk'/></x></presence>");
  EXPECT_FALSE(QelXmppMembershipHasOccupant(m, "bob@example.org/desk"));
}

TEST_F(QelXmppRoomMembershipTest, RoomMessagesReachTheRoomAndOursGoOut) {
  QelXmppMembership* m = Create("room");
  ASSERT_NE(m, nullptr);
  EnterRoom(m);
  const std::string bob = std::string(kMembershipTestRoom) + "/bob";
  ASSERT_TRUE(server_.Write("<presence from='" + bob +
                            "'><x xmlns='http://jabber.org/protocol/muc#user'>"
                            "<item affiliation='none' role='participant'/></x></presence>"));
  ASSERT_TRUE(WaitForSlot(RoomListenerSlot::ParticipantsChanged, 2));
  ASSERT_TRUE(server_.Write("<message type='groupchat' from='" + bob +
                            "' id='42'><body>hi &amp; all</body>"
                            "<request xmlns='urn:xmpp:receipts'/></message>"));
  const std::string receipt = server_.Next("</message>");
  EXPECT_NE(receipt.find("<received xmlns=\"urn:xmpp:receipts\" id=\"42\">"), std::string::npos) << receipt;
  EXPECT_NE(receipt.find(std::string("to=\"") + kMembershipTestRoom + "\""), std::string::npos) << receipt;
  ASSERT_TRUE(server_.Write("<message type='groupchat' from='" + bob +
                            "'><composing "
                            "xmlns='http://jabber.org/protocol/chatstates'/></message>"));
  ASSERT_TRUE(WaitForSlot(RoomListenerSlot::TypingIndication));
  ASSERT_TRUE(server_.Write(std::string("<message type='groupchat' from='") + kMembershipTestRoom +
                            "'><subject>Plans</subject></message>"));
  ASSERT_TRUE(WaitForSlot(RoomListenerSlot::SubjectChanged));
  // Someone not (or no longer) in the room: dropped.
  WriteAndSettle(std::string("<message type='groupchat' from='") + kMembershipTestRoom +
                 "/ghost'><body>boo</body></message>");
  std::vector<std::string> events = Events();
  ASSERT_EQ(events.size(), 7u) << ::testing::PrintToString(events);
  EXPECT_EQ(events[4], MembershipTestSlot(RoomListenerSlot::MessageReceived) + ":hi & all:42:1");
  EXPECT_EQ(events[5], MembershipTestSlot(RoomListenerSlot::TypingIndication) + ":bob:1");
  EXPECT_EQ(events[6], MembershipTestSlot(RoomListenerSlot::SubjectChanged) + ":Plans");

  QelRoomSignalingInterface* room = Room(m);
  struct Sent {
    bool (*send)(QelRoomSignalingInterface*);
    const char* expected;
  };
  const Sent sends[] = {
      {[](QelRoomSignalingInterface* r) -> bool { return r->functions->sendMessage(r, "a<b"); },
       "<body>a&lt;b</body><active xmlns=\"http://jabber.org/protocol/chatstates\"></active>"},
      {[](QelRoomSignalingInterface* r) -> bool { return r->functions->setSubject(r, "New"); },
       "<subject>New</subject>"},
      {[](QelRoomSignalingInterface* r) -> bool { return r->functions->sendTypingIndication(r, 4); }, "<paused"},
  };
  for (const Sent& s : sends) {
    ASSERT_TRUE(s.send(room)) << s.expected;
    const std::string sent = server_.Next("</message>");
    EXPECT_NE(sent.find(s.expected), std::string::npos) << sent;
    EXPECT_NE(sent.find("type=\"groupchat\""), std::string::npos) << sent;
  }
  EXPECT_FALSE(room->functions->sendTypingIndication(room, 5));
  // Bob's camera: the room does not tell his real address, so nothing goes.
  QelCameraControlAction go;
  QelCameraControlGo pan;
  QelCameraControlGoConstructCStr(&pan, "pan", -0.5, allocator_);
  QelCameraControlActionConstructGo(&go, &pan);
  QelCameraControlGoDestruct(&pan);
  QelSourceRemoteControl camera;
  QelString cameraId;
  QelStringConstructCStr(&cameraId, "cam1", allocator_);
  QelSourceRemoteControlConstruct(&camera, &cameraId, allocator_);
  QelString bobNick;
  QelStringConstructCStr(&bobNick, "bob", allocator_);
  EXPECT_FALSE(room->functions->controlCamera(room, &bobNick, &camera, &go));
  ASSERT_TRUE(server_.Write("<presence from='" + bob +
                            "'><x xmlns='http://jabber.org/protocol/muc#user'>"
                            "<item affiliation='none' role='participant' jid='bob@example.org/desk'/></x></presence>"));
  ASSERT_TRUE(WaitForSlot(RoomListenerSlot::ParticipantStateChanged));
  EXPECT_TRUE(room->functions->controlCamera(room, &bobNick, &camera, &go));
  const std::string fecc = server_.Next("</message>");
  EXPECT_NE(fecc.find("to=\"bob@example.org/desk\""), std::string::npos) << fecc;
  EXPECT_NE(fecc.find("<cmds source=\"cam1\"><go param=\"pan\" vel=\"-0.5"), std::string::npos) << fecc;
  QelStringDestruct(&bobNick);
  QelSourceRemoteControlDestruct(&camera);
  QelStringDestruct(&cameraId);
  QelCameraControlActionDestruct(&go);
  QelContactPresence away;
  QelContactPresenceConstruct(&away, QEL_CONTACTPRESENCESTATE_Away, "lunch", allocator_);
  EXPECT_TRUE(room->functions->sendPresence(room, &away));
  QelContactPresenceDestruct(&away);
  const std::string presence = server_.Next("</presence>");
  EXPECT_NE(presence.find("<show>away</show><status>lunch</status>"), std::string::npos) << presence;
}

// History the room replays names each sender's real address ("ofrom"):
// the sender need not be in the room any more, and our own lines are ours.
TEST_F(QelXmppRoomMembershipTest, HistoryMessagesNameTheirSendersByTheirRealAddresses) {
  QelXmppMembership* m = Create("room");
  ASSERT_NE(m, nullptr);
  EnterRoom(m);
  QelString bound;
  QelStringConstructDefault(&bound, allocator_);
  ASSERT_TRUE(QelXmppSignalingConnectionGetUserId(&connection_, &bound));
  const std::string ourFull = QelStringCStr(&bound);
  QelStringDestruct(&bound);
  const std::string ourBare = ourFull.substr(0, ourFull.find('/'));
  const std::string delay =
      "<delay xmlns='urn:xmpp:delay' from='" + std::string(kMembershipTestRoom) + "' stamp='2026-12-17T10:00:00Z'/>";
  struct HistoryCase {
    std::string nick;
    std::string addresses;
    bool delayed;
    std::string sender;  // "" when nothing is delivered
  };
  const HistoryCase cases[] = {
      {"bob", "<address type='ofrom' jid='Bob@Example.org/desk'/>", true, "bob|bob@example.org|0:0"},
      {"earlier", "<address type='ofrom' jid='" + ourBare + "/old'/>", true, "earlier|" + ourBare + "|1:0"},
      // Without "ofrom" first, a sender not in the room is unknown.
      {"carol", "<address type='to' jid='carol@example.org'/><address type='ofrom' jid='carol@example.org'/>", true,
       ""},
      {"dave", "", true, ""},
      // Live messages name no one but occupants.
      {"erin", "<address type='ofrom' jid='erin@example.org'/>", false, ""},
  };
  std::vector<std::string> expected;
  for (const HistoryCase& c : cases) {
    const std::string addresses =
        c.addresses.empty() ? ""
                            : "<addresses xmlns='http://jabber.org/protocol/address'>" + c.addresses + "</addresses>";
    WriteAndSettle("<message type='groupchat' from='" + std::string(kMembershipTestRoom) + "/" + c.nick +
                   "'><body>line of " + c.nick + "</body>" + (c.delayed ? delay : "") + addresses + "</message>");
    if (!c.sender.empty()) expected.push_back(c.sender);
    EXPECT_EQ(listeners_.MessageSenders(), expected) << c.nick;
  }
}

TEST_F(QelXmppRoomMembershipTest, JoinErrorsReportTheirCodes) {
  struct Case {
    const char* error;
    QelInt code;
  };
  const Case cases[] = {
      {"", 10},
      {"<error type='auth'><forbidden xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error>", 8},
      {"<error type='cancel'><item-not-found xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error>", 5},
      {"<error type='auth'><not-authorized xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error>", 4},
      {"<error type='auth'><registration-required xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error>", 7},
      {"<error type='wait'><service-unavailable xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error>", 6},
      {"<error type='cancel'><conflict xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error>", 9},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const std::string name = "r" + std::to_string(n++);
    QelXmppMembership* m = Create(name.c_str());
    ASSERT_NE(m, nullptr);
    Join(m);
    const std::string room = name + "@conference.example.org";
    ASSERT_TRUE(server_.Write("<presence type='error' from='" + Own() + "'>" + c.error + "</presence>"));
    ASSERT_TRUE(WaitForSlot(RoomListenerSlot::EnterResult, size_t(n)));
    EXPECT_EQ(Events().back(), MembershipTestSlot(RoomListenerSlot::EnterResult) + ":" + std::to_string(c.code));
    EXPECT_TRUE(host_.Has("unregister:" + room));
  }
}

TEST_F(QelXmppRoomMembershipTest, CreatedRoomIsConfiguredWithTheFieldsTheRoomKnows) {
  QelRoomProperties properties;
  QelRoomPropertiesConstruct(&properties, allocator_);
  QelRoomPropertiesSetNameCStr(&properties, "Ops");
  QelRoomPropertiesSetMembersOnly(&properties, true);
  QelRoomPropertiesSetMaxUsers(&properties, 9);  // not in the room's form: left out
  QelXmppMembership* m = Create("room", &properties);
  QelRoomPropertiesDestruct(&properties);
  ASSERT_NE(m, nullptr);
  Join(m);
  EchoJoin("owner");
  const std::string get = server_.Next("</iq>");
  ASSERT_NE(get.find("http://jabber.org/protocol/muc#owner"), std::string::npos) << get;
  ASSERT_TRUE(server_.Write(std::string("<iq type='result' id='") + SentId(get) + "' from='" + kMembershipTestRoom +
                            "'><query xmlns='http://jabber.org/protocol/muc#owner'><x xmlns='jabber:x:data' "
                            "type='form'><field type='hidden' var='FORM_TYPE'><value>"
                            "http://jabber.org/protocol/muc#roomconfig</value></field>"
                            "<field var='muc#roomconfig_roomname' type='text-single'/>"
                            "<field var='muc#roomconfig_membersonly' type='boolean'><value>0</value></field>"
                            "<field var='muc#roomconfig_historylength' type='text-single'>"
                            "<validate xmlns='http://jabber.org/protocol/xdata-validate' datatype='xs:integer'/>"
                            "<value>20</value></field></x></query></iq>"));
  const std::string submit = server_.Next("</iq>");
  EXPECT_NE(submit.find("type=\"submit\"><field type=\"hidden\" var=\"FORM_TYPE\"><value>"
                        "http://jabber.org/protocol/muc#roomconfig</value>"),
            std::string::npos)
      << submit;
  EXPECT_NE(submit.find("var=\"muc#roomconfig_roomname\"><value>Ops</value>"), std::string::npos) << submit;
  EXPECT_NE(submit.find("var=\"muc#roomconfig_membersonly\"><value>1</value>"), std::string::npos) << submit;
  EXPECT_EQ(submit.find("maxusers"), std::string::npos) << submit;
  EXPECT_TRUE(Events().empty());
  ASSERT_TRUE(
      server_.Write(std::string("<iq type='result' id='") + SentId(submit) + "' from='" + kMembershipTestRoom + "'/>"));
  ASSERT_TRUE(WaitForSlot(RoomListenerSlot::ParticipantsChanged));
  EXPECT_EQ(Events().front(), MembershipTestSlot(RoomListenerSlot::Created) + ":0");
}

TEST_F(QelXmppRoomMembershipTest, LeavingIsReportedWhenTheRoomEchoesIt) {
  QelXmppMembership* m = Create("room");
  ASSERT_NE(m, nullptr);
  EnterRoom(m);
  QelRoomSignalingInterface* room = Room(m);
  ASSERT_TRUE(room->functions->leave(room));
  const std::string unavailable = server_.Next("</presence>");
  EXPECT_NE(unavailable.find("type=\"unavailable\""), std::string::npos) << unavailable;
  EXPECT_FALSE(room->functions->leave(room));
  ASSERT_TRUE(server_.Write("<presence type='unavailable' from='" + Own() +
                            "'><x xmlns='http://jabber.org/protocol/muc#user'><item affiliation='member' "
                            "role='none'/><status code='110'/></x></presence>"));
  ASSERT_TRUE(WaitForSlot(RoomListenerSlot::Left));
  const std::vector<std::string> events = Events();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[events.size() - 2], MembershipTestSlot(RoomListenerSlot::ParticipantsChanged) + ":removed:" + nick_);
  // A leave, not a removal from the room.
  EXPECT_EQ(events.back(), MembershipTestSlot(RoomListenerSlot::Left));
  EXPECT_TRUE(host_.Has(std::string("unregister:") + kMembershipTestRoom));
}

// Entering a room that went meanwhile makes it anew, locked to everybody
// else until its owner (we) accepts a configuration; a room that was there
// is left as it is.
TEST_F(QelXmppRoomMembershipTest, EnteringARoomThatWentUnlocksTheRoomItMade) {
  // The room that was there first, then the one our entry made: the first
  // owner submission to go out must be the second room's.
  size_t entries = 0;
  for (const char* room : {"kept@conference.example.org", "gone@conference.example.org"}) {
    QelXmppMembership* m = CreateFromAddress(room);
    ASSERT_NE(m, nullptr);
    Join(m, false);
    const bool made = std::string(room).rfind("gone", 0) == 0;
    ASSERT_TRUE(server_.Write("<presence from='" + Own() +
                              "'><x xmlns='http://jabber.org/protocol/muc#user'>"
                              "<item affiliation='owner' role='moderator'/><status code='110'/>" +
                              (made ? "<status code='201'/>" : "") + "</x></presence>"));
    ASSERT_TRUE(WaitForSlot(RoomListenerSlot::EnterResult, ++entries));
  }
  const std::string submission = NextIq("muc#owner");
  EXPECT_NE(submission.find("to=\"gone@conference.example.org\""), std::string::npos) << submission;
  EXPECT_NE(submission.find("<x xmlns=\"jabber:x:data\" type=\"submit\""), std::string::npos) << submission;
}

// Making a room ends with leaving it, and a room nobody is in goes: our
// entry makes it anew, and it gets the properties we made it with again
// rather than the server's defaults.
TEST_F(QelXmppRoomMembershipTest, ARoomWeMadeThatWentIsMadeAgainWithItsProperties) {
  QelRoomProperties properties;
  QelRoomPropertiesConstruct(&properties, allocator_);
  QelRoomPropertiesSetNameCStr(&properties, "Ops");
  QelRoomPropertiesSetMembersOnly(&properties, true);
  QelXmppMembership* m = Create("room", &properties);
  QelRoomPropertiesDestruct(&properties);
  ASSERT_NE(m, nullptr);
  std::string own;
  ASSERT_NO_FATAL_FAILURE(
      MakeAsOwner(m, "<field var='muc#roomconfig_membersonly' type='boolean'><value>0</value></field>", &own));
  const std::string first = NextIq("muc#owner");
  ASSERT_TRUE(
      server_.Write(std::string("<iq type='result' id='") + SentId(first) + "' from='" + kMembershipTestRoom + "'/>"));
  ASSERT_TRUE(WaitForSlot(RoomListenerSlot::Created));
  ASSERT_TRUE(server_.Write("<presence type='unavailable' from='" + own +
                            "'><x xmlns='http://jabber.org/protocol/muc#user'><item affiliation='owner' "
                            "role='none'/><status code='110'/></x></presence>"));

  Join(m, false);
  ASSERT_TRUE(server_.Write("<presence from='" + Own() +
                            "'><x xmlns='http://jabber.org/protocol/muc#user'><item affiliation='owner' "
                            "role='moderator'/><status code='110'/><status code='201'/></x></presence>"));
  ASSERT_TRUE(WaitForSlot(RoomListenerSlot::EnterResult));
  const std::string again = NextIq("muc#owner");
  EXPECT_NE(again.find("type=\"set\""), std::string::npos) << again;
  EXPECT_NE(again.find("var=\"muc#roomconfig_roomname\"><value>Ops</value>"), std::string::npos) << again;
  EXPECT_NE(again.find("var=\"muc#roomconfig_membersonly\"><value>1</value>"), std::string::npos) << again;
}

// A room made with members: the room's form decides which lists the
// configuration can carry, and the members whose list it lacks get their
// clearance by an admin request right after it.
struct MembershipGrantCase {
  const char* formFields;  // beyond the room name
  bool ownersListed;       // the submission carries the owner list
  std::vector<std::string> granted;
};

class QelXmppRoomMembershipGrantTest : public QelXmppRoomMembershipTest,
                                       public ::testing::WithParamInterface<MembershipGrantCase> {};

TEST_P(QelXmppRoomMembershipGrantTest, MembersTheFormCannotListAreGrantedTheirClearance) {
  const MembershipGrantCase& c = GetParam();
  QelRoomProperties properties;
  QelRoomPropertiesConstruct(&properties, allocator_);
  QelRoomPropertiesSetClearanceCStr(&properties, "alice@example.org", QEL_ROOMCLEARANCE_OWNER);
  QelRoomPropertiesSetClearanceCStr(&properties, "bob@example.org", QEL_ROOMCLEARANCE_OWNER);
  QelRoomPropertiesSetClearanceCStr(&properties, "carol@example.org", QEL_ROOMCLEARANCE_MEMBER);
  QelXmppMembership* m = Create("room", &properties);
  QelRoomPropertiesDestruct(&properties);
  ASSERT_NE(m, nullptr);
  std::string own;
  ASSERT_NO_FATAL_FAILURE(MakeAsOwner(m, c.formFields, &own));
  const std::string submission = NextIq("muc#owner");
  const size_t owners = submission.find("var=\"muc#roomconfig_roomowners\"");
  EXPECT_EQ(owners != std::string::npos, c.ownersListed) << submission;
  for (const char* owner : {"<value>alice@example.org</value>", "<value>bob@example.org</value>"})
    EXPECT_EQ(submission.find(owner) != std::string::npos, c.ownersListed) << submission;
  const std::string admin = NextIq("muc#admin");
  EXPECT_NE(admin.find("type=\"set\""), std::string::npos) << admin;
  std::vector<std::string> granted;
  for (size_t at = admin.find("<item"); at != std::string::npos; at = admin.find("<item", at + 1))
    granted.push_back(admin.substr(at, admin.find('>', at) - at));
  std::sort(granted.begin(), granted.end());  // the members are kept unordered
  EXPECT_EQ(granted, c.granted) << admin;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, QelXmppRoomMembershipGrantTest,
    ::testing::Values(MembershipGrantCase{"",
                                          false,
                                          {"<item affiliation=\"member\" jid=\"carol@example.org\"",
                                           "<item affiliation=\"owner\" jid=\"alice@example.org\"",
                                           "<item affiliation=\"owner\" jid=\"bob@example.org\""}},
                      MembershipGrantCase{"<field var='muc#roomconfig_roomowners' type='jid-multi'/>",
                                          true,
                                          {"<item affiliation=\"member\" jid=\"carol@example.org\""}}));

TEST_F(QelXmppRoomMembershipTest, RoomDestroyedUnderUsIsADisconnection) {
  QelXmppMembership* m = Create("room");
  ASSERT_NE(m, nullptr);
  EnterRoom(m);
  ASSERT_TRUE(server_.Write("<presence type='unavailable' from='" + Own() +
                            "'><x xmlns='http://jabber.org/protocol/muc#user'><item affiliation='none' role='none'/>"
                            "<destroy jid='other@conference.example.org'/><status code='110'/></x></presence>"));
  ASSERT_TRUE(WaitForSlot(RoomListenerSlot::Exited));
  EXPECT_EQ(Events().back(), MembershipTestSlot(RoomListenerSlot::Exited) + ":2");
}

TEST_F(QelXmppRoomMembershipTest, InvitationsAreOfferedDeclinedAndSent) {
  QelXmppMembership* m = CreateFromAddress("Room@Conference.Example.org");
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(host_.Has(std::string("register:") + kMembershipTestRoom));
  const std::string disco = server_.Next("</iq>");
  ASSERT_NE(disco.find("disco#info"), std::string::npos) << disco;
  QelRoomSignalingInterface* room = Room(m);
  EXPECT_EQ(room->functions->getName(room), nullptr);
  // Invited while the room's information is awaited: offered once it comes.
  WriteAndSettle(std::string("<message from='") + kMembershipTestRoom +
                 "'><x xmlns='http://jabber.org/protocol/muc#user'><invite "
                 "from='bob@example.org/pc'><reason>join us</reason></invite></x></message>");
  EXPECT_TRUE(host_.Log().size() == 1u);
  ASSERT_TRUE(server_.Write(
      std::string("<iq type='result' id='") + SentId(disco) + "' from='" + kMembershipTestRoom +
      "'><query xmlns='http://jabber.org/protocol/disco#info'><identity category='conference' "
      "type='text' name='Weekly'/><feature var='http://jabber.org/protocol/muc'/><x xmlns='jabber:x:data' "
      "type='result'><field var='muc#roomconfig_roomdesc'><value>Every week</value></field>"
      "<field var='muc#roomconfig_changesubject'/></x></query></iq>"));
  ASSERT_TRUE(qel::test::WaitFor([&] { return host_.Log().size() == 2u; })) << ::testing::PrintToString(host_.Log());
  EXPECT_EQ(host_.Log().back(), std::string("invited:") + kMembershipTestRoom + ":bob@example.org:join us");
  EXPECT_STREQ(room->functions->getName(room), "Weekly");
  ASSERT_TRUE(room->functions->reject(room));
  const std::string decline = server_.Next("</message>");
  EXPECT_NE(decline.find("<decline to=\"bob@example.org\">"), std::string::npos) << decline;

  // A direct invitation to a second room comes from the inviter.
  QelXmppMembership* other = CreateFromAddress("other@conference.example.org");
  ASSERT_NE(other, nullptr);
  const std::string otherDisco = server_.Next("</iq>");
  ASSERT_TRUE(server_.Write("<iq type='result' id='" + SentId(otherDisco) +
                            "' from='other@conference.example.org'>"
                            "<query xmlns='http://jabber.org/protocol/disco#info'/></iq>"));
  ASSERT_TRUE(
      server_.Write("<message from='carol@example.org/x'><x xmlns='jabber:x:conference' "
                    "jid='other@conference.example.org'/></message>"));
  ASSERT_TRUE(qel::test::WaitFor([&] { return host_.Log().size() == 4u; })) << ::testing::PrintToString(host_.Log());
  EXPECT_EQ(host_.Log().back(), "invited:other@conference.example.org:carol@example.org:(none)");

  // Our invitations: direct without members-only, to the contact's resource.
  QelXmppMembership* ours = Create("ours");
  ASSERT_NE(ours, nullptr);
  EnterRoom(ours);
  host_.AddContact("dave@example.org", "dave@example.org/phone");
  QelString dave;
  QelStringConstructCStr(&dave, "dave@example.org", allocator_);
  EXPECT_TRUE(Room(ours)->functions->invite(Room(ours), &dave, "see you"));
  QelStringDestruct(&dave);
  const std::string invitation = server_.Next("</message>");
  EXPECT_NE(invitation.find("to=\"dave@example.org/phone\""), std::string::npos) << invitation;
  EXPECT_NE(invitation.find("jid=\"ours@conference.example.org\" reason=\"see you\""), std::string::npos) << invitation;
}

// What requests completed with, one line each.
struct RoomAnswerLog {
  std::mutex lock;
  std::vector<std::string> seen;
  void Add(std::string line) {
    std::lock_guard<std::mutex> hold(lock);
    seen.push_back(std::move(line));
  }
  size_t Count() {
    std::lock_guard<std::mutex> hold(lock);
    return seen.size();
  }
  std::string Last() {
    std::lock_guard<std::mutex> hold(lock);
    return seen.empty() ? "" : seen.back();
  }
};

// The room's property requests: "get:CODE:NAME" and "set:CODE".
struct RoomPropertiesAnswers : RoomAnswerLog {
  static void Got(void* context, const QelRoomProperties* properties, QelInt code) {
    static_cast<RoomPropertiesAnswers*>(context)->Add("get:" + std::to_string(code) + ":" +
                                                      QelStringCStr(&properties->name));
  }
  static void Set(void* context, QelInt code) {
    static_cast<RoomPropertiesAnswers*>(context)->Add("set:" + std::to_string(code));
  }
};

TEST_F(QelXmppRoomMembershipTest, PropertiesAreReadFromTheOwnerFormAndChangedThroughIt) {
  QelXmppMembership* m = Create("room");
  ASSERT_NE(m, nullptr);
  EnterRoom(m);
  QelRoomSignalingInterface* room = Room(m);
  RoomPropertiesAnswers answers;
  // Before any form of the room is known, every change goes out.
  QelRoomProperties early;
  QelRoomPropertiesConstruct(&early, allocator_);
  QelRoomPropertiesSetMaxUsers(&early, 5);
  ASSERT_TRUE(room->functions->setRoomProperties(room, &early, nullptr, nullptr));
  QelRoomPropertiesDestruct(&early);
  const std::string unfiltered = server_.Next("</iq>");
  EXPECT_NE(unfiltered.find("var=\"muc#roomconfig_maxusers\"><value>5</value>"), std::string::npos) << unfiltered;
  ASSERT_TRUE(room->functions->getRoomProperties(room, &RoomPropertiesAnswers::Got, &answers));
  const std::string get = server_.Next("</iq>");
  ASSERT_NE(get.find("type=\"get\""), std::string::npos) << get;
  ASSERT_TRUE(server_.Write(std::string("<iq type='result' id='") + SentId(get) + "' from='" + kMembershipTestRoom +
                            "'><query xmlns='http://jabber.org/protocol/muc#owner'><x xmlns='jabber:x:data' "
                            "type='form'>" +
                            kMembershipTestFormType +
                            "<field var='muc#roomconfig_roomname'>"
                            "<value>Ops</value></field><field var='muc#roomconfig_roomdesc'/>"
                            "<field var='x-other'><value>1</value></field></x></query></iq>"));
  ASSERT_TRUE(qel::test::WaitFor([&] { return answers.Count() == 1; }));
  EXPECT_EQ(answers.Last(), "get:0:Ops");

  // Only the fields the room's form named are submitted.
  QelRoomProperties change;
  QelRoomPropertiesConstruct(&change, allocator_);
  QelRoomPropertiesSetNameCStr(&change, "Renamed");
  QelRoomPropertiesSetMaxUsers(&change, 5);
  struct Case {
    const char* answer;
    const char* expected;
  };
  const Case cases[] = {
      {"<error type='cancel'><not-allowed xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error>", "set:5"},
      {"<error type='auth'><forbidden xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error>", "set:3"},
      {"", "set:0"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(room->functions->setRoomProperties(room, &change, &RoomPropertiesAnswers::Set, &answers));
    const std::string set = server_.Next("</iq>");
    EXPECT_NE(set.find("<value>Renamed</value>"), std::string::npos) << set;
    EXPECT_EQ(set.find("maxusers"), std::string::npos) << set;
    const size_t before = answers.Count();
    ASSERT_TRUE(server_.Write(std::string("<iq type='") + (c.answer[0] != '\0' ? "error" : "result") + "' id='" +
                              SentId(set) + "' from='" + kMembershipTestRoom + "'>" + c.answer + "</iq>"));
    ASSERT_TRUE(qel::test::WaitFor([&] { return answers.Count() == before + 1; }));
    EXPECT_EQ(answers.Last(), c.expected);
  }
  QelRoomPropertiesDestruct(&change);
  EXPECT_STREQ(room->functions->getName(room), "Renamed");
  ASSERT_TRUE(room->functions->getRoomProperties(room, &RoomPropertiesAnswers::Got, &answers));
  ASSERT_NE(server_.Next("</iq>"), "");
  Advance(120 * kSecond);  // no answer
  ASSERT_TRUE(qel::test::WaitFor([&] { return answers.Count() == 5; }));
  EXPECT_EQ(answers.Last(), "get:1:");
}

// The room service, not the room, is pinged while we are in the room; the
// room hears that we live only while the pings are answered.
TEST_F(QelXmppRoomMembershipTest, PingsTheRoomServiceAndReportsAliveWhileAnswered) {
  host_.SetTimerManager(&timers_);
  QelXmppMembership* m = Create("room");
  ASSERT_NE(m, nullptr);
  EnterRoom(m);
  const size_t entered = Events().size();
  Advance(QEL_XMPP_PING_PERIOD);
  const std::string ping = RoomServicePing();
  EXPECT_NE(ping.find("urn:xmpp:ping"), std::string::npos) << ping;
  ASSERT_TRUE(WaitForSlot(RoomListenerSlot::MembershipAlive));  // the join counts as an answer
  ASSERT_TRUE(server_.Write("<iq type='error' id='" + SentId(ping) +
                            "' from='conference.example.org'><error "
                            "type='cancel'><service-unavailable xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/>"
                            "</error></iq>"));
  WriteAndSettle("<presence from='nobody@example.org'/>");
  Advance(QEL_XMPP_PING_PERIOD);
  const std::string second = RoomServicePing();
  ASSERT_TRUE(server_.Write("<iq type='result' id='" + SentId(second) + "' from='conference.example.org'/>"));
  WriteAndSettle("<presence from='nobody@example.org'/>");
  EXPECT_EQ(Events().size(), entered + 1) << "an error answer is no sign of life";
  Advance(QEL_XMPP_PING_PERIOD);
  ASSERT_TRUE(WaitForSlot(RoomListenerSlot::MembershipAlive, 2));
  QelRoomSignalingInterface* room = Room(m);
  ASSERT_TRUE(room->functions->leave(room));
}

TEST_F(QelXmppRoomMembershipTest, MediaRouteWaitsForTheRoomAndFailsOrStopsWithItsCodes) {
  QelXmppMembership* m = Create("room");
  ASSERT_NE(m, nullptr);
  QelRoomSignalingInterface* room = Room(m);
  Join(m);
  // Asked before the room is entered: the start goes out with the entry.
  ASSERT_TRUE(room->functions->acquireMediaRoute(room, nullptr, nullptr));
  EchoJoin();
  const std::string start = NextIq("<start");
  EXPECT_NE(start.find("to=\"" + Own() + "\""), std::string::npos) << start;
  EXPECT_NE(start.find("<start xmlns=\"http://www.zoket.com/ns/QelXmppMucMedia.xsd\">"), std::string::npos) << start;
  ASSERT_TRUE(room->functions->acquireMediaRoute(room, nullptr, nullptr)) << "a second ask changes nothing";
  ASSERT_TRUE(server_.Write("<iq type='error' id='" + SentId(start) + "' from='" + Own() +
                            "'><error type='cancel'><not-allowed xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/>"
                            "</error></iq>"));
  ASSERT_TRUE(WaitForSlot(RoomListenerSlot::MediaEnableFailed));
  EXPECT_EQ(Events().back(), MembershipTestSlot(RoomListenerSlot::MediaEnableFailed) + ":1");

  ASSERT_TRUE(room->functions->acquireMediaRoute(room, nullptr, nullptr));
  const std::string again = NextIq("<start");
  ASSERT_TRUE(server_.Write("<iq type='result' id='" + SentId(again) + "' from='" + Own() + "'/>"));
  ASSERT_TRUE(server_.Write(std::string("<iq type='set' id='c9' from='") + kMembershipTestRoom +
                            "'><conf xmlns='http://www.zoket.com/ns/QelXmppMucMedia.xsd' reflector='r.example.org' "
                            "id='c-9'/></iq>"));
  ASSERT_TRUE(WaitForSlot(RoomListenerSlot::MediaRouteAcquired));
  ASSERT_TRUE(room->functions->disableMedia(room));
  ASSERT_TRUE(WaitForSlot(RoomListenerSlot::MediaEnableFailed, 2));
  EXPECT_EQ(Events().back(), MembershipTestSlot(RoomListenerSlot::MediaEnableFailed) + ":0");
  EXPECT_NE(NextIq("<stop xmlns=\"http://www.zoket.com/ns/QelXmppMucMedia.xsd\">"), "");
}

// The conference behind a room's media route: a scripted Jingle session to
// the reflector and a fake conference member inside it.
class QelXmppRoomConferenceTest : public QelXmppRoomMembershipTest {
 protected:
  void SetUp() override {
    QelXmppRoomMembershipTest::SetUp();
    host_.SetJingleSessions([this](const std::string& to) -> QelCallSignalingInterface* {
      sessionTo_ = to;
      QelCallSignalingInterface* caller = calls_.End(qel::test::ScriptedCallPair::kCaller);
      QelRefCountIncrement(caller->refCount);
      return caller;
    });
    host_.SetConferenceMembers([this](const std::string& conference) -> QelXmppConferenceMember* {
      conference_ = conference;
      member_ = qel::test::FakeConferenceMember::Create();
      QelRefCountIncrement(member_->Interface()->refCount);  // the test's own
      return member_->Interface();
    });
  }
  void TearDown() override {
    QelXmppRoomMembershipTest::TearDown();
    if (member_ != nullptr) QelRefCountDecrement(member_->Interface()->refCount);
  }
  // In the room, with the conference's route known.
  QelRoomSignalingInterface* RouteKnown(const char* name) {
    QelXmppMembership* m = Create(name);
    EXPECT_NE(m, nullptr);
    QelRoomSignalingInterface* room = Room(m);
    // The session's identities, given before entering.
    QelVector_QelSessionProperty identities;
    QelVector_QelSessionPropertyConstructDefault(&identities, allocator_);
    QelSessionProperty identity;
    QelSessionPropertyConstructCStr(&identity, "device", "room-kit", allocator_);
    QelVector_QelSessionPropertyPushBack(&identities, &identity);
    QelSessionPropertyDestruct(&identity);
    EXPECT_TRUE(room->functions->setProperties(room, &identities));
    EnterRoom(m);
    EXPECT_FALSE(room->functions->setProperties(room, &identities)) << "only before entering";
    QelVector_QelSessionPropertyDestruct(&identities);
    EXPECT_TRUE(room->functions->acquireMediaRoute(room, nullptr, nullptr));
    const std::string start = NextIq("<start");
    EXPECT_TRUE(server_.Write("<iq type='result' id='" + SentId(start) + "' from='" + Own() + "'/>"));
    const size_t routes = SlotCount(RoomListenerSlot::MediaRouteAcquired);
    EXPECT_TRUE(server_.Write(std::string("<iq type='set' id='conf' from='") + name +
                              "@conference.example.org'><conf xmlns='http://www.zoket.com/ns/QelXmppMucMedia.xsd' "
                              "reflector='reflector.example.org' id='c-1'/></iq>"));
    EXPECT_TRUE(WaitForSlot(RoomListenerSlot::MediaRouteAcquired, routes + 1)) << ::testing::PrintToString(Events());
    return room;
  }
  // Media enabled up to the member's join.
  void Joining(QelRoomSignalingInterface* room) {
    QelSessionDescription local;
    QelSessionDescriptionConstruct(&local, allocator_);
    EXPECT_TRUE(room->functions->enableMedia(room, &local, nullptr));
    QelSessionDescriptionDestruct(&local);
    EXPECT_EQ(sessionTo_, "reflector.example.org");
    EXPECT_EQ(calls_.State(qel::test::ScriptedCallPair::kCaller), 1);
    const std::vector<std::string> used = calls_.Calls(qel::test::ScriptedCallPair::kCaller);
    EXPECT_NE(std::find(used.begin(), used.end(), "setLocalIdentities"), used.end());
    QelCallSignalingInterface* callee = calls_.End(qel::test::ScriptedCallPair::kCallee);
    EXPECT_TRUE(callee->functions->accept(callee));
    ASSERT_NE(member_, nullptr);
    EXPECT_TRUE(member_->Has("start"));
    EXPECT_EQ(conference_, "c-1");
  }
  size_t SlotCount(RoomListenerSlot slot) {
    size_t count = 0;
    for (int s : listeners_.Log().SlotsOf(ConferenceTable::Room)) count += s == static_cast<int>(slot);
    return count;
  }

  qel::test::ScriptedCallPair calls_{"x1@example.org/r1", "reflector.example.org"};
  qel::test::FakeConferenceMember* member_ = nullptr;
  std::string sessionTo_;
  std::string conference_;
};

TEST_F(QelXmppRoomConferenceTest, MediaFlowsOnceTheMemberJoinsAndStopsWhenDisabled) {
  QelRoomSignalingInterface* room = RouteKnown("room");
  // Settings before the member joins are kept; controls are refused.
  EXPECT_TRUE(room->functions->setMaxAudioSources(room, 3));
  EXPECT_TRUE(room->functions->setting25(room, 0));
  EXPECT_FALSE(room->functions->hideRemoteSource(room, nullptr));
  Joining(room);
  const std::vector<std::string> calls = member_->Calls();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 3),
            (std::vector<std::string>{"setName:" + nick_, "setValue:2", "setMediaState"}));
  member_->Raise([](QelXmppConferenceMemberListener* l) { l->functions->joinCompleted(l, 0); });
  ASSERT_TRUE(WaitForSlot(RoomListenerSlot::MediaEnabled));
  EXPECT_TRUE(member_->Has("setMaxAudioSources:3"));
  EXPECT_TRUE(member_->Has("setFlag:0"));
  EXPECT_FALSE(member_->Has("setMode:2")) << "defaults are not repeated";
  EXPECT_TRUE(room->functions->hideRemoteSource(room, nullptr));
  EXPECT_TRUE(member_->Has("hideSource"));

  ASSERT_TRUE(room->functions->disableMedia(room));
  EXPECT_TRUE(member_->Has("leave"));
  member_->Raise([](QelXmppConferenceMemberListener* l) { l->functions->leaveCompleted(l); });
  ASSERT_TRUE(WaitForSlot(RoomListenerSlot::MediaDisabled));
  EXPECT_EQ(Events().back(), MembershipTestSlot(RoomListenerSlot::MediaDisabled) + ":0");
  EXPECT_TRUE(member_->Has("stop"));
  EXPECT_EQ(calls_.State(qel::test::ScriptedCallPair::kCaller), 5);
  EXPECT_NE(NextIq("<stop"), "") << "the room hears the media stop";
}

// A session that cannot start, and one whose member cannot be made, end
// as failed starts instead of waiting for news that never comes.
TEST_F(QelXmppRoomConferenceTest, SessionsThatCannotGoOnEndAsFailedStarts) {
  QelRoomSignalingInterface* room = RouteKnown("room");
  calls_.SetInitiateFails(true);
  QelSessionDescription local;
  QelSessionDescriptionConstruct(&local, allocator_);
  EXPECT_TRUE(room->functions->enableMedia(room, &local, nullptr));
  ASSERT_TRUE(WaitForSlot(RoomListenerSlot::MediaEnableFailed));
  EXPECT_EQ(Events().back(), MembershipTestSlot(RoomListenerSlot::MediaEnableFailed) + ":0");

  QelRoomSignalingInterface* other = RouteKnown("other");
  calls_.~ScriptedCallPair();
  new (&calls_) qel::test::ScriptedCallPair("x1@example.org/r1", "reflector.example.org");
  host_.SetConferenceMembers([](const std::string&) -> QelXmppConferenceMember* { return nullptr; });
  EXPECT_TRUE(other->functions->enableMedia(other, &local, nullptr));
  QelSessionDescriptionDestruct(&local);
  QelCallSignalingInterface* callee = calls_.End(qel::test::ScriptedCallPair::kCallee);
  ASSERT_TRUE(callee->functions->accept(callee));
  ASSERT_TRUE(WaitForSlot(RoomListenerSlot::MediaEnableFailed, 2));
  EXPECT_EQ(Events().back(), MembershipTestSlot(RoomListenerSlot::MediaEnableFailed) + ":2");
  EXPECT_EQ(calls_.State(qel::test::ScriptedCallPair::kCaller), 5);
}

// How a conference ends before or after the member joined.
struct RoomConferenceEnding {
  bool joined;
  QelInt memberValue;  // the join's result, or the termination's reason once joined
  RoomListenerSlot slot;
  QelInt reported;
};

class QelXmppRoomConferenceEndingTest : public QelXmppRoomConferenceTest,
                                        public ::testing::WithParamInterface<RoomConferenceEnding> {};

TEST_P(QelXmppRoomConferenceEndingTest, FailedJoinsAndTerminationsReportTheirReasons) {
  const RoomConferenceEnding& c = GetParam();
  QelRoomSignalingInterface* room = RouteKnown("room");
  Joining(room);
  if (c.joined) {
    member_->Raise([](QelXmppConferenceMemberListener* l) { l->functions->joinCompleted(l, 0); });
    member_->Raise([&c](QelXmppConferenceMemberListener* l) { l->functions->terminated(l, c.memberValue); });
  } else {
    member_->Raise([&c](QelXmppConferenceMemberListener* l) { l->functions->joinCompleted(l, c.memberValue); });
  }
  ASSERT_TRUE(WaitForSlot(c.slot));
  EXPECT_EQ(Events().back(), MembershipTestSlot(c.slot) + ":" + std::to_string(c.reported));
  EXPECT_TRUE(member_->Has("stop"));
  EXPECT_EQ(calls_.State(qel::test::ScriptedCallPair::kCaller), 5);
}

INSTANTIATE_TEST_SUITE_P(Reasons, QelXmppRoomConferenceEndingTest,
                         ::testing::Values(RoomConferenceEnding{false, 5, RoomListenerSlot::MediaEnableFailed, 3},
                                           RoomConferenceEnding{false, 8, RoomListenerSlot::MediaEnableFailed, 3},
                                           RoomConferenceEnding{false, 1, RoomListenerSlot::MediaEnableFailed, 2},
                                           RoomConferenceEnding{true, 0, RoomListenerSlot::MediaDisabled, 1},
                                           RoomConferenceEnding{true, 4, RoomListenerSlot::MediaDisabled, 4},
                                           RoomConferenceEnding{true, 6, RoomListenerSlot::MediaDisabled, 6},
                                           RoomConferenceEnding{true, 9, RoomListenerSlot::MediaDisabled, 6}));

// Against prosody's room service (unique names, and a test module that
// answers the media start with a conference): we are alice; bob is a raw
// client of the test's.
class QelXmppRoomMembershipProsody : public RoomMembershipFixture {
 protected:
  QelXmppRoomMembershipProsody() : RoomMembershipFixture("conference.localhost") {}
  void SetUp() override {
    QEL_REQUIRE_PEER(qel::test::ProsodyFixture::kProgram);
    RoomMembershipFixture::SetUp();
    std::filesystem::create_directories(QEL_XMPP_WORK_DIR);
    prosody_ = std::make_unique<qel::test::ProsodyFixture>(QEL_XMPP_WORK_DIR);
    qel::test::ProsodyOptions options;
    options.settings = {"c2s_require_encryption = false", "allow_unencrypted_plain_auth = true",
                        "Component \"conference.localhost\" \"muc\"",
                        "  modules_enabled = { \"muc_unique\", \"qel_test_roomconf\", \"qel_test_roomhistory\" }"};
    options.pluginFolder = QEL_PROSODY_TEST_MODULES;
    ASSERT_TRUE(prosody_->Configure(options));
    for (const char* user : {"alice", "bob", "carol"}) ASSERT_TRUE(prosody_->Register(user, "secret"));
    ASSERT_TRUE(prosody_->Start()) << prosody_->Log();
    host_.SetFeature(QEL_XMPPMUCFEATURE_UniqueNames, true);
    UseStartTls(prosody_->folder() + "/certificate.pem", "localhost");
    QelLoginCredentials alice;
    ASSERT_NE(QelLoginCredentialsConstruct(&alice, "alice@localhost", "secret", QEL_LOGINCREDENTIALSTYPE_Password, "",
                                           allocator_),
              nullptr);
    Connect(QelUint16(prosody_->clientPort()), "localhost", &alice, false);
    QelLoginCredentialsDestruct(&alice);
  }
  // Bob, logged in and in `room` (with its password when one is given).
  std::unique_ptr<qel::test::XmppRawClient> Bob(const std::string& room, const std::string& password = "") {
    auto bob = std::make_unique<qel::test::XmppRawClient>(prosody_->clientPort());
    EXPECT_TRUE(bob->LogIn("bob", "secret", "pc"));
    const std::string secret = password.empty() ? "" : "<password>" + password + "</password>";
    EXPECT_TRUE(bob->Send("<presence to='" + room + "/bob'><x xmlns='http://jabber.org/protocol/muc'>" + secret +
                          "</x></presence>"));
    return bob;
  }
  // What bob receives up to the first `end` holding `marker`.
  static std::string Wait(qel::test::XmppRawClient& client, const std::string& end, const std::string& marker) {
    for (;;) {
      const std::string got = client.Until(end);
      if (got.empty() || got.find(marker) != std::string::npos) return got;
    }
  }
  // Bob's answer to his iq `id`; false when it does not come or is an error.
  static bool Answered(qel::test::XmppRawClient& client, const std::string& id) {
    const std::string got = client.Until("id='" + id + "'");
    const size_t start = got.rfind("<iq");
    return start != std::string::npos && got.find("type='error'", start) == std::string::npos;
  }
  std::unique_ptr<qel::test::ProsodyFixture> prosody_;
};

TEST_F(QelXmppRoomMembershipProsody, CreatesAConfiguredRoomTalksWithAnOccupantStartsMediaAndLeaves) {
  QelRoomProperties properties;
  QelRoomPropertiesConstruct(&properties, allocator_);
  QelRoomPropertiesSetNameCStr(&properties, "Team room");
  QelString password;
  QelStringConstructCStr(&password, "pw", allocator_);
  QelRoomPropertiesSetPassword(&properties, &password);
  QelRoomPropertiesSetPasswordProtected(&properties, true);
  QelStringDestruct(&password);
  // Without a name: prosody's unique names give it.
  QelXmppMembership* m =
      Keep(QelXmppMembershipCreateWithHost(nullptr, &properties, nullptr, host_.Host(), &connection_, allocator_));
  QelRoomPropertiesDestruct(&properties);
  ASSERT_NE(m, nullptr);
  QelRoomSignalingInterface* room = Room(m);
  ASSERT_TRUE(room->functions->start(room, listeners_.Room()));
  ASSERT_TRUE(room->functions->enter(room, listeners_.Room()));
  ASSERT_TRUE(WaitForSlot(RoomListenerSlot::ParticipantsChanged))
      << prosody_->Log() << ::testing::PrintToString(Events()) << ::testing::PrintToString(host_.Log());
  EXPECT_EQ(Events()[0], MembershipTestSlot(RoomListenerSlot::Created) + ":0");
  EXPECT_EQ(Events()[1], MembershipTestSlot(RoomListenerSlot::EnterResult) + ":0");
  const QelString* id = room->functions->getId(room);
  ASSERT_NE(id, nullptr);
  const std::string address = QelStringCStr(id);
  EXPECT_NE(address.find("@conference.localhost"), std::string::npos) << address;

  // The configuration we submitted is the room's: its name and password.
  auto bob = Bob(address, "pw");
  ASSERT_TRUE(WaitForSlot(RoomListenerSlot::ParticipantsChanged, 2));
  EXPECT_EQ(Events().back(), MembershipTestSlot(RoomListenerSlot::ParticipantsChanged) + ":added:bob");
  // As the room's owner we moderate it, so the room names bob's real address:
  // what he sends us directly (camera control) is known to come from him.
  EXPECT_TRUE(QelXmppMembershipHasOccupant(m, "bob@localhost/pc"));
  EXPECT_FALSE(QelXmppMembershipHasOccupant(m, "bob@localhost/phone"));
  ASSERT_TRUE(bob->Send("<iq type='get' id='i1' to='" + address +
                        "'><query xmlns='http://jabber.org/protocol/disco#info'/></iq>"));
  const std::string info = Wait(*bob, "</iq>", "disco#info");
  EXPECT_NE(info.find("name='Team room'"), std::string::npos) << info;
  EXPECT_NE(info.find("muc_passwordprotected"), std::string::npos) << info;

  // Prosody's own owner form (XEP-0122 fields among its own) read back, and a change submitted.
  RoomPropertiesAnswers answers;
  ASSERT_TRUE(room->functions->getRoomProperties(room, &RoomPropertiesAnswers::Got, &answers));
  ASSERT_TRUE(qel::test::WaitFor([&] { return answers.Count() == 1; }));
  EXPECT_EQ(answers.Last(), "get:0:Team room");
  QelRoomProperties change;
  QelRoomPropertiesConstruct(&change, allocator_);
  QelRoomPropertiesSetNameCStr(&change, "Renamed room");
  ASSERT_TRUE(room->functions->setRoomProperties(room, &change, &RoomPropertiesAnswers::Set, &answers));
  QelRoomPropertiesDestruct(&change);
  ASSERT_TRUE(qel::test::WaitFor([&] { return answers.Count() == 2; }));
  EXPECT_EQ(answers.Last(), "set:0");
  ASSERT_TRUE(bob->Send("<iq type='get' id='i2' to='" + address +
                        "'><query xmlns='http://jabber.org/protocol/disco#info'/></iq>"));
  const std::string renamed = Wait(*bob, "</iq>", "'i2'");
  EXPECT_NE(renamed.find("name='Renamed room'"), std::string::npos) << renamed;

  ASSERT_TRUE(bob->Send("<message type='groupchat' to='" + address + "'><body>hello alice</body></message>"));
  ASSERT_TRUE(WaitForSlot(RoomListenerSlot::MessageReceived));
  EXPECT_NE(Events().back().find(":hello alice:"), std::string::npos) << Events().back();
  ASSERT_TRUE(room->functions->sendMessage(room, "hello bob"));
  EXPECT_NE(Wait(*bob, "</message>", "hello bob"), "");

  ASSERT_TRUE(room->functions->acquireMediaRoute(room, nullptr, nullptr));
  ASSERT_TRUE(WaitForSlot(RoomListenerSlot::MediaRouteAcquired)) << prosody_->Log();
  EXPECT_EQ(Events().back(), MembershipTestSlot(RoomListenerSlot::MediaRouteAcquired) + ":reflector.localhost");

  ASSERT_TRUE(bob->Send("<presence type='unavailable' to='" + address + "/bob'/>"));
  ASSERT_TRUE(WaitForSlot(RoomListenerSlot::ParticipantsChanged, 3));
  EXPECT_EQ(Events().back(), MembershipTestSlot(RoomListenerSlot::ParticipantsChanged) + ":removed:bob");
  ASSERT_TRUE(room->functions->leave(room));
  ASSERT_TRUE(WaitForSlot(RoomListenerSlot::Left));
  EXPECT_EQ(Events().back(), MembershipTestSlot(RoomListenerSlot::Left));
  EXPECT_TRUE(host_.Has("unregister:" + address));
}

// Rooms bob owns refuse us: members only, banned, a wrong password.
TEST_F(QelXmppRoomMembershipProsody, RefusedEntriesReportWhyAndOwnersDestroyingEndsTheMembership) {
  struct Case {
    const char* room;
    const char* configuration;  // bob's submitted fields
    const char* admin;          // bob's admin item, or ""
    QelInt code;
  };
  const Case cases[] = {
      {"closed@conference.localhost", "<field var='muc#roomconfig_membersonly'><value>1</value></field>", "", 7},
      {"banned@conference.localhost", "", "<item affiliation='outcast' jid='alice@localhost'/>", 8},
      {"locked@conference.localhost",
       "<field var='muc#roomconfig_passwordprotectedroom'><value>1</value></field>"
       "<field var='muc#roomconfig_roomsecret'><value>other</value></field>",
       "", 4},
  };
  auto bob = std::make_unique<qel::test::XmppRawClient>(prosody_->clientPort());
  ASSERT_TRUE(bob->LogIn("bob", "secret", "pc"));
  int entered = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.room);
    const std::string room = c.room;
    ASSERT_TRUE(bob->Send("<presence to='" + room + "/bob'><x xmlns='http://jabber.org/protocol/muc'/></presence>"));
    ASSERT_NE(Wait(*bob, "</presence>", "code='201'"), "");
    ASSERT_TRUE(bob->Send("<iq type='set' id='cfg' to='" + room +
                          "'><query xmlns='http://jabber.org/protocol/"
                          "muc#owner'><x xmlns='jabber:x:data' type='submit'>" +
                          kMembershipTestFormType + std::string(c.configuration) + "</x></query></iq>"));
    ASSERT_TRUE(Answered(*bob, "cfg"));
    if (c.admin[0] != '\0') {
      ASSERT_TRUE(bob->Send("<iq type='set' id='ban' to='" + room +
                            "'><query xmlns='http://jabber.org/protocol/"
                            "muc#admin'>" +
                            std::string(c.admin) + "</query></iq>"));
      ASSERT_TRUE(Answered(*bob, "ban"));
    }
    QelXmppMembership* m =
        Keep(QelXmppMembershipCreateFromAddressWithHost(c.room, host_.Host(), &connection_, allocator_));
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(Room(m)->functions->enter(Room(m), listeners_.Room()));
    ++entered;
    ASSERT_TRUE(WaitForSlot(RoomListenerSlot::EnterResult, size_t(entered))) << prosody_->Log();
    EXPECT_EQ(Events().back(), MembershipTestSlot(RoomListenerSlot::EnterResult) + ":" + std::to_string(c.code));
    EXPECT_TRUE(host_.Has("unregister:" + room));
  }

  // An open room of bob's, destroyed while we are in it.
  const std::string open = "open@conference.localhost";
  ASSERT_TRUE(bob->Send("<presence to='" + open + "/bob'><x xmlns='http://jabber.org/protocol/muc'/></presence>"));
  ASSERT_NE(Wait(*bob, "</presence>", "code='201'"), "");
  ASSERT_TRUE(bob->Send("<iq type='set' id='cfg2' to='" + open +
                        "'><query xmlns='http://jabber.org/protocol/"
                        "muc#owner'><x xmlns='jabber:x:data' type='submit'>" +
                        kMembershipTestFormType + "</x></query></iq>"));
  ASSERT_TRUE(Answered(*bob, "cfg2"));
  QelXmppMembership* m =
      Keep(QelXmppMembershipCreateFromAddressWithHost(open.c_str(), host_.Host(), &connection_, allocator_));
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(Room(m)->functions->enter(Room(m), listeners_.Room()));
  ASSERT_TRUE(WaitForSlot(RoomListenerSlot::ParticipantsChanged));
  EXPECT_EQ(Events()[size_t(entered)], MembershipTestSlot(RoomListenerSlot::EnterResult) + ":0");
  ASSERT_TRUE(bob->Send("<iq type='set' id='gone' to='" + open +
                        "'><query xmlns='http://jabber.org/protocol/"
                        "muc#owner'><destroy/></query></iq>"));
  ASSERT_TRUE(WaitForSlot(RoomListenerSlot::Exited)) << prosody_->Log();
  EXPECT_EQ(Events().back(), MembershipTestSlot(RoomListenerSlot::Exited) + ":2");
}

// A slixmpp occupant joins our room with its password, sees us as the room's
// owner, hears our message and leaves; we see it come, talk and go.
TEST_F(QelXmppRoomMembershipProsody, SlixmppOccupantTalksWithUs) {
  QelRoomProperties properties;
  QelRoomPropertiesConstruct(&properties, allocator_);
  QelString password;
  QelStringConstructCStr(&password, "pw", allocator_);
  QelRoomPropertiesSetPassword(&properties, &password);
  QelRoomPropertiesSetPasswordProtected(&properties, true);
  QelStringDestruct(&password);
  QelXmppMembership* m =
      Keep(QelXmppMembershipCreateWithHost("talk", &properties, nullptr, host_.Host(), &connection_, allocator_));
  QelRoomPropertiesDestruct(&properties);
  ASSERT_NE(m, nullptr);
  QelRoomSignalingInterface* room = Room(m);
  ASSERT_TRUE(room->functions->start(room, listeners_.Room()));
  ASSERT_TRUE(room->functions->enter(room, listeners_.Room()));
  ASSERT_TRUE(WaitForSlot(RoomListenerSlot::ParticipantsChanged)) << prosody_->Log();

  qel::test::PeerProcess carol(
      {"/usr/bin/python3", QEL_XMPP_TEST_DIR "/QelXmppSlixmppOccupant.py", std::to_string(prosody_->clientPort()),
       "carol@localhost", "secret", "talk@conference.localhost", "carol", "pw"},
      prosody_->folder() + "/occupant.out");
  ASSERT_TRUE(carol.started());
  ASSERT_TRUE(WaitForSlot(RoomListenerSlot::ParticipantsChanged, 2)) << carol.Log();
  ASSERT_TRUE(WaitForSlot(RoomListenerSlot::MessageReceived)) << carol.Log();
  EXPECT_NE(Events().back().find(":hello from carol:"), std::string::npos) << Events().back();
  ASSERT_TRUE(room->functions->sendMessage(room, "hello carol"));
  ASSERT_TRUE(WaitForSlot(RoomListenerSlot::ParticipantsChanged, 3)) << carol.Log();
  EXPECT_EQ(Events().back(), MembershipTestSlot(RoomListenerSlot::ParticipantsChanged) + ":removed:carol");
  EXPECT_EQ(carol.Wait(std::chrono::seconds(20)), 0) << carol.Log();
  EXPECT_NE(carol.Log().find("occupant owner moderator\n"), std::string::npos) << carol.Log();
  EXPECT_NE(carol.Log().find("heard hello carol\n"), std::string::npos) << carol.Log();
}

// A slixmpp owner moderates us: our role and affiliation change under us
// without ending the membership (we still talk as a member), and its kick
// is a disconnection reported once.
TEST_F(QelXmppRoomMembershipProsody, SlixmppModeratorChangesOurRoleAndAffiliationThenKicksUs) {
  const std::string stage = "stage@conference.localhost";
  qel::test::PeerProcess carol(
      {"/usr/bin/python3", QEL_XMPP_TEST_DIR "/QelXmppSlixmppModerator.py", std::to_string(prosody_->clientPort()),
       "carol@localhost", "secret", stage, "carol", "alice@localhost"},
      prosody_->folder() + "/moderator.out");
  ASSERT_TRUE(carol.started());
  ASSERT_TRUE(qel::test::WaitFor([&] { return carol.Log().find("ready\n") != std::string::npos; })) << carol.Log();
  QelXmppMembership* m = CreateFromAddress(stage.c_str());
  ASSERT_NE(m, nullptr);
  QelRoomSignalingInterface* room = Room(m);
  ASSERT_TRUE(room->functions->enter(room, listeners_.Room()));
  ASSERT_TRUE(WaitForSlot(RoomListenerSlot::ParticipantsChanged)) << prosody_->Log();
  ASSERT_TRUE(qel::test::WaitFor([&] { return carol.Log().find("now participant member\n") != std::string::npos; }))
      << carol.Log();
  EXPECT_TRUE(room->functions->sendMessage(room, "still here"));
  ASSERT_TRUE(WaitForSlot(RoomListenerSlot::Exited)) << carol.Log();
  EXPECT_EQ(carol.Wait(std::chrono::seconds(20)), 0) << carol.Log();
  EXPECT_NE(carol.Log().find("joined participant none\nnow visitor none\nnow moderator admin\n"
                             "now participant member\nheard still here\nkicked unavailable none 307\n"),
            std::string::npos)
      << carol.Log();
  const std::string exited = MembershipTestSlot(RoomListenerSlot::Exited);
  const std::vector<std::string> events = Events();
  EXPECT_EQ(
      std::count_if(events.begin(), events.end(), [&](const std::string& e) { return e.rfind(exited + ":", 0) == 0; }),
      1)
      << ::testing::PrintToString(events);
  EXPECT_EQ(events.back(), exited + ":2");
  EXPECT_TRUE(host_.Has("unregister:" + stage));
  EXPECT_FALSE(room->functions->sendMessage(room, "after the kick"));
}

// The room's clearance, history and cursor requests.
struct RoomRequestAnswers : RoomAnswerLog {
  static void Users(void* context, QelRoomClearance clearance, const QelVector_QelString* users, QelInt code) {
    std::string line = "users:" + std::to_string(clearance) + ":" + std::to_string(code) + ":";
    for (const QelString* u = users != nullptr ? users->begin : nullptr; users != nullptr && u != users->end; ++u)
      line += std::string(QelStringCStr(u)) + ",";
    static_cast<RoomRequestAnswers*>(context)->Add(users == nullptr ? line + "null" : line);
  }
  static void Code(void* context, QelInt code) {
    static_cast<RoomRequestAnswers*>(context)->Add("code:" + std::to_string(code));
  }
  // Each message as "sender type|participant|user|local|body|kind|id|time".
  static void History(void* context, const QelVector_QelSharedPtr_QelChatMessage* messages, QelInt64 total,
                      QelInt code) {
    std::string line = "history:" + std::to_string(code) + ":" + std::to_string(total);
    for (const QelSharedPtr_QelChatMessage* m = messages != nullptr ? messages->begin : nullptr;
         messages != nullptr && m != messages->end; ++m) {
      line += std::string(" [") + std::to_string(QelChatMessageGetSenderType(m)) + "|" +
              QelStringCStr(&m->object->sender.participantId) + "|" + QelStringCStr(&m->object->sender.userId) + "|" +
              std::to_string(QelChatMessageGetFromSelf(m)) + "|" + QelStringCStr(QelChatMessageGetBody(m)) + "|" +
              std::to_string(QelChatMessageGetType(m)) + "|" + std::to_string(QelChatMessageGetMessageId(m)) + "|" +
              std::to_string(*QelChatMessageGetTimestamp(m)) + "]";
    }
    static_cast<RoomRequestAnswers*>(context)->Add(messages == nullptr ? line + " null" : line);
  }
  static void Cursors(void* context, const QelVector_QelRoomMessageCursor* cursors, QelInt code) {
    std::string line = "cursors:" + std::to_string(code) + ":";
    for (const QelRoomMessageCursor* c = cursors != nullptr ? cursors->begin : nullptr;
         cursors != nullptr && c != cursors->end; ++c)
      line += std::string(QelStringCStr(&c->roomAddress)) + "=" + std::to_string(c->cursor) + ",";
    static_cast<RoomRequestAnswers*>(context)->Add(cursors == nullptr ? line + "null" : line);
  }
};

class QelXmppRoomRequestsTest : public QelXmppRoomMembershipTest {
 protected:
  // Answers our iq `sent` with `type` and the payload, then waits for the
  // completion it leads to.
  std::string Answer(const std::string& sent, const std::string& type, const std::string& payload) {
    const size_t before = answers_.Count();
    EXPECT_TRUE(server_.Write("<iq type='" + type + "' id='" + SentId(sent) + "' from='" + kMembershipTestRoom + "'>" +
                              payload + "</iq>"));
    EXPECT_TRUE(qel::test::WaitFor([&] { return answers_.Count() == before + 1; })) << sent;
    return answers_.Last();
  }
  std::string Error(const std::string& sent, const char* condition) {
    return Answer(
        sent, "error",
        std::string("<error type='cancel'><") + condition + " xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error>");
  }
  // Lets the request time out and returns what it completed with.
  std::string TimeOut() {
    const size_t before = answers_.Count();
    Advance(120 * kSecond);
    EXPECT_TRUE(qel::test::WaitFor([&] { return answers_.Count() == before + 1; }));
    return answers_.Last();
  }
  std::string OurBare() {
    QelString bound;
    QelStringConstructDefault(&bound, allocator_);
    EXPECT_TRUE(QelXmppSignalingConnectionGetUserId(&connection_, &bound));
    const std::string full = QelStringCStr(&bound);
    QelStringDestruct(&bound);
    return full.substr(0, full.find('/'));
  }
  QelRoomSignalingInterface* Entered() {
    QelXmppMembership* m = Create("room");
    EXPECT_NE(m, nullptr);
    if (m == nullptr) return nullptr;
    EnterRoom(m);
    return Room(m);
  }
  RoomRequestAnswers answers_;
};

TEST_F(QelXmppRoomRequestsTest, UsersByClearanceAreAskedByAffiliationOrRole) {
  QelRoomSignalingInterface* room = Entered();
  ASSERT_NE(room, nullptr);
  EXPECT_FALSE(
      room->functions->getUsersByClearance(room, QEL_ROOMCLEARANCE_NONMEMBER, &RoomRequestAnswers::Users, &answers_))
      << "no list names non-members";
  struct Case {
    QelRoomClearance clearance;
    const char* item;
  };
  const Case cases[] = {{QEL_ROOMCLEARANCE_OUTCAST, "<item affiliation=\"outcast\"></item>"},
                        {QEL_ROOMCLEARANCE_MEMBER, "<item affiliation=\"member\"></item>"},
                        {QEL_ROOMCLEARANCE_MODERATOR, "<item role=\"moderator\"></item>"},
                        {QEL_ROOMCLEARANCE_ADMIN, "<item affiliation=\"admin\"></item>"},
                        {QEL_ROOMCLEARANCE_OWNER, "<item affiliation=\"owner\"></item>"}};
  for (const Case& c : cases) {
    ASSERT_TRUE(room->functions->getUsersByClearance(room, c.clearance, &RoomRequestAnswers::Users, &answers_));
    const std::string sent = NextIq("muc#admin");
    EXPECT_NE(sent.find("type=\"get\""), std::string::npos) << sent;
    EXPECT_NE(sent.find(c.item), std::string::npos) << sent;
    // Items without an address are passed over.
    EXPECT_EQ(Answer(sent, "result",
                     "<query xmlns='http://jabber.org/protocol/muc#admin'><item affiliation='member' "
                     "jid='a@example.org'/><item affiliation='member' nick='x'/><item affiliation='member' "
                     "jid='b@example.org'/></query>"),
              "users:" + std::to_string(c.clearance) + ":0:a@example.org,b@example.org,");
  }
  struct Failure {
    const char* type;
    const char* payload;
    const char* expected;
  };
  const Failure failures[] = {
      {"error", "<error type='auth'><forbidden xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error>",
       "users:2:2:null"},
      {"error", "<error type='auth'><not-authorized xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error>",
       "users:2:2:null"},
      {"error", "<error type='cancel'><item-not-found xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error>",
       "users:2:4:null"},
      {"result", "", "users:2:4:null"},  // a result without the list
  };
  for (const Failure& f : failures) {
    ASSERT_TRUE(
        room->functions->getUsersByClearance(room, QEL_ROOMCLEARANCE_MEMBER, &RoomRequestAnswers::Users, &answers_));
    EXPECT_EQ(Answer(NextIq("muc#admin"), f.type, f.payload), f.expected);
  }
  ASSERT_TRUE(
      room->functions->getUsersByClearance(room, QEL_ROOMCLEARANCE_OWNER, &RoomRequestAnswers::Users, &answers_));
  ASSERT_NE(NextIq("muc#admin"), "");
  EXPECT_EQ(TimeOut(), "users:5:1:null");
}

TEST_F(QelXmppRoomRequestsTest, ClearancesGoOutInOrderAndAnswersMapToCodes) {
  QelRoomSignalingInterface* room = Entered();
  ASSERT_NE(room, nullptr);
  QelVector_QelRoomUserClearance list;
  QelVector_QelPair_QelString__QelRoomClearanceConstructDefault(&list, allocator_);
  EXPECT_FALSE(room->functions->setClearances(room, &list, &RoomRequestAnswers::Code, &answers_));
  EXPECT_FALSE(room->functions->setClearances(room, nullptr, &RoomRequestAnswers::Code, &answers_));
  const std::pair<const char*, QelInt> entries[] = {{"a@example.org", QEL_ROOMCLEARANCE_MODERATOR},
                                                    {"b@example.org", QEL_ROOMCLEARANCE_OUTCAST},
                                                    {"c@example.org", QEL_ROOMCLEARANCE_NONMEMBER},
                                                    {"d@example.org", QEL_ROOMCLEARANCE_OWNER},
                                                    {"e@example.org", 9},
                                                    // An address cannot write attributes of its own.
                                                    {"f@example.org' role='moderator", QEL_ROOMCLEARANCE_MEMBER}};
  for (const auto& [user, clearance] : entries) {
    QelRoomUserClearance entry;
    QelStringConstructCStr(&entry.first, user, allocator_);
    entry.second = static_cast<QelRoomClearance>(clearance);
    QelVector_QelPair_QelString__QelRoomClearancePushBack(&list, &entry);
    QelStringDestruct(&entry.first);
  }
  struct Case {
    const char* type;
    const char* condition;
    const char* expected;
  };
  const Case cases[] = {{"error", "conflict", "code:2"},
                        {"error", "forbidden", "code:3"},
                        {"error", "not-authorized", "code:3"},
                        {"error", "not-acceptable", "code:4"},
                        {"error", "not-allowed", "code:5"},
                        {"error", "item-not-found", "code:7"},
                        {"result", "", "code:0"}};
  for (const Case& c : cases) {
    ASSERT_TRUE(room->functions->setClearances(room, &list, &RoomRequestAnswers::Code, &answers_));
    const std::string sent = NextIq("muc#admin");
    EXPECT_NE(sent.find("type=\"set\""), std::string::npos) << sent;
    EXPECT_NE(sent.find("<item jid=\"a@example.org\" role=\"moderator\"></item>"
                        "<item affiliation=\"outcast\" jid=\"b@example.org\"></item>"
                        "<item affiliation=\"none\" jid=\"c@example.org\"></item>"
                        "<item affiliation=\"owner\" jid=\"d@example.org\"></item>"
                        "<item jid=\"e@example.org\"></item>"
                        "<item affiliation=\"member\" jid=\"f@example.org' role='moderator\"></item>"),
              std::string::npos)
        << sent;
    EXPECT_EQ(c.condition[0] != '\0' ? Error(sent, c.condition) : Answer(sent, c.type, ""), c.expected);
  }
  ASSERT_TRUE(room->functions->setClearances(room, &list, &RoomRequestAnswers::Code, &answers_));
  ASSERT_NE(NextIq("muc#admin"), "");
  EXPECT_EQ(TimeOut(), "code:1");
  QelVector_QelPair_QelString__QelRoomClearanceDestruct(&list);
}

TEST_F(QelXmppRoomRequestsTest, BootingPutsANicknameOutOnlyFromInsideTheRoom) {
  QelXmppMembership* m = Create("room");
  ASSERT_NE(m, nullptr);
  QelRoomSignalingInterface* room = Room(m);
  EXPECT_FALSE(room->functions->boot(room, "bob", nullptr)) << "not in the room yet";
  EnterRoom(m);
  EXPECT_FALSE(room->functions->boot(room, "", nullptr));
  EXPECT_FALSE(room->functions->boot(room, nullptr, "why"));
  ASSERT_TRUE(room->functions->boot(room, "bob", "too loud"));
  std::string sent = NextIq("muc#admin");
  EXPECT_NE(sent.find("type=\"set\""), std::string::npos) << sent;
  EXPECT_NE(sent.find("<item nick=\"bob\" role=\"none\"><reason>too loud</reason></item>"), std::string::npos) << sent;
  ASSERT_TRUE(room->functions->boot(room, "carol' role='moderator", nullptr));
  sent = NextIq("muc#admin");
  EXPECT_NE(sent.find("<item nick=\"carol' role='moderator\" role=\"none\"></item>"), std::string::npos) << sent;
}

TEST_F(QelXmppRoomRequestsTest, HistoryIsAskedAroundAnApexAndCreditsEachSender) {
  QelRoomSignalingInterface* room = Entered();
  ASSERT_NE(room, nullptr);
  const QelRoomHistoryQuery byId{QEL_ROOMHISTORYAPEX_MessageId, 50, 20, 0};
  EXPECT_FALSE(room->functions->getHistory(room, &byId, &RoomRequestAnswers::History, &answers_))
      << "the room service did not announce history";
  host_.SetFeature(QEL_XMPPMUCFEATURE_History, true);
  WriteAndSettle("<presence from='" + std::string(kMembershipTestRoom) +
                 "/bob'><x xmlns='http://jabber.org/protocol/muc#user'><item affiliation='member' role='participant' "
                 "jid='bob@example.org/pc'/></x></presence>");
  ASSERT_TRUE(room->functions->getHistory(room, &byId, &RoomRequestAnswers::History, &answers_));
  std::string sent = NextIq("gethistory");
  EXPECT_NE(sent.find("type=\"set\""), std::string::npos) << sent;
  EXPECT_NE(sent.find("<gethistory before=\"20\" after=\"0\"><apexmessageid>50</apexmessageid></gethistory>"),
            std::string::npos)
      << sent;
  const std::string room_ = kMembershipTestRoom;
  const std::string items =
      // a present occupant, a departed one named by its real address, the
      // room, a departed one without, our own
      "<item messageid='41' timestamp='2015-06-01T10:00:00Z' from='" + room_ + "/bob' body='hi'/>" +
      "<item messageid='42' timestamp='2015-06-01T10:00:01Z' from='" + room_ +
      "/zed' ofrom='Zed@Example.org/x' type='mediastart' body='on'/>" + "<item messageid='43' " +
      "timestamp='2015-06-01T10:00:02Z' from='" + room_ + "' type='mediastop' body='off'/>" +
      "<item messageid='44' timestamp='2015-06-01T10:00:03Z' from='" + room_ + "/gone' body='bye'/>" +
      "<item messageid='46' timestamp='2015-06-01T10:00:05Z' from='" + Own() + "' body='mine'/>";
  const QelInt64 t0 = 1433152800LL * 1000000000LL;
  auto at = [&](int seconds) { return std::to_string(t0 + seconds * 1000000000LL); };
  EXPECT_EQ(Answer(sent, "result",
                   "<query xmlns='http://www.zoket.com/ns/QelXmppMucHistory.xsd'><history count='77'>" + items +
                       "</history></query>"),
            "history:0:77 [0|bob|bob@example.org|0|hi|0|41|" + at(0) + "] [0|zed|zed@example.org|0|on|1|42|" + at(1) +
                "] [1|||0|off|2|43|" + at(2) + "] [2|||0|bye|0|44|" + at(3) + "] [0|" + nick_ + "|" + OurBare() +
                "|1|mine|0|46|" + at(5) + "]");

  const QelRoomHistoryQuery unwritable{QEL_ROOMHISTORYAPEX_Timestamp, INT64_MIN, 0, 5};
  EXPECT_FALSE(room->functions->getHistory(room, &unwritable, &RoomRequestAnswers::History, &answers_));
  const QelRoomHistoryQuery byTime{QEL_ROOMHISTORYAPEX_Timestamp, t0, 0, 5};
  ASSERT_TRUE(room->functions->getHistory(room, &byTime, &RoomRequestAnswers::History, &answers_));
  sent = NextIq("gethistory");
  EXPECT_NE(
      sent.find(
          "<gethistory before=\"0\" after=\"5\"><apextimestamp>2015-06-01T10:00:00Z</apextimestamp></gethistory>"),
      std::string::npos)
      << sent;
  EXPECT_EQ(Error(sent, "forbidden"), "history:2:0 null");
  ASSERT_TRUE(room->functions->getHistory(room, &byTime, &RoomRequestAnswers::History, &answers_));
  EXPECT_EQ(Answer(NextIq("gethistory"), "result", ""), "history:4:0 null");
  ASSERT_TRUE(room->functions->getHistory(room, &byTime, &RoomRequestAnswers::History, &answers_));
  ASSERT_NE(NextIq("gethistory"), "");
  EXPECT_EQ(TimeOut(), "history:1:0 null");
}

TEST_F(QelXmppRoomRequestsTest, MessageCursorsAreAskedOfNamedOrAllParticipants) {
  QelRoomSignalingInterface* room = Entered();
  ASSERT_NE(room, nullptr);
  EXPECT_FALSE(room->functions->getMessageCursor(room, nullptr, &RoomRequestAnswers::Cursors, &answers_));
  host_.SetFeature(QEL_XMPPMUCFEATURE_MessageCursor, true);
  ASSERT_TRUE(room->functions->getMessageCursor(room, nullptr, &RoomRequestAnswers::Cursors, &answers_));
  std::string sent = NextIq("getcursor");
  EXPECT_NE(sent.find("<getcursor></getcursor>"), std::string::npos) << sent;
  EXPECT_EQ(Answer(sent, "result",
                   "<query xmlns='http://www.zoket.com/ns/QelXmppMessageCursor.xsd'><cursorpos>"
                   "<participantpos participant='a@example.org' pos='17'/>"
                   "<participantpos participant='b@example.org' pos='-1'/></cursorpos></query>"),
            "cursors:0:a@example.org=17,b@example.org=-1,");
  QelVector_QelString asked;
  MembershipTestStrings(&asked, {"a@example.org", "x<y"}, allocator_);
  ASSERT_TRUE(room->functions->getMessageCursor(room, &asked, &RoomRequestAnswers::Cursors, &answers_));
  QelVector_QelStringDestruct(&asked);
  sent = NextIq("getcursor");
  EXPECT_NE(sent.find("<getcursor><participant>a@example.org</participant><participant>x&lt;y</participant>"),
            std::string::npos)
      << sent;
  EXPECT_EQ(Error(sent, "not-authorized"), "cursors:2:null");
  ASSERT_TRUE(room->functions->getMessageCursor(room, nullptr, &RoomRequestAnswers::Cursors, &answers_));
  EXPECT_EQ(Answer(NextIq("getcursor"), "result", ""), "cursors:4:null");
}

TEST_F(QelXmppRoomMembershipTest, JoinPresenceCarriesOurNameLocationPoolAndIdentities) {
  // Only what is there goes out: a plain join carries no properties.
  QelXmppMembership* plain = Create("plain");
  ASSERT_NE(plain, nullptr);
  const std::string bare = Join(plain);
  EXPECT_EQ(bare.find("<props"), std::string::npos) << bare;

  QelComponentProperties own;
  ASSERT_NE(QelComponentPropertiesConstruct(&own, allocator_), nullptr);
  QelGeoCoords where;
  ASSERT_NE(QelGeoCoordsConstructWithLatitudeLongitude(&where, 3000, -60, allocator_), nullptr);
  QelComponentPropertiesSetLoc(&own, &where);
  QelGeoCoordsDestruct(&where);
  QelComponentPropertiesSetPoolCStr(&own, "eu-1");
  QelComponentPropertiesSetLinkCStr(&own, "not ours to pass on");
  host_.SetComponentProperties(&own);
  QelComponentPropertiesDestruct(&own);
  QelXmppMembership* m = Create("room");
  ASSERT_NE(m, nullptr);
  QelRoomSignalingInterface* room = Room(m);
  EXPECT_TRUE(room->functions->setDisplayName(room, "Alice <A>"));
  QelVector_QelSessionProperty identities;
  QelVector_QelSessionPropertyConstructDefault(&identities, allocator_);
  for (const auto& [name, value] : {std::pair{"device", "room-kit"}, std::pair{"build", "7"}}) {
    QelSessionProperty identity;
    QelSessionPropertyConstructCStr(&identity, name, value, allocator_);
    QelVector_QelSessionPropertyPushBack(&identities, &identity);
    QelSessionPropertyDestruct(&identity);
  }
  EXPECT_TRUE(room->functions->setProperties(room, &identities));
  QelVector_QelSessionPropertyDestruct(&identities);
  const std::string join = Join(m);
  const size_t props = join.find("<props xmlns=\"http://www.zoket.com/ns/QelProps.xsd\">");
  ASSERT_NE(props, std::string::npos) << join;
  const std::string element = join.substr(props, join.find("</props>", props) - props);
  EXPECT_NE(element.find("<name>Alice &lt;A></name><pool>eu-1</pool><loc lat=\"3000\" lon=\"-60\""), std::string::npos)
      << element;
  EXPECT_EQ(element.find("<link>"), std::string::npos) << element;
  const size_t device = element.find("device");
  const size_t build = element.find("build");
  EXPECT_TRUE(device != std::string::npos && build != std::string::npos && device < build) << element;
  EXPECT_NE(element.find("room-kit"), std::string::npos) << element;
}

// Against prosody: clearances read and handed out through its admin lists,
// an occupant booted, and history and cursors answered by the room.
TEST_F(QelXmppRoomMembershipProsody, ClearancesBootHistoryAndCursorsReachTheRoom) {
  QelXmppMembership* m = Create("reqs");
  ASSERT_NE(m, nullptr);
  QelRoomSignalingInterface* room = Room(m);
  ASSERT_TRUE(room->functions->start(room, listeners_.Room()));
  ASSERT_TRUE(room->functions->enter(room, listeners_.Room()));
  ASSERT_TRUE(WaitForSlot(RoomListenerSlot::ParticipantsChanged)) << prosody_->Log();
  auto bob = Bob("reqs@conference.localhost");
  ASSERT_TRUE(WaitForSlot(RoomListenerSlot::ParticipantsChanged, 2)) << prosody_->Log();

  RoomRequestAnswers answers;
  auto asked = [&](auto&& request) {
    const size_t before = answers.Count();
    EXPECT_TRUE(request());
    EXPECT_TRUE(qel::test::WaitFor([&] { return answers.Count() == before + 1; })) << prosody_->Log();
    return answers.Last();
  };
  auto users = [&](QelRoomClearance clearance) {
    return asked(
        [&] { return room->functions->getUsersByClearance(room, clearance, &RoomRequestAnswers::Users, &answers); });
  };
  auto hand = [&](const char* user, QelRoomClearance clearance) {
    QelVector_QelRoomUserClearance list;
    QelVector_QelPair_QelString__QelRoomClearanceConstructDefault(&list, allocator_);
    QelRoomUserClearance entry;
    QelStringConstructCStr(&entry.first, user, allocator_);
    entry.second = clearance;
    QelVector_QelPair_QelString__QelRoomClearancePushBack(&list, &entry);
    QelStringDestruct(&entry.first);
    const std::string answer =
        asked([&] { return room->functions->setClearances(room, &list, &RoomRequestAnswers::Code, &answers); });
    QelVector_QelPair_QelString__QelRoomClearanceDestruct(&list);
    return answer;
  };
  EXPECT_EQ(users(QEL_ROOMCLEARANCE_OWNER), "users:5:0:alice@localhost,");
  EXPECT_EQ(users(QEL_ROOMCLEARANCE_MEMBER), "users:2:0:");
  EXPECT_EQ(hand("bob@localhost", QEL_ROOMCLEARANCE_MEMBER), "code:0");
  EXPECT_EQ(users(QEL_ROOMCLEARANCE_MEMBER), "users:2:0:bob@localhost,");
  EXPECT_EQ(hand("carol@localhost", QEL_ROOMCLEARANCE_OUTCAST), "code:0");
  EXPECT_EQ(users(QEL_ROOMCLEARANCE_OUTCAST), "users:0:0:carol@localhost,");
  // The room's only owner cannot give up ownership.
  EXPECT_EQ(hand("alice@localhost", QEL_ROOMCLEARANCE_NONMEMBER), "code:2");

  host_.SetFeature(QEL_XMPPMUCFEATURE_History, true);
  const QelRoomHistoryQuery query{QEL_ROOMHISTORYAPEX_MessageId, 50, 20, 0};
  const std::string history =
      asked([&] { return room->functions->getHistory(room, &query, &RoomRequestAnswers::History, &answers); });
  EXPECT_EQ(history.substr(0, history.find(" [")), "history:0:42") << history;
  for (const char* item : {" [1|||0|closed|2|7|", " [0|bob|bob@localhost|0|apex=50 before=20 after=0|0|8|",
                           " [0|ghost|ghost@localhost|0|left|0|9|"})
    EXPECT_NE(history.find(item), std::string::npos) << item << " in " << history;

  host_.SetFeature(QEL_XMPPMUCFEATURE_MessageCursor, true);
  QelVector_QelString participants;
  MembershipTestStrings(&participants, {"bob@localhost"}, allocator_);
  EXPECT_EQ(asked([&] {
              return room->functions->getMessageCursor(room, &participants, &RoomRequestAnswers::Cursors, &answers);
            }),
            "cursors:0:bob@localhost=13,");
  QelVector_QelStringDestruct(&participants);
  EXPECT_EQ(
      asked([&] { return room->functions->getMessageCursor(room, nullptr, &RoomRequestAnswers::Cursors, &answers); }),
      "cursors:0:everyone=0,");

  ASSERT_TRUE(room->functions->boot(room, "bob", "enough"));
  const std::string kicked = Wait(*bob, "</presence>", "code='307'");
  EXPECT_NE(kicked.find("enough"), std::string::npos) << kicked;
  ASSERT_TRUE(WaitForSlot(RoomListenerSlot::ParticipantsChanged, 3)) << prosody_->Log();
  EXPECT_EQ(Events().back(), MembershipTestSlot(RoomListenerSlot::ParticipantsChanged) + ":removed:bob");
}

// A slixmpp occupant sees the clearance we hand it and is put out of the
// room with our reason, as XEP-0045 tells it.
TEST_F(QelXmppRoomMembershipProsody, SlixmppOccupantIsMadeAMemberThenBooted) {
  QelXmppMembership* m = Create("mod");
  ASSERT_NE(m, nullptr);
  QelRoomSignalingInterface* room = Room(m);
  ASSERT_TRUE(room->functions->start(room, listeners_.Room()));
  ASSERT_TRUE(room->functions->enter(room, listeners_.Room()));
  ASSERT_TRUE(WaitForSlot(RoomListenerSlot::ParticipantsChanged)) << prosody_->Log();
  qel::test::PeerProcess carol(
      {"/usr/bin/python3", QEL_XMPP_TEST_DIR "/QelXmppSlixmppBooted.py", std::to_string(prosody_->clientPort()),
       "carol@localhost", "secret", "mod@conference.localhost", "carol"},
      prosody_->folder() + "/booted.out");
  ASSERT_TRUE(carol.started());
  ASSERT_TRUE(WaitForSlot(RoomListenerSlot::ParticipantsChanged, 2)) << carol.Log();
  ASSERT_TRUE(qel::test::WaitFor([&] { return carol.Log().find("now none participant\n") != std::string::npos; }))
      << carol.Log();

  RoomRequestAnswers answers;
  QelVector_QelRoomUserClearance list;
  QelVector_QelPair_QelString__QelRoomClearanceConstructDefault(&list, allocator_);
  QelRoomUserClearance entry;
  QelStringConstructCStr(&entry.first, "carol@localhost", allocator_);
  entry.second = QEL_ROOMCLEARANCE_MEMBER;
  QelVector_QelPair_QelString__QelRoomClearancePushBack(&list, &entry);
  QelStringDestruct(&entry.first);
  ASSERT_TRUE(room->functions->setClearances(room, &list, &RoomRequestAnswers::Code, &answers));
  QelVector_QelPair_QelString__QelRoomClearanceDestruct(&list);
  ASSERT_TRUE(qel::test::WaitFor([&] { return answers.Count() == 1; })) << prosody_->Log();
  EXPECT_EQ(answers.Last(), "code:0");
  ASSERT_TRUE(qel::test::WaitFor([&] { return carol.Log().find("now member participant\n") != std::string::npos; }))
      << carol.Log();

  ASSERT_TRUE(room->functions->boot(room, "carol", "time is up"));
  EXPECT_EQ(carol.Wait(std::chrono::seconds(20)), 0) << carol.Log();
  EXPECT_NE(carol.Log().find("out 110 307 time is up\n"), std::string::npos) << carol.Log();
  ASSERT_TRUE(WaitForSlot(RoomListenerSlot::ParticipantsChanged, 3)) << prosody_->Log();
  EXPECT_EQ(Events().back(), MembershipTestSlot(RoomListenerSlot::ParticipantsChanged) + ":removed:carol");
}

}  // namespace
