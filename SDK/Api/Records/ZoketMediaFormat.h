// ZoketMediaFormat: the client API's names for sample and pixel formats, one
// per four-character media format code of the layers below. The page sees a
// value by its enumerator name; codes outside the table read as
// ZOKET_MEDIAFORMAT_NULL and values outside it as the code "NULL".
#pragma once

#include "Os/QelVector.h"
#include "Types/QelTypes.h"

enum ZoketMediaFormat : QelInt {
  ZOKET_MEDIAFORMAT_IN16 = 0,
  ZOKET_MEDIAFORMAT_FL32,
  ZOKET_MEDIAFORMAT_NULL,
  ZOKET_MEDIAFORMAT_WPCM,
  ZOKET_MEDIAFORMAT_I420,
  ZOKET_MEDIAFORMAT_YU12,
  ZOKET_MEDIAFORMAT_YUYV,
  ZOKET_MEDIAFORMAT_YUY2,
  ZOKET_MEDIAFORMAT_yuvs,
  ZOKET_MEDIAFORMAT_2vuy,
  ZOKET_MEDIAFORMAT_UYVY,
  ZOKET_MEDIAFORMAT_HDYC,
  ZOKET_MEDIAFORMAT_yuv2,
  ZOKET_MEDIAFORMAT_yuvu,
  ZOKET_MEDIAFORMAT_NV12,
  ZOKET_MEDIAFORMAT_NV21,
  ZOKET_MEDIAFORMAT_24BG,
  ZOKET_MEDIAFORMAT_raw,
  ZOKET_MEDIAFORMAT_BGRA,
  ZOKET_MEDIAFORMAT_RGBA,
  ZOKET_MEDIAFORMAT_ARGB,
  ZOKET_MEDIAFORMAT_BYR1,
  ZOKET_MEDIAFORMAT_BYR2,
  ZOKET_MEDIAFORMAT_JPEG,
  ZOKET_MEDIAFORMAT_MJPG,
  ZOKET_MEDIAFORMAT_dmb1,
  ZOKET_MEDIAFORMAT_dvsd,
  ZOKET_MEDIAFORMAT_dvhd,
  ZOKET_MEDIAFORMAT_dvsl,
  ZOKET_MEDIAFORMAT_dv25,
  ZOKET_MEDIAFORMAT_dv50,
  ZOKET_MEDIAFORMAT_dvh1,
  ZOKET_MEDIAFORMAT_dv,
  ZOKET_MEDIAFORMAT_M420,
  ZOKET_MEDIAFORMAT_420f,
  ZOKET_MEDIAFORMAT_420v,
  ZOKET_MEDIAFORMAT_Y8,
};

// Number of values; every value from 0 below it has a code and a name.
constexpr QelInt ZOKET_MEDIAFORMAT_COUNT = 37;

// The value whose code is `code`; ZOKET_MEDIAFORMAT_NULL for any other code.
ZoketMediaFormat ZoketMediaFormatFromQelMediaFormat(QelUint code);
// The code of `format`; the code "NULL" for a value outside the table.
QelUint ZoketMediaFormatToQelMediaFormat(ZoketMediaFormat format);
// The enumerator's name ("ZOKET_MEDIAFORMAT_I420"); null outside the table.
const char* ZoketMediaFormatGetName(ZoketMediaFormat format);
// The value whose name equals `name` ignoring ASCII case; false when none does.
QelBool ZoketMediaFormatFromName(const char* name, ZoketMediaFormat* format);

QEL_VECTOR_DECLARE_PLAIN(ZoketMediaFormat)
QEL_VECTOR_DECLARE_EQUAL(ZoketMediaFormat)
// How many elements equal `value`.
QelSizeT QelVector_ZoketMediaFormatCount(const QelVector_ZoketMediaFormat* vector, ZoketMediaFormat value);
