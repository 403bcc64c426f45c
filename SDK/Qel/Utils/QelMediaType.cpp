#include "Utils/QelMediaType.h"

#include "Os/QelCStr.h"

namespace {

constexpr const char* kNames[] = {"audio", "video", "application", "message", "text"};
constexpr QelUint kCount = sizeof kNames / sizeof kNames[0];

}  // namespace

QelBool QelMediaTypeParse(const char* name, QelMediaType* type) {
  for (QelUint value = 0; value < kCount; ++value) {
    if (QelCStrCompareNoCase(name, kNames[value]) == 0) {
      *type = static_cast<QelMediaType>(value);
      return true;
    }
  }
  return false;
}

const char* QelMediaTypeGetName(QelMediaType type) { return type < kCount ? kNames[type] : nullptr; }
