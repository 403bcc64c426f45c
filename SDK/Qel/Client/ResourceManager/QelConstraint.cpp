#include "Client/ResourceManager/QelConstraint.h"

#include "Client/ResourceManager/QelConstraintClassRegistry.h"
#include "Os/QelSharedPtrTraits.h"
#include "Os/QelVectorDefine.h"

#include <cstring>

QEL_SHAREDPTR_ELEMENT(QelConstraint)
QEL_VECTOR_DEFINE(QelSharedPtr_QelConstraint)

namespace {

void ConstraintDelete(QelConstraint* constraint, QelAllocator*) {
  QelAllocatorDeallocate(constraint->allocator, constraint, sizeof(QelConstraint));
}

}  // namespace

QelSharedPtr_QelConstraint* QelConstraintCreate(QelUint classId, QelUint instanceNumber, void* owner,
                                                QelAllocator* allocator) {
  auto* holder =
      static_cast<QelSharedPtr_QelConstraint*>(QelAllocatorAllocate(allocator, sizeof(QelSharedPtr_QelConstraint)));
  if (holder == nullptr) return nullptr;
  auto* constraint = static_cast<QelConstraint*>(QelAllocatorAllocate(allocator, sizeof(QelConstraint)));
  if (constraint != nullptr) {
    constraint->change = nullptr;
    constraint->classId = classId;
    constraint->instanceNumber = instanceNumber;
    constraint->owner = owner;
    constraint->allocator = allocator;
    std::memset(&constraint->value, 0, sizeof constraint->value);
    if (QelSharedPtr_QelConstraintConstruct(holder, constraint, ConstraintDelete, allocator) != nullptr) return holder;
    QelAllocatorDeallocate(allocator, constraint, sizeof(QelConstraint));
  }
  QelAllocatorDeallocate(allocator, holder, sizeof(QelSharedPtr_QelConstraint));
  return nullptr;
}

void QelConstraintDestroy(QelSharedPtr_QelConstraint* holder, QelAllocator* allocator) {
  QelSharedPtr_QelConstraintDestruct(holder);
  QelAllocatorDeallocate(allocator, holder, sizeof(QelSharedPtr_QelConstraint));
}

namespace {

const char* ConstraintClassNameOf(const QelSharedPtr_QelConstraint* constraint) {
  const QelConstraintClassRegistry* registry = QelConstraintClassRegistryGet();
  const QelString* name =
      registry != nullptr ? QelConstraintClassRegistryGetClassName(registry, constraint->object->classId) : nullptr;
  return name != nullptr ? QelStringCStr(name) : "";
}

}  // namespace

void QelConstraintListFindByClass(const QelVector_QelSharedPtr_QelConstraint* list, const char* className,
                                  QelVector_QelSharedPtr_QelConstraint* out) {
  for (const QelSharedPtr_QelConstraint* element = list->begin; element != list->end; ++element) {
    if (std::strcmp(ConstraintClassNameOf(element), className) != 0) continue;
    (void)QelVector_QelSharedPtr_QelConstraintPushBack(out, element);  // skipped without memory
  }
}

QelFloat32 QelConstraintListGetPreferenceOf(const QelVector_QelSharedPtr_QelConstraint* list) {
  QelFloat32 result = 0.5f;
  for (const QelSharedPtr_QelConstraint* element = list->begin; element != list->end; ++element) {
    if (std::strcmp(ConstraintClassNameOf(element), QEL_PREFERENCE_CONSTRAINT) != 0) continue;
    if (element->object->value.float32 > result) result = element->object->value.float32;
  }
  return result;
}

const char* QelConstraintGetClassName(const QelSharedPtr_QelConstraint* constraint) {
  return ConstraintClassNameOf(constraint);
}
