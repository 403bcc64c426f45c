#include "Media/QelMediaExtensionHeader.h"

#include "Os/QelCStr.h"
#include "Os/QelElementTraits.h"
#include "Os/QelVectorDefine.h"

template <>
struct qel::ElementTraits<QelMediaExtensionHeader> {
  static constexpr bool kPlain = false;
  static bool ConstructCopy(QelMediaExtensionHeader* destination, const QelMediaExtensionHeader* source) {
    return QelMediaExtensionHeaderConstructCopy(destination, source) != nullptr;
  }
  static bool Assign(QelMediaExtensionHeader* destination, const QelMediaExtensionHeader* source) {
    return QelMediaExtensionHeaderAssign(destination, source) != nullptr;
  }
  static void Destruct(QelMediaExtensionHeader* header) { QelMediaExtensionHeaderDestruct(header); }
};

QEL_VECTOR_DEFINE(QelMediaExtensionHeader)

QelMediaExtensionHeader* QelMediaExtensionHeaderConstruct(QelMediaExtensionHeader* header, const char* uri, QelInt id,
                                                          QelAllocator* allocator) {
  if (QelStringConstructCStr(&header->uri, uri, allocator) == nullptr) return nullptr;
  header->id = id;
  header->direction = QEL_MEDIADIRECTION_Inactive;
  return header;
}

QelMediaExtensionHeader* QelMediaExtensionHeaderConstructCopy(QelMediaExtensionHeader* header,
                                                              const QelMediaExtensionHeader* source) {
  if (QelStringConstructCopy(&header->uri, &source->uri) == nullptr) return nullptr;
  header->id = source->id;
  header->direction = source->direction;
  return header;
}

QelMediaExtensionHeader* QelMediaExtensionHeaderAssign(QelMediaExtensionHeader* header,
                                                       const QelMediaExtensionHeader* source) {
  if (QelStringAssign(&header->uri, &source->uri) == nullptr) return nullptr;
  header->id = source->id;
  header->direction = source->direction;
  return header;
}

void QelMediaExtensionHeaderDestruct(QelMediaExtensionHeader* header) { QelStringDestruct(&header->uri); }

QelMediaDirection QelMediaExtensionHeaderGetDirection(const QelMediaExtensionHeader* header) {
  return header->direction;
}

QelBool QelMediaExtensionHeaderSetDirection(QelMediaExtensionHeader* header, QelMediaDirection direction) {
  header->direction = direction;
  return true;
}

QelBool QelVector_QelMediaExtensionHeaderContainsUri(const QelVector_QelMediaExtensionHeader* list,
                                                     const QelMediaExtensionHeader* entry) {
  for (const QelMediaExtensionHeader* held = list->begin; held != list->end; ++held) {
    if (QelCStrCompareNoCase(QelStringCStr(&held->uri), QelStringCStr(&entry->uri)) == 0) return true;
  }
  return false;
}

void QelVector_QelMediaExtensionHeaderAnswer(QelVector_QelMediaExtensionHeader* list,
                                             const QelVector_QelMediaExtensionHeader* offered) {
  QelMediaExtensionHeader* entry = list->begin;
  while (entry != list->end) {
    if (!QelVector_QelMediaExtensionHeaderContainsUri(offered, entry)) {
      entry = QelVector_QelMediaExtensionHeaderErase(list, entry);
      continue;
    }
    if (entry->direction == QEL_MEDIADIRECTION_RecvOnly) {
      entry->direction = QEL_MEDIADIRECTION_SendOnly;
    } else if (entry->direction == QEL_MEDIADIRECTION_SendOnly) {
      entry->direction = QEL_MEDIADIRECTION_RecvOnly;
    }
    ++entry;
  }
}
