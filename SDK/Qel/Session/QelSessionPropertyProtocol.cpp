#include "Session/QelSessionPropertyProtocol.h"

#include "Protocol/QelProtocol.h"
#include "Session/Private/QelVeruParts.h"

using qel::session::MemberOf;
using qel::session::TextOf;

QelVector_QelProtocolIdentity* QelVector_QelProtocolIdentityConstructFromGeneric(
    QelVector_QelProtocolIdentity* identities, const QelVector_QelSessionProperty* properties) {
  if (QelVector_QelSessionPropertyIsEmpty(properties)) return nullptr;
  QelAllocator* allocator = properties->allocator;
  QelVector_QelProtocolIdentityConstructDefault(identities, allocator);
  for (const QelSessionProperty* property = properties->begin; property != properties->end; ++property) {
    QelProtocolIdentity identity;
    bool appended =
        QelProtocolIdentityConstructFromNameVersionCStr(&identity, QelStringCStr(&property->name),
                                                        QelStringCStr(&property->value), allocator) != nullptr;
    if (appended) {
      appended = QelVector_QelProtocolIdentityPushBack(identities, &identity);
      QelProtocolIdentityDestruct(&identity);
    }
    if (!appended) {
      QelVector_QelProtocolIdentityDestruct(identities);
      return nullptr;
    }
  }
  return identities;
}

QelVector_QelSessionProperty* QelVector_QelSessionPropertyAppendFromProtocol(
    QelVector_QelSessionProperty* properties, const QelVector_QelProtocolIdentity* identities) {
  if (identities == nullptr) return nullptr;
  for (const QelProtocolIdentity* identity = identities->begin; identity != identities->end; ++identity) {
    const QelProtocolIdentityContent* content = QelProtocolIdentityGetContent(identity);
    const char* name = TextOf(MemberOf(content, QelProtocolIdentityContentGetName));
    const char* version = TextOf(MemberOf(content, QelProtocolIdentityContentGetVersion));
    QelSessionProperty property;
    if (QelSessionPropertyConstructCStr(&property, name, version, properties->allocator) == nullptr) return nullptr;
    const bool appended = QelVector_QelSessionPropertyPushBack(properties, &property);
    QelSessionPropertyDestruct(&property);
    if (!appended) return nullptr;
  }
  return properties;
}
