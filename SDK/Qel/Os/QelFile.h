// Files: a thin wrapper over a C stream that logs every failure under the
// category "QelFile" and reports it by its result. Also path operations
// (rename, delete) and system error texts. Text and binary modes are the same
// here.
#pragma once

#include "Types/QelTypes.h"

#include <cstdarg>
#include <cstdio>

struct QelFile {
  FILE* stream;  // null while closed
};

// Open modes: combinations of these flags. Accepted: read, write,
// read|write, write|append, read|write|append, each with or without binary.
enum : QelUint {
  QEL_FILEMODE_Read = 1,
  QEL_FILEMODE_Write = 2,
  QEL_FILEMODE_Append = 4,
  QEL_FILEMODE_Binary = 8,
};

// Registers the category and binds the standard streams' records.
QelBool QelFileInitialize(void);
void QelFileUninitialize(void);

// On a closed record only. Null (logged) when the mode is not accepted or the
// file cannot be opened.
QelFile* QelFileOpen(QelFile* file, const char* path, QelUint mode);
// False, without logging, when the record is open already.
QelBool QelFileOpenIfClosed(QelFile* file, const char* path, QelUint mode);
// False when closed already or closing failed; the record is closed after.
QelBool QelFileClose(QelFile* file);
void QelFileDestruct(QelFile* file);

QelSizeT QelFileRead(QelFile* file, void* buffer, QelSizeT byteCount);
// Reads one line up to a byte of `terminators` (or NUL), keeping the
// terminator when bit 0 of flags is set; a longer line is cut to size - 1
// bytes but consumed whole. The last line of a file needs no terminator. Null
// at the end of the file or on failure.
char* QelFileReadCStr(QelFile* file, char* buffer, QelSizeT size, const char* terminators, QelUint flags);
QelSizeT QelFileWrite(QelFile* file, const void* data, QelSizeT byteCount);
int QelFilePrintf(QelFile* file, const char* format, ...) QEL_PRINTF_FORMAT(2, 3);
int QelFileVPrintf(QelFile* file, const char* format, va_list arguments) QEL_PRINTF_FORMAT(2, 0);
QelBool QelFileFlush(QelFile* file);

// Byte offsets from the start; -1 on failure.
QelInt64 QelFileGetPosition(QelFile* file);
QelBool QelFileSetPosition(QelFile* file, QelInt64 position);
QelBool QelFileAtEnd(QelFile* file);
// Keeps the position; 0 when closed.
QelInt64 QelFileGetSize(QelFile* file);

QelFile* QelFileGetStdin(void);
QelFile* QelFileGetStdout(void);
QelFile* QelFileGetStderr(void);

// Replaces an existing target and copies across file systems. A missing
// source is logged at DEBUG only, other failures at ERROR.
QelBool QelFileRename(const char* oldPath, const char* newPath);
QelBool QelFileRenameNoLog(const char* oldPath, const char* newPath);
QelBool QelFileDelete(const char* path);
// The system's text for an error number, valid until the thread asks again.
const char* QelFileErrorText(QelInt code);
