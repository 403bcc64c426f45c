#include "AudioProcessing/QelAudioPacketLossConcealment.h"

#include "Audio/QelAudioVector.h"
#include "AudioProcessing/Private/QelAudioProcessingLog.h"
#include "AudioProcessing/Private/QelAudioProcessingMemory.h"

#include <algorithm>
#include <cmath>

using qel::audioprocessing::AllocateArray;
using qel::audioprocessing::Clear;
using qel::audioprocessing::ReleaseArray;

QelAudioPacketLossConcealment* QelAudioPacketLossConcealmentConstruct(QelAudioPacketLossConcealment* plc,
                                                                      QelUint sampleRate, QelUint durationMs,
                                                                      QelUint channels, QelAllocator* allocator) {
  Clear(plc);
  if (channels > 1) {
    QEL_AP_LOG(QEL_LOGLEVEL_Error, QEL_AUDIOLOG_Utils, "Packet loss concealment works with single channel audio.");
    return nullptr;
  }
  const QelUint n = static_cast<QelUint>(static_cast<QelUint64>(sampleRate) * durationMs / 1000);
  plc->allocator = allocator;
  plc->frameLength = n;
  plc->previous = AllocateArray<QelInt16>(allocator, n);
  plc->fade = AllocateArray<QelFloat32>(allocator, n);
  if (plc->previous == nullptr || plc->fade == nullptr) {
    QEL_AP_LOG(QEL_LOGLEVEL_Error, QEL_AUDIOLOG_Utils, "problem allocating memory.");
    QEL_AP_LOG(QEL_LOGLEVEL_Error, QEL_AUDIOLOG_Utils, "Problem allocating memory for PLC.");
    QelAudioPacketLossConcealmentDestruct(plc);
    return nullptr;
  }
  for (QelUint i = 0; i < n; ++i) {
    plc->fade[i] = static_cast<QelFloat32>(std::sin(i * (M_PI / 2) / n));
  }
  QelAudioPacketLossConcealmentReset(plc);
  return plc;
}

void QelAudioPacketLossConcealmentDestruct(QelAudioPacketLossConcealment* plc) {
  ReleaseArray(plc->allocator, plc->previous, plc->frameLength);
  ReleaseArray(plc->allocator, plc->fade, plc->frameLength);
  Clear(plc);
}

QelBool QelAudioPacketLossConcealmentReset(QelAudioPacketLossConcealment* plc) {
  QelAudioZeroIn16(plc->previous, plc->frameLength);
  plc->concealing = false;
  return true;
}

QelBool QelAudioPacketLossConcealmentProcessAudio(QelAudioPacketLossConcealment* plc, QelInt16* samples, QelBool lost) {
  const QelUint n = plc->frameLength;
  if (lost) {
    QelAudioReverseIn16(plc->previous, n);
    QelAudioCopyIn16(plc->previous, samples, n);
    plc->concealing = true;
    return true;
  }
  if (plc->concealing) {
    QelAudioReverseIn16(plc->previous, n);
    for (QelUint i = 0; i < n; ++i) {
      const QelInt faded =
          static_cast<QelInt>(plc->previous[i] * plc->fade[n - 1 - i]) + static_cast<QelInt>(samples[i] * plc->fade[i]);
      plc->previous[i] = static_cast<QelInt16>(std::clamp(faded, -32768, 32767));
    }
    std::swap_ranges(plc->previous, plc->previous + n, samples);
    plc->concealing = false;
    return true;
  }
  QelAudioCopyIn16(samples, plc->previous, n);
  return true;
}
