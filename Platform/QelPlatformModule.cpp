#include "Platform/QelPlatformModule.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {

// A line of the map: "start-end perms offset device inode   path". Lines
// longer than the buffer belong to paths no caller could take anyway.
constexpr std::size_t kLineSize = 4096 + 256;

}  // namespace

bool QelPlatformModuleGetPath(const void* address, char* path, std::size_t size) {
  std::FILE* map = std::fopen("/proc/self/maps", "re");
  if (map == nullptr) return false;
  const auto wanted = reinterpret_cast<std::uintptr_t>(address);
  bool found = false;
  char line[kLineSize];
  while (!found && std::fgets(line, sizeof line, map) != nullptr) {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    int pathStart = 0;
    if (std::sscanf(line, "%" SCNxPTR "-%" SCNxPTR " %*s %*s %*s %*s %n", &start, &end, &pathStart) < 2 ||
        wanted < start || wanted >= end) {
      continue;
    }
    const char* file = line + pathStart;
    const std::size_t length = std::strcspn(file, "\n");
    if (file[0] != '/' || length >= size) break;
    std::memcpy(path, file, length);
    path[length] = '\0';
    found = true;
  }
  std::fclose(map);
  return found;
}
