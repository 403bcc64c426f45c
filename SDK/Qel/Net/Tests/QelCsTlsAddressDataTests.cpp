#include "Net/QelCsTlsTransportAddressData.h"

#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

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
  ASSERT_TRUE(QelCsTlsTransportAddressDataSetTlsInfo(&data_, nullptr, S("ignored"), S("ignored"), nullptr, nullptr, 0, 0));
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
