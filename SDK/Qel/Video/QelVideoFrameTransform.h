// The frame transform: crop, scale, rotate, mirror, sharpen and convert in
// one call under a parameter record, each step into a new "I420" frame laid
// out with the record's margins and pitch alignment, the last step in the
// requested format; the same steps writing into an existing frame; and the
// single operations into existing "I420" frames. The pixel work runs through
// the kernel table (the video common module must be started). Failures
// release what was built and never change the source.
#pragma once

#include "Video/QelVideoFrame.h"

struct QelVideoFrameTransformParams {
  QelUint cropWidth, cropHeight, cropX, cropY;  // applies when both sizes are set
  QelUint scaleWidth, scaleHeight;              // applies when both are set
  QelUint rotation;                             // clockwise degrees: 0, 90, 180 or 270
  QelUint8 mirror;                              // left to right
  QelUint marginLeft, marginRight, marginTop, marginBottom;
  QelUint dither;   // of the final conversion from "I420"; 0 for none
  QelUint sharpen;  // 1 to 6; 0 for none
};

QelVideoFrameTransformParams* QelVideoFrameTransformParamsConstructDefault(QelVideoFrameTransformParams* params);
void QelVideoFrameTransformParamsDestruct(QelVideoFrameTransformParams* params);
// False for angles other than 0, 90, 180 and 270.
QelBool QelVideoFrameTransformParamsSetRotation(QelVideoFrameTransformParams* params, QelUint degrees);
QelBool QelVideoFrameTransformParamsSetMirror(QelVideoFrameTransformParams* params, QelBool mirror);
// The parameters that show the frame upright, from its "rotation" and
// "mirrored" properties; false when the rotation is not a quarter turn.
QelBool QelVideoFrameTransformParamsSetFromOrientation(const QelVideoFrame* frame,
                                                       QelVideoFrameTransformParams* params);

// The transformed frame in format (params may be null: nothing to do). out
// shares src when nothing is to be done. Its properties are src's, with
// "mirrored" toggled by a mirror, "rotation" advanced by a rotation and the
// pixel aspect exchanged by a quarter turn.
QelVideoFrame* QelVideoFrameTransform(QelVideoFrame* out, const QelMediaFormat* format,
                                      const QelVideoFrameTransformParams* params, const QelVideoFrame* src,
                                      QelAllocator* allocator);
// The same into dst, which must already have the last step's layout (its
// format, the output size, the parameter margins with alignment).
QelBool QelVideoFrameTransformInto(const QelVideoFrame* dst, const QelVideoFrame* src,
                                   const QelVideoFrameTransformParams* params);

// Single operations between "I420" frames.
QelBool QelVideoFrameImplScale_(const QelVideoFrame* dst, const QelVideoFrame* src);
QelBool QelVideoFrameScaleInto(const QelVideoFrame* dst, const QelVideoFrame* src);
QelBool QelVideoFrameRotateInto(const QelVideoFrame* dst, const QelVideoFrame* src, QelUint degrees);
QelBool QelVideoFrameMirrorInto(const QelVideoFrame* dst, const QelVideoFrame* src);
// A null scratch makes a one-plane "Y8  " frame of src's size for the step.
QelBool QelVideoFrameSharpenInto(const QelVideoFrame* dst, const QelVideoFrame* src, const QelVideoFrame* scratch,
                                 QelUint level);
