// One segment of a URI's path: its decoded name and the ";" or "&" separated
// parameters it carries ("a;x=1" is the segment "a" with x = "1").
#pragma once

#include "Os/QelAllocator.h"
#include "Os/QelString.h"
#include "Os/QelStringPair.h"
#include "Os/QelVector.h"

struct QelUriPathSegment {
  QelAllocator* allocator;
  QelString name;
  QelVector_QelPair_QelString__QelString parameters;  // decoded (name, value), in order, names may repeat
};

// Splits the text at ";" and "&", dropping empty pieces: the first piece is the
// name, every further one a parameter split at its first "=". Null for a text
// without any piece, or when memory runs out.
QelUriPathSegment* QelUriPathSegmentConstructCStr(QelUriPathSegment* segment, const char* text,
                                                  QelAllocator* allocator);
QelUriPathSegment* QelUriPathSegmentConstructCopy(QelUriPathSegment* segment, const QelUriPathSegment* source);
void QelUriPathSegmentDestruct(QelUriPathSegment* segment);
QelUriPathSegment* QelUriPathSegmentAssign(QelUriPathSegment* segment, const QelUriPathSegment* source);
QelBool QelUriPathSegmentEqual(const QelUriPathSegment* segment, const QelUriPathSegment* other);
// By name, then by parameter list.
QelBool QelUriPathSegmentLess(const QelUriPathSegment* segment, const QelUriPathSegment* other);
// The value of the first parameter with exactly this name, or null.
const char* QelUriPathSegmentGetParameterCStr(const QelUriPathSegment* segment, const char* name);
const QelString* QelUriPathSegmentFindParameter(const QelUriPathSegment* segment, const char* name);
// Appends a parameter, decoding both texts.
QelBool QelUriPathSegmentAddParameter(QelUriPathSegment* segment, const char* name, const char* value);

QEL_VECTOR_DECLARE(QelUriPathSegment)
QEL_VECTOR_DECLARE_EQUAL(QelUriPathSegment)
QEL_VECTOR_DECLARE_LESS(QelUriPathSegment)
