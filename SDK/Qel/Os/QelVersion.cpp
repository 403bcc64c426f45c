#include "Os/QelVersion.h"

#include "Os/Private/QelVersionPrivate.h"
#include "Os/QelCStr.h"
#include "Os/QelReleaseTag.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr QelSizeT kTextSize = 64;
constexpr char kTagPrefix[] = "$Name:";

// Written once by the first start, before other threads run; read afterwards.
QelVersion current = 0;
char currentText[kTextSize] = {};

QelUint Field(const QelVersion* version, int shift) { return *version >> shift & 0xFF; }

}  // namespace

QelBool QelVersionInitialize(void) {
  char tag[kTextSize];
  QelCStrCopyBounded(tag, QEL_RELEASE_TAG, sizeof tag);
  QelVersionConstructFromTag(&current, tag);
  QelVersionToCStr(&current, currentText, sizeof currentText);
  return true;
}

void QelVersionUninitialize(void) { QelVersionDestruct(&current); }

QelVersion QelVersionGetCurrent(void) { return current; }

const char* QelVersionGetString(void) { return currentText; }

char* QelVersionGetReleaseName(char* buffer, QelSizeT size) {
  return QelVersionReleaseNameFromTag_(QEL_RELEASE_TAG, buffer, size);
}

char* QelVersionReleaseNameFromTag_(const char* tag, char* buffer, QelSizeT size) {
  if (size == 0) return buffer;
  const char* read = tag;
  if (std::strncmp(read, kTagPrefix, sizeof kTagPrefix - 1) == 0) {
    read += sizeof kTagPrefix - 1;
    if (*read != '\0') ++read;
    while (*read == ' ') ++read;
  }
  QelSizeT length = 0;
  while (read[length] != '\0' && read[length] != ' ' && read[length] != '$' && length < size - 1) {
    buffer[length] = read[length];
    ++length;
  }
  buffer[length] = '\0';
  return buffer;
}

QelVersion* QelVersionConstructFromTag(QelVersion* version, char* tag) {
  QelUint numbers[4] = {};
  QelCStrTokenizer tokenizer;
  QelCStrTokenizerConstruct(&tokenizer, tag);
  // The first piece is the prefix and the release word.
  if (QelCStrTokenizerNext(&tokenizer, "_", false, false) != nullptr) {
    for (QelUint& number : numbers) {
      const char* token = QelCStrTokenizerNext(&tokenizer, "_$ ", false, false);
      if (token == nullptr) break;
      number = static_cast<QelUint>(std::strtoul(token, nullptr, 10));
    }
  }
  QelCStrTokenizerDestruct(&tokenizer);
  *version = numbers[0] << 24 | numbers[1] << 16 | numbers[2] << 8 | numbers[3];
  return version;
}

void QelVersionDestruct(QelVersion*) {}

QelString* QelVersionToString(const QelVersion* version, QelString* string) {
  return QelStringPrintf(string, "%u.%u.%u.%u", QelVersionGetMajor(version), QelVersionGetMinor(version),
                         QelVersionGetPatch(version), QelVersionGetBuild(version));
}

char* QelVersionToCStr(const QelVersion* version, char* buffer, QelSizeT size) {
  const int length = QelSnprintf(buffer, size, "%u.%u.%u.%u", QelVersionGetMajor(version), QelVersionGetMinor(version),
                                 QelVersionGetPatch(version), QelVersionGetBuild(version));
  return length >= 0 && static_cast<QelSizeT>(length) < size ? buffer : nullptr;
}

QelUint QelVersionGetMajor(const QelVersion* version) { return Field(version, 24); }
QelUint QelVersionGetMinor(const QelVersion* version) { return Field(version, 16); }
QelUint QelVersionGetPatch(const QelVersion* version) { return Field(version, 8); }
QelUint QelVersionGetBuild(const QelVersion* version) { return Field(version, 0); }
