#include "Platform/QelPlatformComTypes.h"

#include <cstdio>

void QelPlatformGuidToText(const GUID& guid, char (&text)[QEL_PLATFORM_GUID_TEXT_SIZE]) {
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid.Data1,
                unsigned{guid.Data2}, unsigned{guid.Data3}, unsigned{guid.Data4[0]}, unsigned{guid.Data4[1]},
                unsigned{guid.Data4[2]}, unsigned{guid.Data4[3]}, unsigned{guid.Data4[4]}, unsigned{guid.Data4[5]},
                unsigned{guid.Data4[6]}, unsigned{guid.Data4[7]});
}
