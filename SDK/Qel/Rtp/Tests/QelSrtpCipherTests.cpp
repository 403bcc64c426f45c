// Our AES counter mode and HMAC-SHA1 as libsrtp types: the library's own
// tests of each type (its known answers and the replaced types'), the RFC
// key streams and key derivations, and the calling rules the types enforce.
#include "Rtp/Tests/QelSrtpTestSupport.h"

#include <srtp2/auth.h>
#include <srtp2/cipher.h>

// Exported by libsrtp but declared only in its private headers.
extern "C" {
const srtp_cipher_type_t* srtp_crypto_kernel_get_cipher_type(srtp_cipher_type_id_t id);
const srtp_auth_type_t* srtp_crypto_kernel_get_auth_type(srtp_auth_type_id_t id);
srtp_err_status_t srtp_crypto_kernel_status(void);
}

namespace {

using qel::srtp::test::Bytes;
using qel::srtp::test::FromHex;
using qel::srtp::test::ToHex;

struct CipherCase {
  const srtp_cipher_type_t* ours;
  srtp_cipher_type_id_t id;
};

const CipherCase kCiphers[] = {
    {&SrtpAesIcmCipherType, SRTP_AES_ICM_128},
    {&SrtpAesIcm192CipherType, SRTP_AES_ICM_192},
    {&SrtpAesIcm256CipherType, SRTP_AES_ICM_256},
};

// The library's types, looked up before anything replaces them.
struct StockTypes {
  const srtp_cipher_type_t* ciphers[3];
  const srtp_auth_type_t* hmac;
};

StockTypes LookUpStockTypes() {
  StockTypes stock{};
  EXPECT_EQ(srtp_init(), srtp_err_status_ok);
  for (int i = 0; i < 3; ++i) stock.ciphers[i] = srtp_crypto_kernel_get_cipher_type(kCiphers[i].id);
  stock.hmac = srtp_crypto_kernel_get_auth_type(SRTP_HMAC_SHA1);
  EXPECT_EQ(srtp_shutdown(), srtp_err_status_ok);
  return stock;
}

class SrtpCipherTypes : public qel::srtp::test::SrtpModuleTest {};

// A cipher of one of our types, keyed and released by the fixture.
class Cipher {
 public:
  Cipher(const srtp_cipher_type_t* type, const Bytes& keyAndSalt) {
    EXPECT_EQ(type->alloc(&cipher_, static_cast<int>(keyAndSalt.size()), 0), srtp_err_status_ok);
    if (cipher_ != nullptr) {
      EXPECT_EQ(type->init(cipher_->state, keyAndSalt.data()), srtp_err_status_ok);
    }
  }
  ~Cipher() {
    if (cipher_ != nullptr) cipher_->type->dealloc(cipher_);
  }
  srtp_err_status_t SetIv(Bytes iv) { return cipher_->type->set_iv(cipher_->state, iv.data(), srtp_direction_encrypt); }
  srtp_err_status_t Encrypt(Bytes* bytes) {
    unsigned int length = static_cast<unsigned int>(bytes->size());
    return cipher_->type->encrypt(cipher_->state, bytes->data(), &length);
  }
  // The key stream for an IV.
  Bytes Output(const Bytes& iv, QelSizeT length) {
    Bytes stream(length);
    EXPECT_EQ(SetIv(iv), srtp_err_status_ok);
    EXPECT_EQ(Encrypt(&stream), srtp_err_status_ok);
    return stream;
  }
  const srtp_cipher_t* get() const { return cipher_; }

 private:
  srtp_cipher_t* cipher_ = nullptr;
};

TEST_F(SrtpCipherTypes, EachTypePassesTheLibrarysTestOfItsOwnKnownAnswers) {
  for (const CipherCase& c : kCiphers) EXPECT_EQ(srtp_cipher_type_self_test(c.ours), srtp_err_status_ok) << c.id;
  EXPECT_EQ(srtp_auth_type_self_test(&SrtpHmacSha1AuthType), srtp_err_status_ok);
}

TEST(SrtpReplacedTypes, OurTypesPassTheKnownAnswersOfTheTypesTheyReplace) {
  const StockTypes stock = LookUpStockTypes();
  ASSERT_TRUE(SrtpPlugInInitialize());
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(stock.ciphers[i], nullptr);
    EXPECT_NE(stock.ciphers[i], kCiphers[i].ours);
    EXPECT_EQ(srtp_cipher_type_test(kCiphers[i].ours, stock.ciphers[i]->test_data), srtp_err_status_ok)
        << stock.ciphers[i]->description;
  }
  ASSERT_NE(stock.hmac, nullptr);
  EXPECT_EQ(srtp_auth_type_test(&SrtpHmacSha1AuthType, stock.hmac->test_data), srtp_err_status_ok);
  SrtpPlugInUninitialize();
}

TEST_F(SrtpCipherTypes, TheKernelUsesOurTypesAndItsStatusCheckPassesThem) {
  for (const CipherCase& c : kCiphers) EXPECT_EQ(srtp_crypto_kernel_get_cipher_type(c.id), c.ours) << c.id;
  EXPECT_EQ(srtp_crypto_kernel_get_auth_type(SRTP_HMAC_SHA1), &SrtpHmacSha1AuthType);
  EXPECT_EQ(srtp_crypto_kernel_status(), srtp_err_status_ok);
}

TEST_F(SrtpCipherTypes, KeyLengthsChooseTheTypeOfTheirSizeAndOthersAreRefused) {
  const struct {
    int keyLength;
    const srtp_cipher_type_t* type;
  } cases[] = {{30, &SrtpAesIcmCipherType},
               {38, &SrtpAesIcm192CipherType},
               {46, &SrtpAesIcm256CipherType},
               {0, nullptr},
               {14, nullptr},
               {16, nullptr},
               {29, nullptr},
               {31, nullptr},
               {32, nullptr},
               {37, nullptr},
               {39, nullptr},
               {45, nullptr},
               {47, nullptr}};
  for (const auto& c : cases) {
    for (const CipherCase& allocator : kCiphers) {
      srtp_cipher_t* cipher = nullptr;
      const srtp_err_status_t status = allocator.ours->alloc(&cipher, c.keyLength, 0);
      if (c.type == nullptr) {
        EXPECT_EQ(status, srtp_err_status_bad_param) << c.keyLength;
        continue;
      }
      ASSERT_EQ(status, srtp_err_status_ok) << c.keyLength;
      EXPECT_EQ(cipher->type, c.type);
      EXPECT_EQ(cipher->key_len, c.keyLength);
      cipher->type->dealloc(cipher);
    }
  }
}

TEST_F(SrtpCipherTypes, EachIvServesOneEncryptionAndEmptyInputNeedsNone) {
  Cipher cipher(&SrtpAesIcmCipherType, Bytes(30, 0x11));
  Bytes empty;
  EXPECT_EQ(cipher.Encrypt(&empty), srtp_err_status_ok);
  Bytes data(40, 0x22);
  EXPECT_EQ(cipher.Encrypt(&data), srtp_err_status_bad_param);
  EXPECT_EQ(data, Bytes(40, 0x22));
  ASSERT_EQ(cipher.SetIv(Bytes(16, 0)), srtp_err_status_ok);
  EXPECT_EQ(cipher.Encrypt(&data), srtp_err_status_ok);
  EXPECT_NE(data, Bytes(40, 0x22));
  const Bytes once = data;
  EXPECT_EQ(cipher.Encrypt(&data), srtp_err_status_bad_param);
  EXPECT_EQ(data, once);
  // Encrypting again under the same IV gives the plain bytes back.
  ASSERT_EQ(cipher.SetIv(Bytes(16, 0)), srtp_err_status_ok);
  EXPECT_EQ(cipher.Encrypt(&data), srtp_err_status_ok);
  EXPECT_EQ(data, Bytes(40, 0x22));
}

// RFC 3711 B.2, RFC 6188 7.3 and 7.1: the key stream for a zero IV over the
// counter values 0x0000 to 0xFF01, its first and last three blocks.
TEST_F(SrtpCipherTypes, KeyStreamsMatchTheRfcVectors) {
  const struct {
    const srtp_cipher_type_t* type;
    const char* key;
    const char* first;
    const char* last;
  } cases[] = {
      {&SrtpAesIcmCipherType, "2b7e151628aed2a6abf7158809cf4f3c",
       "e03ead0935c95e80e166b16dd92b4eb4 d23513162b02d0f72a43a2fe4a5f97ab 41e95b3bb0a2e8dd477901e4fca894c0",
       "ec8cdf7398607cb0f2d21675ea9ea1e4 362b7c3c6773516318a077d7fc5073ae 6a2cc3787889374fbeb4c81b17ba6c44"},
      {&SrtpAesIcm192CipherType, "eab234764e517b2d3d160d587d8c86219740f65f99b6bcf7",
       "35096cba4610028dc1b57503804ce37c 5de986291dcce161d5165ec4568f5c9a 474a40c77894bc17180202272a4c264d",
       "d108d1a31a00bad6367ec23eb044b415 c8f57129fdeb970b59f917b257662d4c a5dab625811034e8cebdfeb6dc158dd3"},
      {&SrtpAesIcm256CipherType, "57f82fe3613fd170a85ec93c40b1f092 2ec4cb0dc025b58272147cc438944a98",
       "92bdd28a93c3f52511c677d08b5515a4 9da71b2378a854f67050756ded165bac 63c4868b7096d88421b563b8c94c9a31",
       "cea518c90fd91ced9cbb18c078a54711 3dbc4814f4da5f00a08772b63c6a046d 6eb246913062a16891433e97dd01a57f"},
  };
  for (const auto& c : cases) {
    Cipher cipher(c.type, FromHex(std::string(c.key) + "f0f1f2f3f4f5f6f7f8f9fafbfcfd"));
    const Bytes stream = cipher.Output(Bytes(16, 0), 65282 * 16);
    EXPECT_EQ(ToHex(stream.data(), 48), ToHex(FromHex(c.first))) << c.type->description;
    EXPECT_EQ(ToHex(stream.data() + stream.size() - 48, 48), ToHex(FromHex(c.last))) << c.type->description;
  }
}

// RFC 3711 B.3 and RFC 6188 7.2 and 7.4, derived as libsrtp derives session
// keys: the cipher of the master key's size keyed with master key and salt,
// the label in byte 7 of the IV, the key stream as the key.
TEST_F(SrtpCipherTypes, KeyDerivationMatchesTheRfcVectors) {
  const struct {
    const char* masterKey;
    const char* masterSalt;
    const char* cipherKey;
    const char* authKey;
    const char* salt;
  } cases[] = {
      {"e1f97a0d3e018be0d64fa32c06de4139", "0ec675ad498afeebb6960b3aabe6", "c61e7a93744f39ee10734afe3ff7a087",
       "cebe321f6ff7716b6fd4ab49af256a156d38baa4", "30cbbc08863d8c85d49db34a9ae1"},
      {"73edc66c4fa15776fb57f9505c17136550ffda71f3e8e5f1", "c8522f3acd4ce86d5add78edbb11",
       "31874736a8f1143870c26e4857d8a5b2c4a354407faadabb", "355b10973cd95b9eacf4061c7e1a7151e7cfbfcb",
       "2372b82d639b6d8503a47adc0a6c"},
      {"f0f04914b513f2763a1b1fa130f10e2998f6f6e43e4309d1e622a0e332b9f1b6", "3b04803de51ee7c96423ab5b78d2",
       "5ba1064e30ec51613cad926c5a28ef731ec7fb397f70a960653caf06554cd8c4", "fd9c32d39ed5fbb5a9dc96b30818454d1313dc05",
       "fa31791685ca444a9e07c6c64e93"},
  };
  for (const auto& c : cases) {
    const Bytes material = FromHex(std::string(c.masterKey) + c.masterSalt);
    const srtp_cipher_type_t* type = material.size() == 30   ? &SrtpAesIcmCipherType
                                     : material.size() == 38 ? &SrtpAesIcm192CipherType
                                                             : &SrtpAesIcm256CipherType;
    Cipher cipher(type, material);
    const auto derive = [&cipher](QelUint8 label, QelSizeT length) {
      Bytes iv(16, 0);
      iv[7] = label;
      return ToHex(cipher.Output(iv, length));
    };
    const Bytes cipherKey = FromHex(c.cipherKey);
    EXPECT_EQ(derive(0, cipherKey.size()), c.cipherKey) << c.masterKey;
    EXPECT_EQ(derive(1, 20), c.authKey) << c.masterKey;
    EXPECT_EQ(derive(2, 14), c.salt) << c.masterKey;
  }
}

class SrtpHmacType : public SrtpCipherTypes {
 protected:
  srtp_auth_t* Alloc(int keyLength, int tagLength, srtp_err_status_t expected = srtp_err_status_ok) {
    srtp_auth_t* auth = nullptr;
    EXPECT_EQ(SrtpHmacSha1AuthType.alloc(&auth, keyLength, tagLength), expected) << tagLength;
    return auth;
  }
};

TEST_F(SrtpHmacType, TagsLongerThanTheDigestAreRefused) {
  EXPECT_EQ(Alloc(20, 21, srtp_err_status_bad_param), nullptr);
  for (int tagLength : {0, 4, 10, 20}) {
    srtp_auth_t* auth = Alloc(20, tagLength);
    ASSERT_NE(auth, nullptr);
    EXPECT_EQ(auth->type, &SrtpHmacSha1AuthType);
    EXPECT_EQ(auth->out_len, tagLength);
    EXPECT_EQ(auth->key_len, 20);
    EXPECT_EQ(auth->prefix_len, 0);
    EXPECT_EQ(auth->type->dealloc(auth), srtp_err_status_ok);
  }
}

// RFC 2202 cases 2 and 6 (a key longer than a block), each message given in
// two updates after a start, then again after a restart.
TEST_F(SrtpHmacType, MessagesMatchRfc2202AndEachStartBeginsANewOne) {
  const struct {
    Bytes key;
    std::string data;
    const char* tag;
  } cases[] = {
      {Bytes{'J', 'e', 'f', 'e'}, "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {Bytes(80, 0xaa), "Test Using Larger Than Block-Size Key - Hash Key First",
       "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
  };
  for (const auto& c : cases) {
    srtp_auth_t* auth = Alloc(static_cast<int>(c.key.size()), 20);
    ASSERT_NE(auth, nullptr);
    ASSERT_EQ(auth->type->init(auth->state, c.key.data(), auth->key_len), srtp_err_status_ok);
    const auto* data = reinterpret_cast<const QelUint8*>(c.data.data());
    const int half = static_cast<int>(c.data.size() / 2);
    for (int round = 0; round < 2; ++round) {
      Bytes tag(20);
      ASSERT_EQ(auth->type->start(auth->state), srtp_err_status_ok);
      ASSERT_EQ(auth->type->update(auth->state, data, half), srtp_err_status_ok);
      ASSERT_EQ(auth->type->compute(auth->state, data + half, static_cast<int>(c.data.size()) - half, 20, tag.data()),
                srtp_err_status_ok);
      EXPECT_EQ(ToHex(tag), c.tag) << round;
    }
    Bytes shortTag(4);
    ASSERT_EQ(auth->type->start(auth->state), srtp_err_status_ok);
    ASSERT_EQ(auth->type->compute(auth->state, data, static_cast<int>(c.data.size()), 4, shortTag.data()),
              srtp_err_status_ok);
    EXPECT_EQ(ToHex(shortTag), std::string(c.tag, 8));
    auth->type->dealloc(auth);
  }
}

}  // namespace
