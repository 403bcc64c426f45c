#include "Session/QelSessionSource.h"

#include "Os/QelStringTraits.h"
#include "Os/QelVectorDefine.h"
#include "Session/Private/QelSessionText.h"

template <>
struct qel::ElementTraits<QelSessionSource> {
  static constexpr bool kPlain = false;
  static bool ConstructCopy(QelSessionSource* destination, const QelSessionSource* source) {
    return QelSessionSourceConstructCopy(destination, source) != nullptr;
  }
  static bool Assign(QelSessionSource* destination, const QelSessionSource* source) {
    return QelSessionSourceAssign(destination, source) != nullptr;
  }
  static void Destruct(QelSessionSource* source) { QelSessionSourceDestruct(source); }
};

QEL_VECTOR_DEFINE(QelSessionSource)

QelSessionSource* QelSessionSourceConstruct(QelSessionSource* source, const char* id, QelAllocator* allocator) {
  if (id == nullptr || *id == '\0') return nullptr;
  QelString* strings[] = {&source->id, &source->uri, &source->displayName};
  if (!qel::session::ConstructStrings(strings, {id, "", ""}, allocator)) return nullptr;
  QelVector_QelSourceDescriptionConstructDefault(&source->sources, allocator);
  source->isLocal = 0;
  source->recording = 0;
  source->hidden = 0;
  source->selectable = 1;
  return source;
}

QelSessionSource* QelSessionSourceConstructCopy(QelSessionSource* source, const QelSessionSource* other) {
  QelString* strings[] = {&source->id, &source->uri, &source->displayName};
  if (!qel::session::CopyStrings(strings, {&other->id, &other->uri, &other->displayName})) return nullptr;
  if (QelVector_QelSourceDescriptionConstructCopy(&source->sources, &other->sources) == nullptr) {
    for (QelString* string : strings) QelStringDestruct(string);
    return nullptr;
  }
  source->isLocal = other->isLocal;
  source->recording = other->recording;
  source->hidden = other->hidden;
  source->selectable = other->selectable;
  return source;
}

QelSessionSource* QelSessionSourceAssign(QelSessionSource* source, const QelSessionSource* other) {
  if (source == other) return source;
  if (QelStringAssign(&source->id, &other->id) == nullptr || QelStringAssign(&source->uri, &other->uri) == nullptr ||
      QelStringAssign(&source->displayName, &other->displayName) == nullptr ||
      QelVector_QelSourceDescriptionAssign(&source->sources, &other->sources) == nullptr)
    return nullptr;
  source->isLocal = other->isLocal;
  source->recording = other->recording;
  source->hidden = other->hidden;
  source->selectable = other->selectable;
  return source;
}

void QelSessionSourceDestruct(QelSessionSource* source) {
  QelVector_QelSourceDescriptionDestruct(&source->sources);
  QelStringDestruct(&source->displayName);
  QelStringDestruct(&source->uri);
  QelStringDestruct(&source->id);
}

QelBool QelVector_QelSessionSourceEqualIds(const QelVector_QelSessionSource* a, const QelVector_QelSessionSource* b) {
  if (QelVector_QelSessionSourceSize(a) != QelVector_QelSessionSourceSize(b)) return false;
  for (const QelSessionSource *x = a->begin, *y = b->begin; x != a->end; ++x, ++y) {
    if (!QelStringEqual(&x->id, &y->id)) return false;
  }
  return true;
}
