#include "Media/QelMediaCodec.h"
#include "Os/QelCStr.h"
#include "Os/QelElementTraits.h"
#include "Os/QelVectorDefine.h"

template <>
struct qel::ElementTraits<QelMediaFeedback> {
  static constexpr bool kPlain = false;
  static bool ConstructCopy(QelMediaFeedback* destination, const QelMediaFeedback* source) {
    return QelMediaFeedbackConstructCopy(destination, source) != nullptr;
  }
  static bool Assign(QelMediaFeedback* destination, const QelMediaFeedback* source) {
    return QelMediaFeedbackAssign(destination, source) != nullptr;
  }
  static void Destruct(QelMediaFeedback* feedback) { QelMediaFeedbackDestruct(feedback); }
};

QEL_VECTOR_DEFINE(QelMediaFeedback)

const char* QelMediaTypeToString(QelMediaType type) {
  static const char* const kNames[] = {"audio", "video", "application"};
  // A value read from a damaged description must not index past the table.
  return type <= QEL_MEDIATYPE_Application ? kNames[type] : "";
}

QelMediaFeedback* QelMediaFeedbackConstruct(QelMediaFeedback* feedback, const char* type, QelAllocator* allocator) {
  if (QelStringConstructCStr(&feedback->type, type, allocator) == nullptr) return nullptr;
  QelVector_QelPair_QelString__QelStringConstructDefault(&feedback->parameters, allocator);
  feedback->allocator = allocator;
  return feedback;
}

QelMediaFeedback* QelMediaFeedbackConstructCopy(QelMediaFeedback* feedback, const QelMediaFeedback* source) {
  if (QelStringConstructCopy(&feedback->type, &source->type) == nullptr) return nullptr;
  if (QelVector_QelPair_QelString__QelStringConstructCopy(&feedback->parameters, &source->parameters) == nullptr) {
    QelStringDestruct(&feedback->type);
    return nullptr;
  }
  feedback->allocator = source->allocator;
  return feedback;
}

QelMediaFeedback* QelMediaFeedbackAssign(QelMediaFeedback* feedback, const QelMediaFeedback* source) {
  if (QelStringAssign(&feedback->type, &source->type) == nullptr) return nullptr;
  return QelMediaFeedbackSetParameters(feedback, &source->parameters) ? feedback : nullptr;
}

void QelMediaFeedbackDestruct(QelMediaFeedback* feedback) {
  QelStringDestruct(&feedback->type);
  QelVector_QelPair_QelString__QelStringDestruct(&feedback->parameters);
}

QelBool QelMediaFeedbackSetParameters(QelMediaFeedback* feedback,
                                      const QelVector_QelPair_QelString__QelString* parameters) {
  return QelVector_QelPair_QelString__QelStringAssign(&feedback->parameters, parameters) != nullptr;
}

QelBool QelVector_QelMediaFeedbackContainsType(const QelVector_QelMediaFeedback* list, const QelMediaFeedback* entry) {
  for (const QelMediaFeedback* held = list->begin; held != list->end; ++held) {
    if (QelCStrCompareNoCase(QelStringCStr(&held->type), QelStringCStr(&entry->type)) == 0) return true;
  }
  return false;
}

void QelVector_QelMediaFeedbackIntersect(QelVector_QelMediaFeedback* list, const QelVector_QelMediaFeedback* other) {
  QelMediaFeedback* entry = list->begin;
  while (entry != list->end) {
    entry =
        QelVector_QelMediaFeedbackContainsType(other, entry) ? entry + 1 : QelVector_QelMediaFeedbackErase(list, entry);
  }
}
