// Conceals lost 16-bit mono frames by mirroring the last good frame (each
// further loss mirrors again) and cross-fades back into the first good frame.
#pragma once

#include "Os/QelAllocator.h"
#include "Types/QelTypes.h"

struct QelAudioPacketLossConcealment {
  QelAllocator* allocator;
  QelUint frameLength;  // rate x ms / 1000
  QelInt16* previous;
  QelFloat32* fade;  // sin(i (pi / 2) / n)
  QelBool concealing;
};

QelAudioPacketLossConcealment* QelAudioPacketLossConcealmentConstruct(QelAudioPacketLossConcealment* plc,
                                                                      QelUint sampleRate, QelUint durationMs,
                                                                      QelUint channels, QelAllocator* allocator);
void QelAudioPacketLossConcealmentDestruct(QelAudioPacketLossConcealment* plc);
QelBool QelAudioPacketLossConcealmentReset(QelAudioPacketLossConcealment* plc);
// `samples` holds one frame: replaced when lost, cross-faded after a loss.
// The cross-fade saturates: the two fades sum to up to 1.41 in the middle.
QelBool QelAudioPacketLossConcealmentProcessAudio(QelAudioPacketLossConcealment* plc, QelInt16* samples, QelBool lost);
