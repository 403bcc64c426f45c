#include "Audio/QelAudioMixFloat.h"

#include <algorithm>

void QelAudioMixFloatBuffers(const QelFloat32* const* buffers, QelFloat32* out, QelUint count, QelUint n) {
  constexpr QelFloat32 kLimit = 0.999999f;
  if (n == 0) return;
  for (QelUint i = 0; i < count; ++i) {
    QelFloat32 sum = 0;
    QelUint j = 0;
    for (; j + 4 <= n; j += 4) {
      sum = sum + buffers[j][i] + buffers[j + 1][i] + buffers[j + 2][i] + buffers[j + 3][i];
    }
    for (; j < n; ++j) sum += buffers[j][i];
    out[i] = std::clamp(sum, -kLimit, kLimit);
  }
}
