#include "Protocol/QelProtocol.h"

QelProtocolProperty* QelProtocolPropertyConstructFromStrings(QelProtocolProperty* property, const char* name,
                                                             const char* value, QelAllocator* allocator) {
  return QelProtocolPropertyConstructWithNameValueCStr(property, name, value, allocator);
}

QelPair_QelString__QelString* QelPairConstructFromProtocolProperty(QelPair_QelString__QelString* pair,
                                                                   const QelProtocolProperty* property) {
  const QelProtocolPropertyContent* content = QelProtocolPropertyGetContent(property);
  if (content == nullptr) return nullptr;
  // The member strings live with the property's allocator, and so do their copies.
  if (QelStringConstructCopy(&pair->first, QelProtocolPropertyContentGetName(content)) == nullptr) return nullptr;
  if (QelStringConstructCopy(&pair->second, QelProtocolPropertyContentGetValue(content)) == nullptr) {
    QelStringDestruct(&pair->first);
    return nullptr;
  }
  return pair;
}
