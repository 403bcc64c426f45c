// The endpoint id names the machine without giving away its machine id: a
// keyed hash of it, so that the same machine gives the same id on every run
// and the id cannot be traced back. Where the machine id cannot be read, a
// random seed kept in a file of the user's stands in for it.
#include "Api/Private/ZoketEndpointImpl.h"
#include "Crypto/QelHmacSha1.h"
#include "Os/QelRandom.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace {

constexpr char kEndpointIdKey[] = "ZoketEndpointId/1";
constexpr QelSizeT kEndpointIdSeedBytes = 16;
constexpr QelSizeT kEndpointIdMaxSource = 256;

// The first line of the file, without blanks around it; 0 when unreadable
// or empty.
QelSizeT EndpointIdReadSource(const char* path, char* text, QelSizeT size) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  const ssize_t got = read(fd, text, size - 1);
  close(fd);
  if (got <= 0) return 0;
  QelSizeT length = 0;
  while (length < static_cast<QelSizeT>(got) && text[length] != '\n' && text[length] != '\r') ++length;
  while (length > 0 && text[length - 1] == ' ') --length;
  return length;
}

// Makes the folders of `path` (one level is enough for the default path's
// parents to exist already).
void EndpointIdMakeFolder(const char* path) {
  char folder[PATH_MAX];
  const QelSizeT length = strnlen(path, sizeof folder);
  if (length >= sizeof folder) return;
  memcpy(folder, path, length + 1);
  char* slash = strrchr(folder, '/');
  if (slash == nullptr || slash == folder) return;
  *slash = '\0';
  mkdir(folder, 0700);
}

// A new random seed written as hex to `path`, only when the file does not
// exist yet (another process may make it at the same time).
QelSizeT EndpointIdMakeSeed(const char* path, char* text, QelSizeT size) {
  QelUint8 seed[kEndpointIdSeedBytes];
  if (size < 2 * sizeof seed + 1 || !QelRandomGetBytes(seed, sizeof seed)) return 0;
  static constexpr char kHex[] = "0123456789abcdef";
  for (QelSizeT i = 0; i < sizeof seed; ++i) {
    text[2 * i] = kHex[seed[i] >> 4];
    text[2 * i + 1] = kHex[seed[i] & 15];
  }
  EndpointIdMakeFolder(path);
  const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return errno == EEXIST ? EndpointIdReadSource(path, text, size) : 0;
  const bool written = write(fd, text, 2 * sizeof seed) == static_cast<ssize_t>(2 * sizeof seed);
  close(fd);
  return written ? 2 * sizeof seed : 0;
}

}  // namespace

QelBool ZoketEndpointIdGet(const char* machineIdPath, const char* fallbackPath, QelString* id) {
  char source[kEndpointIdMaxSource];
  QelSizeT length = EndpointIdReadSource(machineIdPath, source, sizeof source);
  if (length == 0 && fallbackPath != nullptr) {
    length = EndpointIdReadSource(fallbackPath, source, sizeof source);
    if (length == 0) length = EndpointIdMakeSeed(fallbackPath, source, sizeof source);
  }
  if (length == 0) return false;
  QelHmacSha1 hmac;
  if (QelHmacSha1Construct(&hmac, kEndpointIdKey, sizeof kEndpointIdKey - 1) == nullptr) return false;
  QelUint8 mac[20];
  const bool hashed = QelHmacSha1Update(&hmac, source, length) && QelHmacSha1Final(&hmac, mac, sizeof mac);
  QelHmacSha1Destruct(&hmac);
  if (!hashed) return false;
  static constexpr char kHex[] = "0123456789ABCDEF";
  char text[2 * sizeof mac + 1];
  for (QelSizeT i = 0; i < sizeof mac; ++i) {
    text[2 * i] = kHex[mac[i] >> 4];
    text[2 * i + 1] = kHex[mac[i] & 15];
  }
  text[2 * sizeof mac] = '\0';
  return QelStringAssignCStr(id, text) != nullptr;
}
