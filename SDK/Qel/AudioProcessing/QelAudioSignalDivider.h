// Cuts a sample stream into analysis frames of length L every A samples:
// overlapping when A < L (the first frame starts with L - A zeros), with A - L
// samples skipped between frames when A > L, also across calls.
#pragma once

#include "Os/QelAllocator.h"
#include "Types/QelTypes.h"

struct QelAudioSignalDivider {
  QelFloat32* buffer;
  QelUint length;
  QelUint advance;
  QelUint readPosition;
  QelUint fill;
  QelUint initialFill;
  QelUint pendingSkip;
  QelAllocator* allocator;
};

QelAudioSignalDivider* QelAudioSignalDividerConstruct(QelAudioSignalDivider* divider, QelUint length, QelUint advance,
                                                      QelAllocator* allocator);
void QelAudioSignalDividerDestruct(QelAudioSignalDivider* divider);
void QelAudioSignalDividerReset(QelAudioSignalDivider* divider);
// Call again with the same input until it answers null: each answer is one
// complete frame (valid until the next call).
const QelFloat32* QelAudioSignalDividerInsert(QelAudioSignalDivider* divider, const QelFloat32* input, QelUint count);
