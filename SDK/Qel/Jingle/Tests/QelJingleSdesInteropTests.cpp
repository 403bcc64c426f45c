// The SDES keys we write in crypto elements, taken by GStreamer's srtpdec:
// the key material a peer decodes from our key-params keys srtpdec, our
// SRTP layer protects PCMU with the key we read back from the same element,
// and srtpdec must give back every payload.
#include "Jingle/QelJingleCrypto.h"
#include "Rtp/QelSrtp.h"
#include "Support/QelLoopbackPeers.h"
#include "Support/QelPeerProcess.h"
#include "Support/QelRequirePeer.h"
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"
#include "Utils/QelBase64.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using qel::test::CountingAllocator;
using qel::test::PeerProcess;

constexpr int kSdesPackets = 40;
constexpr std::size_t kSdesPayload = 160;
constexpr QelUint kSdesSsrc = 0x5eed1e55;

std::string SdesHex(const std::vector<QelUint8>& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (QelUint8 byte : bytes) {
    text += digits[byte >> 4];
    text += digits[byte & 15];
  }
  return text;
}

std::vector<QelUint8> SdesPacket(int index) {
  std::vector<QelUint8> packet = {0x80, 0x00, static_cast<QelUint8>((1000 + index) >> 8),
                                  static_cast<QelUint8>(1000 + index)};
  const QelUint timestamp = static_cast<QelUint>(index) * kSdesPayload;
  for (QelUint value : {timestamp, kSdesSsrc}) {
    for (int shift = 24; shift >= 0; shift -= 8) packet.push_back(static_cast<QelUint8>(value >> shift));
  }
  for (std::size_t j = 0; j < kSdesPayload; ++j) packet.push_back(static_cast<QelUint8>(index * 31 + j * 7));
  return packet;
}

class JingleSdesInterop : public ::testing::Test {
 protected:
  void SetUp() override {
    QEL_REQUIRE_PEER("/usr/bin/gst-launch-1.0");
    ASSERT_TRUE(SrtpPlugInInitialize());
    ASSERT_NE(SrtpPlugInConstruct(&plugIn_, allocator_), nullptr);
    session_ = SrtpPlugInCreateSession(&plugIn_);
    ASSERT_NE(session_, nullptr);
    folder_ = std::filesystem::current_path() / ("JingleSdes-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    if (session_ != nullptr) SrtpPlugInDestroySession(&plugIn_, session_);
    SrtpPlugInDestruct(&plugIn_);
    SrtpPlugInUninitialize();
    std::filesystem::remove_all(folder_);
  }

  CountingAllocator allocator_;
  SrtpPlugIn plugIn_{};
  SrtpSession* session_ = nullptr;
  std::filesystem::path folder_;
};

TEST_F(JingleSdesInterop, SrtpdecDecryptsWhatTheKeyOfOurCryptoProtects) {
  // A line offered with AES-128 and 80-bit tags, and its key.
  QelMediaComponent rtp;
  QelMediaComponentConstruct(&rtp, QEL_MEDIACOMPONENTKIND_Rtp, nullptr, allocator_);
  QelMediaComponentSetEncryption(&rtp, "AES", "CM", 128);
  QelMediaComponentSetAuthentication(&rtp, "SHA-1", "HMAC", 160, 80);
  std::vector<QelUint8> material;
  for (int i = 0; i < 30; ++i) material.push_back(static_cast<QelUint8>(0x3b * i + 11));
  QelVector_QelMasterKey keys;
  QelVector_QelMasterKeyConstructDefault(&keys, allocator_);
  QelMasterKey key;
  QelMasterKeyConstruct(&key, material.data() + 16, 14, material.data(), 16, allocator_);
  key.lifetime = 1 << 20;
  QelVector_QelMasterKeyPushBack(&keys, &key);
  QelMasterKeyDestruct(&key);
  QelJingleRtpEncryptionElementType encryption;
  ASSERT_NE(QelJingleRtpEncryptionElementTypeConstructFromGeneric(&encryption, &keys, &rtp, nullptr, allocator_),
            nullptr);
  QelVector_QelMasterKeyDestruct(&keys);
  QelMediaComponentDestruct(&rtp);

  // What a peer takes from key-params: the Base64 after "inline:".
  const QelJingleRtpCryptoElementType* crypto =
      QelJingleRtpEncryptionElementTypeSequenceGetCrypto(QelJingleRtpEncryptionElementTypeGetSequence(&encryption))
          ->begin;
  const std::string keyParams =
      QelStringCStr(QelJingleRtpCryptoElementTypeAttrsGetKeyParams(QelJingleRtpCryptoElementTypeGetAttrs(crypto)));
  const std::string base64 = keyParams.substr(7, keyParams.find('|') - 7);
  std::vector<QelUint8> peerKey(base64.size());
  QelSizeT peerKeyLength = 0;
  ASSERT_TRUE(QelBase64Decode(base64.c_str(), peerKey.data(), &peerKeyLength));
  peerKey.resize(peerKeyLength);

  // Our side: the key read back from the same element keys our SRTP.
  QelMediaComponent ourRtp;
  QelMediaComponent ourRtcp;
  QelMediaComponentConstruct(&ourRtp, QEL_MEDIACOMPONENTKIND_Rtp, nullptr, allocator_);
  QelMediaComponentConstruct(&ourRtcp, QEL_MEDIACOMPONENTKIND_Rtcp, nullptr, allocator_);
  QelVector_QelMasterKey read;
  ASSERT_NE(QelVector_QelMasterKeyConstructFromJingle(&read, &ourRtp, &ourRtcp, &encryption, allocator_), nullptr);
  QelJingleRtpEncryptionElementTypeDestruct(&encryption);
  ASSERT_EQ(QelVector_QelMasterKeySize(&read), 1u);
  const QelMasterKey& ours = read.begin[0];
  const QelRtpCryptoData data{
      reinterpret_cast<const QelUint8*>(QelStringCStr(&ours.key)), static_cast<QelUint>(ours.keyLength),
      reinterpret_cast<const QelUint8*>(QelStringCStr(&ours.salt)), static_cast<QelUint>(ours.saltLength), 0};
  const QelRtpCipherDescription cipher{QelStringCStr(&ourRtp.encryption->method),
                                       QelStringCStr(&ourRtp.encryption->mode), true, ourRtp.encryption->keyLength};
  const QelRtpAuthDescription auth{QelStringCStr(&ourRtp.authentication->method),
                                   QelStringCStr(&ourRtp.authentication->mode), ourRtp.authentication->keyLength,
                                   ourRtp.authentication->tagLength};
  ASSERT_TRUE(SrtpSessionSetLocalCryptoData(session_, &data, &cipher, &auth, &cipher, &auth));
  QelVector_QelMasterKeyDestruct(&read);
  QelMediaComponentDestruct(&ourRtp);
  QelMediaComponentDestruct(&ourRtcp);

  const std::filesystem::path received = folder_ / "out.ul";
  const std::string caps =
      "application/x-srtp,media=(string)audio,clock-rate=(int)8000,encoding-name=(string)PCMU,"
      "payload=(int)0,ssrc=(uint)" +
      std::to_string(kSdesSsrc) + ",srtp-key=(buffer)" + SdesHex(peerKey) +
      ",srtp-cipher=(string)aes-128-icm,srtp-auth=(string)hmac-sha1-80,"
      "srtcp-cipher=(string)aes-128-icm,srtcp-auth=(string)hmac-sha1-80";
  std::uint16_t port = 0;
  std::unique_ptr<PeerProcess> gstreamer;
  for (int attempt = 0; attempt < 3 && port == 0; ++attempt) {
    const auto candidate = static_cast<std::uint16_t>(qel::test::FreePort());
    ASSERT_NE(candidate, 0);
    gstreamer = std::make_unique<PeerProcess>(
        std::vector<std::string>{"gst-launch-1.0", "-q", "-e", "udpsrc", "address=127.0.0.1",
                                 "port=" + std::to_string(candidate), "caps=" + caps, "!", "srtpdec", "!",
                                 "rtppcmudepay", "!", "filesink", "location=" + received.string(),
                                 "buffer-mode=unbuffered"},
        folder_ / "gstreamer.log");
    ASSERT_TRUE(gstreamer->started());
    if (qel::test::WaitUntil([candidate] { return !qel::test::LoopbackPortBindable(SOCK_DGRAM, candidate); }, 5000ms))
      port = candidate;
  }
  ASSERT_NE(port, 0) << gstreamer->Log();

  const int socketFd = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(socketFd, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(port);
  std::vector<QelUint8> expected;
  QelDataBuffer output{};
  for (int i = 0; i < kSdesPackets; ++i) {
    const std::vector<QelUint8> packet = SdesPacket(i);
    expected.insert(expected.end(), packet.begin() + 12, packet.end());
    const QelSrtpChunk chunks[] = {{packet.data(), 12}, {packet.data() + 12, packet.size() - 12}};
    ASSERT_TRUE(SrtpSessionEncryptRtp(session_, chunks, 2, &output, allocator_));
    sendto(socketFd, output.data, output.length, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    std::this_thread::sleep_for(2ms);
  }
  close(socketFd);
  QelDataBufferDestruct(&output);
  auto readAll = [&] {
    std::ifstream in(received, std::ios::binary);
    return std::vector<QelUint8>(std::istreambuf_iterator<char>(in), {});
  };
  qel::test::WaitUntil([&] { return readAll().size() >= expected.size(); }, 10000ms);
  gstreamer->Stop();
  EXPECT_EQ(SdesHex(readAll()), SdesHex(expected)) << gstreamer->Log();
}

}  // namespace
