#include "AudioProcessing/QelAudioPreEmphasisFilter.h"

#include <cmath>

QelAudioPreEmphasisFilter* QelAudioPreEmphasisFilterConstruct(QelAudioPreEmphasisFilter* filter,
                                                              QelFloat32 coefficient) {
  filter->state = 0.0f;
  filter->coefficient = coefficient;
  return filter;
}

void QelAudioPreEmphasisFilterDestruct(QelAudioPreEmphasisFilter* filter) {
  filter->state = 0.0f;
  filter->coefficient = 0.0f;
}

void QelAudioPreEmphasisFilterReset(QelAudioPreEmphasisFilter* filter) { filter->state = 0.0f; }

QelBool QelAudioPreEmphasisFilterProcess(QelAudioPreEmphasisFilter* filter, QelFloat32* samples, QelUint count) {
  for (QelUint n = 0; n < count; ++n) {
    const QelFloat32 x = samples[n];
    samples[n] = x - filter->state;
    filter->state = filter->coefficient * x;
  }
  if (!std::isfinite(filter->state)) filter->state = 0.0f;
  return true;
}
