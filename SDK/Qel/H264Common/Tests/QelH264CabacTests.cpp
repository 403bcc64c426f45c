// One CABAC context variable from its (m, n) pair: both sides of the MPS
// boundary, the clipping at 1 and 126, the arithmetic shift of negative
// products and the QP limits.
#include "H264Common/QelH264Cabac.h"

#include <gtest/gtest.h>

namespace {

struct CabacInitCase {
  QelInt m, n, qp;
  QelUint16 state, mps;
};

TEST(H264CabacInitContext, FollowsThePreStateRule) {
  const CabacInitCase cases[] = {
      {0, 33, 0, 30, 0},     // pre 33
      {0, 2, 0, 61, 0},      // pre 2
      {0, 0, 0, 62, 0},      // pre 0 limited to 1
      {0, 63, 0, 0, 0},      // the last state with MPS 0
      {0, 64, 0, 0, 1},      // the first with MPS 1
      {20, 127, 51, 62, 1},  // pre far above 126
      {-28, 127, 1, 61, 1},  // -28 >> 4 is -2: pre 125
      {16, 0, 60, 12, 0},    // QP above 51 taken as 51: pre 51
      {16, 40, -5, 23, 0},   // QP below 0 taken as 0: pre 40
  };
  for (const CabacInitCase& c : cases) {
    QelH264CabacContext context{99, 99};
    QelH264CabacInitContext(&context, c.qp, c.m, c.n);
    EXPECT_EQ(c.state, context.state) << c.m << " " << c.n << " " << c.qp;
    EXPECT_EQ(c.mps, context.mps) << c.m << " " << c.n << " " << c.qp;
  }
}

}  // namespace
