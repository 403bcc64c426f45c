#include "Os/QelFile.h"

#include "Os/QelCStr.h"
#include "Os/QelLog.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr QelSizeT kErrorTextBytes = 1024;
constexpr QelUint kKeepTerminator = 1;

QelInt fileLogCategory = -1;
QelFile standardInput = {nullptr};
QelFile standardOutput = {nullptr};
QelFile standardError = {nullptr};
thread_local char errorText[kErrorTextBytes];

// Stream modes by open mode; null where the combination is not accepted.
const char* StreamMode(QelUint mode) {
  switch (mode) {
    case QEL_FILEMODE_Read: return "r";
    case QEL_FILEMODE_Write: return "w";
    case QEL_FILEMODE_Read | QEL_FILEMODE_Write: return "r+";
    case QEL_FILEMODE_Write | QEL_FILEMODE_Append: return "a";
    case QEL_FILEMODE_Read | QEL_FILEMODE_Write | QEL_FILEMODE_Append: return "a+";
    case QEL_FILEMODE_Read | QEL_FILEMODE_Binary: return "rb";
    case QEL_FILEMODE_Write | QEL_FILEMODE_Binary: return "wb";
    case QEL_FILEMODE_Read | QEL_FILEMODE_Write | QEL_FILEMODE_Binary: return "rb+";
    case QEL_FILEMODE_Write | QEL_FILEMODE_Append | QEL_FILEMODE_Binary: return "ab";
    case QEL_FILEMODE_Read | QEL_FILEMODE_Write | QEL_FILEMODE_Append | QEL_FILEMODE_Binary: return "ab+";
    default: return nullptr;
  }
}

const char* LastErrorText() { return QelFileErrorText(errno); }

bool DoFileOpen(QelFile* file, const char* path, QelUint mode) {
  const char* streamMode = StreamMode(mode);
  errno = EINVAL;
  file->stream = streamMode != nullptr ? std::fopen(path, streamMode) : nullptr;
  if (file->stream != nullptr) return true;
  QEL_LOG(QEL_LOGLEVEL_Error, fileLogCategory, "Error opening file %s: %s", path, LastErrorText());
  return false;
}

bool DoFileClose(QelFile* file) {
  if (file->stream == nullptr) return false;
  const bool closed = std::fclose(file->stream) == 0;
  file->stream = nullptr;
  if (!closed)
    QEL_LOG(QEL_LOGLEVEL_Error, fileLogCategory, "Error closing file %p: %s", static_cast<void*>(file),
            LastErrorText());
  return closed;
}

// A missing file is logged at DEBUG: callers probe for files that may be absent.
QelLogLevel LevelOfPathError(int error) { return error == ENOENT ? QEL_LOGLEVEL_Debug : QEL_LOGLEVEL_Error; }

// rename cannot cross file systems: there the file is copied and the source deleted.
bool CopyThenDelete(const char* oldPath, const char* newPath) {
  FILE* source = std::fopen(oldPath, "rb");
  if (source == nullptr) return false;
  FILE* target = std::fopen(newPath, "wb");
  if (target == nullptr) {
    const int error = errno;
    std::fclose(source);
    errno = error;
    return false;
  }
  char chunk[8192];
  bool copied = true;
  for (QelSizeT n; copied && (n = std::fread(chunk, 1, sizeof chunk, source)) > 0;) {
    copied = std::fwrite(chunk, 1, n, target) == n;
  }
  copied = copied && std::ferror(source) == 0;
  const int error = errno;
  std::fclose(source);
  copied = std::fclose(target) == 0 && copied;
  if (!copied) {
    unlink(newPath);
    errno = error;
    return false;
  }
  return unlink(oldPath) == 0;
}

}  // namespace

QelBool QelFileInitialize(void) {
  fileLogCategory = QelLogRegisterCategory("QelFile", "File input and output");
  if (fileLogCategory < 0) return false;
  standardInput.stream = stdin;
  standardOutput.stream = stdout;
  standardError.stream = stderr;
  return true;
}

void QelFileUninitialize(void) {}

QelFile* QelFileOpen(QelFile* file, const char* path, QelUint mode) {
  return DoFileOpen(file, path, mode) ? file : nullptr;
}

QelBool QelFileOpenIfClosed(QelFile* file, const char* path, QelUint mode) {
  return file->stream == nullptr && DoFileOpen(file, path, mode);
}

QelBool QelFileClose(QelFile* file) { return DoFileClose(file); }

void QelFileDestruct(QelFile* file) { DoFileClose(file); }

QelSizeT QelFileRead(QelFile* file, void* buffer, QelSizeT byteCount) {
  if (file->stream == nullptr) {
    QEL_LOG(QEL_LOGLEVEL_Error, fileLogCategory, "Attempt to read from closed file %p", static_cast<void*>(file));
    return 0;
  }
  const QelSizeT read = std::fread(buffer, 1, byteCount, file->stream);
  if (read < byteCount && std::ferror(file->stream) != 0) {
    QEL_LOG(QEL_LOGLEVEL_Error, fileLogCategory, "Error reading from file %p: %s", static_cast<void*>(file),
            LastErrorText());
  }
  return read;
}

char* QelFileReadCStr(QelFile* file, char* buffer, QelSizeT size, const char* terminators, QelUint flags) {
  if (file->stream == nullptr) {
    QEL_LOG(QEL_LOGLEVEL_Error, fileLogCategory, "Attempt to read from closed file %p", static_cast<void*>(file));
    return nullptr;
  }
  if (size == 0) {
    QEL_LOG(QEL_LOGLEVEL_Error, fileLogCategory, "A string of size 0 is invalid");
    return nullptr;
  }
  FILE* stream = file->stream;
  QelSizeT stored = 0;
  bool consumed = false;
  flockfile(stream);
  for (;;) {
    const int c = getc_unlocked(stream);
    if (c == EOF) {
      const bool failed = ferror_unlocked(stream) != 0;
      funlockfile(stream);
      if (failed) {
        QEL_LOG(QEL_LOGLEVEL_Error, fileLogCategory, "Error reading from file %p: %s", static_cast<void*>(file),
                LastErrorText());
      }
      // A last line without a terminator is a line all the same.
      if (failed || !consumed) return nullptr;
      buffer[stored] = '\0';
      return buffer;
    }
    consumed = true;
    const bool isTerminator = c == 0 || std::strchr(terminators, c) != nullptr;
    if (!isTerminator || (flags & kKeepTerminator) != 0) {
      // Once the buffer is full, further bytes land in its last slot.
      buffer[stored] = static_cast<char>(c);
      if (stored < size - 1) ++stored;
    }
    if (isTerminator) break;
  }
  funlockfile(stream);
  buffer[stored] = '\0';
  return buffer;
}

QelSizeT QelFileWrite(QelFile* file, const void* data, QelSizeT byteCount) {
  if (file->stream == nullptr) {
    QEL_LOG(QEL_LOGLEVEL_Error, fileLogCategory, "Attempt to write to closed file %p", static_cast<void*>(file));
    return 0;
  }
  const QelSizeT written = std::fwrite(data, 1, byteCount, file->stream);
  if (written < byteCount && std::ferror(file->stream) != 0) {
    QEL_LOG(QEL_LOGLEVEL_Error, fileLogCategory, "Error writing to file %p: %s", static_cast<void*>(file),
            LastErrorText());
  }
  return written;
}

int QelFileVPrintf(QelFile* file, const char* format, va_list arguments) {
  if (file->stream == nullptr) {
    QEL_LOG(QEL_LOGLEVEL_Error, fileLogCategory, "Attempt to write to closed file %p", static_cast<void*>(file));
    return 0;
  }
  const int written = std::vfprintf(file->stream, format, arguments);
  if (written < 0 && std::ferror(file->stream) != 0) {
    QEL_LOG(QEL_LOGLEVEL_Error, fileLogCategory, "Error writing to file %p: %s", static_cast<void*>(file),
            LastErrorText());
  }
  return written;
}

int QelFilePrintf(QelFile* file, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int written = QelFileVPrintf(file, format, arguments);
  va_end(arguments);
  return written;
}

QelBool QelFileFlush(QelFile* file) {
  if (file->stream == nullptr) return false;
  if (std::fflush(file->stream) == 0) return true;
  QEL_LOG(QEL_LOGLEVEL_Error, fileLogCategory, "Error flushing file %p: %s", static_cast<void*>(file), LastErrorText());
  return false;
}

QelInt64 QelFileGetPosition(QelFile* file) {
  if (file->stream == nullptr) {
    QEL_LOG(QEL_LOGLEVEL_Error, fileLogCategory, "Attempt to get position of closed file %p", static_cast<void*>(file));
    return -1;
  }
  const off_t position = ftello(file->stream);
  if (position < 0) {
    QEL_LOG(QEL_LOGLEVEL_Error, fileLogCategory, "Error getting position of file %p: %s", static_cast<void*>(file),
            LastErrorText());
    return -1;
  }
  return position;
}

QelBool QelFileSetPosition(QelFile* file, QelInt64 position) {
  if (file->stream == nullptr) {
    QEL_LOG(QEL_LOGLEVEL_Error, fileLogCategory, "Attempt to set position of closed file %p", static_cast<void*>(file));
    return false;
  }
  if (position < 0) {
    QEL_LOG(QEL_LOGLEVEL_Error, fileLogCategory, "Attempt to set position of file %p to invalid pos %lld",
            static_cast<void*>(file), static_cast<long long>(position));
    return false;
  }
  if (fseeko(file->stream, static_cast<off_t>(position), SEEK_SET) == 0) return true;
  QEL_LOG(QEL_LOGLEVEL_Error, fileLogCategory, "Error setting position of file %p: %s", static_cast<void*>(file),
          LastErrorText());
  return false;
}

QelBool QelFileAtEnd(QelFile* file) { return file->stream != nullptr && std::feof(file->stream) != 0; }

QelInt64 QelFileGetSize(QelFile* file) {
  if (file->stream == nullptr) return 0;
  const off_t position = ftello(file->stream);
  fseeko(file->stream, 0, SEEK_END);
  const off_t size = ftello(file->stream);
  fseeko(file->stream, position, SEEK_SET);
  return size;
}

QelFile* QelFileGetStdin(void) { return &standardInput; }
QelFile* QelFileGetStdout(void) { return &standardOutput; }
QelFile* QelFileGetStderr(void) { return &standardError; }

QelBool QelFileRenameNoLog(const char* oldPath, const char* newPath) {
  if (std::rename(oldPath, newPath) == 0) return true;
  return errno == EXDEV && CopyThenDelete(oldPath, newPath);
}

QelBool QelFileRename(const char* oldPath, const char* newPath) {
  if (QelFileRenameNoLog(oldPath, newPath)) return true;
  const int error = errno;
  QEL_LOG(LevelOfPathError(error), fileLogCategory, "Error renaming %s as %s: %s", oldPath, newPath,
          QelFileErrorText(error));
  return false;
}

QelBool QelFileDelete(const char* path) {
  if (unlink(path) == 0) return true;
  const int error = errno;
  QEL_LOG(LevelOfPathError(error), fileLogCategory, "Error deleting %s: %s", path, QelFileErrorText(error));
  return false;
}

const char* QelFileErrorText(QelInt code) {
  // The GNU form may return a constant text instead of filling the buffer.
  const char* text = strerror_r(code, errorText, sizeof errorText);
  if (text != errorText) QelCStrCopyBounded(errorText, text, sizeof errorText);
  return errorText;
}
