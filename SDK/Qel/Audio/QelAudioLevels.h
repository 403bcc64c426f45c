// Levels and gains of sample blocks. Levels are in decibels: relative to full
// scale 1.0 for float samples (a full-scale sine gives -3) and to the 16-bit
// scale of the decibel table for integer samples (a full-scale 16-bit sine
// gives -9); -96 always means silence.
#pragma once

#include "Types/QelTypes.h"

// The level of silence, and of a frame that carries none.
#define QEL_AUDIO_SILENCE_DB (-96)

// The level of interleaved samples: the largest per-channel mean square,
// either in decibels or linear (float: scaled by 2^31 and saturated; 16-bit:
// as is). A block of fewer samples than channels is silence.
QelInt QelAudioGetEnergyFl32(const QelFloat32* samples, QelUint count, QelUint channels, QelBool inDecibels);
QelInt QelAudioGetEnergyIn16(const QelInt16* samples, QelUint count, QelUint channels, QelBool inDecibels);
// An integer mean square in decibels of the 16-bit scale: -96 for 0 and
// below, else -95 ... -5.
QelInt QelAudioLinearToDecibel(QelInt meanSquare);
// sample = gain x sample / 100, saturated to 16 bits.
void QelAudioApplyGainIn16(QelInt16* samples, QelInt gainPercent, QelUint count);
QelBool QelAudioScaleFl32(QelFloat32 scale, QelFloat32* samples, QelUint count);
// The integer values as floats, unscaled.
QelBool QelAudioIn16ToFl32(const QelInt16* samples, QelFloat32* output, QelUint count);
// Averages blocks of `blockLength` time steps of `step` interleaved samples
// (`count` time steps in all). With step 1 every block becomes one sample;
// otherwise the first two channels of each block become one output time
// step. Returns step x (count / blockLength), 0 for a block length or step of 0.
QelUint QelAudioBlockAverageIn16(const QelInt16* input, QelInt16* output, QelUint count, QelUint blockLength,
                                 QelUint step);
