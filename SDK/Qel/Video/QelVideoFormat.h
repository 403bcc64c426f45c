// The pixel formats a video frame knows, in a fixed order, with the plane
// layout class of each, and the bounds every picture source shares: no side
// of a picture (JPEG, BMP, file, decoded stream) and no margin exceeds
// QEL_VIDEO_MAX_DIMENSION, and no laid-out frame exceeds
// QEL_VIDEO_MAX_FRAME_BYTES (its media frame counts bytes in 32 bits).
#pragma once

#include "Utils/QelMediaFormat.h"

constexpr QelUint QEL_VIDEO_MAX_DIMENSION = 16384;
constexpr QelSizeT QEL_VIDEO_MAX_FRAME_BYTES = 0xFFFFFFFFu;
constexpr QelSizeT QEL_VIDEO_FORMAT_COUNT = 25;

enum QelVideoFormatClass : QelInt {
  QEL_VIDEOFORMATCLASS_None = 0,  // unknown, or known without a layout ("yuvu")
  QEL_VIDEOFORMATCLASS_Planar420,
  QEL_VIDEOFORMATCLASS_SemiPlanar420,
  QEL_VIDEOFORMATCLASS_Packed16,
  QEL_VIDEOFORMATCLASS_Packed24,
  QEL_VIDEOFORMATCLASS_Packed32,
  QEL_VIDEOFORMATCLASS_Compressed,
};

// The code of four characters, the first in the low byte.
constexpr QelUint QelVideoFourCc(const char (&text)[5]) {
  return static_cast<QelUint>(static_cast<unsigned char>(text[0])) |
         static_cast<QelUint>(static_cast<unsigned char>(text[1])) << 8 |
         static_cast<QelUint>(static_cast<unsigned char>(text[2])) << 16 |
         static_cast<QelUint>(static_cast<unsigned char>(text[3])) << 24;
}

QelVideoFormatClass QelVideoFormatGetClass(const QelMediaFormat* format);
// 3, 2 or 1 by class; 0 without a layout.
QelUint QelVideoFormatGetPlaneCount(const QelMediaFormat* format);
// Bytes per pixel of plane 0 of the packed classes (2, 3, 4); 1 for the
// planar classes; 0 for compressed formats and those without a layout.
QelUint QelVideoFormatGetBytesPerPixel(const QelMediaFormat* format);

// True for the 25 formats of the table.
QelBool QelVideoFrameIsFormatSupported(const QelMediaFormat* format);
// 0 ("MJPG") to 24 ("ARGB"), or -1.
QelInt QelVideoFrameGetFormatIndex(const QelMediaFormat* format);
// Inserts the 25 formats, in table order, at the front of the vector.
QelBool QelVideoFrameGetSupportedFormats(QelVector_QelMediaFormat* formats);
