// The built-in simple types that every binding's descriptor tables point at:
// one type record, facet and exported type reference per basic value type,
// and four references for the XSD integer types whose ranges they check.
// Values are made from the reader's allocator; create returns null when the
// allocator refuses. Texts are read in the C notation whatever the locale.
#pragma once

#include "Os/QelDataBuffer.h"
#include "Os/QelString.h"
#include "Xml/QelXsdDescriptors.h"

// The namespace URI of the built-in types.
extern const char QEL_XSD_BUILTIN_NAMESPACE[];

extern const QelXsdType QelXsdSimpleType_QelString;
extern const QelXsdType QelXsdSimpleType_QelBool;
extern const QelXsdType QelXsdSimpleType_QelInt;
extern const QelXsdType QelXsdSimpleType_QelUint;
extern const QelXsdType QelXsdSimpleType_QelInt16;
extern const QelXsdType QelXsdSimpleType_QelUint16;
extern const QelXsdType QelXsdSimpleType_QelInt8;
extern const QelXsdType QelXsdSimpleType_QelUint8;
extern const QelXsdType QelXsdSimpleType_QelInt64;
extern const QelXsdType QelXsdSimpleType_QelUint64;
extern const QelXsdType QelXsdSimpleType_QelFloat32;
extern const QelXsdType QelXsdSimpleType_QelFloat64;
extern const QelXsdType QelXsdSimpleType_QelDataBuffer;
// Raw XML text kept as a string; elements of this type and wildcards keep
// their inner markup.
extern const QelXsdType QelXsdSimpleType_AnyType;

extern const QelXsdTypeRef QelXsdTypeRef_QelString;
extern const QelXsdTypeRef QelXsdTypeRef_QelBool;
extern const QelXsdTypeRef QelXsdTypeRef_QelInt;
extern const QelXsdTypeRef QelXsdTypeRef_QelUint;
extern const QelXsdTypeRef QelXsdTypeRef_QelInt16;
extern const QelXsdTypeRef QelXsdTypeRef_QelUint16;
extern const QelXsdTypeRef QelXsdTypeRef_QelInt8;
extern const QelXsdTypeRef QelXsdTypeRef_QelUint8;
extern const QelXsdTypeRef QelXsdTypeRef_QelInt64;
extern const QelXsdTypeRef QelXsdTypeRef_QelUint64;
extern const QelXsdTypeRef QelXsdTypeRef_QelFloat32;
extern const QelXsdTypeRef QelXsdTypeRef_QelFloat64;
extern const QelXsdTypeRef QelXsdTypeRef_QelDataBuffer;
extern const QelXsdTypeRef QelXsdTypeRef_AnyType;
// xs:positiveInteger and xs:nonNegativeInteger as QelUint64,
// xs:negativeInteger and xs:nonPositiveInteger as QelInt64.
extern const QelXsdTypeRef QelXsdTypeRef_PositiveInteger;
extern const QelXsdTypeRef QelXsdTypeRef_NonNegativeInteger;
extern const QelXsdTypeRef QelXsdTypeRef_NegativeInteger;
extern const QelXsdTypeRef QelXsdTypeRef_NonPositiveInteger;

// Assigns the text; false, with an error logged, when the string cannot grow.
QelBool QelStringConvXml2C(QelString* value, const QelString* text);
// Decodes Base64 text (standard alphabet, "=" padding; blanks, tabs and line
// breaks between the digits are allowed) into a new block from the text's
// allocator. On invalid text an error is logged and the buffer is left
// empty; false then, or when memory runs out.
QelBool QelDataBufferConvXml2C(QelDataBuffer* value, const QelString* text);
