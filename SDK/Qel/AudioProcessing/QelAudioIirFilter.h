// A cascade of second-order sections (direct form II) over interleaved
// channels; the overall gain is spread evenly over the sections.
#pragma once

#include "Os/QelAllocator.h"
#include "Types/QelTypes.h"

struct QelAudioIirSection {
  QelFloat32 feedback[3];     // g / a0, -a1 / a0, -a2 / a0
  QelFloat32 feedForward[3];  // b0, b1, b2
};

struct QelAudioIirFilter {
  QelUint sections;
  QelUint channels;
  QelAudioIirSection* coefficients;  // `sections` entries
  QelFloat32* states;                // channels x sections x (w0, w1, w2)
  QelAllocator* allocator;
};

QelAudioIirFilter* QelAudioIirFilterConstruct(QelAudioIirFilter* filter, QelUint sections, QelUint channels,
                                              QelAllocator* allocator);
void QelAudioIirFilterDestruct(QelAudioIirFilter* filter);
// `table` holds b0, b1, b2, a0, a1, a2 per section. Clears every state.
QelBool QelAudioIirFilterSetCoefficients(QelAudioIirFilter* filter, QelFloat32 gain, const QelFloat32* table);
// `count` interleaved samples in place. A channel whose state turns
// non-finite (a NaN or infinity from the device, or an unstable section) is
// cleared after the block, so the next block starts clean.
QelBool QelAudioIirFilterProcess(QelAudioIirFilter* filter, QelFloat32* samples, QelUint count);
void QelAudioIirFilterReset(QelAudioIirFilter* filter);
