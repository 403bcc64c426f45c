#include "Video/QelVideoFormat.h"

namespace {

struct FormatRow {
  QelUint code;
  QelVideoFormatClass kind;
};

constexpr FormatRow kFormats[QEL_VIDEO_FORMAT_COUNT] = {
    {QelVideoFourCc("MJPG"), QEL_VIDEOFORMATCLASS_Compressed},
    {QelVideoFourCc("dmb1"), QEL_VIDEOFORMATCLASS_Compressed},
    {QelVideoFourCc("JPEG"), QEL_VIDEOFORMATCLASS_Compressed},
    {QelVideoFourCc("I420"), QEL_VIDEOFORMATCLASS_Planar420},
    {QelVideoFourCc("YU12"), QEL_VIDEOFORMATCLASS_Planar420},
    // Two luma lines and one interleaved chroma line per group, laid out as
    // one packed 24-bit row.
    {QelVideoFourCc("M420"), QEL_VIDEOFORMATCLASS_Packed24},
    {QelVideoFourCc("YUYV"), QEL_VIDEOFORMATCLASS_Packed16},
    {QelVideoFourCc("YUY2"), QEL_VIDEOFORMATCLASS_Packed16},
    {QelVideoFourCc("2vuy"), QEL_VIDEOFORMATCLASS_Packed16},
    {QelVideoFourCc("yuvs"), QEL_VIDEOFORMATCLASS_Packed16},
    {QelVideoFourCc("UYVY"), QEL_VIDEOFORMATCLASS_Packed16},
    {QelVideoFourCc("HDYC"), QEL_VIDEOFORMATCLASS_Packed16},
    {QelVideoFourCc("yuv2"), QEL_VIDEOFORMATCLASS_Packed16},
    {QelVideoFourCc("yuvu"), QEL_VIDEOFORMATCLASS_None},
    {QelVideoFourCc("420f"), QEL_VIDEOFORMATCLASS_SemiPlanar420},
    {QelVideoFourCc("420v"), QEL_VIDEOFORMATCLASS_SemiPlanar420},
    {QelVideoFourCc("NV12"), QEL_VIDEOFORMATCLASS_SemiPlanar420},
    {QelVideoFourCc("NV21"), QEL_VIDEOFORMATCLASS_SemiPlanar420},
    // Read one byte per pixel by its conversion, but laid out 32-bit.
    {QelVideoFourCc("BYR1"), QEL_VIDEOFORMATCLASS_Packed32},
    {QelVideoFourCc("BYR2"), QEL_VIDEOFORMATCLASS_Packed32},
    {QelVideoFourCc("24BG"), QEL_VIDEOFORMATCLASS_Packed24},
    {QelVideoFourCc("raw "), QEL_VIDEOFORMATCLASS_Packed24},
    {QelVideoFourCc("BGRA"), QEL_VIDEOFORMATCLASS_Packed32},
    {QelVideoFourCc("RGBA"), QEL_VIDEOFORMATCLASS_Packed32},
    {QelVideoFourCc("ARGB"), QEL_VIDEOFORMATCLASS_Packed32},
};

}  // namespace

QelInt QelVideoFrameGetFormatIndex(const QelMediaFormat* format) {
  for (QelSizeT i = 0; i < QEL_VIDEO_FORMAT_COUNT; ++i) {
    if (kFormats[i].code == format->code) return static_cast<QelInt>(i);
  }
  return -1;
}

QelBool QelVideoFrameIsFormatSupported(const QelMediaFormat* format) {
  return QelVideoFrameGetFormatIndex(format) >= 0;
}

QelBool QelVideoFrameGetSupportedFormats(QelVector_QelMediaFormat* formats) {
  QelMediaFormat table[QEL_VIDEO_FORMAT_COUNT];
  for (QelSizeT i = 0; i < QEL_VIDEO_FORMAT_COUNT; ++i) table[i].code = kFormats[i].code;
  return QelVector_QelMediaFormatInsertRange(formats, formats->begin, table, table + QEL_VIDEO_FORMAT_COUNT);
}

QelVideoFormatClass QelVideoFormatGetClass(const QelMediaFormat* format) {
  const QelInt index = QelVideoFrameGetFormatIndex(format);
  return index < 0 ? QEL_VIDEOFORMATCLASS_None : kFormats[index].kind;
}

QelUint QelVideoFormatGetPlaneCount(const QelMediaFormat* format) {
  switch (QelVideoFormatGetClass(format)) {
    case QEL_VIDEOFORMATCLASS_Planar420: return 3;
    case QEL_VIDEOFORMATCLASS_SemiPlanar420: return 2;
    case QEL_VIDEOFORMATCLASS_None: return 0;
    default: return 1;
  }
}

QelUint QelVideoFormatGetBytesPerPixel(const QelMediaFormat* format) {
  switch (QelVideoFormatGetClass(format)) {
    case QEL_VIDEOFORMATCLASS_Planar420:
    case QEL_VIDEOFORMATCLASS_SemiPlanar420: return 1;
    case QEL_VIDEOFORMATCLASS_Packed16: return 2;
    case QEL_VIDEOFORMATCLASS_Packed24: return 3;
    case QEL_VIDEOFORMATCLASS_Packed32: return 4;
    default: return 0;
  }
}
