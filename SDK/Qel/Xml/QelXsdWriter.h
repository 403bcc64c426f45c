// The primitives every generated serializer writes XML with: start and end
// tags with namespace declarations, escaped text, and one writer per
// built-in value type, scalar and vector, appending to a QelString. Texts are
// NUL-terminated UTF-8; a null name, prefix or namespace counts as "".
// Numbers are written in the C notation whatever the locale.
#pragma once

#include "Os/QelBasicVectors.h"
#include "Os/QelDataBuffer.h"
#include "Os/QelString.h"
#include "Os/QelStringVector.h"
#include "Types/QelTypes.h"

// "<", "prefix:" when prefix and namespace are both given, the name, and the
// declaration of a given namespace (bound to the prefix when there is one),
// then ">". Nothing, and true, for an empty name; false when the output
// cannot grow.
QelBool QelXsdWriteStartTag(const char* name, const char* prefix, const char* namespaceUri, QelString* output);
// The same without the final ">", so that attributes can follow.
QelBool QelXsdWriteStartTagOpen(const char* name, const char* prefix, const char* namespaceUri, QelString* output);
// "</", "prefix:" when a prefix is given, the name, ">".
QelBool QelXsdWriteEndTag(const char* name, const char* prefix, QelString* output);

// Appends the text with '"' as "&quot;", '&' as "&amp;" and '<' as "&lt;";
// every other byte unchanged.
QelBool QelXsdAppendEscaped(const QelString* text, QelString* output);
QelBool QelXsdAppendEscapedCStrLen(const char* text, QelSizeT length, QelString* output);

// The descriptors' name hash over the string's bytes.
QelUint QelXsdNameHash(const QelString* string);
// Removes everything up to and including the first ':'; the string.
QelString* QelXsdStripPrefix(QelString* string);
// With a ':' the part before it goes to the prefix and the part after it to
// the local name (each when given), and the answer is true; without one the
// name is copied to the local name and the answer is false. A string that
// cannot take its part is left empty.
QelBool QelXsdSplitQName(const QelString* name, QelString* prefix, QelString* localName);

// Value writers: with a non-empty element name the start tag (declaring
// namespaceUri), the value's text and the end tag; without one the text
// alone. The namespace in force and the flags are for generated writers and
// not used here. False when the output cannot grow.
#define QEL_XSD_WRITER_DECLARE_(Name, T)                                                                    \
  QelBool QelXsdWrite##Name(const T* value, const char* name, const char* prefix, const char* namespaceUri, \
                            const char* namespaceInForce, QelUint flags, QelString* output);                \
  QelBool QelXsdWrite##Name##Vector(const QelVector_##T* values, const char* name, const char* prefix,      \
                                    const char* namespaceUri, const char* namespaceInForce, QelUint flags,  \
                                    QelString* output);

QEL_XSD_WRITER_DECLARE_(Bool, QelBool)
QEL_XSD_WRITER_DECLARE_(Int8, QelInt8)
QEL_XSD_WRITER_DECLARE_(Uint8, QelUint8)
QEL_XSD_WRITER_DECLARE_(Int16, QelInt16)
QEL_XSD_WRITER_DECLARE_(Uint16, QelUint16)
QEL_XSD_WRITER_DECLARE_(Int, QelInt)
QEL_XSD_WRITER_DECLARE_(Uint, QelUint)
QEL_XSD_WRITER_DECLARE_(Int64, QelInt64)
QEL_XSD_WRITER_DECLARE_(Uint64, QelUint64)
QEL_XSD_WRITER_DECLARE_(Float32, QelFloat32)
QEL_XSD_WRITER_DECLARE_(Float64, QelFloat64)
// Escaped text.
QEL_XSD_WRITER_DECLARE_(String, QelString)
// Kept raw XML, unchanged.
QEL_XSD_WRITER_DECLARE_(RawString, QelString)

#undef QEL_XSD_WRITER_DECLARE_

// Standard Base64 with "=" padding.
QelBool QelXsdWriteDataBuffer(const QelDataBuffer* value, const char* name, const char* prefix,
                              const char* namespaceUri, const char* namespaceInForce, QelUint flags, QelString* output);
