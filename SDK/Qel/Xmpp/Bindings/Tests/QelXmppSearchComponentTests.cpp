// slixmpp as an external component of a live prosody, playing the search
// services the client uses: our user search requests (the empty request for
// the fields, then a paged search by family name) and our advanced search
// request are accepted by it through the server, and its answers (legacy
// fields with an extended form, paged items, a prepared advanced result)
// are read by our bindings.
#include "Support/QelLoopbackPeers.h"
#include "Support/QelPeerProcess.h"
#include "Support/QelProsodyFixture.h"
#include "Support/QelRequirePeer.h"
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"
#include "Support/QelXmppRawClient.h"
#include "Xmpp/Bindings/QelXmppAdvancedSearch.h"
#include "Xmpp/Bindings/QelXmppNamespaces.h"
#include "Xmpp/Bindings/QelXmppSearch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

namespace {

using qel::test::CountingAllocator;
using qel::test::PeerProcess;
using qel::test::Written;
using qel::test::XmppElementIn;
using qel::test::XmppRawClient;

constexpr const char* kSearchComponentPython = "/usr/bin/python3";
constexpr const char* kSearchComponentJid = "search.localhost";
constexpr const char* kSearchComponentSecret = "s3cret";

// The prepared answer of the advanced search service.
constexpr const char* kSearchComponentAdvancedResult =
    "<query xmlns='" QEL_XMPP_NAMESPACE_ADVANCED_SEARCH
    "'><result count='1'><reported><fielddescription name='name' "
    "desc='Name' type='simple' isBool='false' multivalue='false'/></reported><record><recordfield name='name' "
    "count='1'><value>alpha</value></recordfield></record></result></query>";

std::string SearchComponentText(const QelString* text) {
  return text != nullptr ? std::string(QelStringCStr(text), text->length) : "-";
}

class XmppSearchComponent : public ::testing::Test {
 protected:
  void SetUp() override {
    QEL_REQUIRE_PEER(qel::test::ProsodyFixture::kProgram);
    QEL_REQUIRE_PEER(kSearchComponentPython);
    prosody_ = std::make_unique<qel::test::ProsodyFixture>(QEL_XMPP_WORK_DIR);
    const unsigned componentPort = qel::test::FreePort();
    qel::test::ProsodyOptions options;
    options.settings = {"c2s_require_encryption = false",
                        "allow_unencrypted_plain_auth = true",
                        "component_ports = { " + std::to_string(componentPort) + " }",
                        "component_interfaces = { \"127.0.0.1\" }",
                        std::string("Component \"") + kSearchComponentJid + "\"",
                        std::string("  component_secret = \"") + kSearchComponentSecret + "\""};
    ASSERT_TRUE(prosody_->Configure(options));
    ASSERT_TRUE(prosody_->Register("alice", "secret"));
    ASSERT_TRUE(prosody_->Start()) << prosody_->Log();
    ASSERT_TRUE(qel::test::WaitForPort(componentPort)) << prosody_->Log();
    const std::string answer = prosody_->folder() + "/advanced-result.xml";
    std::ofstream(answer) << kSearchComponentAdvancedResult;
    component_ = std::make_unique<PeerProcess>(
        std::vector<std::string>{kSearchComponentPython, std::string(QEL_XMPP_TEST_DIR) + "/QelXmppSearchComponent.py",
                                 kSearchComponentJid, kSearchComponentSecret, std::to_string(componentPort), answer},
        prosody_->folder() + "/component.out");
    for (int tries = 0; tries < 100 && component_->Log().find("ready") == std::string::npos; ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_NE(component_->Log().find("ready"), std::string::npos) << component_->Log() << prosody_->Log();
  }
  void TearDown() override {
    component_.reset();
    prosody_.reset();
  }

  // The query the service answers to an iq of `type` holding `query`.
  std::string Ask(XmppRawClient* client, const char* type, const std::string& query) {
    EXPECT_TRUE(client->Send(std::string("<iq type='") + type + "' id='q' to='" + kSearchComponentJid + "'>" + query +
                             "</iq>"));
    const std::string reply = client->Until("</iq>");
    EXPECT_NE(reply.find("type='result'"), std::string::npos) << reply << component_->Log();
    return XmppElementIn(reply, "query");
  }

  std::unique_ptr<qel::test::ProsodyFixture> prosody_;
  std::unique_ptr<PeerProcess> component_;
};

TEST_F(XmppSearchComponent, OurSearchesAreAnsweredAndTheAnswersRead) {
  CountingAllocator allocator;
  XmppRawClient client(prosody_->clientPort());
  ASSERT_TRUE(client.LogIn("alice", "secret", "desk")) << prosody_->Log();

  // The fields: the empty request, answered with the legacy fields and a form.
  QelXmppSearchQuery request;
  ASSERT_NE(QelXmppSearchQueryConstructDefault(&request, allocator), nullptr);
  const std::string empty =
      Written([&](QelString* o) { return QelXmppSearchQuerySerializeRoot(&request, 0, o); }, allocator);
  QelXmppSearchQueryDestruct(&request);
  QelXmppSearchQuery* fields = QelXmppSearchQueryParseString(Ask(&client, "get", empty).c_str(), allocator);
  ASSERT_NE(fields, nullptr);
  const QelXmppSearchQueryChoice* offered = QelXmppSearchQueryContentGetChoice(QelXmppSearchQueryGetContent(fields));
  ASSERT_NE(QelXmppSearchQueryChoiceGetFields(offered), nullptr);
  EXPECT_NE(QelXmppSearchQueryFieldsGetX(QelXmppSearchQueryChoiceGetFields(offered)), nullptr);
  QelXmppSearchQueryDelete(fields);

  // A search by family name, two to a page: the first page of three.
  QelXmppSearchQueryChoice choice;
  ASSERT_NE(QelXmppSearchQueryChoiceConstructFields(&choice, allocator), nullptr);
  ASSERT_NE(QelXmppSearchQueryChoiceSetLastCStr(&choice, "Capulet"), nullptr);
  ASSERT_NE(QelXmppSearchQueryConstruct(&request, &choice, allocator), nullptr);
  QelXmppSearchQueryChoiceDestruct(&choice);
  QelXmppResultSetManagementSet page;
  ASSERT_NE(QelXmppResultSetManagementSetConstructDefault(&page, allocator), nullptr);
  ASSERT_NE(QelXmppResultSetManagementSetSetMax(&page, 2), nullptr);
  ASSERT_NE(QelXmppSearchQuerySetSet(&request, &page), nullptr);
  QelXmppResultSetManagementSetDestruct(&page);
  const std::string search =
      Written([&](QelString* o) { return QelXmppSearchQuerySerializeRoot(&request, 0, o); }, allocator);
  QelXmppSearchQueryDestruct(&request);
  QelXmppSearchQuery* found = QelXmppSearchQueryParseString(Ask(&client, "set", search).c_str(), allocator);
  ASSERT_NE(found, nullptr);
  const QelXmppSearchQueryContent* content = QelXmppSearchQueryGetContent(found);
  const QelVector_QelXmppSearchItemType* items =
      QelXmppSearchQueryChoiceGetItems(QelXmppSearchQueryContentGetChoice(content));
  ASSERT_NE(items, nullptr);
  std::string names;
  for (const QelXmppSearchItemType* item = items->begin; item != items->end; ++item) {
    names += SearchComponentText(QelXmppSearchItemTypeGetJid(item)) + " ";
  }
  EXPECT_EQ(names, "juliet@capulet.lit tybalt@capulet.lit ");
  const QelXmppResultSetManagementSet* set =
      QelXmppSearchQueryResultSetGetSet(QelXmppSearchQueryContentGetResultSet(content));
  ASSERT_NE(set, nullptr);
  ASSERT_NE(QelXmppResultSetManagementSetGetCount(set), nullptr);
  EXPECT_EQ(*QelXmppResultSetManagementSetGetCount(set), 3);
  QelXmppSearchQueryDelete(found);

  // The advanced search: our get-fields request, the prepared result back.
  QelXmppAdvancedSearchGetFieldsType getfields;
  ASSERT_NE(QelXmppAdvancedSearchGetFieldsTypeConstructDefault(&getfields, allocator), nullptr);
  QelXmppAdvancedSearchQueryChoice which;
  ASSERT_NE(QelXmppAdvancedSearchQueryChoiceConstructGetfields(&which, &getfields, allocator), nullptr);
  QelXmppAdvancedSearchGetFieldsTypeDestruct(&getfields);
  QelXmppAdvancedSearchQuery advanced;
  ASSERT_NE(QelXmppAdvancedSearchQueryConstruct(&advanced, &which, allocator), nullptr);
  QelXmppAdvancedSearchQueryChoiceDestruct(&which);
  const std::string asked =
      Written([&](QelString* o) { return QelXmppAdvancedSearchQuerySerializeDocument(&advanced, 0, o); }, allocator);
  QelXmppAdvancedSearchQueryDestruct(&advanced);
  QelXmppAdvancedSearchQuery* result =
      QelXmppAdvancedSearchQueryCreateFromXmlString(Ask(&client, "get", asked).c_str(), 0, allocator);
  ASSERT_NE(result, nullptr);
  EXPECT_STREQ(QelXmppAdvancedSearchQueryChoiceWhichToCStr(
                   QelXmppAdvancedSearchQueryChoiceGetWhich(QelXmppAdvancedSearchQueryGetChoice(result))),
               "result");
  QelXmppAdvancedSearchQueryDelete(result);
}

}  // namespace
