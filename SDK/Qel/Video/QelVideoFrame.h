// The video frame: the one picture type of the video path. A frame is a
// counted handle (QelVideoFrame, the media frame's shared pointer) to a
// record that starts with its media frame, so a video frame is a media frame
// of type video. Copying a handle shares the pixels: the pixels of a shared
// frame are read-only by convention, and writers make the frame exclusive
// first. Properties live in the record and are shared between handles.
//
// Constructors fill the handle given first and return it; on failure they
// return null with nothing left allocated. Properties passed in are copied
// (null: an empty bag). Every allocation goes through the given allocator.
#pragma once

#include "Media/QelMediaFrame.h"
#include "Video/QelVideoPlane.h"

typedef QelSharedPtr_QelMediaFrame QelVideoFrame;

struct QelVideoFrameImpl {
  QelMediaFrame media;
  QelUint width;
  QelUint height;
  QelUint planeCount;
  QelVideoPlane planes[QEL_VIDEO_MAX_PLANES];  // the first planeCount are valid
};

// A frame with a buffer of its own, laid out after the given planes: pixels
// are copied from every plane whose buffer is set, the others are left
// undefined. An "I420" frame gets 16-byte aligned plane starts and pitches
// (luma a multiple of 16, chroma of 8), keeping each plane's rows and column.
// Refused: more than four planes, a plane whose rows do not fit its size, or
// a frame above the maximum frame size.
QelVideoFrame* QelVideoFrameConstructWithPlanes(QelVideoFrame* frame, const QelMediaFormat* format, QelUint width,
                                                QelUint height, const QelVideoPlane* planes, QelUint planeCount,
                                                const QelProperties* properties, QelAllocator* allocator);
// The format laid out without margins or alignment over the optional packed
// buffer, then constructed with planes: a copy of the buffer's pixels, or
// undefined pixels without a buffer.
QelVideoFrame* QelVideoFrameConstruct(QelVideoFrame* frame, const QelMediaFormat* format, QelUint width, QelUint height,
                                      QelUint8* buffer, QelSizeT bufferSize, const QelProperties* properties,
                                      QelAllocator* allocator);
// A frame over memory the caller owns; nothing is copied or checked beyond
// the plane count (at most four). data may be an owner object rather than
// the pixels: the planes say where the pixels are. release, when given, runs
// once with (data, dataSize, dataAllocator) when the last handle goes; not
// when construction fails.
QelVideoFrame* QelVideoFrameConstructWithExternalBuffer(QelVideoFrame* frame, const QelMediaFormat* format,
                                                        QelUint8* data, QelUint dataSize, void* dataAllocator,
                                                        QelMediaFrameReleaseFunction release, QelUint width,
                                                        QelUint height, const QelVideoPlane* planes, QelUint planeCount,
                                                        const QelProperties* properties, QelAllocator* allocator);
// The format laid out without margins or alignment over pixels, then
// constructed with an external buffer.
QelVideoFrame* QelVideoFrameConstructWithExternalBufferFromFormat(QelVideoFrame* frame, const QelMediaFormat* format,
                                                                  QelUint8* data, QelUint dataSize, void* dataAllocator,
                                                                  QelMediaFrameReleaseFunction release, QelUint width,
                                                                  QelUint height, QelUint8* pixels, QelSizeT pixelsSize,
                                                                  const QelProperties* properties,
                                                                  QelAllocator* allocator);
// The empty frame: format "NULL", no data, 0 x 0, no planes, an empty bag.
QelVideoFrame* QelVideoFrameConstructDefault(QelVideoFrame* frame, QelAllocator* allocator);
QelVideoFrame* QelVideoFrameConstructCopy(QelVideoFrame* frame, const QelVideoFrame* other);
// Shares a media frame's record when it is a video frame made here; null
// (and an empty handle) for any other media frame.
QelVideoFrame* QelVideoFrameConstructFromMediaFrame(QelVideoFrame* frame, const QelSharedPtr_QelMediaFrame* mediaFrame);
void QelVideoFrameDestruct(QelVideoFrame* frame);
QelVideoFrame* QelVideoFrameAssign(QelVideoFrame* frame, const QelVideoFrame* other);

// Copy on write. MakeExclusive gives a shared frame its own copy of the
// pixels, planes and properties (through the frame's allocator; an "I420"
// pitch may be realigned); MakeExclusiveNoCopy leaves the new pixels
// undefined, for writers of the whole picture. Both are true at once for a
// unique handle, and false, the handle unchanged, on failure.
QelBool QelVideoFrameIsUnique(const QelVideoFrame* frame);
QelBool QelVideoFrameMakeExclusive(QelVideoFrame* frame);
QelBool QelVideoFrameMakeExclusiveNoCopy(QelVideoFrame* frame);

QelVideoFrameImpl* QelVideoFrameGetImpl(const QelVideoFrame* frame);
QelAllocator* QelVideoFrameGetAllocator(const QelVideoFrame* frame);
const QelMediaFormat* QelVideoFrameGetFormat(const QelVideoFrame* frame);
QelUint QelVideoFrameGetWidth(const QelVideoFrame* frame);
QelUint QelVideoFrameGetHeight(const QelVideoFrame* frame);
QelUint QelVideoFrameGetNumberOfPlanes(const QelVideoFrame* frame);
const QelVideoPlane* QelVideoFrameGetPlane(const QelVideoFrame* frame, QelUint index);
// 0 when index is not below the plane count.
QelSizeT QelVideoFrameGetPlaneOffset(const QelVideoFrame* frame, QelUint index);
// The first visible sample of plane index (below the plane count); null otherwise.
QelUint8* QelVideoFrameGetPlaneData(const QelVideoFrame* frame, QelUint index);
// Whether the planes, from their first visible samples, have room for a
// width x height picture of the frame's format; false for compressed formats
// and those without a layout.
QelBool QelVideoFrameCanHold(const QelVideoFrame* frame, QelUint width, QelUint height);
