// The static payload types of RFC 3551, searched in table order.
#include "Rtp/QelRtpPacket.h"

#include "Os/QelCStr.h"

namespace {

struct StaticPayloadType {
  const char* name;
  QelInt payloadType;
  QelUint clockRate;
  QelUint channels;
};

constexpr StaticPayloadType kStaticPayloadTypes[] = {
    {"PCMU", 0, 8000, 1},   {"GSM", 3, 8000, 1},    {"G723", 4, 8000, 1},   {"DVI4", 5, 8000, 1},
    {"DVI4", 6, 16000, 1},  {"LPC", 7, 8000, 1},    {"PCMA", 8, 8000, 1},   {"G722", 9, 8000, 1},
    {"L16", 10, 44100, 2},  {"L16", 11, 44100, 1},  {"QCELP", 12, 8000, 1}, {"CN", 13, 8000, 1},
    {"MPA", 14, 90000, 1},  {"G728", 15, 8000, 1},  {"DVI4", 16, 11025, 1}, {"DVI4", 17, 22050, 1},
    {"G729", 18, 8000, 1},  {"CelB", 25, 90000, 1}, {"JPEG", 26, 90000, 1}, {"nv", 28, 90000, 1},
    {"H261", 31, 90000, 1}, {"MPV", 32, 90000, 1},  {"MP2T", 33, 90000, 1}, {"H263", 34, 90000, 1},
};

}  // namespace

QelInt QelRtpGetStaticPayloadType(const char* name, QelUint clockRate, QelUint channels) {
  if (channels == 0) channels = 1;
  for (const StaticPayloadType& row : kStaticPayloadTypes) {
    if (row.clockRate == clockRate && row.channels == channels && QelCStrCompareNoCase(row.name, name) == 0) {
      return row.payloadType;
    }
  }
  return -1;
}
