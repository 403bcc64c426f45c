#include "AudioProcessing/QelAudioLeakyIntegrator.h"

#include <cmath>

QelAudioLeakyIntegrator* QelAudioLeakyIntegratorConstruct(QelAudioLeakyIntegrator* integrator, QelFloat32 a,
                                                          QelFloat32 initialState) {
  integrator->coefficient = 1.0f / a;
  integrator->state = initialState;
  return integrator;
}

QelBool QelAudioLeakyIntegratorProcessInPlace(QelAudioLeakyIntegrator* integrator, QelFloat32* data, QelUint count) {
  if (count == 0) return true;
  QelFloat32 previousOutput = integrator->state;
  QelFloat32 previousInput = data[0];
  data[0] = previousOutput;
  for (QelUint n = 1; n < count; ++n) {
    const QelFloat32 x = data[n];
    previousOutput = integrator->coefficient * previousOutput + previousInput;
    data[n] = previousOutput;
    previousInput = x;
  }
  integrator->state = integrator->coefficient * previousOutput + previousInput;
  if (!std::isfinite(integrator->state)) integrator->state = 0.0f;
  return true;
}

QelBool QelAudioLeakyIntegratorProcess(QelAudioLeakyIntegrator* integrator, const QelFloat32* input, QelFloat32* output,
                                       QelUint count) {
  for (QelUint n = 0; n < count; ++n) output[n] = input[n];
  return QelAudioLeakyIntegratorProcessInPlace(integrator, output, count);
}
