#include "Os/Private/QelOsPrivate.h"
#include "Os/QelMallocAllocator.h"
#include "Os/QelOsModule.h"

#include <sys/utsname.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// os-release lives in /etc, or in /usr/lib where /etc has none.
constexpr const char* kReleasePaths[] = {"/etc/os-release", "/usr/lib/os-release"};
constexpr char kFallbackName[] = "Linux";

bool ReadFile(const char* path, QelString* text) {
  FILE* file = std::fopen(path, "r");
  if (file == nullptr) return false;
  char chunk[1024];
  bool read = true;
  for (QelSizeT n; read && (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) {
    read = QelStringAppendCStrLen(text, chunk, n) != nullptr;
  }
  std::fclose(file);
  return read;
}

// An os-release value into the string; false when no file says.
bool ReadRelease(const char* key, QelString* value) {
  for (const char* path : kReleasePaths) {
    QelString text;
    QelStringConstructDefault(&text, QelAllocatorGetDefault());
    const bool found = ReadFile(path, &text) && QelOsReleaseValue_(QelStringCStr(&text), key, value);
    QelStringDestruct(&text);
    if (found) return true;
  }
  return false;
}

bool ReadVersion(QelString* version) {
  if (ReadRelease("VERSION_ID", version)) return true;
  utsname system;
  return uname(&system) == 0 && QelStringAssignCStr(version, system.release) != nullptr;
}

bool ReadVersionNumbers(QelUint* major, QelUint* minor, QelUint* build) {
  QelString version;
  QelStringConstructDefault(&version, QelAllocatorGetDefault());
  const bool read = ReadVersion(&version);
  if (read) QelOsVersionNumbers_(QelStringCStr(&version), major, minor, build);
  QelStringDestruct(&version);
  return read;
}

QelUint VersionNumber(int which) {
  QelUint numbers[3] = {};
  return ReadVersionNumbers(&numbers[0], &numbers[1], &numbers[2]) ? numbers[which] : 0;
}

// Reads a double-quoted value with its backslash escapes, up to the closing
// quote or the end of the line; false when the string cannot grow.
bool AppendQuoted(const char* read, QelString* out) {
  for (; *read != '\0' && *read != '"' && *read != '\n'; ++read) {
    if (*read == '\\' && read[1] != '\0' && read[1] != '\n') ++read;
    if (QelStringAppendCStrLen(out, read, 1) == nullptr) return false;
  }
  return true;
}

}  // namespace

QelBool QelOsReleaseValue_(const char* text, const char* key, QelString* value) {
  const QelSizeT keyLength = std::strlen(key);
  for (const char* line = text; *line != '\0';) {
    const char* end = std::strchr(line, '\n');
    const QelSizeT length = end != nullptr ? static_cast<QelSizeT>(end - line) : std::strlen(line);
    if (length > keyLength && std::strncmp(line, key, keyLength) == 0 && line[keyLength] == '=') {
      const char* start = line + keyLength + 1;
      const QelSizeT rest = length - keyLength - 1;
      QelString parsed;
      QelStringConstructDefault(&parsed, value->allocator);
      bool read;
      if (*start == '"') {
        read = AppendQuoted(start + 1, &parsed);
      } else if (*start == '\'') {
        const char* close = static_cast<const char*>(std::memchr(start + 1, '\'', rest - 1));
        const QelSizeT count = close != nullptr ? static_cast<QelSizeT>(close - start - 1) : rest - 1;
        read = QelStringAssignCStrLen(&parsed, start + 1, count) != nullptr;
      } else {
        read = QelStringAssignCStrLen(&parsed, start, rest) != nullptr;
      }
      const bool assigned = read && QelStringAssign(value, &parsed) != nullptr;
      QelStringDestruct(&parsed);
      return assigned;
    }
    line += length + (end != nullptr);
  }
  return false;
}

void QelOsVersionNumbers_(const char* text, QelUint* major, QelUint* minor, QelUint* build) {
  QelUint* numbers[] = {major, minor, build};
  const char* read = text;
  for (QelUint* number : numbers) {
    *number = read != nullptr ? static_cast<QelUint>(std::strtoul(read, nullptr, 10)) : 0;
    if (read != nullptr) {
      read = std::strchr(read, '.');
      if (read != nullptr) ++read;
    }
  }
}

QelString* QelOsGetProductName(QelString* name) {
  if (ReadRelease("NAME", name)) return name;
  utsname system;
  return QelStringAssignCStr(name, uname(&system) == 0 ? system.sysname : kFallbackName);
}

QelString* QelOsGetProductVersion(QelString* version) { return ReadVersion(version) ? version : nullptr; }

QelUint QelOsGetProductVersionMajor(void) { return VersionNumber(0); }
QelUint QelOsGetProductVersionMinor(void) { return VersionNumber(1); }
QelUint QelOsGetProductVersionBuild(void) { return VersionNumber(2); }

QelBool QelOsGetProductVersionNumbers(QelUint* major, QelUint* minor, QelUint* build) {
  QelUint numbers[3];
  if (!ReadVersionNumbers(&numbers[0], &numbers[1], &numbers[2])) return false;
  *major = numbers[0];
  *minor = numbers[1];
  *build = numbers[2];
  return true;
}
