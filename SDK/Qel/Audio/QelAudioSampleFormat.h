// The sample formats of audio frames as media format codes.
#pragma once

#include "Utils/QelMediaFormat.h"

constexpr QelUint QelAudioFormatCode(const char (&text)[5]) {
  return static_cast<QelUint>(static_cast<unsigned char>(text[0])) |
         static_cast<QelUint>(static_cast<unsigned char>(text[1])) << 8 |
         static_cast<QelUint>(static_cast<unsigned char>(text[2])) << 16 |
         static_cast<QelUint>(static_cast<unsigned char>(text[3])) << 24;
}

constexpr QelUint QEL_AUDIOFORMAT_In16 = QelAudioFormatCode("in16");  // signed 16-bit, full scale 32768
constexpr QelUint QEL_AUDIOFORMAT_Fl32 = QelAudioFormatCode("fl32");  // float, full scale 1.0
constexpr QelUint QEL_AUDIOFORMAT_Null = QelAudioFormatCode("NULL");  // no samples

// 2 for "in16", 4 for "fl32", 0 for any other format.
inline QelUint QelAudioFormatGetBytesPerSample(const QelMediaFormat* format) {
  return format->code == QEL_AUDIOFORMAT_In16 ? 2 : format->code == QEL_AUDIOFORMAT_Fl32 ? 4 : 0;
}
