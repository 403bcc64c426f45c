// Conversion of video frames between "I420" and the other pixel formats, the
// layout test that says whether a frame can be used as it is, and cropping
// in place. Conversions exist when the formats differ, one of them is
// "I420", both are known and the destination is not compressed; compressed
// sources ("JPEG", "MJPG", "dmb1") go through the baseline JPEG decoder. The
// pixel work runs through the kernel table (the video common
// module must be started).
#pragma once

#include "Video/QelVideoFrame.h"

// Whether a conversion from one format to the other exists.
QelBool QelVideoFrameCanConvert_(const QelMediaFormat* from, const QelMediaFormat* to);
// Converts src into dst (same width and height): flip (read the source
// bottom-up) only towards "I420", dither only towards other formats than
// "I420" and "YU12". False when the pair or the options are refused.
QelBool QelVideoFrameImplConvert_(const QelVideoFrame* dst, const QelVideoFrame* src, QelBool flip, QelInt dither);
// The right and bottom margins that let a decoder write whole 16 x 16
// blocks: non-zero only from a compressed format to "I420".
void QelVideoFrameGetDecodePadding_(const QelMediaFormat* from, const QelMediaFormat* to, QelUint width, QelUint height,
                                    QelUint* right, QelUint* bottom);
// Whether the frame is width x height with its format's planes, pitches that
// suit the kernels ("I420" luma a multiple of 16, chroma of 8) and at least
// the given margins around every plane (counted in bytes; halved, rounded
// up, for planar chroma, as a layout with those margins has them).
QelBool QelVideoFrameHasLayout_(const QelVideoFrame* frame, QelUint width, QelUint height, QelUint left, QelUint right,
                                QelUint top, QelUint bottom);

// A frame of the format with src's size and a copy of its properties; out
// shares src when it already has the format. Null when the conversion does
// not exist or fails.
QelVideoFrame* QelVideoFrameConvert(QelVideoFrame* out, const QelMediaFormat* format, const QelVideoFrame* src,
                                    QelAllocator* allocator);
// out shares src when it is an "I420" frame the kernels can use as it is;
// otherwise a converted copy through src's allocator.
QelVideoFrame* QelVideoFrameConvertToI420(QelVideoFrame* out, const QelVideoFrame* src);
// Converts src into the existing dst, which must have src's size and its own
// format's layout with the decoding margins, and copies src's properties.
QelBool QelVideoFrameConvertInto(const QelVideoFrame* dst, const QelVideoFrame* src);

// Crops every handle of the frame to the rectangle, without copying: the
// plane descriptors move. 4:2:0 formats round x and y down to even. False,
// the frame unchanged, for compressed formats, formats without a layout, or
// a rectangle that a plane cannot hold.
QelBool QelVideoFrameCrop(const QelVideoFrame* frame, QelUint width, QelUint height, QelUint x, QelUint y);
