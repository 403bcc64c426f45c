#include "Os/Tests/QelOsTestRuntime.h"
#include "Support/QelTestAllocators.h"
#include "Xmpp/Bindings/QelXmppClient.h"
#include "Xmpp/Private/QelXmppIqIds.h"
#include "Xmpp/QelXmppIqMessage.h"
#include "Xmpp/QelXmppModule.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class QelXmppIqIdsTest : public qel::test::OsRuntimeTest {
 protected:
  void SetUp() override {
    OsRuntimeTest::SetUp();
    ASSERT_TRUE(QelXmppInitialize());
    ASSERT_NE(QelXmppIqIdsConstruct(&ids_, allocator_), nullptr);
    ASSERT_TRUE(QelXmppIqIdsSetAccount(&ids_, "al@example.org", "example.org"));
  }
  void TearDown() override {
    QelXmppIqIdsDestruct(&ids_);
    QelXmppUninitialize();
    OsRuntimeTest::TearDown();
  }

  std::string Write(QelUint number, const char* to) {
    QelString text, id;
    QelStringConstructCStr(&text, to != nullptr ? to : "", allocator_);
    QelStringConstructDefault(&id, allocator_);
    EXPECT_TRUE(QelXmppIqIdsWrite(&ids_, number, to != nullptr ? &text : nullptr, &id));
    std::string written = QelStringCStr(&id);
    QelStringDestruct(&id);
    QelStringDestruct(&text);
    return written;
  }

  QelUint Check(const std::string& id, const char* from) {
    QelString idText, fromText;
    QelStringConstructCStr(&idText, id.c_str(), allocator_);
    QelStringConstructCStr(&fromText, from != nullptr ? from : "", allocator_);
    const QelUint number = QelXmppIqIdsCheck(&ids_, &idText, from != nullptr ? &fromText : nullptr);
    QelStringDestruct(&fromText);
    QelStringDestruct(&idText);
    return number;
  }

  qel::test::CountingAllocator allocator_;
  QelXmppIqIds ids_;
};

TEST_F(QelXmppIqIdsTest, AnAnswerMatchesOnlyFromThePartyAsked) {
  struct Case {
    const char* to;
    const char* from;
    bool matches;
  };
  const Case cases[] = {
      // The server answers for the account in any of its three spellings.
      {nullptr, nullptr, true},
      {nullptr, "example.org", true},
      {nullptr, "al@example.org", true},
      {"example.org", nullptr, true},
      {"al@example.org", "example.org", true},
      {"bo@example.org/phone", "bo@example.org/phone", true},
      // Anyone else cannot answer a request to the server, nor for another.
      {nullptr, "bo@example.org/phone", false},
      {"example.org", "evil.example", false},
      {"bo@example.org/phone", "bo@example.org/laptop", false},
      {"bo@example.org/phone", "example.org", false},
      {"bo@example.org/phone", nullptr, false},
  };
  for (const Case& c : cases) {
    const std::string id = Write(41, c.to);
    EXPECT_EQ(Check(id, c.from), c.matches ? 41u : 0u)
        << id << " to " << (c.to ? c.to : "-") << " from " << (c.from ? c.from : "-");
  }
}

TEST_F(QelXmppIqIdsTest, IdsCannotBeGuessedOrAltered) {
  const std::string id = Write(7, nullptr);
  EXPECT_EQ(Check(id, nullptr), 7u);
  std::string otherNumber = id;
  otherNumber[0] = '8';
  std::string otherTag = id;
  otherTag.back() = otherTag.back() == '0' ? '1' : '0';
  for (const std::string& forged :
       {std::string("7"), std::string("1"), otherNumber, otherTag, "0" + id, id + "0", id.substr(0, id.size() - 1),
        std::string("4294967303") + id.substr(1), std::string("")}) {
    EXPECT_EQ(Check(forged, nullptr), 0u) << forged;
  }
  // Another stream's key gives other tags.
  QelXmppIqIds other;
  ASSERT_NE(QelXmppIqIdsConstruct(&other, allocator_), nullptr);
  QelString text;
  QelStringConstructDefault(&text, allocator_);
  ASSERT_TRUE(QelXmppIqIdsWrite(&other, 7, nullptr, &text));
  EXPECT_NE(std::string(QelStringCStr(&text)), id);
  QelStringDestruct(&text);
  QelXmppIqIdsDestruct(&other);
}

TEST_F(QelXmppIqIdsTest, TheRequestCarriesItsIdAndTheAnswerYieldsItsNumber) {
  QelXmppIq* built = QelXmppClientIqCreateFromXmlString(
      "<iq xmlns='jabber:client' type='get' id='mine' to='example.org'><ping xmlns='urn:xmpp:ping'/></iq>", allocator_);
  ASSERT_NE(built, nullptr);
  QelXmppIqRequestMessage message;
  QelXmppIqRequestMessageConstruct(&message, built, &ids_, 0, false);
  message.base.ops->setTransactionNumber(&message.base, 12);
  EXPECT_EQ(message.base.ops->getTransactionNumber(&message.base), 12u);
  QelString text;
  QelStringConstructDefault(&text, allocator_);
  ASSERT_TRUE(message.base.ops->serialize(&message.base, &text));
  const std::string written = QelStringCStr(&text);
  const QelSizeT at = written.find("id=\"12-");
  ASSERT_NE(at, std::string::npos) << written;
  const std::string id = written.substr(at + 4, written.find('"', at + 4) - at - 4);
  QelXmppIqRequestMessageDestruct(&message);

  for (const auto& [from, number] : {std::pair<std::string, QelUint>{"example.org", 12}, {"bo@example.org", 0}}) {
    const std::string xml = "<iq xmlns='jabber:client' type='result' id='" + id + "' from='" + from + "'/>";
    QelXmppIq* result = QelXmppClientIqCreateFromXmlString(xml.c_str(), allocator_);
    ASSERT_NE(result, nullptr);
    QelXmppIqResponseMessage response;
    QelXmppIqResponseMessageConstruct(&response, result, &ids_, false);
    EXPECT_EQ(response.base.ops->getTransactionNumber(&response.base), number) << from;
    QelXmppIqResponseMessageDestruct(&response);
    QelXmppClientIqDelete(result);
  }
  QelStringDestruct(&text);
  QelXmppClientIqDelete(built);
}

}  // namespace
