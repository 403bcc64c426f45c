// The bit writer: codes, five-byte stores, emulation prevention, and a
// capacity that no write passes.
#include "VideoCodec/QelH264BitWriter.h"
#include "VideoCodec/Tests/QelH264TestBits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace {

using namespace qel::test;

// A cursor over `capacity` bytes followed by guard bytes that no write may touch.
class GuardedWriter {
 public:
  explicit GuardedWriter(QelUint capacity) : bytes_(capacity + kGuard, 0xEE) {
    QelBitstreamConstruct(&cursor_, bytes_.data(), capacity, 0);
    QelBitstreamReset(&cursor_);
  }
  QelBitstream* get() { return &cursor_; }
  std::string bits() const { return WrittenBits(cursor_); }
  bool guardIntact() const {
    return std::all_of(bytes_.end() - kGuard, bytes_.end(), [](QelUint8 b) { return b == 0xEE; });
  }
  Bytes written() const { return Bytes(bytes_.begin(), bytes_.begin() + cursor_.bytePosition); }

 private:
  static constexpr int kGuard = 8;
  Bytes bytes_;
  QelBitstream cursor_;
};

std::string Strip(std::string bits) {
  bits.erase(std::remove(bits.begin(), bits.end(), ' '), bits.end());
  return bits;
}

TEST(H264BitWriter, WritesExpGolombCodes) {
  struct Case {
    const char* name;
    std::function<QelUint(QelBitstream*)> write;
    std::string bits;
  };
  const Case cases[] = {
      {"ue 0", [](QelBitstream* c) { return QelBitstreamWriteUe(c, 0); }, "1"},
      {"ue 1", [](QelBitstream* c) { return QelBitstreamWriteUe(c, 1); }, "010"},
      {"ue 2", [](QelBitstream* c) { return QelBitstreamWriteUe(c, 2); }, "011"},
      {"ue 3", [](QelBitstream* c) { return QelBitstreamWriteUe(c, 3); }, "00100"},
      {"ue 254", [](QelBitstream* c) { return QelBitstreamWriteUe(c, 254); }, "0000000 11111111"},
      {"ue 255", [](QelBitstream* c) { return QelBitstreamWriteUe(c, 255); }, "00000000 100000000"},
      {"ue 256", [](QelBitstream* c) { return QelBitstreamWriteUe(c, 256); }, "00000000 100000001"},
      {"ue 65535", [](QelBitstream* c) { return QelBitstreamWriteUe(c, 65535); }, "0000000000000000 10000000000000000"},
      {"ue8 255", [](QelBitstream* c) { return QelBitstreamWriteUe8(c, 255); }, "00000000 100000000"},
      {"ue8 6", [](QelBitstream* c) { return QelBitstreamWriteUe8(c, 6); }, "00111"},
      {"ue32 2^32-2", [](QelBitstream* c) { return QelBitstreamWriteUe32(c, 0xFFFFFFFEu); },
       std::string(31, '0') + std::string(32, '1')},
      {"se 0", [](QelBitstream* c) { return QelBitstreamWriteSe(c, 0); }, "1"},
      {"se 1", [](QelBitstream* c) { return QelBitstreamWriteSe(c, 1); }, "010"},
      {"se -1", [](QelBitstream* c) { return QelBitstreamWriteSe(c, -1); }, "011"},
      {"se 2", [](QelBitstream* c) { return QelBitstreamWriteSe(c, 2); }, "00100"},
      {"se -2", [](QelBitstream* c) { return QelBitstreamWriteSe(c, -2); }, "00101"},
      {"se -32768", [](QelBitstream* c) { return QelBitstreamWriteSe(c, -32768); },
       "0000000000000000 10000000000000001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (QelUint offset : {0u, 3u}) {
      GuardedWriter writer(16);
      QelBitstreamWriteBits(writer.get(), 0, offset);
      const std::string expected = Strip(c.bits);
      EXPECT_EQ(c.write(writer.get()), expected.size());
      EXPECT_EQ(writer.bits(), std::string(offset, '0') + expected);
    }
  }
  for (QelUint value : {0u, 1u, 3u, 254u, 255u, 256u, 65535u}) {
    GuardedWriter writer(16);
    EXPECT_EQ(QelBitstreamUeLength(static_cast<QelUint16>(value)),
              QelBitstreamWriteUe(writer.get(), static_cast<QelUint16>(value)));
  }
}

TEST(H264BitWriter, Writes32BitsAtEveryOffsetAndClearsWhatFollows) {
  for (QelUint offset = 0; offset < 8; ++offset) {
    GuardedWriter writer(16);
    QelBitstreamWriteBits(writer.get(), 0xFF, offset);  // ones before the field
    QelBitstreamWriteBits(writer.get(), 0xFFFFFFFFu, 8);
    QelBitstreamWriteBits(writer.get(), 0x89ABCDEF, 32);
    EXPECT_EQ(writer.bits(), std::string(offset + 8, '1') + "10001001101010111100110111101111");
    // The rest of the last byte is cleared.
    const QelBitstream* c = writer.get();
    if (c->bitOffset != 0) {
      EXPECT_EQ(c->buffer[c->bytePosition] & (0xFF >> c->bitOffset), 0);
    }
  }
}

TEST(H264BitWriter, WritesInsideOneByteOnly) {
  GuardedWriter writer(4);
  QelBitstreamWriteBits(writer.get(), 0xFFFFFFFFu, 32);
  QelBitstreamReset(writer.get());
  QelBitstreamWriteBitsInByte(writer.get(), 0b101, 3);
  QelBitstreamWriteBitsInByte(writer.get(), 0b00, 2);
  EXPECT_EQ(writer.get()->buffer[0] & 0xF8, 0xA0);
  EXPECT_EQ(writer.get()->buffer[1], 0xFF);  // the next byte is not touched
}

TEST(H264BitWriter, WritesTrailingBitsAlignmentAndNalHeader) {
  struct Case {
    const char* name;
    QelUint before;
    std::function<QelUint(QelBitstream*)> write;
    std::string bits;
  };
  const Case cases[] = {
      {"trailing at 0", 0, QelBitstreamWriteTrailingBits, "10000000"},
      {"trailing at 7", 7, QelBitstreamWriteTrailingBits, "1"},
      {"trailing at 3", 3, QelBitstreamWriteTrailingBits, "10000"},
      {"align 16 at 21 with 1", 21, [](QelBitstream* c) { return QelBitstreamAlignWithBit(c, 16, 1); }, "11111111111"},
      {"align 16 at 32", 32, [](QelBitstream* c) { return QelBitstreamAlignWithBit(c, 16, 1); }, ""},
      {"align 48 at 1 with 0", 1, [](QelBitstream* c) { return QelBitstreamAlignWithBit(c, 48, 0); },
       std::string(47, '0')},
      {"nal header 3 7", 0, [](QelBitstream* c) { return QelBitstreamWriteNalHeader(c, 3, 7); }, "01100111"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GuardedWriter writer(16);
    for (QelUint left = c.before; left > 0;) left -= QelBitstreamWriteBits(writer.get(), 0, left > 32 ? 32 : left);
    EXPECT_EQ(c.write(writer.get()), c.bits.size());
    EXPECT_EQ(writer.bits(), std::string(c.before, '0') + c.bits);
  }
}

TEST(H264BitWriter, InsertsEmulationPreventionBytes) {
  struct Case {
    const char* name;
    std::vector<Bytes> passes;  // bytes written before each pass
    Bytes expected;
  };
  const Case cases[] = {
      {"every kind",
       {{0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x03}},
       {0x00, 0x00, 0x03, 0x00, 0x00, 0x03, 0x01, 0x00, 0x00, 0x03, 0x03}},
      {"zero run across passes", {{0x65, 0x00, 0x00}, {0x01, 0x80}}, {0x65, 0x00, 0x00, 0x03, 0x01, 0x80}},
      {"04 and above left alone", {{0x00, 0x00, 0x04, 0x00, 0x00, 0xFF}}, {0x00, 0x00, 0x04, 0x00, 0x00, 0xFF}},
      {"zeros at the end", {{0x11, 0x00, 0x00}}, {0x11, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GuardedWriter writer(32);
    for (const Bytes& pass : c.passes) {
      for (QelUint8 byte : pass) QelBitstreamWriteBits(writer.get(), byte, 8);
      EXPECT_EQ(QelBitstreamInsertEmulationPrevention(writer.get()), 0u);
      EXPECT_EQ(writer.get()->examinedPosition, writer.get()->bytePosition);
    }
    EXPECT_EQ(writer.written(), c.expected);
  }
}

TEST(H264BitWriter, KeepsAPartlyWrittenByteWhenItMovesUp) {
  GuardedWriter writer(16);
  for (QelUint8 byte : {0x00, 0x00, 0x01}) QelBitstreamWriteBits(writer.get(), byte, 8);
  QelBitstreamWriteBits(writer.get(), 0b101, 3);
  QelBitstreamInsertEmulationPrevention(writer.get());
  EXPECT_EQ(writer.bits(), Strip("00000000 00000000 00000011 00000001 101"));
}

TEST(H264BitWriter, CursorHelpersReadTheBytesAtThePosition) {
  Bytes bytes = {0x12, 0x34, 0x56, 0x78};
  QelBitstream cursor;
  QelBitstreamConstruct(&cursor, bytes.data(), 4, 0);
  EXPECT_EQ(QelBitstreamPeek24(&cursor), 0x123456u);
  EXPECT_TRUE(QelBitstreamHas4BytesLeft(&cursor));
  EXPECT_FALSE(QelBitstreamHas5BytesLeft(&cursor));
  EXPECT_EQ(QelBitstreamSkipBytes(&cursor, 2), 16u);
  EXPECT_EQ(QelBitstreamPeek24(&cursor), 0x567800u);  // past the capacity reads 0
  EXPECT_FALSE(QelBitstreamHas3BytesLeft(&cursor));
  cursor.size = 2;
  cursor.bytePosition = 0;
  EXPECT_FALSE(QelBitstreamHas3BytesLeft(&cursor));
}

// Every kind of write near and past the capacity: the guard bytes stay, the
// results and positions are those of an unbounded buffer, and the overflow
// shows exactly when bits were lost.
TEST(H264BitWriter, NeverWritesPastItsCapacity) {
  struct Case {
    const char* name;
    std::function<void(QelBitstream*)> write;
  };
  const Case cases[] = {
      {"32-bit fields", [](QelBitstream* c) { QelBitstreamWriteBits(c, 0xFFFFFFFFu, 32); }},
      {"odd fields", [](QelBitstream* c) { QelBitstreamWriteBits(c, 0x5555, 13); }},
      {"ue codes", [](QelBitstream* c) { QelBitstreamWriteUe32(c, 0xFFFFFFFEu); }},
      {"bytes in place", [](QelBitstream* c) { QelBitstreamWriteBitsInByte(c, 1, 1); }},
      {"trailing bits", [](QelBitstream* c) { QelBitstreamWriteTrailingBits(c); }},
      {"zero runs with prevention",
       [](QelBitstream* c) {
         QelBitstreamWriteBits(c, 0, 24);
         QelBitstreamInsertEmulationPrevention(c);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (QelUint capacity = 0; capacity <= 12; ++capacity) {
      GuardedWriter writer(capacity);
      for (int i = 0; i < 8; ++i) {
        c.write(writer.get());
        ASSERT_TRUE(writer.guardIntact()) << capacity;
        EXPECT_EQ(QelBitstreamHasOverflowed(writer.get()),
                  QelUint64{writer.get()->bitPosition} > QelUint64{capacity} * 8);
      }
    }
  }
  GuardedWriter exact(4);
  QelBitstreamWriteBits(exact.get(), 0x01020304, 32);
  EXPECT_FALSE(QelBitstreamHasOverflowed(exact.get()));
  EXPECT_EQ(exact.written(), (Bytes{1, 2, 3, 4}));
  QelBitstreamWriteBits(exact.get(), 1, 1);
  EXPECT_TRUE(QelBitstreamHasOverflowed(exact.get()));
}

}  // namespace
