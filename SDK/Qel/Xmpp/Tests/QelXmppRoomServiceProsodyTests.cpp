// The hosted-room service as a component of a real prosody, with slixmpp
// occupants joining, chatting, asking and leaving a room it hosts.
#include "Support/QelLoopbackPeers.h"
#include "Support/QelPeerProcess.h"
#include "Support/QelProsodyFixture.h"
#include "Support/QelRequirePeer.h"
#include "Support/QelXmppRoomServiceDoubles.h"
#include "Xmpp/QelXmppRoomService.h"
#include "Xmpp/Tests/QelXmppLoopbackStack.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using qel::test::RecordingRoomListener;
using qel::test::RoomParticipantSpec;
using qel::test::RoomServiceRouter;

constexpr const char* kRoomServicePython = "/usr/bin/python3";

// The application side of the rooms: everyone is let in (but not into the
// closed room), sees the others, gets the subject, and hears every message.
class RoomHost {
 public:
  RoomHost(RecordingRoomListener* listener, QelAllocator* allocator) : listener_(listener), allocator_(allocator) {
    listener_->onJoin = [this](QelXmppRoomService* service, const QelRoomServiceOccupant* o) { Join(service, o); };
    listener_->onLeave = [this](const std::string& room, const std::string& user) { Leave(room, user); };
    listener_->onMessage = [this](const std::string& room, const std::string& sender, const std::string& body) {
      Broadcast(room, sender, body);
    };
    listener_->onKick = [this](const std::string& requester, const std::string& occupant, const QelString* reason) {
      Kick(requester, occupant, reason);
    };
  }
  ~RoomHost() {
    for (auto& [full, entry] : occupants_) {
      QelSharedPtr_QelRoomServiceJoinRequestImplDestruct(&entry.participant);
      QelSharedPtr_QelRoomServiceOccupantImplDestruct(&entry.occupant);
    }
  }
  RoomHost(const RoomHost&) = delete;
  RoomHost& operator=(const RoomHost&) = delete;

  std::string closedRoom;

 private:
  struct Entry {
    QelRoomServiceOccupant occupant;
    QelRoomServiceJoinRequest participant;
  };

  void Join(QelXmppRoomService* service, const QelRoomServiceOccupant* occupant) {
    service_ = service;
    if (RecordingRoomListener::Text(QelRoomServiceOccupantGetRoomAddress(occupant)) == closedRoom) {
      service->ops->reject(service, occupant, QEL_XMPPROOMREJECT_MembersOnly);
      return;
    }
    const std::string full = RecordingRoomListener::Text(QelRoomServiceOccupantGetUserAddress(occupant));
    Entry entry;
    QelSharedPtr_QelRoomServiceOccupantImplConstructCopy(&entry.occupant, occupant);
    QelRoomServiceJoinRequestCreate(&entry.participant, occupant, QEL_ROOMCLEARANCE_MEMBER,
                                    QEL_CONTACTPRESENCESTATE_Available, "", allocator_);
    listener_->participants.push_back(
        RoomParticipantSpec{RecordingRoomListener::Text(QelRoomServiceOccupantGetNickname(occupant)), full,
                            QEL_ROOMCLEARANCE_MEMBER, QEL_CONTACTPRESENCESTATE_Available, ""});
    service->ops->accept(service, nullptr, &entry.participant, nullptr);
    for (auto& [other, present] : occupants_)
      service->ops->notifyJoined(service, &present.occupant, &entry.participant, false);
    QelString subject;
    QelStringConstructCStr(&subject, "Toil", allocator_);
    service->ops->sendSubject(service, occupant, nullptr, &subject);
    QelStringDestruct(&subject);
    occupants_[full] = entry;
  }

  // The occupant goes, with its own last presence from `boot` when given.
  void Leave(const std::string&, const std::string& user,
             const std::function<void(const QelRoomServiceOccupant*)>& boot = nullptr) {
    const auto at = occupants_.find(user);
    if (at == occupants_.end()) return;
    Entry entry = at->second;
    if (boot) boot(&entry.occupant);
    occupants_.erase(at);
    std::erase_if(listener_->participants, [&](const RoomParticipantSpec& p) { return p.full == user; });
    for (auto& [other, present] : occupants_)
      service_->ops->notifyLeft(service_, &present.occupant, &entry.participant, false);
    QelSharedPtr_QelRoomServiceJoinRequestImplDestruct(&entry.participant);
    QelSharedPtr_QelRoomServiceOccupantImplDestruct(&entry.occupant);
  }

  // The requester (a bare address) removes the occupant (room "/" nick).
  void Kick(const std::string& requester, const std::string& occupant, const QelString* reason) {
    const Entry* actor = nullptr;
    std::string victim;
    for (auto& [full, entry] : occupants_) {
      const std::string nick = RecordingRoomListener::Text(QelRoomServiceOccupantGetNickname(&entry.occupant));
      if (full.rfind(requester + "/", 0) == 0) actor = &entry;
      if (occupant.size() > nick.size() &&
          occupant.compare(occupant.size() - nick.size() - 1, std::string::npos, "/" + nick) == 0)
        victim = full;
    }
    const QelRoomServiceOccupant* by = actor != nullptr ? &actor->occupant : nullptr;
    Leave("", victim, [&](const QelRoomServiceOccupant* o) { service_->ops->boot(service_, o, by, reason); });
  }

  void Broadcast(const std::string&, const std::string& sender, const std::string& body) {
    const auto from = occupants_.find(sender);
    if (from == occupants_.end()) return;
    QelRoomServiceMessage message;
    QelRoomServiceMessageCreate(&message, ++messages_,
                                QelStringCStr(QelRoomServiceOccupantGetNickname(&from->second.occupant)),
                                sender.c_str(), body.c_str(), 0, nullptr, allocator_);
    for (auto& [full, present] : occupants_)
      service_->ops->sendMessage(service_, &present.occupant, &message, true, false);
    QelSharedPtr_QelRoomServiceMessageImplDestruct(&message);
  }

  RecordingRoomListener* listener_;
  QelAllocator* allocator_;
  QelXmppRoomService* service_ = nullptr;
  std::map<std::string, Entry> occupants_;
  QelUint64 messages_ = 0;
};

class XmppRoomServiceProsody : public qel::test::XmppLoopbackStackTest {
 protected:
  void SetUp() override {
    QEL_REQUIRE_PEER(qel::test::ProsodyFixture::kProgram);
    QEL_REQUIRE_PEER(kRoomServicePython);
    XmppLoopbackStackTest::SetUp();
    std::filesystem::create_directories(QEL_XMPP_WORK_DIR);
    prosody_ = std::make_unique<qel::test::ProsodyFixture>(QEL_XMPP_WORK_DIR);
    componentPort_ = qel::test::FreePort();
    qel::test::ProsodyOptions options;
    options.settings = {"c2s_require_encryption = false",
                        "allow_unencrypted_plain_auth = true",
                        "component_ports = { " + std::to_string(componentPort_) + " }",
                        "component_interfaces = { \"127.0.0.1\" }",
                        "Component \"rooms.localhost\"",
                        "  component_secret = \"secret\""};
    ASSERT_TRUE(prosody_->Configure(options));
    for (const char* user : {"alice", "bob"}) ASSERT_TRUE(prosody_->Register(user, "secret"));
    ASSERT_TRUE(prosody_->Start()) << prosody_->Log();
    ASSERT_TRUE(qel::test::WaitForPort(componentPort_));

    QelLoginCredentials credentials;
    ASSERT_NE(QelLoginCredentialsConstruct(&credentials, "rooms.localhost", "secret", QEL_LOGINCREDENTIALSTYPE_Password,
                                           "", allocator_),
              nullptr);
    StartSignaling(&signaling_, &connection_, &RoomServiceRouter::kOps, &router_, QelUint16(componentPort_),
                   "localhost", &credentials);
    QelLoginCredentialsDestruct(&credentials);
    ASSERT_TRUE(connectionBuilt_);
    QelXmppRoomServiceConstruct(&service_, &connection_, allocator_);
    serviceBuilt_ = true;
    router_.service = &service_;
    QelXmppRoomServiceSetListener(&service_, listener_.listener());
    ASSERT_EQ(QelXmppSignalingConnectionLogin(&connection_), QEL_XMPPLOGIN_Started);
    ASSERT_TRUE(qel::test::WaitFor([&] {
      std::lock_guard<std::mutex> hold(router_.lock);
      return router_.established;
    })) << prosody_->Log();
  }
  void TearDown() override {
    StopSignaling(&signaling_, &connection_);
    if (serviceBuilt_) QelXmppRoomServiceDestruct(&service_);
    XmppLoopbackStackTest::TearDown();
  }

  std::unique_ptr<qel::test::ProsodyFixture> prosody_;
  unsigned componentPort_ = 0;
  RecordingRoomListener listener_;
  RoomServiceRouter router_;
  QelXmppRoomService service_{};
  bool serviceBuilt_ = false;
  QelXmppSignalingStack signaling_{};
  QelXmppSignalingConnection connection_{};
};

TEST_F(XmppRoomServiceProsody, SlixmppOccupantsUseAHostedRoom) {
  RoomHost host(&listener_, allocator_);
  host.closedRoom = "closed@rooms.localhost";
  listener_.room = "coven@rooms.localhost";
  listener_.users = {{"alice@localhost", QEL_ROOMCLEARANCE_MEMBER}, {"bob@localhost", QEL_ROOMCLEARANCE_MEMBER}};
  listener_.uniqueRoom = "x7q@rooms.localhost";
  listener_.fillProperties = [](QelRoomProperties* p) { QelStringAssignCStr(&p->name, "Coven"); };
  QelRoomHistory history;
  QelRoomHistoryConstruct(&history, allocator_);
  history.count = 2;
  QelRoomHistoryEntry entries[2];
  QelRoomHistoryEntryConstruct(&entries[0], 4, 0, "", "", 2, "stopped", allocator_);
  QelRoomHistoryEntryConstruct(&entries[1], 5, 0, "alice", "alice@localhost", 0, "Thrice", allocator_);
  for (QelRoomHistoryEntry& e : entries) {
    QelVector_QelRoomHistoryEntryPushBack(&history.entries, &e);
    QelRoomHistoryEntryDestruct(&e);
  }
  listener_.history = &history;
  qel::test::PeerProcess peer({kRoomServicePython, QEL_XMPP_TEST_DIR "/QelXmppRoomServiceSlixmppOccupants.py",
                               std::to_string(prosody_->clientPort()), "coven@rooms.localhost",
                               "closed@rooms.localhost", prosody_->folder() + "/certificate.pem"},
                              prosody_->folder() + "/occupants.out");
  ASSERT_TRUE(peer.started());
  EXPECT_EQ(peer.Wait(std::chrono::seconds(60)), 0) << peer.Log();
  const std::string log = peer.Log();
  for (const char* line : {
           "alice joined [100, 110, 210] participant Toil\n",
           // The plugin counts its own self-presence among the occupants.
           "bob joined [100, 110, 210] sees ['alice', 'bob']\n",
           "alice sees bob as member participant\n",
           "alice got hello from bob\n",
           "members ['alice@localhost', 'bob@localhost']\n",
           "unique x7q\n",
           "config Room Configuration Coven\n",
           "visitor refused modify not-acceptable\n",
           "closed refused auth registration-required\n",
           "bob left unavailable [110] none ; alice sees unavailable none\n",
           "affiliation set\n",
           "history 2 [('coven@rooms.localhost', 'mediastop', 'stopped'), ('coven@rooms.localhost/alice', 'chat', "
           "'Thrice')]\n",
           "bob kicked ['307'] alice Out ; alice sees unavailable\n",
           "done\n",
       }) {
    EXPECT_NE(log.find(line), std::string::npos)
        << line << "in:\n"
        << log << ::testing::PrintToString(listener_.Calls()) << prosody_->Log();
  }
  EXPECT_TRUE(listener_.Has("setclearances coven@rooms.localhost alice@localhost bob@localhost:4"));
  EXPECT_TRUE(listener_.Has("message coven@rooms.localhost bob@localhost/phone hello active=0"))
      << ::testing::PrintToString(listener_.Calls());
  listener_.history = nullptr;
  QelRoomHistoryDestruct(&history);
}

}  // namespace
