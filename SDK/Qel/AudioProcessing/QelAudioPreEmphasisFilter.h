// y[n] = x[n] - c x[n - 1], in place, the state carried across calls.
#pragma once

#include "Types/QelTypes.h"

struct QelAudioPreEmphasisFilter {
  QelFloat32 state;
  QelFloat32 coefficient;
};

QelAudioPreEmphasisFilter* QelAudioPreEmphasisFilterConstruct(QelAudioPreEmphasisFilter* filter,
                                                              QelFloat32 coefficient);
void QelAudioPreEmphasisFilterDestruct(QelAudioPreEmphasisFilter* filter);
void QelAudioPreEmphasisFilterReset(QelAudioPreEmphasisFilter* filter);
// A non-finite sample clears the state after the block, so that one bad
// device block does not carry into the next.
QelBool QelAudioPreEmphasisFilterProcess(QelAudioPreEmphasisFilter* filter, QelFloat32* samples, QelUint count);
