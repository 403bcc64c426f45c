#include "Os/QelElementTraits.h"
#include "Os/QelVectorDefine.h"
#include "Xmpp/QelXmppService.h"

QelDiscoveredService* QelDiscoveredServiceConstruct(QelDiscoveredService* service, const char* address,
                                                    QelAllocator* allocator) {
  if (QelStringConstructCStr(&service->address, address != nullptr ? address : "", allocator) == nullptr) {
    return nullptr;
  }
  QelBitSetConstructDefault(&service->kinds, allocator);
  QelBitSetConstructDefault(&service->features, allocator);
  service->pendingFieldRequests = 0;
  service->allocator = allocator;
  return service;
}

QelDiscoveredService* QelDiscoveredServiceConstructCopy(QelDiscoveredService* service,
                                                        const QelDiscoveredService* source) {
  if (QelStringConstructCopy(&service->address, &source->address) == nullptr) return nullptr;
  if (QelBitSetConstructCopy(&service->kinds, &source->kinds) == nullptr) {
    QelStringDestruct(&service->address);
    return nullptr;
  }
  if (QelBitSetConstructCopy(&service->features, &source->features) == nullptr) {
    QelBitSetDestruct(&service->kinds);
    QelStringDestruct(&service->address);
    return nullptr;
  }
  service->pendingFieldRequests = source->pendingFieldRequests;
  service->allocator = source->allocator;
  return service;
}

QelDiscoveredService* QelDiscoveredServiceAssign(QelDiscoveredService* service, const QelDiscoveredService* source) {
  if (QelStringAssign(&service->address, &source->address) == nullptr ||
      QelBitSetAssign(&service->kinds, &source->kinds) == nullptr ||
      QelBitSetAssign(&service->features, &source->features) == nullptr) {
    return nullptr;
  }
  service->pendingFieldRequests = source->pendingFieldRequests;
  return service;
}

void QelDiscoveredServiceDestruct(QelDiscoveredService* service) {
  QelBitSetDestruct(&service->features);
  QelBitSetDestruct(&service->kinds);
  QelStringDestruct(&service->address);
}

void QelDiscoveredServiceDecrementPending(QelDiscoveredService* service) { --service->pendingFieldRequests; }

template <>
struct qel::ElementTraits<QelDiscoveredService> {
  static constexpr bool kPlain = false;
  static bool ConstructCopy(QelDiscoveredService* destination, const QelDiscoveredService* source) {
    return QelDiscoveredServiceConstructCopy(destination, source) != nullptr;
  }
  static bool Assign(QelDiscoveredService* destination, const QelDiscoveredService* source) {
    return QelDiscoveredServiceAssign(destination, source) != nullptr;
  }
  static void Destruct(QelDiscoveredService* service) { QelDiscoveredServiceDestruct(service); }
};

QEL_VECTOR_DEFINE(QelDiscoveredService)

QelBool QelSearchServiceDescriptionSetBasicFields(QelSearchServiceDescription* description,
                                                  const QelVector_QelSearchField* fields) {
  if (QelVector_QelSearchFieldAssign(&description->basicFields, fields) == nullptr) return false;
  return QelBitSetSet(&description->capabilities, QEL_SEARCHSERVICE_HasBasicFields);
}

QelBool QelSearchServiceDescriptionSetAdvancedFields(
    QelSearchServiceDescription* description, const QelVector_QelSearchField* searchFields,
    const QelVector_QelSharedPtr_QelSearchFieldDescription* returnFields,
    const QelVector_QelSharedPtr_QelSearchFieldDescription* orderByFields) {
  if (QelVector_QelSearchFieldAssign(&description->advancedFields, searchFields) == nullptr ||
      QelVector_QelSharedPtr_QelSearchFieldDescriptionAssign(&description->returnFields, returnFields) == nullptr ||
      QelVector_QelSharedPtr_QelSearchFieldDescriptionAssign(&description->orderByFields, orderByFields) == nullptr) {
    return false;
  }
  return QelBitSetSet(&description->capabilities, QEL_SEARCHSERVICE_HasAdvancedFields);
}
