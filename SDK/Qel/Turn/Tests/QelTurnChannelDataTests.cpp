// The ChannelData header: parsing datagrams of every shape.
#include "Turn/QelTurnChannelData.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(TurnChannelData, ParsesHeaderAndBoundsTheData) {
  struct Case {
    const char* name;
    std::vector<QelUint8> packet;
    QelTurnChannelDataStatus status;
    QelUint16 number;
    QelUint16 length;
  };
  const Case cases[] = {
      {"three bytes", {0x40, 0x00, 0x00}, QEL_TURNCHANNELDATASTATUS_TooShort, 0, 0},
      {"empty data", {0x40, 0x01, 0x00, 0x00}, QEL_TURNCHANNELDATASTATUS_Ok, 0x4001, 0},
      {"exact data", {0x7F, 0xFF, 0x00, 0x02, 9, 8}, QEL_TURNCHANNELDATASTATUS_Ok, 0x7FFF, 2},
      {"bytes beyond the length", {0x40, 0x02, 0x00, 0x01, 9, 8, 7}, QEL_TURNCHANNELDATASTATUS_Ok, 0x4002, 1},
      {"length past the datagram", {0x40, 0x03, 0x00, 0x05, 9, 8}, QEL_TURNCHANNELDATASTATUS_LengthExceeds, 0x4003, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QelTurnChannelDataView view{};
    EXPECT_EQ(QelTurnChannelDataParse(c.packet.data(), c.packet.size(), &view), c.status);
    if (c.status == QEL_TURNCHANNELDATASTATUS_TooShort) continue;
    EXPECT_EQ(view.number, c.number);
    EXPECT_EQ(view.declaredLength, c.length);
    EXPECT_EQ(view.data, c.packet.data() + 4);
  }
}

TEST(TurnChannelData, WritesTheHeaderBigEndian) {
  QelUint8 header[QEL_TURN_CHANNEL_DATA_HEADER_SIZE];
  QelTurnChannelDataWriteHeader(header, 0x4A5B, 0x0102);
  EXPECT_EQ(std::vector<QelUint8>(header, header + 4), (std::vector<QelUint8>{0x4A, 0x5B, 0x01, 0x02}));
}

}  // namespace
