// Alone in its file: the build date and time make it differ on every build.
#include "Video/QelVideoCommon.h"

#include <cstdio>

namespace {

#ifdef NDEBUG
constexpr const char* kBuildType = "Release";
#else
constexpr const char* kBuildType = "Debug";
#endif

}  // namespace

QelString* QelVideoCommonAppendBuildInfo(QelString* string) {
  if (QelStringAppendCStr(string, "[") == nullptr || QelVideoCommonAppendVersion(string) == nullptr) return nullptr;
  char text[96];
  std::snprintf(text, sizeof text, "][Linux][GCC %d][%d bit][%s][%s %s]", __GNUC__, static_cast<int>(sizeof(void*) * 8),
                kBuildType, __DATE__, __TIME__);
  return QelStringAppendCStr(string, text);
}
