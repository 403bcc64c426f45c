#include "Video/QelVideoFrameConvert.h"

#include "Video/Private/QelVideoBlockWalk.h"
#include "Video/Private/QelVideoFormatNames.h"
#include "Video/QelJpegDecoder.h"
#include "Video/QelVideoBlockCopy.h"
#include "Video/QelVideoCommonOptimizedFunctions.h"

#include <algorithm>

namespace {

using qel::video::FormatIsOneOf;
using qel::video::Row;

constexpr QelUint kVideoFrameConvertI420 = QelVideoFourCc("I420");
constexpr QelUint kYu12 = QelVideoFourCc("YU12");

QelUint Code(const QelMediaFormat* format) { return format->code; }

bool Compressed(const QelMediaFormat* format) {
  return QelVideoFormatGetClass(format) == QEL_VIDEOFORMATCLASS_Compressed;
}

// The first visible sample and pitch of each plane.
struct Planes {
  QelUint8* data[3] = {};
  QelInt pitch[3] = {};
  explicit Planes(const QelVideoFrame* frame) {
    const QelVideoFrameImpl* impl = QelVideoFrameGetImpl(frame);
    for (QelUint p = 0; p < impl->planeCount && p < 3; ++p) {
      data[p] = impl->planes[p].buffer == nullptr ? nullptr : impl->planes[p].buffer + impl->planes[p].offset;
      pitch[p] = static_cast<QelInt>(impl->planes[p].pitch);
    }
  }
};

// Copies rows of width bytes, the source read from its last row up with flip.
void CopyPlane(const QelUint8* src, QelInt srcPitch, QelUint8* dst, QelInt dstPitch, QelUint width, QelUint height,
               bool flip) {
  for (QelUint r = 0; r < height; ++r) {
    std::copy_n(Row(src, srcPitch, flip ? height - 1 - r : r), width, Row(dst, dstPitch, r));
  }
}

// The start of the last row when a source is read bottom-up, with the
// stride negated: the kernels that take no flip read it this way.
struct Rows {
  const QelUint8* first;
  QelInt pitch;
};
Rows Oriented(const QelUint8* data, QelInt pitch, QelUint height, bool flip) {
  if (!flip || height == 0) return {data, pitch};
  return {Row(data, pitch, height - 1), -pitch};
}

// Bayer "BYR1" (blue, green / green, red) into a B, G, R, A picture: each
// pixel keeps its own colour and takes the others as truncated averages of
// its neighbours, edges repeated.
void Demosaic(const QelUint8* src, QelInt pitch, QelUint width, QelUint height, QelUint8* bgra) {
  const auto at = [&](QelInt x, QelInt y) {
    x = std::clamp(x, 0, static_cast<QelInt>(width) - 1);
    y = std::clamp(y, 0, static_cast<QelInt>(height) - 1);
    return static_cast<QelInt>(Row(src, pitch, static_cast<QelUint>(y))[x]);
  };
  for (QelInt y = 0; y < static_cast<QelInt>(height); ++y) {
    for (QelInt x = 0; x < static_cast<QelInt>(width); ++x) {
      const QelInt own = at(x, y);
      const QelInt edges = (at(x - 1, y) + at(x + 1, y) + at(x, y - 1) + at(x, y + 1)) / 4;
      const QelInt diagonals = (at(x - 1, y - 1) + at(x + 1, y - 1) + at(x - 1, y + 1) + at(x + 1, y + 1)) / 4;
      const QelInt across = (at(x - 1, y) + at(x + 1, y)) / 2, along = (at(x, y - 1) + at(x, y + 1)) / 2;
      QelInt b, g, r;
      if (y % 2 == 0 && x % 2 == 0) {
        b = own, g = edges, r = diagonals;
      } else if (y % 2 == 1 && x % 2 == 1) {
        r = own, g = edges, b = diagonals;
      } else if (y % 2 == 0) {
        g = own, b = across, r = along;  // green between blues
      } else {
        g = own, r = across, b = along;  // green between reds
      }
      QelUint8* pixel = bgra + (static_cast<QelSizeT>(y) * width + static_cast<QelSizeT>(x)) * 4;
      pixel[0] = static_cast<QelUint8>(b);
      pixel[1] = static_cast<QelUint8>(g);
      pixel[2] = static_cast<QelUint8>(r);
      pixel[3] = 255;
    }
  }
}

bool FromBayer(const QelVideoFrame* dst, const QelVideoFrame* src, bool flip) {
  const QelUint width = QelVideoFrameGetWidth(src), height = QelVideoFrameGetHeight(src);
  const QelSizeT bytes = QelSizeT{width} * height * 4;
  QelAllocator* allocator = QelVideoFrameGetAllocator(dst);
  auto* bgra = static_cast<QelUint8*>(QelAllocatorAllocate(allocator, bytes == 0 ? 1 : bytes));
  if (bgra == nullptr) return false;
  const Planes in(src), out(dst);
  Demosaic(in.data[0], in.pitch[0], width, height, bgra);
  QelVideoCommonOptimizedFunctions.QelBGRAToI420_(out.data[0], out.pitch[0], out.data[1], out.pitch[1], out.data[2],
                                                  out.pitch[2], bgra, static_cast<QelInt>(width * 4), width, height,
                                                  flip);
  QelAllocatorDeallocate(allocator, bgra, bytes == 0 ? 1 : bytes);
  return true;
}

bool ToI420(const QelVideoFrame* dst, const QelVideoFrame* src, bool flip) {
  const QelUint code = Code(QelVideoFrameGetFormat(src));
  const QelUint width = QelVideoFrameGetWidth(src), height = QelVideoFrameGetHeight(src);
  const Planes in(src), out(dst);
  const QelVideoCommonOptimizedFunctionsTable& k = QelVideoCommonOptimizedFunctions;
  QelVideoRgbToYuvFunction rgb = nullptr;
  QelVideoPackedToI420Function packed = nullptr;
  if (FormatIsOneOf(code, {"raw "})) rgb = k.QelRawToI420_;
  if (FormatIsOneOf(code, {"24BG"})) rgb = k.Qel24BGToI420_;
  if (FormatIsOneOf(code, {"BGRA", "BYR2"})) rgb = k.QelBGRAToI420_;
  if (FormatIsOneOf(code, {"RGBA"})) rgb = k.QelRGBAToI420_;
  if (FormatIsOneOf(code, {"ARGB"})) rgb = k.QelARGBToI420_;
  if (FormatIsOneOf(code, {"M420"})) packed = k.QelM420ToI420_;
  if (FormatIsOneOf(code, {"YUY2", "YUYV", "yuvs"})) packed = k.QelYUY2ToI420_;
  if (FormatIsOneOf(code, {"UYVY", "HDYC", "2vuy"})) packed = k.QelUYVYToI420_;
  if (FormatIsOneOf(code, {"yuv2"})) packed = k.QelYuv2ToI420_;
  if (rgb != nullptr || packed != nullptr) {
    (rgb != nullptr ? rgb : packed)(out.data[0], out.pitch[0], out.data[1], out.pitch[1], out.data[2], out.pitch[2],
                                    in.data[0], in.pitch[0], width, height, flip);
    return true;
  }
  if (FormatIsOneOf(code, {"BYR1"})) return FromBayer(dst, src, flip);
  if (FormatIsOneOf(code, {"NV12", "420f", "420v", "NV21"})) {
    CopyPlane(in.data[0], in.pitch[0], out.data[0], out.pitch[0], width, height, flip);
    // The interleaved plane shares the luma pitch.
    const Rows chroma = Oriented(in.data[1], in.pitch[0], height / 2, flip);
    const bool swapped = FormatIsOneOf(code, {"NV21"});
    k.QelPlanarUVDeinterlace_(chroma.first, chroma.pitch, out.data[swapped ? 2 : 1], out.pitch[swapped ? 2 : 1],
                              out.data[swapped ? 1 : 2], out.pitch[swapped ? 1 : 2], width / 2, height / 2);
    return true;
  }
  if (code == kVideoFrameConvertI420 || code == kYu12) {
    CopyPlane(in.data[0], in.pitch[0], out.data[0], out.pitch[0], width, height, flip);
    for (int p = 1; p < 3; ++p)
      CopyPlane(in.data[p], in.pitch[p], out.data[p], out.pitch[p], width / 2, height / 2, flip);
    return true;
  }
  if (Compressed(QelVideoFrameGetFormat(src))) {
    const QelVideoPlane* plane = QelVideoFrameGetPlane(src, 0);
    return QelJpegToI420_(plane->buffer, plane->size, out.data[0], out.pitch[0], out.data[1], out.pitch[1], out.data[2],
                          out.pitch[2], width, height);
  }
  return false;
}

bool FromI420(const QelVideoFrame* dst, const QelVideoFrame* src, QelInt dither) {
  const QelUint code = Code(QelVideoFrameGetFormat(dst));
  const QelUint width = QelVideoFrameGetWidth(src), height = QelVideoFrameGetHeight(src);
  const Planes in(src), out(dst);
  const QelVideoCommonOptimizedFunctionsTable& k = QelVideoCommonOptimizedFunctions;
  QelVideoYuvToRgbFunction rgb = nullptr;
  QelVideoI420ToPackedFunction packed = nullptr;
  if (FormatIsOneOf(code, {"BGRA", "BYR2"})) rgb = k.QelI420ToBGRA_;
  if (FormatIsOneOf(code, {"RGBA"})) rgb = k.QelI420ToRGBA_;
  if (FormatIsOneOf(code, {"ARGB"})) rgb = k.QelI420ToARGB_;
  if (FormatIsOneOf(code, {"YUY2", "YUYV", "yuvs"})) packed = k.QelI420ToYUY2_;
  if (FormatIsOneOf(code, {"UYVY", "HDYC", "2vuy"})) packed = k.QelI420ToUYVY_;
  if (rgb != nullptr || packed != nullptr) {
    (rgb != nullptr ? rgb : packed)(in.data[0], in.pitch[0], in.data[1], in.pitch[1], in.data[2], in.pitch[2],
                                    out.data[0], out.pitch[0], width, height, dither);
    return true;
  }
  if (FormatIsOneOf(code, {"yuv2"}) && dither == 0) {
    QelI420toYuv2_(in.data[0], in.pitch[0], in.data[1], in.pitch[1], in.data[2], in.pitch[2], out.data[0], out.pitch[0],
                   width, height);
    return true;
  }
  if (code == kYu12 && dither == 0) {
    CopyPlane(in.data[0], in.pitch[0], out.data[0], out.pitch[0], width, height, false);
    for (int p = 1; p < 3; ++p)
      CopyPlane(in.data[p], in.pitch[p], out.data[p], out.pitch[p], width / 2, height / 2, false);
    return true;
  }
  return false;
}

bool Placed(const QelVideoFrame* frame) {
  const QelVideoFrameImpl* impl = QelVideoFrameGetImpl(frame);
  for (QelUint p = 0; p < impl->planeCount; ++p) {
    if (impl->planes[p].buffer == nullptr) return false;
  }
  return impl->planeCount > 0;
}

bool AssignProperties(const QelVideoFrame* dst, const QelVideoFrame* src) {
  return QelPropertiesAssign(&dst->object->properties, &src->object->properties) != nullptr;
}

}  // namespace

QelBool QelVideoFrameCanConvert_(const QelMediaFormat* from, const QelMediaFormat* to) {
  if (from->code == to->code || (from->code != kVideoFrameConvertI420 && to->code != kVideoFrameConvertI420))
    return false;
  return QelVideoFrameIsFormatSupported(from) && QelVideoFrameIsFormatSupported(to) && !Compressed(to);
}

QelBool QelVideoFrameImplConvert_(const QelVideoFrame* dst, const QelVideoFrame* src, QelBool flip, QelInt dither) {
  const QelMediaFormat* to = QelVideoFrameGetFormat(dst);
  if (!QelVideoFrameCanConvert_(QelVideoFrameGetFormat(src), to)) return false;
  if (QelVideoFrameGetWidth(dst) != QelVideoFrameGetWidth(src) ||
      QelVideoFrameGetHeight(dst) != QelVideoFrameGetHeight(src))
    return false;
  if (!Placed(dst) || !Placed(src)) return false;
  const bool toI420 = to->code == kVideoFrameConvertI420;
  if (flip && !toI420) return false;
  if (dither != 0 && (toI420 || to->code == kYu12)) return false;
  // Both frames must hold the picture the kernels will walk.
  const QelUint width = QelVideoFrameGetWidth(src), height = QelVideoFrameGetHeight(src);
  if (!Compressed(QelVideoFrameGetFormat(src)) && !QelVideoFrameCanHold(src, width, height)) return false;
  if (!QelVideoFrameCanHold(dst, width, height)) return false;
  return toI420 ? ToI420(dst, src, flip) : FromI420(dst, src, dither);
}

void QelVideoFrameGetDecodePadding_(const QelMediaFormat* from, const QelMediaFormat* to, QelUint width, QelUint height,
                                    QelUint* right, QelUint* bottom) {
  const bool decoding = Compressed(from) && to->code == kVideoFrameConvertI420;
  *right = decoding ? (16 - width % 16) % 16 : 0;
  *bottom = decoding ? (16 - height % 16) % 16 : 0;
}

QelBool QelVideoFrameHasLayout_(const QelVideoFrame* frame, QelUint width, QelUint height, QelUint left, QelUint right,
                                QelUint top, QelUint bottom) {
  const QelVideoFrameImpl* impl = QelVideoFrameGetImpl(frame);
  const QelMediaFormat* format = &impl->media.format;
  const QelVideoFormatClass kind = QelVideoFormatGetClass(format);
  const QelUint count = QelVideoFormatGetPlaneCount(format);
  if (impl->width != width || impl->height != height || count == 0 || impl->planeCount != count) return false;
  const bool halved = kind == QEL_VIDEOFORMATCLASS_Planar420 || kind == QEL_VIDEOFORMATCLASS_SemiPlanar420;
  for (QelUint p = 0; p < count; ++p) {
    const QelVideoPlane& plane = impl->planes[p];
    const bool chroma = halved && p > 0;
    const QelUint w = chroma ? (width + 1) / 2 : width, h = chroma ? (height + 1) / 2 : height;
    if (plane.width != w || plane.height != h || plane.pitch == 0) return false;
    const QelSizeT multiple = kind == QEL_VIDEOFORMATCLASS_Planar420 ? (p == 0 ? 16 : 8) : 1;
    if (plane.pitch % multiple != 0) return false;
    // Bytes of a visible row: 2 per pair of the interleaved chroma plane.
    QelSizeT rowBytes = QelSizeT{w} * QelVideoFormatGetBytesPerPixel(format);
    if (kind == QEL_VIDEOFORMATCLASS_SemiPlanar420 && p == 1) rowBytes = 2 * QelSizeT{w};
    const QelSizeT x = plane.offset % plane.pitch, y = plane.offset / plane.pitch;
    // Planar chroma is laid out with the margins halved, as its sides are.
    const bool halvedMargins = kind == QEL_VIDEOFORMATCLASS_Planar420 && p > 0;
    const QelSizeT l = halvedMargins ? (left + 1) / 2 : left, r = halvedMargins ? (right + 1) / 2 : right;
    const QelSizeT t = halvedMargins ? (top + 1) / 2 : top, b = halvedMargins ? (bottom + 1) / 2 : bottom;
    if (y < t || x < l || plane.pitch < rowBytes + x + r || plane.size / plane.pitch < h + y + b) return false;
  }
  return true;
}

QelVideoFrame* QelVideoFrameConvert(QelVideoFrame* out, const QelMediaFormat* format, const QelVideoFrame* src,
                                    QelAllocator* allocator) {
  const QelMediaFormat* from = QelVideoFrameGetFormat(src);
  if (from->code == format->code) return QelVideoFrameConstructCopy(out, src);
  *out = QelVideoFrame{};
  if (!QelVideoFrameCanConvert_(from, format)) return nullptr;
  const QelUint width = QelVideoFrameGetWidth(src), height = QelVideoFrameGetHeight(src);
  QelUint right = 0, bottom = 0;
  QelVideoFrameGetDecodePadding_(from, format, width, height, &right, &bottom);
  QelVideoPlane planes[QEL_VIDEO_MAX_PLANES];
  const QelUint count = QelVideoPlaneConstructArrayFromFormatWithMargins(planes, 3, format, nullptr, 0, width, height,
                                                                         0, right, 0, bottom, true);
  if (count == 0 ||
      QelVideoFrameConstructWithPlanes(out, format, width, height, planes, count, nullptr, allocator) == nullptr)
    return nullptr;
  if (QelVideoFrameImplConvert_(out, src, false, 0) && AssignProperties(out, src)) return out;
  QelVideoFrameDestruct(out);
  *out = QelVideoFrame{};
  return nullptr;
}

QelVideoFrame* QelVideoFrameConvertToI420(QelVideoFrame* out, const QelVideoFrame* src) {
  const bool usable = QelVideoFrameGetFormat(src)->code == kVideoFrameConvertI420 &&
                      QelVideoFrameHasLayout_(src, QelVideoFrameGetWidth(src), QelVideoFrameGetHeight(src), 0, 0, 0, 0);
  if (usable) return QelVideoFrameConstructCopy(out, src);
  const QelMediaFormat i420{kVideoFrameConvertI420};
  if (QelVideoFrameGetFormat(src)->code == kVideoFrameConvertI420) {
    // An "I420" frame the kernels cannot walk as it is: a realigned copy.
    const QelVideoFrameImpl* impl = QelVideoFrameGetImpl(src);
    return QelVideoFrameConstructWithPlanes(out, &i420, impl->width, impl->height, impl->planes, impl->planeCount,
                                            &impl->media.properties, impl->media.allocator);
  }
  return QelVideoFrameConvert(out, &i420, src, QelVideoFrameGetAllocator(src));
}

QelBool QelVideoFrameConvertInto(const QelVideoFrame* dst, const QelVideoFrame* src) {
  const QelUint width = QelVideoFrameGetWidth(src), height = QelVideoFrameGetHeight(src);
  QelUint right = 0, bottom = 0;
  QelVideoFrameGetDecodePadding_(QelVideoFrameGetFormat(src), QelVideoFrameGetFormat(dst), width, height, &right,
                                 &bottom);
  if (!QelVideoFrameHasLayout_(dst, width, height, 0, right, 0, bottom)) return false;
  return QelVideoFrameImplConvert_(dst, src, false, 0) && AssignProperties(dst, src);
}

QelBool QelVideoFrameCrop(const QelVideoFrame* frame, QelUint width, QelUint height, QelUint x, QelUint y) {
  QelVideoFrameImpl* impl = QelVideoFrameGetImpl(frame);
  const QelMediaFormat* format = &impl->media.format;
  const QelVideoFormatClass kind = QelVideoFormatGetClass(format);
  const QelUint count = QelVideoFormatGetPlaneCount(format);
  if (kind == QEL_VIDEOFORMATCLASS_None || kind == QEL_VIDEOFORMATCLASS_Compressed || impl->planeCount != count)
    return false;
  const bool halved = kind == QEL_VIDEOFORMATCLASS_Planar420 || kind == QEL_VIDEOFORMATCLASS_SemiPlanar420;
  if (halved) {
    x &= ~1u;
    y &= ~1u;
  }
  QelVideoPlane cropped[QEL_VIDEO_MAX_PLANES];
  for (QelUint p = 0; p < count; ++p) {
    const QelVideoPlane& plane = impl->planes[p];
    const bool chroma = halved && p > 0;
    const QelSizeT bpp = QelVideoFormatGetBytesPerPixel(format);
    const QelUint w = chroma ? (width + 1) / 2 : width, h = chroma ? (height + 1) / 2 : height;
    // Bytes from the plane's first sample to the rectangle's, and of one row.
    QelSizeT column = chroma ? x / 2 : QelSizeT{x} * bpp, rowBytes = QelSizeT{w} * bpp;
    if (kind == QEL_VIDEOFORMATCLASS_SemiPlanar420 && p == 1) column = x, rowBytes = 2 * QelSizeT{w};
    const QelSizeT row = chroma ? y / 2 : y;
    QelSizeT offset = 0, last = 0;
    if (plane.pitch == 0 || plane.pitch < rowBytes) return false;
    if (__builtin_mul_overflow(row, plane.pitch, &offset) || __builtin_add_overflow(offset, column, &offset) ||
        __builtin_add_overflow(offset, plane.offset, &offset))
      return false;
    if (h != 0 && rowBytes != 0) {
      if (__builtin_mul_overflow(QelSizeT{h - 1}, plane.pitch, &last) || __builtin_add_overflow(last, offset, &last) ||
          __builtin_add_overflow(last, rowBytes, &last) || last > plane.size)
        return false;
    }
    cropped[p] = plane;
    cropped[p].width = w;
    cropped[p].height = h;
    cropped[p].offset = offset;
  }
  for (QelUint p = 0; p < count; ++p) impl->planes[p] = cropped[p];
  impl->width = width;
  impl->height = height;
  return true;
}
