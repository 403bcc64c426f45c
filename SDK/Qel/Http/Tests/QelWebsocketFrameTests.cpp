// Frame headers, masking and the accept value, against the examples of the
// protocol's RFC (6455, sections 1.3 and 5.7).
#include "Http/QelWebsocketFrame.h"
#include "Net/QelNetModule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<QelUint8> Bytes(const std::string& text) { return std::vector<QelUint8>(text.begin(), text.end()); }

class WebsocketFrame : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(QelTransportInitialize()); }
  void TearDown() override { QelTransportUninitialize(); }
};

TEST_F(WebsocketFrame, AcceptValueOfTheSampleKey) {
  const std::string key = "dGhlIHNhbXBsZSBub25jZQ==";
  char accept[QEL_WEBSOCKET_ACCEPT_LENGTH + 1];
  ASSERT_TRUE(QelWebsocketComputeAccept(key.data(), key.size(), accept));
  EXPECT_STREQ(accept, "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

struct ExampleFrame {
  const char* name;
  std::string wire;
  int opcode;
  bool fin;
  bool masked;
  uint64_t length;
  std::string payload;  // unmasked; empty for the long examples
};

TEST_F(WebsocketFrame, ReadsTheExampleFrames) {
  const std::string maskedHello("\x81\x85\x37\xfa\x21\x3d\x7f\x9f\x4d\x51\x58", 11);
  const ExampleFrame examples[] = {
      {"unmasked text", std::string("\x81\x05Hello", 7), 1, true, false, 5, "Hello"},
      {"masked text", maskedHello, 1, true, true, 5, "Hello"},
      {"first fragment", std::string("\x01\x03Hel", 5), 1, false, false, 3, "Hel"},
      {"last fragment", std::string("\x80\x02lo", 4), 0, true, false, 2, "lo"},
      {"unmasked ping", std::string("\x89\x05Hello", 7), 9, true, false, 5, "Hello"},
      {"masked pong", std::string("\x8a") + maskedHello.substr(1), 10, true, true, 5, "Hello"},
      {"256 bytes binary", std::string("\x82\x7e\x01\x00", 4), 2, true, false, 256, ""},
      {"64 KiB binary", std::string("\x82\x7f\x00\x00\x00\x00\x00\x01\x00\x00", 10), 2, true, false, 65536, ""},
  };
  for (const ExampleFrame& example : examples) {
    std::vector<QelUint8> wire = Bytes(example.wire);
    QelWebsocketFrameHeader header;
    const char* problem = nullptr;
    ASSERT_EQ(QelWebsocketFrameHeaderRead(wire.data(), wire.size(), &header, &problem),
              QEL_WEBSOCKETFRAME_READ_Complete)
        << example.name;
    EXPECT_EQ(header.opcode, example.opcode) << example.name;
    EXPECT_EQ(header.fin, example.fin) << example.name;
    EXPECT_EQ(header.masked, example.masked) << example.name;
    EXPECT_EQ(header.payloadLength, example.length) << example.name;
    if (example.payload.empty()) continue;
    QelUint8* payload = wire.data() + header.headerLength;
    if (header.masked) QelWebsocketMask(payload, header.payloadLength, header.maskKey, 0);
    EXPECT_EQ(std::string(payload, payload + header.payloadLength), example.payload) << example.name;
    // Written back the same way, the header is byte for byte the example's.
    QelUint8 written[QEL_WEBSOCKET_MAX_HEADER_SIZE];
    const QelSizeT length = QelWebsocketFrameHeaderWrite(written, header.opcode, header.fin, header.payloadLength,
                                                         header.masked ? header.maskKey : nullptr);
    EXPECT_EQ(std::string(written, written + length), example.wire.substr(0, header.headerLength)) << example.name;
  }
}

TEST_F(WebsocketFrame, LengthsTakeTheirShortestForm) {
  const struct {
    uint64_t length;
    size_t headerLength;
  } cases[] = {{0, 2}, {125, 2}, {126, 4}, {65535, 4}, {65536, 10}, {uint64_t{1} << 40, 10}};
  for (const auto& c : cases) {
    QelUint8 header[QEL_WEBSOCKET_MAX_HEADER_SIZE];
    EXPECT_EQ(QelWebsocketFrameHeaderWrite(header, 2, true, c.length, nullptr), c.headerLength) << c.length;
    QelWebsocketFrameHeader read;
    const char* problem = nullptr;
    ASSERT_EQ(QelWebsocketFrameHeaderRead(header, c.headerLength, &read, &problem), QEL_WEBSOCKETFRAME_READ_Complete);
    EXPECT_EQ(read.payloadLength, c.length);
  }
}

TEST_F(WebsocketFrame, PartialHeadersNeedMore) {
  const std::string wire("\x82\xff\x00\x00\x00\x00\x00\x01\x00\x00\x01\x02\x03\x04", 14);
  for (size_t size = 0; size < wire.size(); ++size) {
    QelWebsocketFrameHeader header;
    const char* problem = nullptr;
    EXPECT_EQ(QelWebsocketFrameHeaderRead(reinterpret_cast<const QelUint8*>(wire.data()), size, &header, &problem),
              QEL_WEBSOCKETFRAME_READ_NeedMore)
        << size;
  }
}

TEST_F(WebsocketFrame, RefusesWhatCannotBeHeldOrCounted) {
  const struct {
    std::string wire;
    QelInt result;
    const char* problem;
  } cases[] = {
      {std::string("\x89\x7e\x00\x7e", 4), QEL_WEBSOCKETFRAME_READ_Invalid, "Control frame longer than 125 bytes"},
      {std::string("\x88\x7f\x00\x00\x00\x00\x00\x01\x00\x00", 10), QEL_WEBSOCKETFRAME_READ_Invalid,
       "Control frame longer than 125 bytes"},
      {std::string("\x09\x00", 2), QEL_WEBSOCKETFRAME_READ_Invalid, "Fragmented control frame"},
      {std::string("\x82\x7f\x80\x00\x00\x00\x00\x00\x00\x00", 10), QEL_WEBSOCKETFRAME_READ_Invalid,
       "Payload length with the most significant bit set"},
      {std::string("\x82\x7e\x00\x64", 4), QEL_WEBSOCKETFRAME_READ_OverlongLength, "Value < 126 encoded in 2 bytes"},
      {std::string("\x82\x7f\x00\x00\x00\x00\x00\x00\xff\xff", 10), QEL_WEBSOCKETFRAME_READ_OverlongLength,
       "Value <= 0xfff encoded in 8 bytes"},
  };
  for (const auto& c : cases) {
    QelWebsocketFrameHeader header;
    const char* problem = nullptr;
    EXPECT_EQ(
        QelWebsocketFrameHeaderRead(reinterpret_cast<const QelUint8*>(c.wire.data()), c.wire.size(), &header, &problem),
        c.result)
        << c.problem;
    EXPECT_STREQ(problem, c.problem);
  }
}

TEST_F(WebsocketFrame, MaskingContinuesAcrossPieces) {
  const QelUint8 key[4] = {0x37, 0xfa, 0x21, 0x3d};
  std::vector<QelUint8> whole(203);
  for (size_t i = 0; i < whole.size(); ++i) whole[i] = static_cast<QelUint8>(i * 7);
  std::vector<QelUint8> pieces = whole;
  QelWebsocketMask(whole.data(), whole.size(), key, 0);
  QelUint8 index = 0;
  for (size_t at = 0, step = 1; at < pieces.size(); at += step, step = step * 2 + 1) {
    const size_t take = std::min(step, pieces.size() - at);
    index = QelWebsocketMask(pieces.data() + at, take, key, index);
  }
  EXPECT_EQ(pieces, whole);
  EXPECT_EQ(index, 203 % 4);
}

}  // namespace
