#include "Video/QelVideoPlane.h"

#include "Os/QelLog.h"
#include "Video/Private/QelVideoLog.h"

namespace {

QelSizeT RoundUp(QelSizeT value, QelSizeT multiple) { return (value + multiple - 1) / multiple * multiple; }
QelUint Half(QelUint value) { return value / 2 + value % 2; }

struct Margins {
  QelUint left, right, top, bottom;
};

void Packed(QelVideoPlane* plane, QelUint bpp, QelUint width, QelUint height, const Margins& m) {
  const QelSizeT pitch = QelSizeT{bpp} * (QelSizeT{width} + m.left + m.right);
  QelVideoPlaneConstruct(plane, nullptr, pitch * (QelSizeT{height} + m.top + m.bottom), width, height, pitch,
                         QelSizeT{bpp} * m.left + pitch * m.top);
}

void SemiPlanar(QelVideoPlane* planes, QelUint width, QelUint height, const Margins& m) {
  const QelSizeT pitch = QelSizeT{width} + m.left + m.right;
  const QelSizeT offset = m.left + m.top * pitch;
  const QelUint chromaHeight = Half(height);
  QelVideoPlaneConstruct(&planes[0], nullptr, pitch * (QelSizeT{height} + m.top + m.bottom), width, height, pitch,
                         offset);
  QelVideoPlaneConstruct(&planes[1], nullptr, pitch * (QelSizeT{chromaHeight} + m.top + m.bottom), Half(width),
                         chromaHeight, pitch, offset);
}

void Planar(QelVideoPlane* planes, QelUint width, QelUint height, const Margins& m, bool align) {
  QelSizeT pitch = QelSizeT{width} + m.left + m.right;
  const Margins c{Half(m.left), Half(m.right), Half(m.top), Half(m.bottom)};
  const QelUint chromaWidth = Half(width), chromaHeight = Half(height);
  QelSizeT chromaPitch = QelSizeT{chromaWidth} + c.left + c.right;
  if (align) {
    pitch = RoundUp(pitch, 16);
    chromaPitch = RoundUp(chromaPitch, 8);
  }
  QelVideoPlaneConstruct(&planes[0], nullptr, pitch * (QelSizeT{height} + m.top + m.bottom), width, height, pitch,
                         m.left + m.top * pitch);
  for (int i = 1; i <= 2; ++i) {
    QelVideoPlaneConstruct(&planes[i], nullptr, chromaPitch * (QelSizeT{chromaHeight} + c.top + c.bottom), chromaWidth,
                           chromaHeight, chromaPitch, c.left + c.top * chromaPitch);
  }
}

bool Within(QelUint value) { return value <= QEL_VIDEO_MAX_DIMENSION; }

}  // namespace

QelVideoPlane* QelVideoPlaneConstruct(QelVideoPlane* plane, QelUint8* buffer, QelSizeT size, QelUint width,
                                      QelUint height, QelSizeT pitch, QelSizeT offset) {
  *plane = QelVideoPlane{buffer, size, width, height, pitch, offset};
  return plane;
}

QelVideoPlane* QelVideoPlaneConstructCopy(QelVideoPlane* plane, const QelVideoPlane* other) {
  *plane = *other;
  return plane;
}

QelUint8* QelVideoPlaneGetBuffer(const QelVideoPlane* plane) { return plane->buffer; }
QelUint QelVideoPlaneGetWidth(const QelVideoPlane* plane) { return plane->width; }
QelUint QelVideoPlaneGetHeight(const QelVideoPlane* plane) { return plane->height; }
QelSizeT QelVideoPlaneGetOffset(const QelVideoPlane* plane) { return plane->offset; }

QelUint QelVideoPlaneConstructArrayFromFormatWithMargins(QelVideoPlane* planes, QelUint maxPlanes,
                                                         const QelMediaFormat* format, QelUint8* buffer,
                                                         QelSizeT bufferSize, QelUint width, QelUint height,
                                                         QelUint marginLeft, QelUint marginRight, QelUint marginTop,
                                                         QelUint marginBottom, QelBool align) {
  const QelVideoFormatClass kind = QelVideoFormatGetClass(format);
  const QelUint count = QelVideoFormatGetPlaneCount(format);
  const Margins margins{marginLeft, marginRight, marginTop, marginBottom};
  if (count == 0 || maxPlanes < count) return 0;
  char text[8];
  if (!Within(width) || !Within(height) || !Within(marginLeft) || !Within(marginRight) || !Within(marginTop) ||
      !Within(marginBottom)) {
    QEL_LOG(QEL_LOGLEVEL_Error, qel::video::LogVideoCommon(),
            "Video frame size out of range: %u x %u %s frame with margins %u, %u, %u, %u; at most %u each", width,
            height, QelMediaFormatToCStr(format, text), marginLeft, marginRight, marginTop, marginBottom,
            QEL_VIDEO_MAX_DIMENSION);
    return 0;
  }
  switch (kind) {
    case QEL_VIDEOFORMATCLASS_Compressed:
      if (marginLeft != 0 || marginRight != 0 || marginTop != 0 || marginBottom != 0) return 0;
      QelVideoPlaneConstruct(&planes[0], buffer, bufferSize, width, height, 0, 0);
      return 1;
    case QEL_VIDEOFORMATCLASS_Planar420: Planar(planes, width, height, margins, align); break;
    case QEL_VIDEOFORMATCLASS_SemiPlanar420: SemiPlanar(planes, width, height, margins); break;
    default: Packed(planes, QelVideoFormatGetBytesPerPixel(format), width, height, margins); break;
  }
  QelSizeT required = 0;
  for (QelUint i = 0; i < count; ++i) required += planes[i].size;
  if (required > QEL_VIDEO_MAX_FRAME_BYTES) {
    QEL_LOG(QEL_LOGLEVEL_Error, qel::video::LogVideoCommon(), "Video frame too large: %u x %u %s frame needs %zu bytes",
            width, height, QelMediaFormatToCStr(format, text), required);
    return 0;
  }
  if (buffer == nullptr) return count;
  if (bufferSize < required) {
    QEL_LOG(QEL_LOGLEVEL_Error, qel::video::LogVideoCommon(),
            "Video frame buffer too small: %zu x %zu %s frame is %zu bytes, expected %zu", QelSizeT{width},
            QelSizeT{height}, QelMediaFormatToCStr(format, text), bufferSize, required);
    return 0;
  }
  if (bufferSize > required) {
    QEL_LOG(QEL_LOGLEVEL_Warning, qel::video::LogVideoCommon(),
            "Video frame buffer too large: %zu x %zu %s frame is %zu bytes, expected %zu", QelSizeT{width},
            QelSizeT{height}, QelMediaFormatToCStr(format, text), bufferSize, required);
  }
  QelUint8* start = buffer;
  for (QelUint i = 0; i < count; ++i) {
    planes[i].buffer = start;
    start += planes[i].size;
  }
  return count;
}

QelUint QelVideoPlaneConstructArrayFromFormat(QelVideoPlane* planes, QelUint maxPlanes, const QelMediaFormat* format,
                                              QelUint8* buffer, QelSizeT bufferSize, QelUint width, QelUint height,
                                              QelBool align) {
  return QelVideoPlaneConstructArrayFromFormatWithMargins(planes, maxPlanes, format, buffer, bufferSize, width, height,
                                                          0, 0, 0, 0, align);
}

QelBool QelVideoPlaneIsConsistent(const QelVideoPlane* plane) {
  if (plane->pitch == 0) return plane->offset <= plane->size;
  QelSizeT rows = 0, bytes = 0;
  if (__builtin_add_overflow(plane->offset / plane->pitch, QelSizeT{plane->height}, &rows)) return false;
  if (__builtin_mul_overflow(rows, plane->pitch, &bytes)) return false;
  return bytes <= plane->size;
}
