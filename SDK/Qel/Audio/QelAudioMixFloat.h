// The sum of several float streams into one output, as a playback device
// mixes its playing streams on the playout thread: no allocation, no lock.
#pragma once

#include "Types/QelTypes.h"

// out[i] = buffers[0][i] + ... + buffers[n - 1][i], added in buffer order
// from 0 and clipped once to +-0.999999. n = 0 leaves the output as it is.
void QelAudioMixFloatBuffers(const QelFloat32* const* buffers, QelFloat32* out, QelUint count, QelUint n);
