#include "Api/Records/ZoketMediaFormat.h"

#include "Os/QelCStr.h"
#include "Os/QelElementTraits.h"
#include "Os/QelVectorDefine.h"

namespace {

struct Entry {
  const char* name;
  char code[5];
};

// Indexed by value; codes of fewer than four characters are padded with blanks.
constexpr Entry kFormats[ZOKET_MEDIAFORMAT_COUNT] = {
    {"ZOKET_MEDIAFORMAT_IN16", "in16"}, {"ZOKET_MEDIAFORMAT_FL32", "fl32"}, {"ZOKET_MEDIAFORMAT_NULL", "NULL"},
    {"ZOKET_MEDIAFORMAT_WPCM", "WPCM"}, {"ZOKET_MEDIAFORMAT_I420", "I420"}, {"ZOKET_MEDIAFORMAT_YU12", "YU12"},
    {"ZOKET_MEDIAFORMAT_YUYV", "YUYV"}, {"ZOKET_MEDIAFORMAT_YUY2", "YUY2"}, {"ZOKET_MEDIAFORMAT_yuvs", "yuvs"},
    {"ZOKET_MEDIAFORMAT_2vuy", "2vuy"}, {"ZOKET_MEDIAFORMAT_UYVY", "UYVY"}, {"ZOKET_MEDIAFORMAT_HDYC", "HDYC"},
    {"ZOKET_MEDIAFORMAT_yuv2", "yuv2"}, {"ZOKET_MEDIAFORMAT_yuvu", "yuvu"}, {"ZOKET_MEDIAFORMAT_NV12", "NV12"},
    {"ZOKET_MEDIAFORMAT_NV21", "NV21"}, {"ZOKET_MEDIAFORMAT_24BG", "24BG"}, {"ZOKET_MEDIAFORMAT_raw", "raw "},
    {"ZOKET_MEDIAFORMAT_BGRA", "BGRA"}, {"ZOKET_MEDIAFORMAT_RGBA", "RGBA"}, {"ZOKET_MEDIAFORMAT_ARGB", "ARGB"},
    {"ZOKET_MEDIAFORMAT_BYR1", "BYR1"}, {"ZOKET_MEDIAFORMAT_BYR2", "BYR2"}, {"ZOKET_MEDIAFORMAT_JPEG", "JPEG"},
    {"ZOKET_MEDIAFORMAT_MJPG", "MJPG"}, {"ZOKET_MEDIAFORMAT_dmb1", "dmb1"}, {"ZOKET_MEDIAFORMAT_dvsd", "dvsd"},
    {"ZOKET_MEDIAFORMAT_dvhd", "dvhd"}, {"ZOKET_MEDIAFORMAT_dvsl", "dvsl"}, {"ZOKET_MEDIAFORMAT_dv25", "dv25"},
    {"ZOKET_MEDIAFORMAT_dv50", "dv50"}, {"ZOKET_MEDIAFORMAT_dvh1", "dvh1"}, {"ZOKET_MEDIAFORMAT_dv", "dv  "},
    {"ZOKET_MEDIAFORMAT_M420", "M420"}, {"ZOKET_MEDIAFORMAT_420f", "420f"}, {"ZOKET_MEDIAFORMAT_420v", "420v"},
    {"ZOKET_MEDIAFORMAT_Y8", "Y8  "},
};

// First character in the low byte.
constexpr QelUint Pack(const char (&code)[5]) {
  return static_cast<QelUint>(static_cast<QelUint8>(code[0])) |
         static_cast<QelUint>(static_cast<QelUint8>(code[1])) << 8 |
         static_cast<QelUint>(static_cast<QelUint8>(code[2])) << 16 |
         static_cast<QelUint>(static_cast<QelUint8>(code[3])) << 24;
}

bool InTable(ZoketMediaFormat format) { return format >= 0 && format < ZOKET_MEDIAFORMAT_COUNT; }

}  // namespace

ZoketMediaFormat ZoketMediaFormatFromQelMediaFormat(QelUint code) {
  for (QelInt value = 0; value < ZOKET_MEDIAFORMAT_COUNT; ++value) {
    if (Pack(kFormats[value].code) == code) return static_cast<ZoketMediaFormat>(value);
  }
  return ZOKET_MEDIAFORMAT_NULL;
}

QelUint ZoketMediaFormatToQelMediaFormat(ZoketMediaFormat format) {
  return Pack(kFormats[InTable(format) ? format : ZOKET_MEDIAFORMAT_NULL].code);
}

const char* ZoketMediaFormatGetName(ZoketMediaFormat format) {
  return InTable(format) ? kFormats[format].name : nullptr;
}

QelBool ZoketMediaFormatFromName(const char* name, ZoketMediaFormat* format) {
  for (QelInt value = 0; value < ZOKET_MEDIAFORMAT_COUNT; ++value) {
    if (QelCStrCompareNoCase(kFormats[value].name, name) == 0) {
      *format = static_cast<ZoketMediaFormat>(value);
      return true;
    }
  }
  return false;
}

QEL_PLAIN_ELEMENT(ZoketMediaFormat)
QEL_VECTOR_DEFINE(ZoketMediaFormat)
QEL_VECTOR_DEFINE_EQUAL(ZoketMediaFormat)

QelSizeT QelVector_ZoketMediaFormatCount(const QelVector_ZoketMediaFormat* vector, ZoketMediaFormat value) {
  QelSizeT count = 0;
  for (const ZoketMediaFormat* at = vector->begin; at != vector->end; ++at) count += *at == value ? 1 : 0;
  return count;
}
