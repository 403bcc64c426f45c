#include "Utils/QelMediaFormat.h"

#include "Os/QelCStr.h"
#include "Os/QelElementTraits.h"
#include "Os/QelVectorDefine.h"
#include "Utils/Private/QelUtilsNumbers.h"

#include <cstring>

namespace {

constexpr QelUint kLargestNumber = 39;

}  // namespace

template <>
struct qel::ElementTraits<QelMediaFormat> : qel::PlainElementTraits<QelMediaFormat> {
  static bool Equal(const QelMediaFormat* a, const QelMediaFormat* b) { return QelMediaFormatEqual(a, b); }
};

QEL_VECTOR_DEFINE(QelMediaFormat)
QEL_VECTOR_DEFINE_EQUAL(QelMediaFormat)

QelMediaFormat* QelMediaFormatConstruct(QelMediaFormat* format, QelUint code) {
  format->code = code;
  return format;
}

QelMediaFormat* QelMediaFormatConstructCStr(QelMediaFormat* format, const char* text) {
  const QelSizeT length = std::strlen(text);
  QelSizeT consumed = 0;
  const QelUint number = QelReadDecimalUint_(text, length, &consumed);
  if (consumed == length && number != 0 && number <= kLargestNumber) return QelMediaFormatConstruct(format, number);
  QelUint code = 0;
  for (QelSizeT i = 0; i < length && i < 4; ++i) code |= QelUint{static_cast<unsigned char>(text[i])} << (8 * i);
  return QelMediaFormatConstruct(format, code);
}

QelMediaFormat* QelMediaFormatConstructCopy(QelMediaFormat* format, const QelMediaFormat* source) {
  return QelMediaFormatConstruct(format, source->code);
}

void QelMediaFormatDestruct(QelMediaFormat*) {}

QelMediaFormat* QelMediaFormatAssign(QelMediaFormat* format, const QelMediaFormat* source) {
  format->code = source->code;
  return format;
}

QelBool QelMediaFormatSwap(QelMediaFormat* format, QelMediaFormat* other) {
  const QelUint code = format->code;
  format->code = other->code;
  other->code = code;
  return true;
}

QelBool QelMediaFormatEqual(const QelMediaFormat* format, const QelMediaFormat* other) {
  return format->code == other->code;
}

QelBool QelMediaFormatLess(const QelMediaFormat* format, const QelMediaFormat* other) {
  return __builtin_bswap32(format->code) < __builtin_bswap32(other->code);
}

QelUint QelMediaFormatGetCode(const QelMediaFormat* format) { return format->code; }

char* QelMediaFormatToCStr(const QelMediaFormat* format, char* buffer) {
  const QelUint code = format->code;
  if (code <= kLargestNumber) {
    QelSnprintf(buffer, 5, "%d", static_cast<int>(code));
    return buffer;
  }
  for (int i = 0; i < 4; ++i) buffer[i] = static_cast<char>(code >> (8 * i));
  buffer[4] = '\0';
  return buffer;
}
