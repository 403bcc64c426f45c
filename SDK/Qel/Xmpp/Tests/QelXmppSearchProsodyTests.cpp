// The search manager of a user logged in to prosody against two slixmpp
// directory components on prosody's component port: jabber:iq:search with
// legacy fields, a form and paging, and the advanced search, whose
// component reads our expression with its own parser and sends it back.
#include "Support/QelLoopbackPeers.h"
#include "Support/QelPeerProcess.h"
#include "Support/QelProsodyFixture.h"
#include "Support/QelRequirePeer.h"
#include "Xmpp/QelXmppSearchManagement.h"
#include "Xmpp/QelXmppSignalingConnection.h"
#include "Xmpp/QelXmppSignalingStack.h"
#include "Xmpp/Tests/QelXmppLoopbackStack.h"
#include "Xmpp/Tests/QelXmppSearchModelText.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using qel::test::SearchAll;
using qel::test::SearchAny;
using qel::test::SearchField;

class XmppSearchProsody : public qel::test::XmppLoopbackStackTest {
 protected:
  void SetUp() override {
    QEL_REQUIRE_PEER(qel::test::ProsodyFixture::kProgram);
    QEL_REQUIRE_PEER("/usr/bin/python3");
    XmppLoopbackStackTest::SetUp();
    prosody_ = std::make_unique<qel::test::ProsodyFixture>(QEL_XMPP_WORK_DIR);
    const unsigned componentPort = qel::test::FreePort();
    qel::test::ProsodyOptions options;
    options.settings = {"component_ports = { " + std::to_string(componentPort) + " }",
                        "component_interfaces = { \"127.0.0.1\" }",
                        "component_interface = \"127.0.0.1\"",
                        "Component \"search.localhost\"",
                        "  component_secret = \"directory\"",
                        "Component \"advanced.localhost\"",
                        "  component_secret = \"directory\""};
    ASSERT_TRUE(prosody_->Configure(options));
    ASSERT_TRUE(prosody_->Register("alice", "secret")) << prosody_->Log();
    ASSERT_TRUE(prosody_->Start()) << prosody_->Log();
    ASSERT_TRUE(qel::test::WaitForPort(componentPort)) << prosody_->Log();
    for (const char* kind : {"basic", "advanced"}) {
      const std::string jid = std::string(kind) == "basic" ? "search.localhost" : "advanced.localhost";
      components_.push_back(std::make_unique<qel::test::PeerProcess>(
          std::vector<std::string>{"/usr/bin/python3", QEL_XMPP_TEST_DIR "/QelXmppSlixmppDirectory.py", kind, jid,
                                   "directory", std::to_string(componentPort)},
          prosody_->folder() + "/" + kind + ".out"));
      ASSERT_TRUE(components_.back()->started());
      ASSERT_TRUE(qel::test::WaitFor([&] { return components_.back()->Log().find("ready") != std::string::npos; }))
          << components_.back()->Log() << prosody_->Log();
    }
    UseStartTls(prosody_->folder() + "/certificate.pem", "localhost");
    QelLoginCredentials credentials;
    ASSERT_NE(QelLoginCredentialsConstruct(&credentials, "alice@localhost", "secret", QEL_LOGINCREDENTIALSTYPE_Password,
                                           "", allocator_),
              nullptr);
    StartSignaling(&signaling_, &connection_, &qel::test::kSearchIgnoringHandlerOps, nullptr,
                   QelUint16(prosody_->clientPort()), "localhost", &credentials);
    QelLoginCredentialsDestruct(&credentials);
    ASSERT_TRUE(connectionBuilt_);
    ASSERT_EQ(QelXmppSignalingConnectionLogin(&connection_), QEL_XMPPLOGIN_Started);
    ASSERT_TRUE(qel::test::SearchWaitEstablished(&connection_, allocator_)) << prosody_->Log();
    ASSERT_EQ(QelXmppSearchManagementConstruct(&manager_, &connection_, nullptr, allocator_), &manager_);
    managerBuilt_ = true;
  }
  void TearDown() override {
    StopSignaling(&signaling_, &connection_);
    if (managerBuilt_) QelXmppSearchManagementDestruct(&manager_);
    components_.clear();
    prosody_.reset();
    XmppLoopbackStackTest::TearDown();
  }

  bool SearchUsers(const std::vector<std::pair<const char*, const char*>>& pairs, QelUint index, QelUint max) {
    return qel::test::SearchUsersThrough(&manager_, &recorder_, pairs, index, max, "search.localhost", allocator_);
  }

  std::unique_ptr<qel::test::ProsodyFixture> prosody_;
  std::vector<std::unique_ptr<qel::test::PeerProcess>> components_;
  QelXmppSignalingStack signaling_{};
  QelXmppSignalingConnection connection_{};
  QelXmppSearchManagement manager_{};
  bool managerBuilt_ = false;
  qel::test::SearchCallbackRecorder recorder_;
};

TEST_F(XmppSearchProsody, UserDirectoryWithLegacyFieldsFormAndPaging) {
  QelString service;
  QelStringConstructCStr(&service, "search.localhost", allocator_);
  ASSERT_TRUE(
      QelXmppSearchManagementGetFields(&manager_, &service, qel::test::SearchCallbackRecorder::Fields, &recorder_));
  QelStringDestruct(&service);
  EXPECT_EQ(recorder_.At(0),
            "search.localhost 0 first:First Name:0;last:Last Name:0;nick:Nick Name:0;email:Email Id:0;nick:Nick name:0;"
            "team:Team:0[red,blue]")
      << components_[0]->Log();

  // "first" was offered only as legacy element: the search carries it so,
  // and the answer is items, two at a time.
  ASSERT_TRUE(SearchUsers({{"first", "a"}}, 0, 2));
  EXPECT_EQ(recorder_.At(1),
            "search.localhost status 0 count 4 | jid:Jabber Id:0 !bool;first:First Name:0 !bool;last:Last Name:0 !bool;"
            "nick:Nick Name:0 !bool;email:Email Id:0 !bool | {jid=[al@localhost] first=[Alan] last=[Turing] nick=[al] "
            "email=[al@localhost]} "
            "{jid=[ada@localhost] first=[Ada] last=[Lovelace] nick=[ada] email=[ada@localhost]}")
      << components_[0]->Log();
  ASSERT_TRUE(SearchUsers({{"first", "a"}}, 2, 2));
  EXPECT_EQ(
      recorder_.At(2),
      "search.localhost status 0 count 4 | jid:Jabber Id:0 !bool;first:First Name:0 !bool;last:Last Name:0 !bool;"
      "nick:Nick Name:0 !bool;email:Email Id:0 !bool | {jid=[grace@localhost] first=[Grace] last=[Hopper] nick=[gh] "
      "email=[grace@localhost]} {jid=[kat@localhost] first=[Katherine] last=[Johnson] nick=[kat] "
      "email=[kat@localhost]}")
      << components_[0]->Log();

  // "team" and "nick" are form fields: a submitted form, a result form.
  ASSERT_TRUE(SearchUsers({{"team", "red"}, {"nick", "k"}}, 0, 5));
  EXPECT_EQ(recorder_.At(3),
            "search.localhost status 0 count 1 | nick:Nick:9 !bool;first:First:9 !bool;last:Last:9 !bool;"
            "email:Email:9 !bool;team:Team:9 !bool | "
            "{nick=[kat] first=[Katherine] last=[Johnson] email=[kat@localhost] team=[red]}")
      << components_[0]->Log();
  EXPECT_NE(components_[0]->Log().find("search [('nick', 'k'), ('team', 'red')] index 0 max 5: 1 of 1"),
            std::string::npos)
      << components_[0]->Log();
  ASSERT_TRUE(SearchUsers({{"first", "zz"}}, 0, 5));
  EXPECT_EQ(recorder_.At(4), "search.localhost status 1 count 0 |  |") << components_[0]->Log();
}

TEST_F(XmppSearchProsody, AdvancedDirectoryReadsOurExpression) {
  QelString service;
  QelStringConstructCStr(&service, "advanced.localhost", allocator_);
  ASSERT_TRUE(QelXmppSearchManagementGetFieldsAdvanced(&manager_, &service, QEL_XMPPSEARCHTYPE_Room,
                                                       qel::test::SearchCallbackRecorder::AdvancedFields, &recorder_));
  EXPECT_EQ(
      recorder_.At(0),
      "advanced.localhost type 1 status 0 name:Room name:0;created:Created:4[today,this week];members:Members:2 | "
      "name:Room name:0 !bool !multi;owner:Owner:1 !bool multi(jid:Address:0 !bool !multi) | "
      "name:Room name:0 !bool !multi")
      << components_[1]->Log();

  QelSharedPtr_QelSearchQuery query = qel::test::SearchMakeQuery(
      SearchAll({SearchField("name", "lobby & <hall>"), SearchField("members", "3", QEL_SEARCHOPERATOR_LT),
                 SearchAny({SearchField("owner", "al"), SearchField("owner", "ada", QEL_SEARCHOPERATOR_NE)})}),
      allocator_);
  QelVector_QelSharedPtr_QelSearchResultField fields;
  QelVector_QelSharedPtr_QelSearchResultFieldConstructDefault(&fields, allocator_);
  for (const char* name : {"name", "owner"}) {
    QelSharedPtr_QelSearchResultField field;
    QelSearchResultFieldConstruct(&field, name, allocator_);
    QelVector_QelSharedPtr_QelSearchResultFieldPushBack(&fields, &field);
    QelSharedPtr_QelSearchResultFieldDestruct(&field);
  }
  QelVector_QelSharedPtr_QelSearchSortKey keys;
  QelVector_QelSharedPtr_QelSearchSortKeyConstructDefault(&keys, allocator_);
  QelSharedPtr_QelSearchFieldRef ref;
  QelSearchFieldRefConstruct(&ref, "name", allocator_);
  QelSharedPtr_QelSearchSortKey key;
  QelSearchSortKeyConstruct(&key, &ref, allocator_);
  QelSearchSortKeySetDirection(&key, QEL_SEARCHSORTDIRECTION_Descending);
  QelVector_QelSharedPtr_QelSearchSortKeyPushBack(&keys, &key);
  QelRoomSearchRequest request;
  ASSERT_NE(
      QelRoomSearchRequestConstructWithService(&request, &service, &query, &fields, &keys, 10,
                                               qel::test::SearchCallbackRecorder::RoomResult, &recorder_, allocator_),
      nullptr);
  ASSERT_TRUE(QelXmppSearchManagementSendRequestAdvanced(&manager_, &request, QEL_XMPPSEARCHTYPE_Room, 20, 10));
  EXPECT_EQ(recorder_.At(1),
            "advanced.localhost status 0 count 3 | seen:Seen:0 !bool !multi;owner:Owner:1 !bool !multi(jid:Address:0 "
            "!bool !multi) | "
            "{seen#1=[and(name=lobby & <hall> -,members=3 LT,or(owner=al -,owner=ada NE))] "
            "paging#1=[20 10,name,owner,name descending] owner#2={jid#1=[al@localhost]}{jid#1=[ada@localhost]}}")
      << components_[1]->Log();

  QelRoomSearchRequestDestruct(&request);
  QelSharedPtr_QelSearchSortKeyDestruct(&key);
  QelSharedPtr_QelSearchFieldRefDestruct(&ref);
  QelVector_QelSharedPtr_QelSearchSortKeyDestruct(&keys);
  QelVector_QelSharedPtr_QelSearchResultFieldDestruct(&fields);
  QelSharedPtr_QelSearchQueryDestruct(&query);
  QelStringDestruct(&service);
}

}  // namespace
