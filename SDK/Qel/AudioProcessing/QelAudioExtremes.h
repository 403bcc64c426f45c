// Running extremes: of every row of a matrix over its last W columns, of a
// ring of values, and the N most extreme values seen, kept sorted.
#pragma once

#include "Os/QelAllocator.h"
#include "Types/QelTypes.h"

enum QelAudioExtremeMode : QelInt {
  QEL_AUDIOEXTREME_Maximum = 0,
  QEL_AUDIOEXTREME_Minimum = 1,
};

struct QelAudioRowExtrema {
  QelAllocator* allocator;
  QelUint columns;  // W
  QelUint rows;     // R
  QelFloat32* matrix;
  QelUint column;
  QelFloat32* extremes;
  QelInt mode;
};

QelAudioRowExtrema* QelAudioRowExtremaConstruct(QelAudioRowExtrema* extrema, QelUint columns, QelUint rows, QelInt mode,
                                                QelAllocator* allocator);
void QelAudioRowExtremaDestruct(QelAudioRowExtrema* extrema);
QelBool QelAudioRowExtremaReset(QelAudioRowExtrema* extrema);
// One value per row; false unless count equals the number of rows.
QelBool QelAudioRowExtremaInsertColumn(QelAudioRowExtrema* extrema, const QelFloat32* values, QelUint count);
const QelFloat32* QelAudioRowExtremaGetExtremes(const QelAudioRowExtrema* extrema);

// Moving extremes filter: maximum and minimum of a ring of N values (zeros
// before the first inserts).
struct QelAudioMef {
  QelFloat32 maximum;
  QelFloat32 minimum;
  QelFloat32* ring;
  QelUint position;
  QelUint length;
  QelAllocator* allocator;
};

QelAudioMef* QelAudioMefConstruct(QelAudioMef* mef, QelUint length, QelAllocator* allocator);
void QelAudioMefDestruct(QelAudioMef* mef);
QelBool QelAudioMefReset(QelAudioMef* mef);
QelBool QelAudioMefInsert(QelAudioMef* mef, const QelFloat32* values, QelUint count);
QelFloat32 QelAudioMefGetMaximum(const QelAudioMef* mef);
QelFloat32 QelAudioMefGetMinimum(const QelAudioMef* mef);

enum QelAudioSortedExtremesMode : QelInt {
  QEL_AUDIOSORTED_Largest = 0,
  QEL_AUDIOSORTED_Smallest = 1,
};

struct QelAudioSortedExtremes {
  QelAllocator* allocator;
  QelInt mode;
  QelUint count;
  QelFloat32* values;  // most extreme first; -FLT_MAX or FLT_MAX where unfilled
};

QelAudioSortedExtremes* QelAudioSortedExtremesConstruct(QelAudioSortedExtremes* list, QelUint count, QelInt mode,
                                                        QelAllocator* allocator);
void QelAudioSortedExtremesDestruct(QelAudioSortedExtremes* list);
void QelAudioSortedExtremesReset(QelAudioSortedExtremes* list);
void QelAudioSortedExtremesInsert(QelAudioSortedExtremes* list, QelFloat32 value);
const QelFloat32* QelAudioSortedExtremesGetValues(const QelAudioSortedExtremes* list);
