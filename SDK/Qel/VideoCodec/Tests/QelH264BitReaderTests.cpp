// The bit reader: fields, ue(v), more_rbsp_data(), and RBSPs cut at every byte.
#include "VideoCodec/QelH264BitReader.h"
#include "VideoCodec/QelH264BitWriter.h"
#include "VideoCodec/Tests/QelH264TestBits.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace qel::test;

TEST(H264BitReader, ReadsFieldsAtEveryOffset) {
  const Bytes bytes = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
  const QelUint64 all = 0x123456789ABCDEF0ull;
  for (QelUint offset = 0; offset < 8; ++offset) {
    for (QelUint n : {0u, 1u, 7u, 17u, 32u}) {
      ExactReader reader(bytes);
      QelH264BitReaderReadBits(reader.get(), offset);
      const QelUint expected = n == 0 ? 0 : static_cast<QelUint>((all << offset) >> (64 - n));
      EXPECT_EQ(QelH264BitReaderPeekBits(reader.get(), n), expected) << offset << " " << n;
      EXPECT_EQ(QelH264BitReaderReadBits(reader.get(), n), expected) << offset << " " << n;
      EXPECT_EQ(reader.get()->bitPosition, offset + n);
      EXPECT_EQ(reader.get()->bytePosition, (offset + n) / 8);
      EXPECT_EQ(reader.get()->bitOffset, (offset + n) % 8);
    }
  }
}

TEST(H264BitReader, ReadsUeCodes) {
  struct Case {
    const char* bits;
    QelUint16 value;
    QelUint consumed;
  };
  const Case cases[] = {
      {"1", 0, 1},
      {"010", 1, 3},
      {"011", 2, 3},
      {"00111", 6, 5},
      {"0000000 1 0000000", 127, 15},
      {"0000000000000000 1 1111111111111110", 0xFFFD, 33},  // 131069 kept in 16 bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    Bytes bytes = BitsToBytes(c.bits);
    bytes.push_back(0x80);  // more data after the code
    ExactReader reader(bytes);
    QelUint16 value = 0xFFFF;
    EXPECT_EQ(QelH264BitReaderReadUe16(reader.get(), &value), c.consumed);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(reader.get()->bitPosition, c.consumed);
    EXPECT_FALSE(QelH264BitReaderIsPastEnd(reader.get()));
  }
}

TEST(H264BitReader, RefusesUeCodesThatCannotEndInTheRbsp) {
  const char* cases[] = {
      "",                                       // nothing left
      "0000 0000",                              // zeros to the end
      "00000000 01",                            // suffix cut by the end
      "00000000 00000000 00000000 00000000 1",  // 32 zeros: longer than any value
  };
  for (const char* bits : cases) {
    SCOPED_TRACE(bits);
    Bytes bytes = BitsToBytes(bits);
    ExactReader reader(bytes);
    QelUint16 value = 7;
    EXPECT_EQ(QelH264BitReaderReadUe16(reader.get(), &value), 0u);
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(QelH264BitReaderIsPastEnd(reader.get()));
  }
}

TEST(H264BitReader, TellsWhetherMoreRbspDataFollows) {
  struct Case {
    Bytes bytes;
    QelUint skip;
    bool more;
  };
  const Case cases[] = {
      {{0x80}, 0, false},                                              // the stop bit of the last byte
      {{0x80, 0x00}, 0, true},                                         // another byte follows
      {{0x40}, 0, true},                                               // the next bit is 0
      {{0xA0}, 1, true},                                               // 0 then the stop bit
      {{0xA0}, 2, false},      {{0x81}, 7, false}, {{0x81}, 0, true},  // a 1 bit after the first
      {{0x80}, 8, false},                                              // at the end
  };
  for (const Case& c : cases) {
    ExactReader reader(c.bytes);
    QelH264BitReaderReadBits(reader.get(), c.skip);
    EXPECT_EQ(QelH264BitReaderMoreRbspData(reader.get()), c.more) << int(c.bytes[0]) << " " << c.skip;
  }
}

// A run of fields and ue(v) codes written by the writer, then read back from
// every prefix of its bytes: the reader never leaves the prefix, each value
// read before the end is the one written, and the loop stops past the end.
TEST(H264BitReader, StopsInsideRbspsCutAtEveryByte) {
  std::mt19937 random(55);
  std::vector<std::pair<bool, QelUint>> fields;  // ue(v) or 13 bits
  Bytes buffer(4096);
  QelBitstream writer;
  QelBitstreamConstruct(&writer, buffer.data(), static_cast<QelUint>(buffer.size()), 0);
  for (int i = 0; i < 300; ++i) {
    const bool ue = random() % 2 == 0;
    const QelUint value = ue ? random() >> (random() % 32) : random() & 0x1FFF;
    fields.emplace_back(ue, value);
    if (ue) {
      QelBitstreamWriteUe32(&writer, value == 0xFFFFFFFFu ? 0 : value);
      if (value == 0xFFFFFFFFu) fields.back().second = 0;
    } else {
      QelBitstreamWriteBits(&writer, value, 13);
    }
  }
  const QelUint total = writer.bitPosition;
  const Bytes written(buffer.begin(), buffer.begin() + (total + 7) / 8);
  for (QelUint cut = 0; cut <= written.size(); ++cut) {
    ExactReader reader(Bytes(written.begin(), written.begin() + cut));
    QelUint read = 0;
    while (!QelH264BitReaderIsPastEnd(reader.get()) && read < fields.size()) {
      const QelUint before = reader.get()->bitPosition;
      QelUint value = 0;
      if (fields[read].first) {
        if (QelH264BitReaderReadUe32(reader.get(), &value) == 0) break;
      } else {
        value = QelH264BitReaderReadBits(reader.get(), 13);
      }
      if (QelH264BitReaderIsPastEnd(reader.get())) break;
      ASSERT_EQ(value, fields[read].second) << "cut " << cut << " field " << read << " at " << before;
      ++read;
    }
    if (cut < written.size()) {
      EXPECT_LT(read, fields.size()) << cut;
      EXPECT_TRUE(QelH264BitReaderIsPastEnd(reader.get())) << cut;
    } else {
      EXPECT_EQ(read, fields.size());
    }
  }
}

}  // namespace
