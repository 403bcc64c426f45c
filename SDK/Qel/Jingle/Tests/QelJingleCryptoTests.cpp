// SRTP keys to and from crypto elements, with the XEP-0167 and RFC 4568
// forms and the keys that must be refused rather than patched up.
#include "Jingle/QelJingleCrypto.h"
#include "Session/QelVeruAccessors.h"
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"
#include "Utils/QelBase64.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::Written;

// Base64 of the bytes 1, 2, ..., count.
std::string CryptoMaterial(int count) {
  std::string bytes;
  for (int i = 1; i <= count; ++i) bytes.push_back(static_cast<char>(i));
  std::string text(QelBase64EncodedLength(bytes.size()) + 1, '\0');
  text.resize(QelBase64Encode(bytes.data(), bytes.size(), text.data(), false));
  return text;
}

std::string CryptoElement(const std::string& suite, const std::string& keyParams, const std::string& sessionParams,
                          const std::string& tag) {
  std::string text = "<crypto crypto-suite='" + suite + "' key-params='" + keyParams + "'";
  if (!sessionParams.empty()) text += " session-params='" + sessionParams + "'";
  return text + " tag='" + tag + "'/>";
}

// Parses the cryptos inside an RTP description and reads them.
class CryptoRead {
 public:
  CryptoRead(const std::string& cryptos, QelAllocator* allocator) {
    const std::string text = "<description xmlns='urn:xmpp:jingle:apps:rtp:1' media='audio'><encryption>" + cryptos +
                             "</encryption></description>";
    description_ = QelJingleRtpDescriptionCreateFromXmlCStr(text.c_str(), 0, allocator);
    EXPECT_NE(description_, nullptr) << text;
    QelMediaComponentConstruct(&rtp, QEL_MEDIACOMPONENTKIND_Rtp, nullptr, allocator);
    QelMediaComponentConstruct(&rtcp, QEL_MEDIACOMPONENTKIND_Rtcp, nullptr, allocator);
    const QelJingleRtpEncryptionElementType* encryption =
        description_ != nullptr
            ? QelJingleRtpDescriptionSequenceGetEncryption(QelJingleRtpDescriptionGetSequence(description_))
            : nullptr;
    EXPECT_NE(encryption, nullptr);
    if (encryption != nullptr)
      EXPECT_NE(QelVector_QelMasterKeyConstructFromJingle(&keys, &rtp, &rtcp, encryption, allocator), nullptr);
    else
      QelVector_QelMasterKeyConstructDefault(&keys, allocator);
  }
  ~CryptoRead() {
    QelVector_QelMasterKeyDestruct(&keys);
    QelMediaComponentDestruct(&rtp);
    QelMediaComponentDestruct(&rtcp);
    if (description_ != nullptr) QelJingleRtpDescriptionDelete(description_);
  }
  CryptoRead(const CryptoRead&) = delete;
  CryptoRead& operator=(const CryptoRead&) = delete;

  QelVector_QelMasterKey keys;
  QelMediaComponent rtp;
  QelMediaComponent rtcp;

 private:
  QelJingleRtpDescription* description_ = nullptr;
};

std::string CryptoSuiteOf(const QelMediaComponent* component) {
  const char* name = QelJingleCryptoSuiteGetName(component);
  return name != nullptr ? name : "";
}

TEST(JingleCrypto, ReadsTheXep0167Example) {
  CountingAllocator allocator;
  CryptoRead read(CryptoElement("AES_CM_128_HMAC_SHA1_80", "inline:WVNfX19zZW1jdGwgKCkgewkyMjA7fQp9CnVubGVz|2^20|1:32",
                                "KDR=0", "1"),
                  allocator);
  ASSERT_EQ(QelVector_QelMasterKeySize(&read.keys), 1u);
  const QelMasterKey& key = read.keys.begin[0];
  EXPECT_EQ(key.keyLength, 16);
  EXPECT_EQ(key.saltLength, 14);
  EXPECT_EQ(std::string(QelStringCStr(&key.key), 16), std::string("YS___semctl () {", 16));
  EXPECT_EQ(key.lifetime, 1 << 20);
  EXPECT_TRUE(key.mkiPresent);
  EXPECT_STREQ(QelStringCStr(&key.mki), "1");
  EXPECT_EQ(key.mkiLength, 32);
  EXPECT_EQ(CryptoSuiteOf(&read.rtp), "AES_CM_128_HMAC_SHA1_80");
  EXPECT_EQ(CryptoSuiteOf(&read.rtcp), "AES_CM_128_HMAC_SHA1_80");
}

struct CryptoCase {
  const char* what;
  std::string crypto;
  bool read;
  QelUint lifetime;
  QelInt windowSizeHint;
};

TEST(JingleCrypto, RefusesKeysThatCannotBeSharedExactly) {
  const std::string key30 = "inline:" + CryptoMaterial(30);
  const CryptoCase cases[] = {
      {"exact material", CryptoElement("AES_CM_128_HMAC_SHA1_80", key30, "", "1"), true, 0, 0},
      {"short material", CryptoElement("AES_CM_128_HMAC_SHA1_80", "inline:" + CryptoMaterial(20), "", "1"), false, 0,
       0},
      {"long material", CryptoElement("AES_CM_128_HMAC_SHA1_80", "inline:" + CryptoMaterial(31), "", "1"), false, 0, 0},
      {"not Base64", CryptoElement("AES_CM_128_HMAC_SHA1_80", "inline:%%%%", "", "1"), false, 0, 0},
      {"lifetime 2^40 capped", CryptoElement("AES_CM_128_HMAC_SHA1_80", key30 + "|2^40", "", "1"), true, 1u << 31, 0},
      {"lifetime 2^0", CryptoElement("AES_CM_128_HMAC_SHA1_80", key30 + "|2^0", "", "1"), true, 1, 0},
      {"decimal lifetime", CryptoElement("AES_CM_128_HMAC_SHA1_80", key30 + "|1024", "", "1"), true, 1024, 0},
      {"lifetime not a number", CryptoElement("AES_CM_128_HMAC_SHA1_80", key30 + "|2^x", "", "1"), false, 0, 0},
      {"MKI without length", CryptoElement("AES_CM_128_HMAC_SHA1_80", key30 + "|2^20|1", "", "1"), false, 0, 0},
      {"MKI length 0", CryptoElement("AES_CM_128_HMAC_SHA1_80", key30 + "|1:0", "", "1"), false, 0, 0},
      {"KDR=0 WSH=32", CryptoElement("AES_CM_128_HMAC_SHA1_80", key30, "KDR=0 WSH=32", "1"), true, 0, 0},
      {"WSH=64", CryptoElement("AES_CM_128_HMAC_SHA1_80", key30, "WSH=64", "1"), true, 0, 64},
      {"KDR=24", CryptoElement("AES_CM_128_HMAC_SHA1_80", key30, "KDR=24 WSH=64", "1"), false, 0, 0},
      {"lower-case suite", CryptoElement("aes_cm_128_hmac_sha1_80", key30, "", "1"), false, 0, 0},
      {"no tag number", CryptoElement("AES_CM_128_HMAC_SHA1_80", key30, "", "x"), false, 0, 0},
      {"256-bit suite, 46 bytes", CryptoElement("AES_256_CM_HMAC_SHA1_32", "inline:" + CryptoMaterial(46), "", "1"),
       true, 0, 0},
      {"256-bit suite, 30 bytes", CryptoElement("AES_256_CM_HMAC_SHA1_32", key30, "", "1"), false, 0, 0},
  };
  for (const CryptoCase& c : cases) {
    SCOPED_TRACE(c.what);
    CountingAllocator allocator;
    CryptoRead read(c.crypto, allocator);
    ASSERT_EQ(QelVector_QelMasterKeySize(&read.keys), c.read ? 1u : 0u);
    if (!c.read) {
      EXPECT_EQ(read.rtp.encryption, nullptr);
      EXPECT_EQ(read.rtcp.authentication, nullptr);
      continue;
    }
    EXPECT_EQ(static_cast<QelUint>(read.keys.begin[0].lifetime), c.lifetime);
    EXPECT_EQ(read.keys.begin[0].keyDerivationRate, 0);
    EXPECT_EQ(read.keys.begin[0].windowSizeHint, c.windowSizeHint);
  }
}

TEST(JingleCrypto, UnencryptedAndUnauthenticatedSrtpLeaveRtcpProtected) {
  CountingAllocator allocator;
  CryptoRead read(CryptoElement("AES_CM_128_HMAC_SHA1_80", "inline:" + CryptoMaterial(30),
                                "UNENCRYPTED_SRTP UNAUTHENTICATED_SRTP", "1"),
                  allocator);
  EXPECT_EQ(read.rtp.encryption, nullptr);
  EXPECT_EQ(read.rtp.authentication, nullptr);
  EXPECT_EQ(CryptoSuiteOf(&read.rtcp), "AES_CM_128_HMAC_SHA1_80");
}

TEST(JingleCrypto, KeyAndSuiteComeFromTheOneCryptoWithTheLowestReadableTag) {
  CountingAllocator allocator;
  // Tag 1 is unreadable (short key); of 2 and 3 the lower wins, whatever the order.
  CryptoRead read(CryptoElement("AES_256_CM_HMAC_SHA1_80", "inline:" + CryptoMaterial(46), "", "3") +
                      CryptoElement("AES_CM_128_HMAC_SHA1_32", "inline:" + CryptoMaterial(30), "", "2") +
                      CryptoElement("AES_192_CM_HMAC_SHA1_80", "inline:" + CryptoMaterial(10), "", "1"),
                  allocator);
  ASSERT_EQ(QelVector_QelMasterKeySize(&read.keys), 1u);
  EXPECT_EQ(read.keys.begin[0].keyLength, 16);
  EXPECT_EQ(CryptoSuiteOf(&read.rtp), "AES_CM_128_HMAC_SHA1_32");
  EXPECT_EQ(CryptoSuiteOf(&read.rtcp), "AES_CM_128_HMAC_SHA1_32");
}

// The components of a line protected with the first suite.
struct CryptoLine {
  explicit CryptoLine(QelAllocator* allocator) {
    QelMediaComponentConstruct(&rtp, QEL_MEDIACOMPONENTKIND_Rtp, nullptr, allocator);
    QelMediaComponentSetEncryption(&rtp, "AES", "CM", 128);
    QelMediaComponentSetAuthentication(&rtp, "SHA-1", "HMAC", 160, 80);
    QelVector_QelMasterKeyConstructDefault(&keys, allocator);
  }
  ~CryptoLine() {
    QelVector_QelMasterKeyDestruct(&keys);
    QelMediaComponentDestruct(&rtp);
  }
  CryptoLine(const CryptoLine&) = delete;
  CryptoLine& operator=(const CryptoLine&) = delete;

  void Add(int keyBytes, QelInt lifetime, const char* mki, QelInt mkiLength, QelAllocator* allocator) {
    std::string bytes;
    for (int i = 1; i <= keyBytes + 14; ++i) bytes.push_back(static_cast<char>(i));
    QelMasterKey key;
    QelMasterKeyConstruct(&key, reinterpret_cast<const QelUint8*>(bytes.data()) + keyBytes, 14,
                          reinterpret_cast<const QelUint8*>(bytes.data()), keyBytes, allocator);
    key.lifetime = lifetime;
    if (mki != nullptr) QelMasterKeySetMki(&key, mki, mkiLength);
    QelVector_QelMasterKeyPushBack(&keys, &key);
    QelMasterKeyDestruct(&key);
  }

  std::string Written(QelAllocator* allocator) {
    QelJingleRtpEncryptionElementType encryption;
    EXPECT_NE(QelJingleRtpEncryptionElementTypeConstructFromGeneric(&encryption, &keys, &rtp, nullptr, allocator),
              nullptr);
    QelJingleRtpDescription description;
    QelJingleRtpDescriptionConstructDefault(&description, allocator);
    QelJingleRtpDescriptionSetEncryption(&description, &encryption);
    const std::string text = qel::test::Written(
        [&](QelString* out) { return QelJingleRtpDescriptionSerializeElement(&description, 0, out); }, allocator);
    QelJingleRtpDescriptionDestruct(&description);
    QelJingleRtpEncryptionElementTypeDestruct(&encryption);
    return text;
  }

  QelMediaComponent rtp;
  QelVector_QelMasterKey keys;
};

TEST(JingleCrypto, WritesKeyParamsSessionParamsAndOneTagPerKey) {
  CountingAllocator allocator;
  CryptoLine line(allocator);
  line.Add(16, 1048577, nullptr, 0, allocator);
  line.Add(16, 1, "1", 4, allocator);
  line.Add(10, 0, nullptr, 0, allocator);  // not the suite's length: left out
  const std::string written = line.Written(allocator);
  const std::string material = CryptoMaterial(30);
  EXPECT_NE(written.find("crypto-suite=\"AES_CM_128_HMAC_SHA1_80\" key-params=\"inline:" + material +
                         "|2^20\" session-params=\"KDR=0 WSH=0\" tag=\"1\""),
            std::string::npos)
      << written;
  EXPECT_NE(written.find("key-params=\"inline:" + material + "|2^0|1:4\" session-params=\"KDR=0 WSH=0\" tag=\"2\""),
            std::string::npos)
      << written;
  EXPECT_EQ(written.find("tag=\"3\""), std::string::npos) << written;
}

TEST(JingleCrypto, WrittenKeysReadBackAlike) {
  CountingAllocator allocator;
  CryptoLine line(allocator);
  line.Add(16, static_cast<QelInt>(1u << 31), "7", 2, allocator);
  const std::string written = line.Written(allocator);
  const std::size_t from = written.find("<crypto");
  const std::string end = "</crypto>";
  const std::size_t to = written.find(end, from);
  ASSERT_NE(to, std::string::npos) << written;
  CryptoRead read(written.substr(from, to + end.size() - from), allocator);
  ASSERT_EQ(QelVector_QelMasterKeySize(&read.keys), 1u);
  const QelMasterKey& key = read.keys.begin[0];
  EXPECT_EQ(std::string(QelStringCStr(&key.key), 16), std::string(QelStringCStr(&line.keys.begin[0].key), 16));
  EXPECT_EQ(std::string(QelStringCStr(&key.salt), 14), std::string(QelStringCStr(&line.keys.begin[0].salt), 14));
  EXPECT_EQ(static_cast<QelUint>(key.lifetime), 1u << 31);
  EXPECT_STREQ(QelStringCStr(&key.mki), "7");
  EXPECT_EQ(key.mkiLength, 2);
}

TEST(JingleCrypto, ALineWithoutCipherWritesAnEncryptionWithoutCrypto) {
  CountingAllocator allocator;
  CryptoLine line(allocator);
  QelMediaComponentDestruct(&line.rtp);
  QelMediaComponentConstruct(&line.rtp, QEL_MEDIACOMPONENTKIND_Rtp, nullptr, allocator);
  line.Add(16, 0, nullptr, 0, allocator);
  const std::string written = line.Written(allocator);
  EXPECT_NE(written.find("<encryption"), std::string::npos) << written;
  EXPECT_EQ(written.find("<crypto"), std::string::npos) << written;
}

}  // namespace
