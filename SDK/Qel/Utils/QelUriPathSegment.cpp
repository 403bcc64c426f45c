#include "Utils/QelUriPathSegment.h"

#include "Os/QelElementTraits.h"
#include "Os/QelVectorDefine.h"
#include "Utils/Private/QelUriParts.h"

template <>
struct qel::ElementTraits<QelUriPathSegment> {
  static constexpr bool kPlain = false;
  static bool ConstructCopy(QelUriPathSegment* destination, const QelUriPathSegment* source) {
    return QelUriPathSegmentConstructCopy(destination, source) != nullptr;
  }
  static bool Assign(QelUriPathSegment* destination, const QelUriPathSegment* source) {
    return QelUriPathSegmentAssign(destination, source) != nullptr;
  }
  static void Destruct(QelUriPathSegment* segment) { QelUriPathSegmentDestruct(segment); }
  static bool Equal(const QelUriPathSegment* a, const QelUriPathSegment* b) { return QelUriPathSegmentEqual(a, b); }
  static bool Less(const QelUriPathSegment* a, const QelUriPathSegment* b) { return QelUriPathSegmentLess(a, b); }
};

QEL_VECTOR_DEFINE(QelUriPathSegment)
QEL_VECTOR_DEFINE_EQUAL(QelUriPathSegment)
QEL_VECTOR_DEFINE_LESS(QelUriPathSegment)

namespace {

QelUriPathSegment* ConstructEmpty(QelUriPathSegment* segment, QelAllocator* allocator) {
  segment->allocator = allocator;
  QelStringConstructDefault(&segment->name, allocator);
  QelVector_QelPair_QelString__QelStringConstructDefault(&segment->parameters, allocator);
  return segment;
}

}  // namespace

namespace qel::uri {

namespace {

// Decodes the name and the parameters into an empty segment; false when the
// text has no piece or memory runs out.
bool Fill(QelUriPathSegment* segment, std::string_view text) {
  bool named = false;
  const bool built = ForEachPiece(text, kParameterDelimiters, [&](std::string_view piece) {
    if (named) return AppendParameter(&segment->parameters, piece);
    named = true;
    return AppendDecoded(&segment->name, piece);
  });
  return built && named;
}

}  // namespace

QelUriPathSegment* ConstructSegment(QelUriPathSegment* segment, std::string_view text, QelAllocator* allocator) {
  ConstructEmpty(segment, allocator);
  if (Fill(segment, text)) return segment;
  QelUriPathSegmentDestruct(segment);
  return nullptr;
}

bool AppendSegment(QelVector_QelUriPathSegment* list, std::string_view text) {
  // An empty segment costs no allocation to copy in; it is filled in place.
  QelUriPathSegment empty;
  ConstructEmpty(&empty, list->allocator);
  if (!QelVector_QelUriPathSegmentPushBack(list, &empty)) return false;
  if (Fill(QelVector_QelUriPathSegmentBack(list), text)) return true;
  QelVector_QelUriPathSegmentPopBack(list);
  return false;
}

bool AppendPath(QelVector_QelUriPathSegment* list, std::string_view path) {
  return ForEachPiece(path, "/", [list](std::string_view piece) {
    // A piece of nothing but parameter separators names no segment.
    return piece.find_first_not_of(kParameterDelimiters) == std::string_view::npos || AppendSegment(list, piece);
  });
}

}  // namespace qel::uri

QelUriPathSegment* QelUriPathSegmentConstructCStr(QelUriPathSegment* segment, const char* text,
                                                  QelAllocator* allocator) {
  return qel::uri::ConstructSegment(segment, text, allocator);
}

QelUriPathSegment* QelUriPathSegmentConstructCopy(QelUriPathSegment* segment, const QelUriPathSegment* source) {
  segment->allocator = source->allocator;
  if (QelStringConstructCopy(&segment->name, &source->name) == nullptr) return nullptr;
  if (QelVector_QelPair_QelString__QelStringConstructCopy(&segment->parameters, &source->parameters) != nullptr) {
    return segment;
  }
  QelStringDestruct(&segment->name);
  return nullptr;
}

void QelUriPathSegmentDestruct(QelUriPathSegment* segment) {
  QelVector_QelPair_QelString__QelStringDestruct(&segment->parameters);
  QelStringDestruct(&segment->name);
}

QelUriPathSegment* QelUriPathSegmentAssign(QelUriPathSegment* segment, const QelUriPathSegment* source) {
  if (segment == source) return segment;
  // Built aside first, so that a failure leaves the segment as it was.
  QelUriPathSegment copy;
  ConstructEmpty(&copy, segment->allocator);
  if (QelStringAssign(&copy.name, &source->name) == nullptr ||
      QelVector_QelPair_QelString__QelStringAssign(&copy.parameters, &source->parameters) == nullptr) {
    QelUriPathSegmentDestruct(&copy);
    return nullptr;
  }
  QelUriPathSegmentDestruct(segment);
  *segment = copy;
  return segment;
}

QelBool QelUriPathSegmentEqual(const QelUriPathSegment* segment, const QelUriPathSegment* other) {
  return QelStringEqual(&segment->name, &other->name) &&
         QelVector_QelPair_QelString__QelStringEqual(&segment->parameters, &other->parameters);
}

QelBool QelUriPathSegmentLess(const QelUriPathSegment* segment, const QelUriPathSegment* other) {
  const int names = QelStringCompare(&segment->name, &other->name);
  if (names != 0) return names < 0;
  return QelVector_QelPair_QelString__QelStringLess(&segment->parameters, &other->parameters);
}

const char* QelUriPathSegmentGetParameterCStr(const QelUriPathSegment* segment, const char* name) {
  const QelString* value = QelUriPathSegmentFindParameter(segment, name);
  return value != nullptr ? QelStringCStr(value) : nullptr;
}

const QelString* QelUriPathSegmentFindParameter(const QelUriPathSegment* segment, const char* name) {
  const QelPair_QelString__QelString* pair = qel::uri::FindPair(&segment->parameters, name);
  return pair != nullptr ? &pair->second : nullptr;
}

QelBool QelUriPathSegmentAddParameter(QelUriPathSegment* segment, const char* name, const char* value) {
  return qel::uri::AppendPair(&segment->parameters, name, value);
}
