#include "Xml/QelXsdWriter.h"

#include "Utils/QelBase64.h"

#include <charconv>
#include <cstring>
#include <system_error>

namespace {

const char* XsdWriterOrEmpty(const char* text) { return text != nullptr ? text : ""; }

bool XsdWriterAppend(QelString* output, const char* text) { return QelStringAppendCStr(output, text) != nullptr; }

bool AppendLen(QelString* output, const char* text, QelSizeT length) {
  return length == 0 || QelStringAppendCStrLen(output, text, length) != nullptr;
}

// Which bytes the text rule escapes, and their replacements.
const char* Replacement(char c) {
  switch (c) {
    case '"': return "&quot;";
    case '&': return "&amp;";
    case '<': return "&lt;";
    default: return nullptr;
  }
}

// The value's text in the C notation: integers in decimal, floating-point
// numbers as "%f" writes them.
template <class T>
QelSizeT FormatNumber(T value, char* text, QelSizeT size) {
  std::to_chars_result result;
  if constexpr (std::is_floating_point_v<T>) {
    result = std::to_chars(text, text + size, static_cast<double>(value), std::chars_format::fixed, 6);
  } else {
    result = std::to_chars(text, text + size, value);
  }
  return result.ec == std::errc() ? static_cast<QelSizeT>(result.ptr - text) : 0;
}

// Writes the element around `text` (or the text alone without a name).
template <class WriteText>
bool WriteElement(const char* name, const char* prefix, const char* namespaceUri, QelString* output,
                  WriteText writeText) {
  const bool named = name != nullptr && name[0] != '\0';
  if (named && !QelXsdWriteStartTag(name, prefix, namespaceUri, output)) return false;
  if (!writeText()) return false;
  return !named || QelXsdWriteEndTag(name, prefix, output);
}

template <class T>
bool WriteNumber(const T* value, const char* name, const char* prefix, const char* namespaceUri, QelString* output) {
  return WriteElement(name, prefix, namespaceUri, output, [&] {
    char text[400];  // "%f" of the largest double is 316 bytes
    return AppendLen(output, text, FormatNumber(*value, text, sizeof text));
  });
}

bool WriteBool(const QelBool* value, const char* name, const char* prefix, const char* namespaceUri,
               QelString* output) {
  return WriteElement(name, prefix, namespaceUri, output,
                      [&] { return XsdWriterAppend(output, *value ? "true" : "false"); });
}

bool WriteString(const QelString* value, const char* name, const char* prefix, const char* namespaceUri,
                 QelString* output) {
  return WriteElement(name, prefix, namespaceUri, output, [&] { return QelXsdAppendEscaped(value, output); });
}

bool WriteRawString(const QelString* value, const char* name, const char* prefix, const char* namespaceUri,
                    QelString* output) {
  return WriteElement(name, prefix, namespaceUri, output,
                      [&] { return AppendLen(output, QelStringCStr(value), value->length); });
}

// Each element in its own tags; stops at the first failed write.
template <class Vector, class Element, class Write>
bool WriteVector(const Vector* values, const char* name, const char* prefix, const char* namespaceUri,
                 QelString* output, Write write) {
  for (const Element* element = values->begin; element != values->end; ++element) {
    if (!write(element, name, prefix, namespaceUri, output)) return false;
  }
  return true;
}

}  // namespace

QelBool QelXsdWriteStartTagOpen(const char* name, const char* prefix, const char* namespaceUri, QelString* output) {
  name = XsdWriterOrEmpty(name);
  prefix = XsdWriterOrEmpty(prefix);
  namespaceUri = XsdWriterOrEmpty(namespaceUri);
  if (name[0] == '\0') return true;
  const bool declares = namespaceUri[0] != '\0';
  const bool prefixed = declares && prefix[0] != '\0';
  if (!XsdWriterAppend(output, "<")) return false;
  if (prefixed && !(XsdWriterAppend(output, prefix) && XsdWriterAppend(output, ":"))) return false;
  if (!XsdWriterAppend(output, name)) return false;
  if (!declares) return true;
  if (!XsdWriterAppend(output, " xmlns")) return false;
  if (prefix[0] != '\0' && !(XsdWriterAppend(output, ":") && XsdWriterAppend(output, prefix))) return false;
  return XsdWriterAppend(output, "=\"") && XsdWriterAppend(output, namespaceUri) && XsdWriterAppend(output, "\"");
}

QelBool QelXsdWriteStartTag(const char* name, const char* prefix, const char* namespaceUri, QelString* output) {
  if (XsdWriterOrEmpty(name)[0] == '\0') return true;
  return QelXsdWriteStartTagOpen(name, prefix, namespaceUri, output) && XsdWriterAppend(output, ">");
}

QelBool QelXsdWriteEndTag(const char* name, const char* prefix, QelString* output) {
  name = XsdWriterOrEmpty(name);
  prefix = XsdWriterOrEmpty(prefix);
  if (name[0] == '\0') return true;
  if (!XsdWriterAppend(output, "</")) return false;
  if (prefix[0] != '\0' && !(XsdWriterAppend(output, prefix) && XsdWriterAppend(output, ":"))) return false;
  return XsdWriterAppend(output, name) && XsdWriterAppend(output, ">");
}

QelBool QelXsdAppendEscapedCStrLen(const char* text, QelSizeT length, QelString* output) {
  QelSizeT run = 0;  // start of the bytes not yet appended
  for (QelSizeT i = 0; i < length; ++i) {
    const char* replacement = Replacement(text[i]);
    if (replacement == nullptr) continue;
    if (!AppendLen(output, text + run, i - run) || !XsdWriterAppend(output, replacement)) return false;
    run = i + 1;
  }
  return AppendLen(output, text + run, length - run);
}

QelBool QelXsdAppendEscaped(const QelString* text, QelString* output) {
  return QelXsdAppendEscapedCStrLen(QelStringCStr(text), text->length, output);
}

QelUint QelXsdNameHash(const QelString* string) { return QelStringHash(string); }

QelString* QelXsdStripPrefix(QelString* string) {
  const QelSizeT colon = QelStringFindChar(string, 0, ':');
  if (colon == QEL_STRING_NOT_FOUND) return string;
  return QelStringErase(string, 0, colon + 1);
}

QelBool QelXsdSplitQName(const QelString* name, QelString* prefix, QelString* localName) {
  const QelSizeT colon = QelStringFindChar(name, 0, ':');
  auto assign = [name](QelString* part, QelSizeT position, QelSizeT count) {
    if (part != nullptr && QelStringAssignSubstring(part, name, position, count) == nullptr) QelStringClear(part);
  };
  if (colon == QEL_STRING_NOT_FOUND) {
    assign(localName, 0, name->length);
    return false;
  }
  assign(prefix, 0, colon);
  assign(localName, colon + 1, name->length - colon - 1);
  return true;
}

#define QEL_XSD_WRITER_DEFINE_(Name, T, write)                                                                       \
  QelBool QelXsdWrite##Name(const T* value, const char* name, const char* prefix, const char* namespaceUri,          \
                            const char*, QelUint, QelString* output) {                                               \
    return write(value, name, prefix, namespaceUri, output);                                                         \
  }                                                                                                                  \
  QelBool QelXsdWrite##Name##Vector(const QelVector_##T* values, const char* name, const char* prefix,               \
                                    const char* namespaceUri, const char*, QelUint, QelString* output) {             \
    return WriteVector<QelVector_##T, T>(                                                                            \
        values, name, prefix, namespaceUri, output,                                                                  \
        [](const T* v, const char* n, const char* p, const char* u, QelString* o) { return write(v, n, p, u, o); }); \
  }

QEL_XSD_WRITER_DEFINE_(Bool, QelBool, WriteBool)
QEL_XSD_WRITER_DEFINE_(Int8, QelInt8, WriteNumber)
QEL_XSD_WRITER_DEFINE_(Uint8, QelUint8, WriteNumber)
QEL_XSD_WRITER_DEFINE_(Int16, QelInt16, WriteNumber)
QEL_XSD_WRITER_DEFINE_(Uint16, QelUint16, WriteNumber)
QEL_XSD_WRITER_DEFINE_(Int, QelInt, WriteNumber)
QEL_XSD_WRITER_DEFINE_(Uint, QelUint, WriteNumber)
QEL_XSD_WRITER_DEFINE_(Int64, QelInt64, WriteNumber)
QEL_XSD_WRITER_DEFINE_(Uint64, QelUint64, WriteNumber)
QEL_XSD_WRITER_DEFINE_(Float32, QelFloat32, WriteNumber)
QEL_XSD_WRITER_DEFINE_(Float64, QelFloat64, WriteNumber)
QEL_XSD_WRITER_DEFINE_(String, QelString, WriteString)
QEL_XSD_WRITER_DEFINE_(RawString, QelString, WriteRawString)

QelBool QelXsdWriteDataBuffer(const QelDataBuffer* value, const char* name, const char* prefix,
                              const char* namespaceUri, const char*, QelUint, QelString* output) {
  return WriteElement(name, prefix, namespaceUri, output,
                      [&] { return QelBase64EncodeAppend(value->data, value->length, output, false); });
}
