// Known answers of the random bit generator (AES-128 with the derivation
// function) in deterministic mode: every combination of prediction resistance,
// personalization string and additional input.
#include "Crypto/Private/QelCryptoHex.h"
#include "Crypto/QelCryptoBytes.h"
#include "Crypto/QelCryptoSelfTests.h"
#include "Crypto/QelCtrDrbg.h"

#include <span>

using namespace qel::crypto;

namespace {

using ByteSpan = std::span<const QelUint8>;

struct DrbgCase {
  bool predictionResistance;
  ByteSpan entropy;
  ByteSpan nonce;
  ByteSpan personalization;     // empty for none
  ByteSpan reseedEntropy[2];    // consumed only by prediction-resistance reseeds
  ByteSpan additionalInput[2];  // empty for none
  ByteSpan expected;            // the second 32-byte output
};

// Case 0: prediction resistance off, personalization none, additional input none.
constexpr auto kEntropy0 = Hex("15208e37c71412f1462b28f214655cb802ac6ab1c2310a5f805981b7e35639dd");
constexpr auto kNonce0 = Hex("890274526080669c");
constexpr auto kReseedEntropyA0 = Hex("d4e51e6d07d21532db53b762670d09de8d7b794a54712bd7d9f174616176aee0");
constexpr auto kReseedEntropyB0 = Hex("6e86f12fb326582ca5104b78c8a4d5dfe5769602baa930632139141d32e13f5e");
constexpr auto kExpected0 = Hex("861dd0fc10e5e9100e734c3d29f142d7ce0d8555963bef8851601757d2d9002e");
// Case 1: prediction resistance off, personalization none, additional input 32 bytes.
constexpr auto kEntropy1 = Hex("8c498d63de209db61923701ea3cc371d5e18433e492b4c10e8ddfdf5c872734e");
constexpr auto kNonce1 = Hex("c0ec0a9dd7157937");
constexpr auto kReseedEntropyA1 = Hex("0165a7083b7cb69143ad4fd1a524d2e1de61ec8df109cca93d8bb2d2be274829");
constexpr auto kReseedEntropyB1 = Hex("d06204ea023e5f844088fd5e8012b757ffe877eb59d9ee445f6d8adf656361ca");
constexpr auto kAdditionalInputA1 = Hex("dffaddca5e634cc6396ec480c2b232f6da1e976497ce20d984523333d7795a67");
constexpr auto kAdditionalInputB1 = Hex("ed7ebf330ef283e5a0270f1b42b79e4435b906617d62353776c1ea6f0841a1c2");
constexpr auto kExpected1 = Hex("cb593eb56ec5ee8badb3cff706cb6086ff5711f5f6a1867c688033275e3c745a");
// Case 2: prediction resistance off, personalization 32 bytes, additional input none.
constexpr auto kEntropy2 = Hex("6ee48b968a67828486f9039865e61e70af810e3b8c7dd9720b0bbd5985a34e5b");
constexpr auto kNonce2 = Hex("f87e4b0245c3431e");
constexpr auto kPersonalization2 = Hex("f52be6bab8ca60033566452fd446ea4f16383517c32002b768a11e520150bd60");
constexpr auto kReseedEntropyA2 = Hex("c9438c916cbb49bf1a2134b59f2c2d2fb4ad8c53c2edee187ac0477da952ca73");
constexpr auto kReseedEntropyB2 = Hex("bcf2db3e0a18270d435a25dc1a7a9bfe5bd08281488b7449797ff1648d72f147");
constexpr auto kExpected2 = Hex("7e2c5980ee2f00e23e7aed02b09412251e1c9b18a048edc7e8b5b9b59c2f1bca");
// Case 3: prediction resistance off, personalization 32 bytes, additional input 32 bytes.
constexpr auto kEntropy3 = Hex("f0641277aa23aac26730899839df8fa085df2901cf194b2d08884520628c106d");
constexpr auto kNonce3 = Hex("d819d36ee74452c8");
constexpr auto kPersonalization3 = Hex("15de2c4127646045fd41ec846870061ce8b7479a55e5028a56473adb4d38029c");
constexpr auto kReseedEntropyA3 = Hex("044728e5cb15044970f144d403cb26c1286fdab45c0735a3afb075f20d723e18");
constexpr auto kReseedEntropyB3 = Hex("3f5ddc21d8cbcd9198ede56b0a713775a84eb25ca30bf5fe4ffd9c8522d1f9da");
constexpr auto kAdditionalInputA3 = Hex("8c892f27da753c91735d5de60a16f15f58f41b9cd178bf2e530a54331d61b319");
constexpr auto kAdditionalInputB3 = Hex("232f439d76a9c9634184afd9dcc5089ce8980b1cf4e594f21b16db3bf4ee0288");
constexpr auto kExpected3 = Hex("c9aeedada7511e23411302f66f0941c677895bd4de7d146bfcb569e84d48b991");
// Case 4: prediction resistance on, personalization none, additional input none.
constexpr auto kEntropy4 = Hex("6f90c136240c250119d0a8f52f107b94c9cdb4ac2084dd60cad77ec98a32a667");
constexpr auto kNonce4 = Hex("ddaa35c1fd381883");
constexpr auto kReseedEntropyA4 = Hex("b6e20a4f1daec3ce51196750cb0e044b29d47d7ea69b5214731769c15ff51170");
constexpr auto kReseedEntropyB4 = Hex("7442acadf0678cee93abde2a85180b5c59b4c2fc59aed09239a30e63680b2b4d");
constexpr auto kExpected4 = Hex("f52cc1cf0122ae066028e1593533eda3a82e6d03a6fd31221541cf0ddf36789c");
// Case 5: prediction resistance on, personalization none, additional input 32 bytes.
constexpr auto kEntropy5 = Hex("f806696de82d30e5649593ace5ee8938361f07ca29051c17e9bb9889c53a4a8d");
constexpr auto kNonce5 = Hex("6cc162c52b2a8b51");
constexpr auto kReseedEntropyA5 = Hex("c07a0faa0b50f42b45cb1274ebe416b1b1b0b86856f9d275c02506b29fc151c7");
constexpr auto kReseedEntropyB5 = Hex("6e93dd8574fc28edb85f571b2ab3bad43832ada19029e8452174ce441428e967");
constexpr auto kAdditionalInputA5 = Hex("4547a2b80d2452d194e147308709091937243ccde60310ebdc6209a95c45ad51");
constexpr auto kAdditionalInputB5 = Hex("38b259c88988f09abaab2a7921e0ab707acc69e62c75773655b6f9c6d25ebe5f");
constexpr auto kExpected5 = Hex("885d114a199477a1e9a717e40fc2554d0ff34d0b4646ab5a7eb4cac2f3e3da20");
// Case 6: prediction resistance on, personalization 32 bytes, additional input none.
constexpr auto kEntropy6 = Hex("3d01fbe22de2f83a831ced523e298d8a7834756ea7a49dbd0f3cefcbbfb1fadd");
constexpr auto kNonce6 = Hex("77c074ca0041d5b9");
constexpr auto kPersonalization6 = Hex("d3f8cbc66b3ce5711ccd1cdb5c506b1d70722f81e4a721114f519de757fc3c9e");
constexpr auto kReseedEntropyA6 = Hex("45a110ed3176a017a4006fc8c913f79d303602cb320cdbfdfecdf54baf57f088");
constexpr auto kReseedEntropyB6 = Hex("3208530d42f1001c63227e6f563363ed3c1ff4587e3ff9acbc4a0b8288264348");
constexpr auto kExpected6 = Hex("644aefc70f615002081ec938b739ac87f74f2ebb769ceea27e32ed96fb1f8da7");
// Case 7: prediction resistance on, personalization 32 bytes, additional input 32 bytes.
constexpr auto kEntropy7 = Hex("a8608067580fcff1f71d9a7115d554e9bc8092879a2e8ca03cf3357daa6c88ef");
constexpr auto kNonce7 = Hex("bb8487ff6faaf8e2");
constexpr auto kPersonalization7 = Hex("5d6c8058cf50cc2123d7249d94934e25aa3a854ace485ca448e7ff78cb192b33");
constexpr auto kReseedEntropyA7 = Hex("3948f267d5621a38d074c59358372486fe558b47bd76ccef2e83189f968c9db8");
constexpr auto kReseedEntropyB7 = Hex("ad9816eb22e0ebac39faa2e3550353273c73a683ed2b99675c50f46a04121fa7");
constexpr auto kAdditionalInputA7 = Hex("318e9fe1e1a4d1ba5a2754e3fcbccb6c95091bb8bfcb63662ac651178dc14fc7");
constexpr auto kAdditionalInputB7 = Hex("d2a96fd9e6f3bb435e5327c74f8af3f88077ff67e68de15d9934f13efb95b420");
constexpr auto kExpected7 = Hex("d8e8a8a1e3b00f42f8ba92fb3354f11a3a0844438f9a0097911893159bc48401");

const DrbgCase kCases[] = {
    {false, kEntropy0, kNonce0, {}, {kReseedEntropyA0, kReseedEntropyB0}, {{}, {}}, kExpected0},
    {false,
     kEntropy1,
     kNonce1,
     {},
     {kReseedEntropyA1, kReseedEntropyB1},
     {kAdditionalInputA1, kAdditionalInputB1},
     kExpected1},
    {false, kEntropy2, kNonce2, kPersonalization2, {kReseedEntropyA2, kReseedEntropyB2}, {{}, {}}, kExpected2},
    {false,
     kEntropy3,
     kNonce3,
     kPersonalization3,
     {kReseedEntropyA3, kReseedEntropyB3},
     {kAdditionalInputA3, kAdditionalInputB3},
     kExpected3},
    {true, kEntropy4, kNonce4, {}, {kReseedEntropyA4, kReseedEntropyB4}, {{}, {}}, kExpected4},
    {true,
     kEntropy5,
     kNonce5,
     {},
     {kReseedEntropyA5, kReseedEntropyB5},
     {kAdditionalInputA5, kAdditionalInputB5},
     kExpected5},
    {true, kEntropy6, kNonce6, kPersonalization6, {kReseedEntropyA6, kReseedEntropyB6}, {{}, {}}, kExpected6},
    {true,
     kEntropy7,
     kNonce7,
     kPersonalization7,
     {kReseedEntropyA7, kReseedEntropyB7},
     {kAdditionalInputA7, kAdditionalInputB7},
     kExpected7},
};

bool RunCase(const DrbgCase& c) {
  auto dataOf = [](ByteSpan bytes) { return bytes.empty() ? nullptr : bytes.data(); };
  QelCtrDrbg drbg;
  if (QelCtrDrbgConstructWithEntropy(&drbg, dataOf(c.personalization), c.personalization.size(), c.nonce.data(),
                                     c.nonce.size(), c.entropy.data(), c.entropy.size()) == nullptr)
    return false;
  QelUint8 output[32];
  bool passed = true;
  for (int i = 0; i < 2 && passed; ++i)
    passed = QelCtrDrbgSetEntropy(&drbg, c.reseedEntropy[i].data(), c.reseedEntropy[i].size()) &&
             QelCtrDrbgGenerateWithInput(&drbg, output, sizeof output, c.predictionResistance,
                                         dataOf(c.additionalInput[i]), c.additionalInput[i].size());
  passed = passed &&
           QelCryptoMatchesKnownAnswer_(QelCryptoKnownAnswer_::CtrDrbg, output, c.expected.data(), c.expected.size());
  QelCtrDrbgDestruct(&drbg);
  return passed && IsAllZero(drbg);
}

}  // namespace

QelBool QelCryptoTestCtrDrbg_(void) {
  for (const DrbgCase& c : kCases)
    if (!RunCase(c)) return false;
  return true;
}
