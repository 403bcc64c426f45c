#include "Video/QelVideoFrameTransform.h"

#include "Video/Private/QelVideoBlockWalk.h"
#include "Video/Private/QelVideoFormatNames.h"
#include "Video/QelVideoBlockCopy.h"
#include "Video/QelVideoCommonOptimizedFunctions.h"
#include "Video/QelVideoFrameConvert.h"
#include "Video/QelVideoFrameProperties.h"
#include "Video/QelVideoPlanar.h"
#include "Video/QelVideoScaler.h"

#include <algorithm>
#include <utility>

namespace {

using qel::video::FormatIsOneOf;
using qel::video::Row;

constexpr QelUint kI420 = QelVideoFourCc("I420");

bool IsI420(const QelVideoFrame* frame) { return QelVideoFrameGetFormat(frame)->code == kI420; }

QelUint8* Data(const QelVideoFrame* frame, QelUint p) { return QelVideoFrameGetPlaneData(frame, p); }
QelInt Pitch(const QelVideoFrame* frame, QelUint p) {
  return static_cast<QelInt>(QelVideoFrameGetPlane(frame, p)->pitch);
}

// An "I420" frame of exactly this size whose placed planes hold it.
bool Writable(const QelVideoFrame* frame, QelUint width, QelUint height) {
  return IsI420(frame) && QelVideoFrameGetWidth(frame) == width && QelVideoFrameGetHeight(frame) == height &&
         QelVideoFrameGetNumberOfPlanes(frame) == 3 && Data(frame, 0) != nullptr &&
         QelVideoFrameCanHold(frame, width, height);
}

QelUint SnapAngle(QelUint degrees) {
  const QelUint angle = degrees % 360;
  if (angle < 45) return 0;
  if (angle < 135) return 90;
  if (angle <= 224) return 180;
  if (angle < 315) return 270;
  return 0;
}

bool QuarterTurn(QelUint degrees) { return degrees == 90 || degrees == 270; }

void Rotate(const QelVideoFrame* dst, const QelVideoFrame* src, QelUint degrees) {
  const QelUint width = QelVideoFrameGetWidth(src), height = QelVideoFrameGetHeight(src);
  for (QelUint p = 0; p < 3; ++p) {
    QelVideoCommonOptimizedFunctions.QelPlanarRotation_(Data(src, p), Pitch(src, p), Data(dst, p), Pitch(dst, p),
                                                        p == 0 ? width : width / 2, p == 0 ? height : height / 2,
                                                        static_cast<QelInt>(degrees));
  }
}

void Mirror(const QelVideoFrame* dst, const QelVideoFrame* src) {
  for (QelUint p = 0; p < 3; ++p) {
    const QelVideoPlane* plane = QelVideoFrameGetPlane(src, p);
    QelPlanarMirror_(Data(src, p), Pitch(src, p), Data(dst, p), Pitch(dst, p), plane->width, plane->height);
  }
}

// Copies each plane's rectangle at (x, y) (chroma at half of it), the source
// read bottom-up with flip.
void CopyRect(const QelVideoFrame* dst, const QelVideoFrame* src, QelUint x, QelUint y, bool flip) {
  for (QelUint p = 0; p < 3; ++p) {
    const QelVideoPlane* out = QelVideoFrameGetPlane(dst, p);
    const QelVideoPlane* in = QelVideoFrameGetPlane(src, p);
    const QelUint px = p == 0 ? x : x / 2, py = p == 0 ? y : y / 2;
    const QelUint8* first = Data(src, p) + px;
    for (QelUint r = 0; r < out->height; ++r) {
      const QelUint row = flip ? in->height - 1 - r : py + r;
      std::copy_n(Row(first, Pitch(src, p), row), out->width, Row(Data(dst, p), Pitch(dst, p), r));
    }
  }
}

bool Sharpen(const QelVideoFrame* dst, const QelVideoFrame* src, const QelVideoFrame* scratch, QelUint level) {
  if (level < 1 || level > 6) return false;
  const QelUint width = QelVideoFrameGetWidth(src), height = QelVideoFrameGetHeight(src);
  QelVideoCommonOptimizedFunctions.QelSharpen_(Data(src, 0), Pitch(src, 0), width, height, Data(scratch, 0),
                                               Pitch(scratch, 0), Data(dst, 0), Pitch(dst, 0), 6 - level);
  for (QelUint p = 1; p < 3; ++p) {
    const QelVideoPlane* plane = QelVideoFrameGetPlane(src, p);
    QelCopyWxH_(Data(src, p), Pitch(src, p), Data(dst, p), Pitch(dst, p), plane->width, plane->height);
  }
  return true;
}

// A one-plane 8-bit luma frame of width x height, pitch width.
QelVideoFrame* LumaScratch(QelVideoFrame* scratch, QelUint width, QelUint height, QelAllocator* allocator) {
  const QelMediaFormat y8{QelVideoFourCc("Y8  ")};
  QelVideoPlane plane;
  QelVideoPlaneConstruct(&plane, nullptr, QelSizeT{width} * height, width, height, width, 0);
  return QelVideoFrameConstructWithPlanes(scratch, &y8, width, height, &plane, 1, nullptr, allocator);
}

// The result's properties: src's, with the mirror toggled, the rotation
// advanced and, for a quarter turn, the pixel aspect exchanged.
bool TransformedProperties(QelProperties* bag, const QelVideoFrame* src, bool mirror, QelUint rotation) {
  if (QelPropertiesConstructCopy(bag, &src->object->properties) == nullptr) return false;
  bool ok = true;
  if (mirror) {
    const QelBool* mirrored = QelPropertiesGetBool(bag, "mirrored");
    const bool now = !(mirrored != nullptr && *mirrored);
    ok = now ? QelPropertiesSetBool(bag, "mirrored", true, true) : (QelPropertiesRemoveValue(bag, "mirrored"), true);
  }
  if (ok && rotation != 0) {
    const QelUint* old = QelPropertiesGetUint(bag, "rotation");
    const QelUint turned = ((old == nullptr ? 0 : *old) + rotation) % 360;
    ok = turned != 0 ? QelPropertiesSetUint(bag, "rotation", turned, true)
                     : (QelPropertiesRemoveValue(bag, "rotation"), true);
    const QelSizeT* w = QelPropertiesGetSizeT(bag, "pixelWidth");
    const QelSizeT* h = QelPropertiesGetSizeT(bag, "pixelHeight");
    if (ok && QuarterTurn(rotation) && w != nullptr && h != nullptr) {
      const QelSizeT width = *w, height = *h;
      ok = QelPropertiesSetSizeT(bag, "pixelWidth", height, true) &&
           QelPropertiesSetSizeT(bag, "pixelHeight", width, true);
    }
  }
  if (!ok) QelPropertiesDestruct(bag);
  return ok;
}

// One run of the transform: the current picture, the frames it made, and
// where the last step goes.
class Run {
 public:
  Run(const QelVideoFrame* src, const QelMediaFormat* format, const QelVideoFrameTransformParams& params,
      QelAllocator* allocator, const QelVideoFrame* into)
      : src_(src), format_(*format), p_(params), allocator_(allocator), into_(into) {
    QelVideoFrameConstructCopy(&current_, src);
  }
  ~Run() {
    QelVideoFrameDestruct(&current_);
    if (haveBag_) QelPropertiesDestruct(&bag_);
  }
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  bool Execute(QelVideoFrame* out);

 private:
  enum class Step { First, Crop, Scale, Rotate, Mirror, Sharpen, Convert };

  // The next picture: dst itself for the last step of an "into" run (when
  // it has the step's layout), else a new frame of the format and size.
  bool Next(Step step, const QelMediaFormat* format, QelUint width, QelUint height, QelUint right, QelUint bottom,
            QelVideoFrame* next) {
    const bool last = step == last_;
    if (last && into_ != nullptr) {
      if (QelVideoFrameGetFormat(into_)->code != format->code ||
          !QelVideoFrameHasLayout_(into_, width, height, p_.marginLeft, std::max(p_.marginRight, right), p_.marginTop,
                                   std::max(p_.marginBottom, bottom)))
        return false;
      QelVideoFrameConstructCopy(next, into_);
      return true;
    }
    QelVideoPlane planes[QEL_VIDEO_MAX_PLANES];
    const QelUint count = QelVideoPlaneConstructArrayFromFormatWithMargins(
        planes, 3, format, nullptr, 0, width, height, p_.marginLeft, std::max(p_.marginRight, right), p_.marginTop,
        std::max(p_.marginBottom, bottom), true);
    return count != 0 && QelVideoFrameConstructWithPlanes(next, format, width, height, planes, count,
                                                          last ? &bag_ : nullptr, allocator_) != nullptr;
  }
  void Advance(QelVideoFrame* next) {
    QelVideoFrameDestruct(&current_);
    current_ = *next;
  }
  bool NewI420(Step step, QelUint width, QelUint height, QelVideoFrame* next, QelUint right = 0, QelUint bottom = 0) {
    const QelMediaFormat i420{kI420};
    return Next(step, &i420, width, height, right, bottom, next);
  }
  bool FirstStep();
  QelUint Width() const { return QelVideoFrameGetWidth(&current_); }
  QelUint Height() const { return QelVideoFrameGetHeight(&current_); }

  const QelVideoFrame* src_;
  QelMediaFormat format_;
  QelVideoFrameTransformParams p_;
  QelAllocator* allocator_;
  const QelVideoFrame* into_;
  QelVideoFrame current_;
  QelProperties bag_;
  bool haveBag_ = false;
  bool crop_ = false, scale_ = false, rotate_ = false, mirror_ = false, flip_ = false, rotateInFirst_ = false;
  Step last_ = Step::First;
};

bool Run::FirstStep() {
  const QelMediaFormat* from = QelVideoFrameGetFormat(src_);
  const QelUint width = QelVideoFrameGetWidth(src_), height = QelVideoFrameGetHeight(src_);
  QelVideoFrame next;
  if (from->code == kI420) {
    const bool copy =
        flip_ || (last_ == Step::First &&
                  (into_ != nullptr || !QelVideoFrameHasLayout_(src_, width, height, p_.marginLeft, p_.marginRight,
                                                                p_.marginTop, p_.marginBottom)));
    if (!copy) return true;
    if (!NewI420(Step::First, width, height, &next)) return false;
    CopyRect(&next, src_, 0, 0, flip_);
    Advance(&next);
    return true;
  }
  if (rotateInFirst_) {
    const QelUint degrees = p_.rotation;
    const bool turned = QuarterTurn(degrees);
    if (!NewI420(Step::First, turned ? height : width, turned ? width : height, &next)) return false;
    const QelVideoCommonOptimizedFunctionsTable& k = QelVideoCommonOptimizedFunctions;
    const QelUint code = from->code;
    const QelUint8* in = QelVideoFrameGetPlaneData(src_, 0);
    const QelInt pitch = static_cast<QelInt>(QelVideoFrameGetPlane(src_, 0)->pitch);
    if (FormatIsOneOf(code, {"YUY2", "YUYV", "yuvs"})) {
      k.QelYUY2ToI420WithRotation_(Data(&next, 0), Pitch(&next, 0), Data(&next, 1), Pitch(&next, 1), Data(&next, 2),
                                   Pitch(&next, 2), in, pitch, width, height, false, static_cast<QelInt>(degrees));
    } else if (FormatIsOneOf(code, {"UYVY", "HDYC", "2vuy"})) {
      k.QelUYVYToI420WithRotation_(Data(&next, 0), Pitch(&next, 0), Data(&next, 1), Pitch(&next, 1), Data(&next, 2),
                                   Pitch(&next, 2), in, pitch, width, height, false, static_cast<QelInt>(degrees));
    } else {
      const bool swapped = FormatIsOneOf(code, {"NV21"});
      k.QelPlanarRotation_(in, pitch, Data(&next, 0), Pitch(&next, 0), width, height, static_cast<QelInt>(degrees));
      k.QelPlanarUVDeinterlaceRotation_(QelVideoFrameGetPlaneData(src_, 1), pitch, Data(&next, swapped ? 2 : 1),
                                        Pitch(&next, swapped ? 2 : 1), Data(&next, swapped ? 1 : 2),
                                        Pitch(&next, swapped ? 1 : 2), width / 2, height / 2,
                                        static_cast<QelInt>(degrees));
    }
    // The crop and the scale size now refer to the rotated picture.
    const QelUint x = p_.cropX, y = p_.cropY, w = p_.cropWidth, h = p_.cropHeight;
    if (degrees == 90) p_.cropX = height - y - h, p_.cropY = x;
    if (degrees == 180) p_.cropX = width - x - w, p_.cropY = height - y - h;
    if (degrees == 270) p_.cropX = y, p_.cropY = width - x - w;
    if (turned) {
      std::swap(p_.cropWidth, p_.cropHeight);
      std::swap(p_.scaleWidth, p_.scaleHeight);
    }
    rotate_ = false;
    Advance(&next);
    return true;
  }
  const QelMediaFormat i420{kI420};
  if (!QelVideoFrameCanConvert_(from, &i420)) return false;
  QelUint right = 0, bottom = 0;
  QelVideoFrameGetDecodePadding_(from, &i420, width, height, &right, &bottom);
  if (!NewI420(Step::First, width, height, &next, right, bottom)) return false;
  if (!QelVideoFrameImplConvert_(&next, src_, false, 0)) {
    QelVideoFrameDestruct(&next);
    return false;
  }
  Advance(&next);
  return true;
}

bool Run::Execute(QelVideoFrame* out) {
  const QelMediaFormat* from = QelVideoFrameGetFormat(src_);
  const QelUint width = QelVideoFrameGetWidth(src_), height = QelVideoFrameGetHeight(src_);
  // Any angle is taken as its nearest quarter turn, in every step alike.
  p_.rotation = SnapAngle(p_.rotation);
  crop_ = p_.cropWidth != 0 && p_.cropHeight != 0;
  scale_ = p_.scaleWidth != 0 && p_.scaleHeight != 0;
  rotate_ = p_.rotation != 0;
  mirror_ = p_.mirror != 0;
  const bool dither = p_.dither != 0, sharpen = p_.sharpen != 0;
  const bool mirrored = mirror_;
  const QelUint turn = p_.rotation;
  const QelVideoFormatClass target = QelVideoFormatGetClass(&format_);
  const bool flipCapable = target != QEL_VIDEOFORMATCLASS_None && target != QEL_VIDEOFORMATCLASS_Compressed;
  if (mirror_ && p_.rotation == 180 && from->code == kI420 && flipCapable) {
    flip_ = true;
    rotate_ = mirror_ = false;
  }
  if (into_ == nullptr && !crop_ && !scale_ && !rotate_ && !mirror_ && !flip_ && !dither && !sharpen &&
      format_.code == from->code &&
      QelVideoFrameHasLayout_(src_, width, height, p_.marginLeft, p_.marginRight, p_.marginTop, p_.marginBottom))
    return QelVideoFrameConstructCopy(out, src_) != nullptr;
  const QelMediaFormat i420{kI420};
  if (format_.code != kI420 && !QelVideoFrameCanConvert_(&i420, &format_)) return false;
  if (dither &&
      !FormatIsOneOf(format_.code, {"BGRA", "BYR2", "RGBA", "ARGB", "YUY2", "YUYV", "yuvs", "UYVY", "HDYC", "2vuy"}))
    return false;
  if (crop_ && (QelUint64{p_.cropX} + p_.cropWidth > width || QelUint64{p_.cropY} + p_.cropHeight > height))
    return false;
  if (sharpen && p_.sharpen > 6) return false;
  if (!TransformedProperties(&bag_, src_, mirrored, turn)) return false;
  haveBag_ = true;
  rotateInFirst_ = rotate_ && FormatIsOneOf(from->code, {"YUY2", "YUYV", "yuvs", "UYVY", "HDYC", "2vuy", "NV12", "NV21",
                                                         "420f", "420v"});
  const bool rotateLater = rotate_ && !rotateInFirst_;
  last_ = format_.code != kI420 ? Step::Convert
          : sharpen             ? Step::Sharpen
          : mirror_             ? Step::Mirror
          : rotateLater         ? Step::Rotate
          : scale_              ? Step::Scale
          : crop_               ? Step::Crop
                                : Step::First;
  if (!FirstStep()) return false;
  QelVideoFrame next;
  if (crop_) {
    if (!NewI420(Step::Crop, p_.cropWidth, p_.cropHeight, &next)) return false;
    CopyRect(&next, &current_, p_.cropX, p_.cropY, false);
    Advance(&next);
  }
  if (scale_) {
    if (!NewI420(Step::Scale, p_.scaleWidth, p_.scaleHeight, &next)) return false;
    const bool scaled = QelVideoFrameImplScale_(&next, &current_);
    Advance(&next);
    if (!scaled) return false;
  }
  if (rotate_) {
    const QelUint degrees = p_.rotation;
    const bool turned = QuarterTurn(degrees);
    if (!NewI420(Step::Rotate, turned ? Height() : Width(), turned ? Width() : Height(), &next)) return false;
    Rotate(&next, &current_, degrees);
    Advance(&next);
  }
  if (mirror_) {
    if (!NewI420(Step::Mirror, Width(), Height(), &next)) return false;
    Mirror(&next, &current_);
    Advance(&next);
  }
  if (sharpen) {
    QelVideoFrame scratch;
    if (LumaScratch(&scratch, Width(), Height(), allocator_) == nullptr) return false;
    const bool made = NewI420(Step::Sharpen, Width(), Height(), &next);
    if (made) Sharpen(&next, &current_, &scratch, p_.sharpen);
    QelVideoFrameDestruct(&scratch);
    if (!made) return false;
    Advance(&next);
  }
  if (format_.code != kI420) {
    if (!Next(Step::Convert, &format_, Width(), Height(), 0, 0, &next)) return false;
    const bool converted = QelVideoFrameImplConvert_(&next, &current_, false, static_cast<QelInt>(p_.dither));
    Advance(&next);
    if (!converted) return false;
  }
  // The first step may have left the source itself as the picture.
  if (current_.object == src_->object) {
    return QelVideoFrameConstructCopy(out, src_) != nullptr;
  }
  if (into_ != nullptr) return QelPropertiesAssign(&current_.object->properties, &bag_) != nullptr;
  *out = current_;
  current_ = QelVideoFrame{};
  return true;
}

}  // namespace

QelVideoFrameTransformParams* QelVideoFrameTransformParamsConstructDefault(QelVideoFrameTransformParams* params) {
  *params = QelVideoFrameTransformParams{};
  return params;
}

void QelVideoFrameTransformParamsDestruct(QelVideoFrameTransformParams*) {}

QelBool QelVideoFrameTransformParamsSetRotation(QelVideoFrameTransformParams* params, QelUint degrees) {
  if (degrees != 0 && degrees != 90 && degrees != 180 && degrees != 270) return false;
  params->rotation = degrees;
  return true;
}

QelBool QelVideoFrameTransformParamsSetMirror(QelVideoFrameTransformParams* params, QelBool mirror) {
  params->mirror = mirror ? 1 : 0;
  return true;
}

QelBool QelVideoFrameTransformParamsSetFromOrientation(const QelVideoFrame* frame,
                                                       QelVideoFrameTransformParams* params) {
  QelUint rotation = QelVideoFrameGetRotation(frame);
  const bool mirrored = QelVideoFrameGetMirrored(frame);
  if (rotation != 0) {
    if (!mirrored) rotation = 360 - rotation;
    if (!QelVideoFrameTransformParamsSetRotation(params, rotation)) return false;
  }
  if (mirrored) params->mirror = 1;
  return true;
}

QelVideoFrame* QelVideoFrameTransform(QelVideoFrame* out, const QelMediaFormat* format,
                                      const QelVideoFrameTransformParams* params, const QelVideoFrame* src,
                                      QelAllocator* allocator) {
  const QelVideoFrameTransformParams none{};
  *out = QelVideoFrame{};
  Run run(src, format, params == nullptr ? none : *params, allocator, nullptr);
  return run.Execute(out) ? out : nullptr;
}

QelBool QelVideoFrameTransformInto(const QelVideoFrame* dst, const QelVideoFrame* src,
                                   const QelVideoFrameTransformParams* params) {
  const QelVideoFrameTransformParams none{};
  Run run(src, QelVideoFrameGetFormat(dst), params == nullptr ? none : *params, QelVideoFrameGetAllocator(dst), dst);
  QelVideoFrame unused{};
  return run.Execute(&unused);
}

QelBool QelVideoFrameImplScale_(const QelVideoFrame* dst, const QelVideoFrame* src) {
  const QelUint sw = QelVideoFrameGetWidth(src), sh = QelVideoFrameGetHeight(src);
  const QelUint dw = QelVideoFrameGetWidth(dst), dh = QelVideoFrameGetHeight(dst);
  if (!Writable(src, sw, sh) || !Writable(dst, dw, dh)) return false;
  // The record's allocator: a frame over caller memory has no allocator of
  // its data that could be used here.
  QelAllocator* allocator = QelVideoFrameGetAllocator(dst);
  return QelI420Resize_(Data(src, 0), Pitch(src, 0), Data(src, 1), Pitch(src, 1), Data(src, 2), Pitch(src, 2), sw, sh,
                        Data(dst, 0), Pitch(dst, 0), Data(dst, 1), Pitch(dst, 1), Data(dst, 2), Pitch(dst, 2), dw, dh,
                        allocator);
}

QelBool QelVideoFrameScaleInto(const QelVideoFrame* dst, const QelVideoFrame* src) {
  return QelVideoFrameImplScale_(dst, src);
}

QelBool QelVideoFrameRotateInto(const QelVideoFrame* dst, const QelVideoFrame* src, QelUint degrees) {
  const QelUint angle = SnapAngle(degrees);
  const QelUint width = QelVideoFrameGetWidth(src), height = QelVideoFrameGetHeight(src);
  const bool turned = QuarterTurn(angle);
  if (!Writable(src, width, height) || !Writable(dst, turned ? height : width, turned ? width : height)) return false;
  Rotate(dst, src, angle);
  return true;
}

QelBool QelVideoFrameMirrorInto(const QelVideoFrame* dst, const QelVideoFrame* src) {
  const QelUint width = QelVideoFrameGetWidth(src), height = QelVideoFrameGetHeight(src);
  if (!Writable(src, width, height) || !Writable(dst, width, height)) return false;
  Mirror(dst, src);
  return true;
}

QelBool QelVideoFrameSharpenInto(const QelVideoFrame* dst, const QelVideoFrame* src, const QelVideoFrame* scratch,
                                 QelUint level) {
  const QelUint width = QelVideoFrameGetWidth(src), height = QelVideoFrameGetHeight(src);
  if (!Writable(src, width, height) || !Writable(dst, width, height) || height < 2) return false;
  if (scratch != nullptr) {
    const QelVideoPlane* plane = QelVideoFrameGetPlane(scratch, 0);
    if (plane == nullptr || plane->buffer == nullptr || plane->pitch < width || plane->size / plane->pitch < height)
      return false;
    return Sharpen(dst, src, scratch, level);
  }
  QelVideoFrame own;
  if (LumaScratch(&own, width, height, QelVideoFrameGetAllocator(src)) == nullptr) return false;
  const bool ok = Sharpen(dst, src, &own, level);
  QelVideoFrameDestruct(&own);
  return ok;
}
