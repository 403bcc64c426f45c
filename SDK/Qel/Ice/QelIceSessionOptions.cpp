#include "Ice/QelIceMultimediaSession.h"
#include "Os/QelElementTraits.h"
#include "Os/QelVectorDefine.h"

template <>
struct qel::ElementTraits<QelIceStaticMapping> {
  static constexpr bool kPlain = false;
  static bool ConstructCopy(QelIceStaticMapping* destination, const QelIceStaticMapping* source) {
    if (QelTransportAddressConstructCopy(&destination->internal, &source->internal) == nullptr) return false;
    if (QelTransportAddressConstructCopy(&destination->external, &source->external) != nullptr) return true;
    QelTransportAddressDestruct(&destination->internal);
    return false;
  }
  static bool Assign(QelIceStaticMapping* destination, const QelIceStaticMapping* source) {
    QelIceStaticMapping copy;
    if (!ConstructCopy(&copy, source)) return false;
    Destruct(destination);
    *destination = copy;
    return true;
  }
  static void Destruct(QelIceStaticMapping* mapping) {
    QelTransportAddressDestruct(&mapping->internal);
    QelTransportAddressDestruct(&mapping->external);
  }
};

QEL_VECTOR_DEFINE(QelIceStaticMapping)

QelIceSessionOptions* QelIceSessionOptionsConstruct(QelIceSessionOptions* options, QelAllocator* allocator) {
  QelVector_QelIceStaticMappingConstructDefault(&options->staticMappings, allocator);
  options->staticMappingCallback = nullptr;
  options->staticMappingUserData = nullptr;
  options->addressFirstPriorities = 0;
  options->nat64Discovery = 1;
  return options;
}

void QelIceSessionOptionsDestruct(QelIceSessionOptions* options) {
  QelVector_QelIceStaticMappingDestruct(&options->staticMappings);
}
