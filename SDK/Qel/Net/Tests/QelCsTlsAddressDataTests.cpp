#include "Net/QelCsTlsTransportAddressData.h"

#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace qel::test {
namespace {

class CsTlsAddressData : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(QelCsTlsTransportAddressDataConstruct(&data_, allocator_), nullptr); }
  void TearDown() override {
    QelCsTlsTransportAddressDataDestruct(&data_);
    for (int i = 0; i < used_; ++i) QelStringDestruct(&strings_[i]);
  }
  const QelString* S(const char* text) {
    QelString* string = &strings_[used_++];
    QelStringConstructCStr(string, text, allocator_);
    return string;
  }
  static std::string Text(const QelString& string) { return QelStringCStr(&string); }

  CountingAllocator allocator_;
  QelCsTlsTransportAddressData data_;
  QelString strings_[16];
  int used_ = 0;
};

TEST_F(CsTlsAddressData, TlsInfoKeepsCertificateKeyAndPasswordTogether) {
  EXPECT_FALSE(QelCsTlsTransportAddressDataSetTlsInfo(&data_, S("c.pem"), nullptr, nullptr, nullptr, nullptr, 0, 0));
  EXPECT_EQ(Text(data_.certificate), "");
  ASSERT_TRUE(
      QelCsTlsTransportAddressDataSetTlsInfo(&data_, S("c.pem"), S("k.pem"), S("secret"), S("ca.pem"), S("PEM"), 1, 1));
  EXPECT_EQ(Text(data_.certificate), "c.pem");
  EXPECT_EQ(Text(data_.privateKey), "k.pem");
  EXPECT_EQ(Text(data_.privateKeyPassword), "secret");
  EXPECT_EQ(Text(data_.authorityList), "ca.pem");
  EXPECT_EQ(Text(data_.authorityString), "PEM");
  EXPECT_EQ(data_.requireClientCertificate, 1);
  EXPECT_EQ(data_.verifyServerCertificate, 1);
  ASSERT_TRUE(
      QelCsTlsTransportAddressDataSetTlsInfo(&data_, nullptr, S("ignored"), S("ignored"), nullptr, nullptr, 0, 0));
  EXPECT_EQ(Text(data_.certificate), "");
  EXPECT_EQ(Text(data_.privateKey), "");
  EXPECT_EQ(Text(data_.privateKeyPassword), "");
  EXPECT_EQ(Text(data_.authorityString), "");
  EXPECT_EQ(data_.verifyServerCertificate, 0);
}

TEST_F(CsTlsAddressData, RequirementsNeedAnAuthorityListNotJustAString) {
  EXPECT_FALSE(QelCsTlsTransportAddressDataSetTlsInfo(&data_, nullptr, nullptr, nullptr, nullptr, S("PEM"), 0, 1));
  EXPECT_FALSE(QelCsTlsTransportAddressDataSetTlsInfo(&data_, nullptr, nullptr, nullptr, nullptr, S("PEM"), 1, 0));
  EXPECT_EQ(data_.verifyServerCertificate, 0);
  EXPECT_EQ(data_.requireClientCertificate, 0);
  EXPECT_TRUE(QelCsTlsTransportAddressDataSetTlsInfo(&data_, nullptr, nullptr, nullptr, S("ca.pem"), nullptr, 0, 1));
}

TEST_F(CsTlsAddressData, CipherListSetAndCleared) {
  ASSERT_TRUE(QelCsTlsTransportAddressDataSetCipherList(&data_, S("HIGH")));
  EXPECT_EQ(Text(data_.cipherList), "HIGH");
  ASSERT_TRUE(QelCsTlsTransportAddressDataSetCipherList(&data_, nullptr));
  EXPECT_EQ(Text(data_.cipherList), "");
}

TEST_F(CsTlsAddressData, PreSharedKeyIsDecodedFromBase64) {
  ASSERT_TRUE(QelCsTlsTransportAddressDataSetPreSharedKey(&data_, S("AAECAwQFBgcICQoLDA0ODw=="), S("endpoint-7"),
                                                          S("conference")));
  ASSERT_EQ(data_.preSharedKey.length, 16u);
  for (QelUint i = 0; i < 16; ++i) EXPECT_EQ(data_.preSharedKey.data[i], i);
  EXPECT_EQ(Text(data_.pskIdentity), "endpoint-7");
  EXPECT_EQ(Text(data_.pskHint), "conference");
  EXPECT_FALSE(QelCsTlsTransportAddressDataSetPreSharedKey(&data_, S("not base64!"), S("id"), nullptr));
  EXPECT_EQ(data_.preSharedKey.length, 0u);
  EXPECT_EQ(Text(data_.pskHint), "");
  ASSERT_TRUE(QelCsTlsTransportAddressDataSetPreSharedKey(&data_, S(""), S("id"), S("hint")));
  EXPECT_EQ(data_.preSharedKey.length, 0u);
  ASSERT_TRUE(QelCsTlsTransportAddressDataSetPreSharedKey(&data_, nullptr, S("ignored"), S("ignored")));
  EXPECT_EQ(Text(data_.pskIdentity), "");
  EXPECT_EQ(Text(data_.pskHint), "");
}

}  // namespace
}  // namespace qel::test

namespace qel::test {
namespace {

TEST(CsTlsAddressDataCopy, EverySettingIsCopiedAndTheKeyGetsItsOwnBlock) {
  ForEachRefusal([](RefusingAllocator& allocator) {
    QelCsTlsTransportAddressData source;
    if (QelCsTlsTransportAddressDataConstruct(&source, allocator) == nullptr) return;
    const bool filled = QelStringAssignCStr(&source.certificate, "c.pem") != nullptr &&
                        QelStringAssignCStr(&source.hostName, "server.test") != nullptr &&
                        QelStringAssignCStr(&source.pskIdentity, "endpoint-7") != nullptr &&
                        QelDataBufferReserveEmpty(&source.preSharedKey, 4, allocator);
    if (filled) {
      std::memcpy(source.preSharedKey.data, "\x01\x02\x03\x04", 4);
      source.preSharedKey.length = 4;
      source.tls12Only = 1;
      source.checkHostName = 1;
      QelCsTlsTransportAddressData copy;
      if (QelCsTlsTransportAddressDataConstructCopy(&copy, &source) != nullptr) {
        EXPECT_STREQ(QelStringCStr(&copy.certificate), "c.pem");
        EXPECT_STREQ(QelStringCStr(&copy.hostName), "server.test");
        EXPECT_STREQ(QelStringCStr(&copy.pskIdentity), "endpoint-7");
        EXPECT_EQ(copy.tls12Only, 1);
        EXPECT_EQ(copy.checkHostName, 1);
        ASSERT_EQ(copy.preSharedKey.length, 4u);
        EXPECT_NE(copy.preSharedKey.data, source.preSharedKey.data);
        EXPECT_EQ(std::memcmp(copy.preSharedKey.data, "\x01\x02\x03\x04", 4), 0);
        QelCsTlsTransportAddressDataDestruct(&copy);
      }
    }
    QelCsTlsTransportAddressDataDestruct(&source);
  });
}

TEST(CsTlsAddressDataHost, HostPartOfAnAddressText) {
  const struct {
    const char* text;
    const char* host;
  } cases[] = {
      {"server.test:443", "server.test"}, {"server.test", "server.test"}, {"[2001:db8::5]:443", "[2001:db8::5]"},
      {"[2001:db8::5]", "[2001:db8::5]"}, {"2001:db8::5", "2001:db8::5"}, {"127.0.0.1:8443", "127.0.0.1"},
  };
  CountingAllocator allocator;
  QelCsTlsTransportAddressData data;
  ASSERT_NE(QelCsTlsTransportAddressDataConstruct(&data, allocator), nullptr);
  for (const auto& c : cases) {
    ASSERT_TRUE(QelCsTlsTransportAddressDataSetHostFromAddressText(&data, c.text));
    EXPECT_STREQ(QelStringCStr(&data.hostName), c.host) << c.text;
  }
  QelCsTlsTransportAddressDataDestruct(&data);
}

}  // namespace
}  // namespace qel::test
