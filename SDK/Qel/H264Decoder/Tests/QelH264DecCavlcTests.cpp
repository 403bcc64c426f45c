// CAVLC residual blocks of restricted scan ranges: the coeff_token names a
// pair among those the range admits, and the levels land at the range's
// scan positions.
#include "H264Decoder/QelH264DecCavlc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Bytes of a bit string, padded with ones so that nothing reads as zeros.
std::vector<QelUint8> H264DecCavlcTestBytes(std::string bits) {
  while (bits.size() % 8 != 0 || bits.size() < 64) bits.push_back('1');
  std::vector<QelUint8> bytes;
  for (QelSizeT i = 0; i < bits.size(); i += 8)
    bytes.push_back(static_cast<QelUint8>(std::stoi(bits.substr(i, 8), nullptr, 2)));
  return bytes;
}

struct H264DecCavlcRangeCase {
  const char* name;
  const char* bits;
  QelUint restrictedCount;  // 0: the full range
  QelUint startIdx, maxNumCoeff;
  QelUint expectedBits;  // 0: the block is refused
  QelUint8 totalCoeff;
  std::vector<std::pair<QelUint, QelInt16>> levels;  // raster position, value
};

class H264DecCavlcRangeTest : public ::testing::TestWithParam<H264DecCavlcRangeCase> {};

TEST_P(H264DecCavlcRangeTest, ReadsTheBlockOfTheRange) {
  const H264DecCavlcRangeCase& c = GetParam();
  std::vector<QelUint8> bytes = H264DecCavlcTestBytes(c.bits);
  bytes.resize(bytes.size() + 16, 0xFF);
  QelH264BitReader reader;
  QelBitstreamConstruct(&reader, bytes.data(), static_cast<QelUint>(bytes.size()), 0);
  QelInt16 block[16] = {};
  QelUint8 total = 0;
  EXPECT_EQ(c.expectedBits,
            QelGetResidualBlockCavlc(&reader, block, 4, c.startIdx, c.maxNumCoeff, 0, &total, c.restrictedCount));
  if (c.expectedBits == 0) return;
  EXPECT_EQ(c.totalCoeff, total);
  QelInt16 expected[16] = {};
  for (const auto& [position, value] : c.levels) expected[position] = value;
  for (QelUint i = 0; i < 16; ++i) EXPECT_EQ(expected[i], block[i]) << "position " << i;
}

// Scan positions 4 and 5 (raster 5 and 2): the admissible pairs for nC
// below 2 are (0,0), (1,1), (2,2), (1,0), (2,1), (2,0) in that order.
INSTANTIATE_TEST_SUITE_P(Ranges, H264DecCavlcRangeTest,
                         ::testing::Values(
                             // Codeword 3 of the class, otherwise (3,3): (1,0), level 2, no
                             // zeros before it (total_zeros from the chroma DC table).
                             H264DecCavlcRangeCase{"FourthCodewordIsOneCoefficient",
                                                   "00011"
                                                   "1"
                                                   "1",
                                                   2,
                                                   4,
                                                   2,
                                                   7,
                                                   1,
                                                   {{5, 2}}},
                             // Codeword 5, otherwise (2,1): (2,0), levels 2 then 1, the range full.
                             H264DecCavlcRangeCase{"SixthCodewordIsTwoCoefficients",
                                                   "000100"
                                                   "1"
                                                   "10",
                                                   2,
                                                   4,
                                                   2,
                                                   9,
                                                   2,
                                                   {{2, 2}, {5, 1}}},
                             // Codeword 6, otherwise (4,3): no admissible pair is left.
                             H264DecCavlcRangeCase{"CodewordPastTheAdmissiblePairs", "000011", 2, 4, 2, 0, 0, {}},
                             // The same (3,3) codeword in the full range: three trailing ones,
                             // no zeros among them.
                             H264DecCavlcRangeCase{"FullRangeKeepsTheStandardPairs",
                                                   "00011"
                                                   "000"
                                                   "0101",
                                                   0,
                                                   0,
                                                   16,
                                                   12,
                                                   3,
                                                   {{0, 1}, {1, 1}, {4, 1}}}),
                         [](const ::testing::TestParamInfo<H264DecCavlcRangeCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
