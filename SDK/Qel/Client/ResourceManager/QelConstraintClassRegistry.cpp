#include "Client/ResourceManager/QelConstraintClassRegistry.h"

#include "Os/QelElementTraits.h"
#include "Os/QelMallocAllocator.h"
#include "Os/QelStringTraits.h"
#include "Os/QelUnorderedDefine.h"

QEL_RECORD_ELEMENT(QelConstraintClass)

QelConstraintClass* QelConstraintClassConstructCopy(QelConstraintClass* x, const QelConstraintClass* other) {
  if (QelStringConstructCopy(&x->name, &other->name) == nullptr) return nullptr;
  x->classId = other->classId;
  x->create = other->create;
  x->destroy = other->destroy;
  x->instanceCounter = other->instanceCounter;
  return x;
}

QelConstraintClass* QelConstraintClassAssign(QelConstraintClass* x, const QelConstraintClass* other) {
  if (QelStringAssign(&x->name, &other->name) == nullptr) return nullptr;
  x->classId = other->classId;
  x->create = other->create;
  x->destroy = other->destroy;
  x->instanceCounter = other->instanceCounter;
  return x;
}

void QelConstraintClassDestruct(QelConstraintClass* x) { QelStringDestruct(&x->name); }

QEL_UNORDERED_DEFINE(QelString, QelConstraintClass)
QEL_UNORDERED_DEFINE(QelUint, QelString)

namespace {

QelConstraintClassRegistry* constraintClassRegistry = nullptr;

QelUint ConstraintClassRegistryHashId(const QelUint* id) { return *id; }

}  // namespace

QelConstraintClassRegistry* QelConstraintClassRegistryConstruct(QelConstraintClassRegistry* registry,
                                                                QelAllocator* allocator) {
  if (QelUnordered_QelString__QelConstraintClassConstruct(&registry->nameMap, QelStringHash, 0, allocator, allocator) ==
      nullptr) {
    return nullptr;
  }
  if (QelUnordered_QelUint__QelStringConstruct(&registry->idMap, ConstraintClassRegistryHashId, 0, allocator,
                                               allocator) == nullptr) {
    QelUnordered_QelString__QelConstraintClassDestruct(&registry->nameMap);
    return nullptr;
  }
  registry->nextClassId = 1;
  registry->allocator = allocator;
  return registry;
}

void QelConstraintClassRegistryDestruct(QelConstraintClassRegistry* registry) {
  QelUnordered_QelUint__QelStringDestruct(&registry->idMap);
  QelUnordered_QelString__QelConstraintClassDestruct(&registry->nameMap);
}

QelAllocator* QelConstraintClassRegistryGetAllocator(const QelConstraintClassRegistry* registry) {
  return registry->allocator;
}

QelBool QelConstraintClassRegistryInitialize(void) {
  if (constraintClassRegistry != nullptr) return true;
  QelAllocator* allocator = QelMallocAllocatorGetDefault();
  auto* registry =
      static_cast<QelConstraintClassRegistry*>(QelAllocatorAllocate(allocator, sizeof(QelConstraintClassRegistry)));
  if (registry == nullptr) return false;
  if (QelConstraintClassRegistryConstruct(registry, allocator) == nullptr) {
    QelAllocatorDeallocate(allocator, registry, sizeof(QelConstraintClassRegistry));
    return false;
  }
  constraintClassRegistry = registry;
  return true;
}

void QelConstraintClassRegistryUninitialize(void) {
  QelConstraintClassRegistry* registry = constraintClassRegistry;
  if (registry == nullptr) return;
  QelAllocator* allocator = registry->allocator;
  QelConstraintClassRegistryDestruct(registry);
  QelAllocatorDeallocate(allocator, registry, sizeof(QelConstraintClassRegistry));
  constraintClassRegistry = nullptr;
}

QelConstraintClassRegistry* QelConstraintClassRegistryGet(void) { return constraintClassRegistry; }

QelUint QelConstraintClassRegistryRegister(QelConstraintClassRegistry* registry, const char* name,
                                           QelConstraintCreateFunction create, QelConstraintDestroyFunction destroy) {
  const QelUint classId = registry->nextClassId;
  QelPair_QelString__QelConstraintClass entry;
  if (QelStringConstructCStr(&entry.first, name, registry->allocator) == nullptr) return 0;
  QelUint result = 0;
  if (QelStringConstructCopy(&entry.second.name, &entry.first) != nullptr) {
    entry.second.classId = classId;
    entry.second.create = create;
    entry.second.destroy = destroy;
    entry.second.instanceCounter = 0;
    if (QelUnordered_QelString__QelConstraintClassCount(&registry->nameMap, &entry.first) == 0 &&
        QelUnordered_QelString__QelConstraintClassInsert(&registry->nameMap, &entry).second) {
      QelPair_QelUint__QelString idEntry{classId, entry.first};
      if (QelUnordered_QelUint__QelStringCount(&registry->idMap, &classId) == 0 &&
          QelUnordered_QelUint__QelStringInsert(&registry->idMap, &idEntry).second) {
        ++registry->nextClassId;
        result = classId;
      } else {
        QelUnordered_QelString__QelConstraintClassEraseKey(&registry->nameMap, &entry.first);
      }
    }
    QelStringDestruct(&entry.second.name);
  }
  QelStringDestruct(&entry.first);
  return result;
}

QelBool QelConstraintClassRegistryUnregister(QelConstraintClassRegistry* registry, const char* name) {
  QelString key;
  if (QelStringConstructCStr(&key, name, registry->allocator) == nullptr) return false;
  auto* node = QelUnordered_QelString__QelConstraintClassFind(&registry->nameMap, &key);
  if (node != QelUnordered_QelString__QelConstraintClassEnd(&registry->nameMap)) {
    QelUnordered_QelUint__QelStringEraseKey(&registry->idMap, &node->element.second.classId);
    QelUnordered_QelString__QelConstraintClassErase(&registry->nameMap, node);
  }
  QelStringDestruct(&key);
  return true;
}

const QelString* QelConstraintClassRegistryGetClassName(const QelConstraintClassRegistry* registry, QelUint classId) {
  const auto* node = QelUnordered_QelUint__QelStringFindConst(&registry->idMap, &classId);
  if (node == QelUnordered_QelUint__QelStringEndConst(&registry->idMap)) return nullptr;
  return &node->element.second;
}

QelSharedPtr_QelConstraint* QelConstraintClassRegistryCreateConstraint(QelConstraintClassRegistry* registry,
                                                                       const char* className, void* owner) {
  QelString key;
  if (QelStringConstructCStr(&key, className, registry->allocator) == nullptr) return nullptr;
  auto* node = QelUnordered_QelString__QelConstraintClassFind(&registry->nameMap, &key);
  QelStringDestruct(&key);
  if (node == QelUnordered_QelString__QelConstraintClassEnd(&registry->nameMap)) return nullptr;
  QelConstraintClass* constraintClass = &node->element.second;
  // Renderers and the solver create constraints on different threads.
  const QelUint instanceNumber = __atomic_fetch_add(&constraintClass->instanceCounter, 1, __ATOMIC_RELAXED);
  return constraintClass->create(constraintClass->classId, instanceNumber, owner, registry->allocator);
}

void QelConstraintClassRegistryDestroyConstraint(QelConstraintClassRegistry* registry,
                                                 QelSharedPtr_QelConstraint* holder) {
  const QelString* name = QelConstraintClassRegistryGetClassName(registry, holder->object->classId);
  if (name == nullptr) return;
  auto* node = QelUnordered_QelString__QelConstraintClassFind(&registry->nameMap, name);
  if (node == QelUnordered_QelString__QelConstraintClassEnd(&registry->nameMap)) return;
  node->element.second.destroy(holder, registry->allocator);
}

namespace {

const char* const kConstraintClassNames[] = {
    QEL_MIN_WIDTH_CONSTRAINT,         QEL_MAX_WIDTH_CONSTRAINT,          QEL_MIN_HEIGHT_CONSTRAINT,
    QEL_MAX_HEIGHT_CONSTRAINT,        QEL_MIN_FRAME_INTERVAL_CONSTRAINT, QEL_MAX_FRAME_INTERVAL_CONSTRAINT,
    QEL_DECODE_PIXEL_RATE_CONSTRAINT, QEL_PREFERENCE_CONSTRAINT,         QEL_BITRATE_CONSTRAINT,
};

}  // namespace

QelBool QelConstraintClassesRegister(void) {
  QelConstraintClassRegistry* registry = QelConstraintClassRegistryGet();
  if (registry == nullptr) return true;
  for (const char* name : kConstraintClassNames) {
    (void)QelConstraintClassRegistryRegister(registry, name, QelConstraintCreate, QelConstraintDestroy);
  }
  return true;
}

QelBool QelConstraintClassesUnregister(void) {
  QelConstraintClassRegistry* registry = QelConstraintClassRegistryGet();
  QelBool result = true;
  if (registry == nullptr) return result;
  for (const char* name : kConstraintClassNames) result = QelConstraintClassRegistryUnregister(registry, name);
  return result;
}
