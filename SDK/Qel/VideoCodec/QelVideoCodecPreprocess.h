// Drivers of the H.264 encoder's pre-processing over a run of macroblocks
// (one call per worker): the temporal filter with background detection, the
// strong temporal filter and the 5x5 smoothing of variable strength. They
// walk the macroblocks of the run in raster order with running pointers and
// call the kernels chosen at start-up. Macroblocks are 16x16 luma samples;
// the run is the macroblock indices start .. end - 1 of a picture mbWidth
// macroblocks wide and mbHeight high (indices past the picture are not
// visited).
#pragma once

#include "Types/QelTypes.h"
#include "Video/QelVideoFilter.h"

// The part of a temporal-filter configuration the drivers read.
struct QelVideoCodecFilterSettings {
  QelUint enabled;  // the configuration's enable word
  QelVideoTemporalFilterView thresholds;
  QelUint8 minY;  // the luma dynamic-range mapping
  QelUint8 maxY;
  QelUint8 offsetY;
  QelUint8 slopeY;
  QelUint16 strength;  // of the strong filter
};

struct QelVideoCodecPlanes {
  QelUint8* y;
  QelUint8* u;
  QelUint8* v;
  QelInt lumaStride;
  QelInt chromaStride;
};

struct QelVideoCodecFilterJob {
  const QelVideoCodecFilterSettings* filter;
  // A second configuration whose enable word, when set, keeps the strong
  // filter off.
  const QelVideoCodecFilterSettings* second;
  QelVideoCodecPlanes current;
  QelVideoCodecPlanes reference;
  QelVideoCodecPlanes output;
  QelVideoCodecPlanes copy;      // optional (null planes): a copy of the unfiltered output
  QelVideoCodecPlanes smoothed;  // the smoothing's destination
  QelUint8* status;              // a byte per macroblock: bits 0..6 the filter's result, bit 7 the caller's
  QelUint* results;              // a word per macroblock that the filter kernels write
  const QelInt16* values;        // per macroblock, the smoothing's value
  const QelUint8* activity;      // per macroblock; the high nibble is read
  QelUint mbWidth;
  QelUint mbHeight;
  QelBool filterOn;
  QelBool detectionOnly;
  QelBool smoothingOn;
  QelUint8* scratch;  // 256 bytes
};

// The temporal filter (or, with the filter off, the luma range mapping and
// the optional copy); returns how many macroblocks were found background in
// all three planes, and raises *maximum to the largest result word written.
QelUint QelVideoCodecFilterBlocks(const QelVideoCodecFilterJob* job, QelUint start, QelUint end, QelUint* maximum);
// The strong filter over the background macroblocks (status bit 0), then,
// for a smoothing mode, the smoothing of each macroblock's luma from output
// into smoothed.
void QelVideoCodecStrongFilterAndSmooth(const QelVideoCodecFilterJob* job, QelUint start, QelUint end,
                                        QelInt smoothingMode);
// The smoothing of every macroblock with the strength of value 60.
void QelVideoCodecSmooth(const QelVideoCodecFilterJob* job, QelUint start, QelUint end, QelUint mode);
