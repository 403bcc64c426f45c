#include "H264Common/QelH264Cabac.h"

#include <algorithm>

void QelH264CabacInitContext(QelH264CabacContext* context, QelInt sliceQp, QelInt m, QelInt n) {
  const QelInt pre = std::clamp(n + ((m * std::clamp(sliceQp, 0, 51)) >> 4), 1, 126);
  context->state = static_cast<QelUint16>(pre <= 63 ? 63 - pre : pre - 64);
  context->mps = pre <= 63 ? 0 : 1;
}
