// The RFC key-derivation vectors end to end: the plug-in protects a packet
// under the RFC's master key, and the result must be the packet that the
// RFC's session keys give when SRTP is computed independently (OpenSSL's
// AES-CTR and HMAC-SHA1); the plug-in must also unprotect that packet.
#include "Rtp/Tests/QelSrtpTestSupport.h"
#include "Support/QelTestAllocators.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace {

using qel::srtp::test::Bytes;
using qel::srtp::test::FromHex;
using qel::srtp::test::kSuites;
using qel::srtp::test::RtpPacket;
using qel::srtp::test::Suite;
using qel::srtp::test::ToHex;

struct SessionKeys {
  Bytes cipherKey;
  Bytes salt;
  Bytes authKey;
};

// RFC 3711 section 3.3 and 4, for roll-over counter 0.
Bytes ProtectIndependently(const Bytes& packet, const SessionKeys& keys, QelSizeT tagLength) {
  Bytes iv(16, 0);
  std::copy(keys.salt.begin(), keys.salt.end(), iv.begin());
  for (int i = 0; i < 4; ++i) iv[4 + i] ^= packet[8 + i];  // SSRC
  iv[12] ^= packet[2];                                     // sequence number (index, ROC 0)
  iv[13] ^= packet[3];
  Bytes result = packet;
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  const EVP_CIPHER* cipher = keys.cipherKey.size() == 16 ? EVP_aes_128_ctr() : EVP_aes_256_ctr();
  int written = 0;
  EXPECT_EQ(EVP_EncryptInit_ex(context, cipher, nullptr, keys.cipherKey.data(), iv.data()), 1);
  EXPECT_EQ(EVP_EncryptUpdate(context, result.data() + 12, &written, packet.data() + 12,
                              static_cast<int>(packet.size() - 12)),
            1);
  EVP_CIPHER_CTX_free(context);
  Bytes authenticated = result;
  authenticated.insert(authenticated.end(), 4, 0);  // roll-over counter
  unsigned char tag[EVP_MAX_MD_SIZE];
  unsigned int tagSize = 0;
  HMAC(EVP_sha1(), keys.authKey.data(), static_cast<int>(keys.authKey.size()), authenticated.data(),
       authenticated.size(), tag, &tagSize);
  result.insert(result.end(), tag, tag + tagLength);
  return result;
}

class SrtpRfcVectors : public qel::srtp::test::SrtpModuleTest {};

TEST_F(SrtpRfcVectors, ThePlugInDerivesTheRfcSessionKeys) {
  const struct {
    const char* rfc;
    const Suite* suite;
    const char* masterKey;
    const char* masterSalt;
    SessionKeys keys;
  } cases[] = {
      {"RFC 3711 B.3",
       &kSuites[0],
       "e1f97a0d3e018be0d64fa32c06de4139",
       "0ec675ad498afeebb6960b3aabe6",
       {FromHex("c61e7a93744f39ee10734afe3ff7a087"), FromHex("30cbbc08863d8c85d49db34a9ae1"),
        FromHex("cebe321f6ff7716b6fd4ab49af256a156d38baa4")}},
      {"RFC 6188 7.2",
       &kSuites[2],
       "f0f04914b513f2763a1b1fa130f10e2998f6f6e43e4309d1e622a0e332b9f1b6",
       "3b04803de51ee7c96423ab5b78d2",
       {FromHex("5ba1064e30ec51613cad926c5a28ef731ec7fb397f70a960653caf06554cd8c4"),
        FromHex("fa31791685ca444a9e07c6c64e93"), FromHex("fd9c32d39ed5fbb5a9dc96b30818454d1313dc05")}},
  };
  qel::test::CountingAllocator allocator;
  SrtpPlugIn plugIn;
  ASSERT_NE(SrtpPlugInConstruct(&plugIn, allocator), nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rfc);
    const Bytes key = FromHex(c.masterKey);
    const Bytes salt = FromHex(c.masterSalt);
    const QelRtpCryptoData data{key.data(), static_cast<QelUint>(key.size()), salt.data(),
                                static_cast<QelUint>(salt.size()), 0};
    SrtpSession* sender = SrtpPlugInCreateSession(&plugIn);
    SrtpSession* receiver = SrtpPlugInCreateSession(&plugIn);
    ASSERT_NE(sender, nullptr);
    ASSERT_NE(receiver, nullptr);
    const Suite& suite = *c.suite;
    ASSERT_TRUE(SrtpSessionSetLocalCryptoData(sender, &data, suite.cipher, suite.auth, suite.cipher, suite.auth));
    ASSERT_TRUE(SrtpSessionSetRemoteCryptoData(receiver, &data, suite.cipher, suite.auth, suite.cipher, suite.auth));
    QelDataBuffer output{};
    QelDataBuffer input{};
    for (QelUint16 sequence : {1, 2, 0x1234}) {
      const Bytes packet = RtpPacket(sequence, 0xdecafbad, 160);
      const Bytes expected = ProtectIndependently(packet, c.keys, suite.tagLength);
      const QelSrtpChunk chunk{packet.data(), packet.size()};
      ASSERT_TRUE(SrtpSessionEncryptRtp(sender, &chunk, 1, &output, allocator));
      EXPECT_EQ(ToHex(output.data, output.length), ToHex(expected));
      ASSERT_NE(QelDataBufferConstruct(&input, expected.size(), allocator), nullptr);
      std::copy(expected.begin(), expected.end(), input.data);
      input.length = static_cast<QelUint>(expected.size());
      ASSERT_TRUE(SrtpSessionDecryptRtp(receiver, &input, &output, allocator));
      EXPECT_EQ(ToHex(output.data, output.length), ToHex(packet));
      QelDataBufferDestruct(&input);
    }
    QelDataBufferDestruct(&output);
    SrtpPlugInDestroySession(&plugIn, sender);
    SrtpPlugInDestroySession(&plugIn, receiver);
  }
  SrtpPlugInDestruct(&plugIn);
}

}  // namespace
