// A plane of a video frame and the layout of a pixel format into planes.
//
// The first visible sample of a plane is at buffer + offset; row r starts
// pitch * r bytes further. Margins are the bytes around the visible rectangle
// inside size. Layouts are computed in size_t from sides and margins of at
// most QEL_VIDEO_MAX_DIMENSION, so nothing wraps; a layout that needs more
// than QEL_VIDEO_MAX_FRAME_BYTES is refused.
//
// Layouts by class (w x h picture, margins L, R, T, B in pixels of plane 0):
// - packed (bpp 2, 3, 4): pitch bpp * (w + L + R), offset bpp * L + pitch * T,
//   size pitch * (h + T + B);
// - semi-planar 4:2:0: luma and interleaved chroma share pitch w + L + R and
//   offset L + T * pitch; the chroma plane has (h + 1) / 2 rows and
//   (w + 1) / 2 pairs per row;
// - planar 4:2:0: chroma sides and margins halved, rounded up; with align the
//   luma pitch is a multiple of 16 and the chroma pitch of 8;
// - compressed: one plane of the given size, no pitch, no margins allowed.
// Planes follow one another in the buffer; without a buffer every plane's
// buffer is null.
#pragma once

#include "Video/QelVideoFormat.h"

constexpr QelUint QEL_VIDEO_MAX_PLANES = 4;

struct QelVideoPlane {
  QelUint8* buffer;  // first byte of the plane, margins included; null when not placed
  QelSizeT size;     // bytes of the plane
  QelUint width;     // samples per visible row (chroma pairs for an interleaved plane)
  QelUint height;    // visible rows
  QelSizeT pitch;    // bytes from a row to the next; 0 for compressed data
  QelSizeT offset;   // bytes from buffer to the first visible sample
};

QelVideoPlane* QelVideoPlaneConstruct(QelVideoPlane* plane, QelUint8* buffer, QelSizeT size, QelUint width,
                                      QelUint height, QelSizeT pitch, QelSizeT offset);
QelVideoPlane* QelVideoPlaneConstructCopy(QelVideoPlane* plane, const QelVideoPlane* other);
QelUint8* QelVideoPlaneGetBuffer(const QelVideoPlane* plane);
QelUint QelVideoPlaneGetWidth(const QelVideoPlane* plane);
QelUint QelVideoPlaneGetHeight(const QelVideoPlane* plane);
QelSizeT QelVideoPlaneGetOffset(const QelVideoPlane* plane);

// Fills the planes of the format's layout and returns their count; 0 when the
// format has no layout, maxPlanes is below its plane count, a compressed
// format is given margins, a side or margin exceeds the maximum dimension,
// or the layout exceeds the maximum frame size (these two with an ERROR
// record). With a buffer, a bufferSize below the bytes the layout needs is
// refused with an ERROR record, a larger one accepted with a WARNING; the
// planes then hold their computed sizes.
QelUint QelVideoPlaneConstructArrayFromFormatWithMargins(QelVideoPlane* planes, QelUint maxPlanes,
                                                         const QelMediaFormat* format, QelUint8* buffer,
                                                         QelSizeT bufferSize, QelUint width, QelUint height,
                                                         QelUint marginLeft, QelUint marginRight, QelUint marginTop,
                                                         QelUint marginBottom, QelBool align);
QelUint QelVideoPlaneConstructArrayFromFormat(QelVideoPlane* planes, QelUint maxPlanes, const QelMediaFormat* format,
                                              QelUint8* buffer, QelSizeT bufferSize, QelUint width, QelUint height,
                                              QelBool align);

// Whether the plane's rows, from its first visible sample to the end of each
// row's pitch (or, without a pitch, its bytes from offset), lie inside size.
QelBool QelVideoPlaneIsConsistent(const QelVideoPlane* plane);
