// out[0] = state, out[n] = out[n - 1] / a + in[n - 1]; the state carries the
// next value across calls.
#pragma once

#include "Types/QelTypes.h"

struct QelAudioLeakyIntegrator {
  QelFloat32 coefficient;  // 1 / a
  QelFloat32 state;
};

QelAudioLeakyIntegrator* QelAudioLeakyIntegratorConstruct(QelAudioLeakyIntegrator* integrator, QelFloat32 a,
                                                          QelFloat32 initialState);
// A non-finite result restarts the state at 0.
QelBool QelAudioLeakyIntegratorProcess(QelAudioLeakyIntegrator* integrator, const QelFloat32* input, QelFloat32* output,
                                       QelUint count);
QelBool QelAudioLeakyIntegratorProcessInPlace(QelAudioLeakyIntegrator* integrator, QelFloat32* data, QelUint count);
