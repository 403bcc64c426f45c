// The windowed-sinc low-pass filter shared by the block interpolator and the
// streaming resampler: a process-wide table of 16 zero crossings at 512
// entries each, read at 16.16 fixed-point positions, and the polyphase
// coefficient sets cut from it for one conversion ratio.
#pragma once

#include "Types/QelTypes.h"

namespace qel::audio {

// The most coefficients of one phase (both wings), and the most phases.
constexpr QelUint kMaxPhaseTaps = 257;
constexpr QelUint kMaxPhases = 512;
// Samples kept per channel; every window fits in it.
constexpr QelUint kHistoryLength = 1024;
// The output/input ratio below which the wings would outgrow a phase set.
constexpr QelUint kMaxDownsampling = 8;

// The quantities of one conversion ratio (output count or rate over input).
struct FilterRatio {
  QelUint64 h;     // the ratio in 16.16, at most 1.0 (65536)
  QelUint64 step;  // table distance between neighbouring input samples, 16.16
  QelUint delay;   // half the filter length, in input samples
};

FilterRatio GetFilterRatio(QelUint64 input, QelUint64 output);

// One coefficient set: the left wing from the farthest to the nearest tap,
// then the right wing from the nearest; `coefficients` holds kMaxPhaseTaps.
void BuildPhase(QelUint64 offset, QelUint64 step, QelFloat32* coefficients, QelUint* left, QelUint* right);
void BuildPhase(QelUint64 offset, QelUint64 step, QelInt16* coefficients, QelUint* left, QelUint* right);

// The offset in the table of the first right-hand tap for an output that
// lies `fraction` / `denominator` of the way between input samples.
inline QelUint64 PhaseOffset(QelUint64 fraction, QelUint64 denominator, QelUint64 step) {
  return ((fraction << 32) / (denominator << 16) * step) >> 16;
}

// The dot product of a set of `taps` coefficients with a window of a history
// ring that starts at `start` and may wrap past its end.
QelFloat32 ApplyToRing(const QelFloat32* ring, QelUint start, const QelFloat32* set, QelUint taps);
QelInt64 ApplyToRing(const QelInt16* ring, QelUint start, const QelInt16* set, QelUint taps);

}  // namespace qel::audio
