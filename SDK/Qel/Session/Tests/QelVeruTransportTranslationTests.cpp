#include "Session/QelVeruAccessors.h"
#include "Session/QelVeruTransportTranslation.h"
#include "Session/Tests/QelVeruTestSupport.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using qel::test::CountingAllocator;

class VeruTransportTest : public ::testing::Test {
 protected:
  // The first component of a one-connection document.
  const QelVeruComponent* ReadComponent(const std::string& component) {
    document_ = qel::test::Read(
        qel::test::Document("<connections id=\"1\" type=\"audio\" profile=\"AVP\">" + component + "</connections>"),
        allocator_);
    if (document_ == nullptr) return nullptr;
    const auto* connections = QelVeruCapabilitiesContentGetConnections(QelVeruCapabilitiesGetContent(document_));
    return QelVeruConnectionContentGetComponent(QelVeruConnectionGetContent(connections->begin))->begin;
  }
  void TearDown() override {
    if (document_ != nullptr) QelVeruCapabilitiesDelete(document_);
  }

  CountingAllocator allocator_;
  qel::test::TestTransports transports_{allocator_};
  QelVeruCapabilities* document_ = nullptr;
};

TEST_F(VeruTransportTest, ComponentTypesCompareExactly) {
  const struct {
    const char* type;
    bool accepted;
    QelMediaComponentKind kind;
  } cases[] = {{"RTP", true, QEL_MEDIACOMPONENTKIND_Rtp},
               {"RTCP/AVPF", true, QEL_MEDIACOMPONENTKIND_Rtcp},
               {"rtcp/avpf", false, QEL_MEDIACOMPONENTKIND_Rtp},
               {"RTCP", false, QEL_MEDIACOMPONENTKIND_Rtp}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    const QelVeruComponent* veru = ReadComponent(std::string("<component type=\"") + c.type + "\"/>");
    ASSERT_NE(veru, nullptr);
    QelMediaComponent component;
    const bool read = QelMediaComponentConstructFromVeru(&component, veru, transports_.manager(), allocator_);
    EXPECT_EQ(read, c.accepted);
    if (read) {
      EXPECT_EQ(component.kind, c.kind);
      QelMediaComponentDestruct(&component);
    }
    TearDown();
    document_ = nullptr;
  }
}

TEST_F(VeruTransportTest, RtcpComponentIsWrittenWithItsProfileName) {
  QelMediaComponent component;
  QelMediaComponentConstruct(&component, QEL_MEDIACOMPONENTKIND_Rtcp, nullptr, allocator_);
  QelVeruComponent veru;
  ASSERT_NE(QelVeruComponentConstructFromGeneric(&veru, &component, allocator_), nullptr);
  EXPECT_STREQ(QelStringCStr(QelVeruComponentAttrsGetType(QelVeruComponentGetAttributes(&veru))), "RTCP/AVPF");
  EXPECT_NE(QelVeruComponentContentGetAddress(QelVeruComponentGetContent(&veru)), nullptr);
  QelVeruComponentDestruct(&veru);
  QelMediaComponentDestruct(&component);
}

TEST_F(VeruTransportTest, AddressesThatDoNotTranslateAreSkipped) {
  const QelVeruComponent* veru = ReadComponent(
      "<component type=\"RTP\">"
      "<address transport=\"UDP\"><value>192.0.2.1:1</value></address>"
      "<address transport=\"SCTP\"><value>192.0.2.1:2</value></address>"
      "<address><value>192.0.2.1:3</value></address>"
      "<address transport=\"UDP\" type=\"martian\"><value>192.0.2.1:4</value></address>"
      "<address transport=\"UDP\" related=\"nowhere\"><value>192.0.2.1:5</value></address>"
      "<address transport=\"UDP\"><value>not an address</value></address>"
      "<address transport=\"UDP\" type=\"relay\" connectionMode=\"Simultaneous Open\" defaultAddr=\"false\">"
      "<value>192.0.2.1:7</value></address>"
      "</component>");
  ASSERT_NE(veru, nullptr);
  QelMediaComponent component;
  ASSERT_NE(QelMediaComponentConstructFromVeru(&component, veru, transports_.manager(), allocator_), nullptr);
  ASSERT_EQ(QelVector_QelTransportAddressSize(&component.addresses), 2u);
  EXPECT_EQ(component.addresses.begin[0].socketAddress.port, 1);
  EXPECT_EQ(component.addresses.begin[1].socketAddress.port, 7);
  EXPECT_EQ(*QelTransportAddressGetType(component.addresses.begin + 1), QEL_TRANSPORTADDRESSTYPE_Relay);
  EXPECT_EQ(*QelTransportAddressGetConnectionMode(component.addresses.begin + 1), QEL_TRANSPORTCONNECTIONMODE_So);
  EXPECT_FALSE(QelTransportAddressGetDefaultCandidate(component.addresses.begin + 1));
  QelMediaComponentDestruct(&component);
}

TEST_F(VeruTransportTest, PassiveConnectionModeIsWrittenByNameAndReadBack) {
  QelTransportAddress address;
  ASSERT_NE(QelTransportAddressConstructFromString(&address, transports_.udp(), "198.51.100.2:80", 15), nullptr);
  QelTransportAddressSetConnectionMode(&address, QEL_TRANSPORTCONNECTIONMODE_Pass);
  QelVeruAddress veru;
  ASSERT_TRUE(QelVeruAddressConstructFromGeneric(&veru, &address, allocator_));
  EXPECT_STREQ(QelVeruAddressGetTransport(&veru), "UDP");
  ASSERT_NE(QelVeruAddressGetConnectionMode(&veru), nullptr);
  EXPECT_EQ(*QelVeruAddressGetConnectionMode(&veru), 1u);  // "Passive"
  QelTransportAddress read;
  ASSERT_TRUE(QelTransportAddressConstructFromVeru(&read, &veru, transports_.manager(), allocator_));
  EXPECT_EQ(*QelTransportAddressGetConnectionMode(&read), 2u);
  QelTransportAddressDestruct(&read);
  QelTransportAddressSetConnectionMode(&address, 7);
  QelVeruAddress refused;
  EXPECT_FALSE(QelVeruAddressConstructFromGeneric(&refused, &address, allocator_));
  QelVeruAddressDestruct(&veru);
  QelTransportAddressDestruct(&address);
}

TEST_F(VeruTransportTest, MasterKeysTravelAsBase64) {
  QelUint8 key[30];
  QelUint8 salt[14];
  std::memset(key, 0xA5, sizeof key);
  std::memset(salt, 0, sizeof salt);
  QelMasterKey master;
  QelMasterKeyConstruct(&master, salt, sizeof salt, key, sizeof key, allocator_);
  QelVeruMasterKey veru;
  ASSERT_NE(QelVeruMasterKeyConstructFromGeneric(&veru, &master, allocator_), nullptr);
  const QelVeruMasterKeyContent* content = QelVeruMasterKeyGetContent(&veru);
  EXPECT_EQ(QelStringLength(QelVeruMasterKeyContentGetKey(content)), 40u);
  EXPECT_EQ(QelStringLength(QelVeruMasterKeyContentGetSalt(content)), 20u);
  EXPECT_EQ(QelVeruMasterKeyGetLifeTime(&veru), nullptr);
  EXPECT_EQ(QelVeruMasterKeyGetMki(&veru), nullptr);
  QelMasterKey read;
  ASSERT_NE(QelMasterKeyConstructFromVeru(&read, &veru, allocator_), nullptr);
  EXPECT_EQ(read.keyLength, 30);
  EXPECT_EQ(read.saltLength, 14);
  EXPECT_EQ(read.lifetime, 0);
  EXPECT_FALSE(read.mkiPresent);
  EXPECT_TRUE(QelStringEqual(&read.key, &master.key));
  QelMasterKeyDestruct(&read);
  QelVeruMasterKeyDestruct(&veru);
  QelMasterKeyDestruct(&master);
}

TEST_F(VeruTransportTest, KeysThatAreNotBase64AreLeftOut) {
  const QelVeruCapabilities* document =
      qel::test::Read(qel::test::Document("<connections id=\"1\" type=\"audio\" profile=\"AVP\"><srtp>"
                                          "<keys><salt>AAAA</salt><key>not base64!</key></keys>"
                                          "<keys><salt>AAAA</salt><key>AQID</key><lifeTime>1024</lifeTime></keys>"
                                          "<keys><salt>AAA</salt><key>AQID</key></keys>"
                                          "</srtp></connections>"),
                      allocator_);
  ASSERT_NE(document, nullptr);
  const auto* connections = QelVeruCapabilitiesContentGetConnections(QelVeruCapabilitiesGetContent(document));
  QelVector_QelMasterKey keys;
  QelVector_QelMasterKeyConstructDefault(&keys, allocator_);
  EXPECT_TRUE(QelMediaSrtpConstructFromVeru(&keys, QelVeruConnectionGetSrtp(connections->begin), allocator_));
  ASSERT_EQ(QelVector_QelMasterKeySize(&keys), 1u);
  EXPECT_EQ(keys.begin->keyLength, 3);
  EXPECT_EQ(keys.begin->saltLength, 3);
  EXPECT_EQ(keys.begin->lifetime, 1024);
  QelVector_QelMasterKeyDestruct(&keys);
  QelVeruCapabilitiesDelete(const_cast<QelVeruCapabilities*>(document));
}

TEST_F(VeruTransportTest, AuthenticationWithoutTagLengthWritesNone) {
  QelMediaAuthentication record;
  QelMediaAuthenticationConstruct(&record, "HMAC-SHA1", allocator_);
  QelMediaAuthenticationSetKeyLength(&record, 160);
  QelVeruAuthentication veru;
  ASSERT_NE(QelVeruAuthenticationConstructFromGeneric(&veru, &record, allocator_), nullptr);
  const QelVeruAuthenticationContent* content = QelVeruAuthenticationGetContent(&veru);
  EXPECT_EQ(QelVeruAuthenticationContentGetTagLength(content), nullptr);
  EXPECT_EQ(QelVeruAuthenticationContentGetMode(content), nullptr);
  EXPECT_EQ(*QelVeruAuthenticationContentGetKeyLength(content), 160u);
  QelVeruAuthenticationDestruct(&veru);
  QelMediaAuthenticationDestruct(&record);
}

TEST(VeruTranslationModule, StartsAndRegistersItsCategory) {
  ASSERT_TRUE(QelVeruTranslationInitialize());
  EXPECT_EQ(QelVeruTranslationGetLogCategory(), QelLogCategoryFind("QelVeru"));
  EXPECT_GE(QelVeruTranslationGetLogCategory(), 0);
  QelVeruTranslationUninitialize();
}

}  // namespace
