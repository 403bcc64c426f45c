#include "AudioProcessing/QelAudioExtremes.h"

#include "AudioProcessing/Private/QelAudioProcessingLog.h"
#include "AudioProcessing/Private/QelAudioProcessingMemory.h"

#include <algorithm>
#include <cfloat>

using qel::audioprocessing::AllocateArray;
using qel::audioprocessing::Clear;
using qel::audioprocessing::ReleaseArray;

namespace {

// Whether a is at least as extreme as b.
bool ExtremesAtLeast(QelInt mode, QelFloat32 a, QelFloat32 b) {
  return mode == QEL_AUDIOEXTREME_Maximum ? a >= b : a <= b;
}

QelFloat32 ExtremesOf(QelInt mode, const QelFloat32* begin, const QelFloat32* end) {
  return mode == QEL_AUDIOEXTREME_Maximum ? *std::max_element(begin, end) : *std::min_element(begin, end);
}

}  // namespace

QelAudioRowExtrema* QelAudioRowExtremaConstruct(QelAudioRowExtrema* extrema, QelUint columns, QelUint rows, QelInt mode,
                                                QelAllocator* allocator) {
  Clear(extrema);
  extrema->allocator = allocator;
  extrema->columns = columns;
  extrema->rows = rows;
  extrema->mode = mode;
  extrema->matrix = AllocateArray<QelFloat32>(allocator, static_cast<QelSizeT>(rows) * columns);
  extrema->extremes = AllocateArray<QelFloat32>(allocator, rows);
  if (extrema->matrix == nullptr || extrema->extremes == nullptr) {
    QEL_AP_LOG(QEL_LOGLEVEL_Error, QEL_AUDIOLOG_Utils, "problem allocating memory for row extrema.");
    QelAudioRowExtremaDestruct(extrema);
    return nullptr;
  }
  QelAudioRowExtremaReset(extrema);
  return extrema;
}

void QelAudioRowExtremaDestruct(QelAudioRowExtrema* extrema) {
  ReleaseArray(extrema->allocator, extrema->matrix, static_cast<QelSizeT>(extrema->rows) * extrema->columns);
  ReleaseArray(extrema->allocator, extrema->extremes, extrema->rows);
  Clear(extrema);
}

QelBool QelAudioRowExtremaReset(QelAudioRowExtrema* extrema) {
  const QelFloat32 start = extrema->mode == QEL_AUDIOEXTREME_Maximum ? -FLT_MAX : FLT_MAX;
  std::fill(extrema->matrix, extrema->matrix + static_cast<QelSizeT>(extrema->rows) * extrema->columns, start);
  std::fill(extrema->extremes, extrema->extremes + extrema->rows, start);
  extrema->column = 0;
  return true;
}

QelBool QelAudioRowExtremaInsertColumn(QelAudioRowExtrema* extrema, const QelFloat32* values, QelUint count) {
  if (count != extrema->rows) {
    QEL_AP_LOG(QEL_LOGLEVEL_Error, QEL_AUDIOLOG_Utils, "length doesn't match number of rows.");
    return false;
  }
  for (QelUint r = 0; r < extrema->rows; ++r) {
    QelFloat32* row = extrema->matrix + static_cast<QelSizeT>(r) * extrema->columns;
    const QelFloat32 replaced = row[extrema->column];
    row[extrema->column] = values[r];
    if (ExtremesAtLeast(extrema->mode, values[r], extrema->extremes[r])) {
      extrema->extremes[r] = values[r];
    } else if (replaced == extrema->extremes[r]) {
      extrema->extremes[r] = ExtremesOf(extrema->mode, row, row + extrema->columns);
    }
  }
  extrema->column = (extrema->column + 1) % extrema->columns;
  return true;
}

const QelFloat32* QelAudioRowExtremaGetExtremes(const QelAudioRowExtrema* extrema) { return extrema->extremes; }

QelAudioMef* QelAudioMefConstruct(QelAudioMef* mef, QelUint length, QelAllocator* allocator) {
  if (mef == nullptr) {
    QEL_AP_LOG(QEL_LOGLEVEL_Warning, QEL_AUDIOLOG_Utils, "Input pointer is null");
    return nullptr;
  }
  Clear(mef);
  mef->ring = AllocateArray<QelFloat32>(allocator, length);
  if (mef->ring == nullptr) {
    QEL_AP_LOG(QEL_LOGLEVEL_Error, QEL_AUDIOLOG_Utils, "Can't allocate memory for data in MEF.");
    return nullptr;
  }
  mef->length = length;
  mef->allocator = allocator;
  QelAudioMefReset(mef);
  return mef;
}

void QelAudioMefDestruct(QelAudioMef* mef) {
  ReleaseArray(mef->allocator, mef->ring, mef->length);
  Clear(mef);
}

QelBool QelAudioMefReset(QelAudioMef* mef) {
  mef->maximum = -FLT_MAX;
  mef->minimum = FLT_MAX;
  mef->position = 0;
  return true;
}

QelBool QelAudioMefInsert(QelAudioMef* mef, const QelFloat32* values, QelUint count) {
  const QelFloat32* begin = mef->ring;
  const QelFloat32* end = mef->ring + mef->length;
  for (QelUint i = 0; i < count; ++i) {
    const QelFloat32 replaced = mef->ring[mef->position];
    const QelFloat32 value = values[i];
    mef->ring[mef->position] = value;
    mef->position = (mef->position + 1) % mef->length;
    if (value >= mef->maximum) {
      mef->maximum = value;
    } else if (replaced == mef->maximum) {
      mef->maximum = *std::max_element(begin, end);
    }
    if (value <= mef->minimum) {
      mef->minimum = value;
    } else if (replaced == mef->minimum) {
      mef->minimum = *std::min_element(begin, end);
    }
  }
  return true;
}

QelFloat32 QelAudioMefGetMaximum(const QelAudioMef* mef) { return mef->maximum; }
QelFloat32 QelAudioMefGetMinimum(const QelAudioMef* mef) { return mef->minimum; }

QelAudioSortedExtremes* QelAudioSortedExtremesConstruct(QelAudioSortedExtremes* list, QelUint count, QelInt mode,
                                                        QelAllocator* allocator) {
  Clear(list);
  list->values = AllocateArray<QelFloat32>(allocator, count);
  if (list->values == nullptr) return nullptr;
  list->allocator = allocator;
  list->mode = mode;
  list->count = count;
  QelAudioSortedExtremesReset(list);
  return list;
}

void QelAudioSortedExtremesDestruct(QelAudioSortedExtremes* list) {
  ReleaseArray(list->allocator, list->values, list->count);
  Clear(list);
}

void QelAudioSortedExtremesReset(QelAudioSortedExtremes* list) {
  std::fill(list->values, list->values + list->count, list->mode == QEL_AUDIOSORTED_Largest ? -FLT_MAX : FLT_MAX);
}

void QelAudioSortedExtremesInsert(QelAudioSortedExtremes* list, QelFloat32 value) {
  const bool largest = list->mode == QEL_AUDIOSORTED_Largest;
  QelFloat32* values = list->values;
  QelUint i = 0;
  while (i < list->count && !(largest ? values[i] < value : values[i] > value)) ++i;
  if (i == list->count) return;
  std::copy_backward(values + i, values + list->count - 1, values + list->count);
  values[i] = value;
}

const QelFloat32* QelAudioSortedExtremesGetValues(const QelAudioSortedExtremes* list) { return list->values; }
