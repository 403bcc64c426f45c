#include "AudioProcessing/QelAudioSignalDivider.h"

#include "AudioProcessing/Private/QelAudioProcessingLog.h"
#include "AudioProcessing/Private/QelAudioProcessingMemory.h"

#include <algorithm>
#include <cstring>

using qel::audioprocessing::AllocateArray;
using qel::audioprocessing::Clear;
using qel::audioprocessing::ReleaseArray;

namespace {

void SignalDividerSkip(QelAudioSignalDivider* divider, QelUint count) {
  const QelUint left = count - divider->readPosition;
  if (left > divider->pendingSkip) {
    divider->readPosition += divider->pendingSkip;
    divider->pendingSkip = 0;
  } else {
    divider->pendingSkip -= left;
    divider->readPosition = count;
  }
}

}  // namespace

QelAudioSignalDivider* QelAudioSignalDividerConstruct(QelAudioSignalDivider* divider, QelUint length, QelUint advance,
                                                      QelAllocator* allocator) {
  Clear(divider);
  divider->buffer = AllocateArray<QelFloat32>(allocator, length);
  if (divider->buffer == nullptr || advance == 0) {
    QEL_AP_LOG(QEL_LOGLEVEL_Error, QEL_AUDIOLOG_Utils, "can't allocate memory inside signal divider.\n");
    ReleaseArray(allocator, divider->buffer, length);
    return nullptr;
  }
  divider->length = length;
  divider->advance = advance;
  divider->initialFill = advance < length ? length - advance : 0;
  divider->allocator = allocator;
  QelAudioSignalDividerReset(divider);
  return divider;
}

void QelAudioSignalDividerDestruct(QelAudioSignalDivider* divider) {
  ReleaseArray(divider->allocator, divider->buffer, divider->length);
  Clear(divider);
}

void QelAudioSignalDividerReset(QelAudioSignalDivider* divider) {
  std::fill(divider->buffer, divider->buffer + divider->length, 0.0f);
  divider->fill = divider->initialFill;
  divider->readPosition = 0;
  divider->pendingSkip = 0;
}

const QelFloat32* QelAudioSignalDividerInsert(QelAudioSignalDivider* divider, const QelFloat32* input, QelUint count) {
  const QelUint length = divider->length;
  const QelUint advance = divider->advance;
  if (divider->readPosition > count) divider->readPosition = 0;  // a shorter input than the last call's
  if (advance <= length && divider->fill == length) {
    const QelUint keep = length - advance;
    std::memmove(divider->buffer, divider->buffer + advance, keep * sizeof(QelFloat32));
    std::fill(divider->buffer + keep, divider->buffer + length, 0.0f);
    divider->fill = keep;
  }
  if (advance > length) {
    if (divider->pendingSkip > 0) {
      SignalDividerSkip(divider, count);
    } else if (divider->fill == length) {
      divider->fill = 0;
      divider->pendingSkip = advance - length;
      SignalDividerSkip(divider, count);
    }
  }
  const QelUint taken = std::min(length - divider->fill, count - divider->readPosition);
  std::memcpy(divider->buffer + divider->fill, input + divider->readPosition, taken * sizeof(QelFloat32));
  divider->fill += taken;
  divider->readPosition += taken;
  if (divider->fill == length) return divider->buffer;
  divider->readPosition = 0;
  return nullptr;
}
