// Codec-independent figures shared by the H.264 encoder, the decoder and the
// encoder plug-in: nominal bit rates of a resolution and frame rate, the
// bit rates by picture height, scene-change detection from the temporal
// filter's counts, the sample aspect ratios of the VUI, and the strength of
// the encoder's 5x5 smoothing. None of these can fail; a frame interval or
// frame rate of 0 is read as 30 frames per second rather than divided by.
#pragma once

#include "Types/QelTypes.h"

enum QelVideoCodecBitrateKind : QelInt {
  QEL_VIDEOCODECBITRATEKIND_Minimum = 0,
  QEL_VIDEOCODECBITRATEKIND_Maximum = 1,
};

// Kilobits per second for codec type 0..3 (others read as 0), piecewise
// linear in the macroblock rate of width x height at 30 frames per second,
// corrected for the frame interval (ns), raised above rate level 2 by 15 %
// and lowered below it by 13 %; a maximum is scaled by maxPercent when that
// is not 0; never below the row's floor.
QelUint QelVideoCodecNominalBitrate(QelUint codecType, QelVideoCodecBitrateKind kind, QelUint width, QelUint height,
                                    QelUint64 frameIntervalNs, QelInt rateLevel, QelUint maxPercent);
// The four bit rates (bits per second) of the row for the height, scaled to
// the frame rate; returns the fourth. Outputs may be null. The first argument
// is not read.
QelUint QelVideoCodecBitrateTable(QelUint ignored, QelUint height, QelUint frameRate, QelUint* a, QelUint* b,
                                  QelUint* c, QelUint* d);
// 2 for a strong change, 1 for a normal one (also, when relaxed, whenever
// fewer than four fifths of the blocks are background), else 0; a change is
// logged at INFO.
QelUint QelVideoCodecSceneChangeDetection(QelUint backgroundBlocks, QelUint blocks, QelUint sadSum, QelUint sadBlocks,
                                          QelBool relaxed);
// The sample aspect ratio of aspect_ratio_idc 1 to 16; 255 (Extended_SAR)
// leaves both outputs as they are; any other index gives 1:1.
void QelVideoGetSampleAspectRatio(QelUint aspectRatioIdc, QelUint* width, QelUint* height);
// The strength of the 5x5 smoothing of a macroblock from its (signed 16-bit)
// value, the smoothing mode 0..3 and the activity nibble; below 2 means copy.
QelUint QelVideoCodecSmoothingStrength(QelInt value, QelUint mode, QelUint activity);
