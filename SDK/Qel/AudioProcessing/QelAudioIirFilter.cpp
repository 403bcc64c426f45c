#include "AudioProcessing/QelAudioIirFilter.h"

#include "AudioProcessing/Private/QelAudioProcessingLog.h"
#include "AudioProcessing/Private/QelAudioProcessingMemory.h"

#include <algorithm>
#include <cmath>

using qel::audioprocessing::AllocateArray;
using qel::audioprocessing::Clear;
using qel::audioprocessing::ReleaseArray;

namespace {

QelSizeT IirStateCount(const QelAudioIirFilter* filter) {
  return static_cast<QelSizeT>(filter->channels) * filter->sections * 3;
}

}  // namespace

QelAudioIirFilter* QelAudioIirFilterConstruct(QelAudioIirFilter* filter, QelUint sections, QelUint channels,
                                              QelAllocator* allocator) {
  Clear(filter);
  filter->sections = sections;
  filter->channels = channels;
  filter->allocator = allocator;
  filter->coefficients = AllocateArray<QelAudioIirSection>(allocator, sections);
  filter->states = AllocateArray<QelFloat32>(allocator, IirStateCount(filter));
  if (filter->coefficients == nullptr || filter->states == nullptr) {
    QelAudioIirFilterDestruct(filter);
    return nullptr;
  }
  return filter;
}

void QelAudioIirFilterDestruct(QelAudioIirFilter* filter) {
  ReleaseArray(filter->allocator, filter->coefficients, filter->sections);
  ReleaseArray(filter->allocator, filter->states, IirStateCount(filter));
  Clear(filter);
}

QelBool QelAudioIirFilterSetCoefficients(QelAudioIirFilter* filter, QelFloat32 gain, const QelFloat32* table) {
  const QelFloat32 g = std::pow(gain, 1.0f / static_cast<QelFloat32>(filter->sections));
  for (QelUint s = 0; s < filter->sections; ++s) {
    const QelFloat32* row = table + 6 * s;
    QelAudioIirSection& section = filter->coefficients[s];
    section.feedForward[0] = row[0];
    section.feedForward[1] = row[1];
    section.feedForward[2] = row[2];
    section.feedback[0] = g / row[3];
    section.feedback[1] = -row[4] / row[3];
    section.feedback[2] = -row[5] / row[3];
  }
  QelAudioIirFilterReset(filter);
  return true;
}

QelBool QelAudioIirFilterProcess(QelAudioIirFilter* filter, QelFloat32* samples, QelUint count) {
  const QelUint channels = filter->channels;
  for (QelUint c = 0; c < channels; ++c) {
    QelFloat32* channelStates = filter->states + static_cast<QelSizeT>(c) * filter->sections * 3;
    bool finite = true;
    for (QelUint s = 0; s < filter->sections; ++s) {
      const QelAudioIirSection& section = filter->coefficients[s];
      QelFloat32* w = channelStates + 3 * s;
      for (QelUint i = c; i < count; i += channels) {
        w[0] = samples[i] * section.feedback[0] + w[1] * section.feedback[1] + w[2] * section.feedback[2];
        samples[i] = section.feedForward[0] * w[0] + section.feedForward[1] * w[1] + section.feedForward[2] * w[2];
        w[2] = w[1];
        w[1] = w[0];
      }
      finite = finite && std::isfinite(w[0]) && std::isfinite(w[1]);
    }
    if (!finite) {
      QEL_AP_LOG(QEL_LOGLEVEL_Warning, QEL_AUDIOLOG_Utils, "filter state is not finite, cleared.");
      std::fill(channelStates, channelStates + filter->sections * 3, 0.0f);
    }
  }
  return true;
}

void QelAudioIirFilterReset(QelAudioIirFilter* filter) {
  std::fill(filter->states, filter->states + IirStateCount(filter), 0.0f);
}
