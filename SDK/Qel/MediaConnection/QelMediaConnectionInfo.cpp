// Connection-information records: the addresses and the interface one
// component of a connection runs over.
#include "MediaConnection/QelMediaConnection.h"
#include "Net/QelNetworkInterface.h"
#include "Net/QelTransportCalls.h"
#include "Os/QelElementTraits.h"
#include "Os/QelVectorDefine.h"

#include <iterator>

namespace {

// Room for a printed transport address.
constexpr QelSizeT kAddressTextSize = 256;

// The record's texts, constructed, copied and destroyed together.
constexpr QelString QelMediaConnectionInfo::*kTexts[] = {
    &QelMediaConnectionInfo::localAddressText,       &QelMediaConnectionInfo::secondRemoteAddressText,
    &QelMediaConnectionInfo::secondLocalAddressText, &QelMediaConnectionInfo::remoteAddressText,
    &QelMediaConnectionInfo::interfaceName,          &QelMediaConnectionInfo::addressTypeName,
    &QelMediaConnectionInfo::transportName,
};

void DestructTexts(QelMediaConnectionInfo* info, QelSizeT count) {
  while (count > 0) QelStringDestruct(&(info->*kTexts[--count]));
}

bool ConstructTexts(QelMediaConnectionInfo* info, const QelMediaConnectionInfo* source, QelAllocator* allocator) {
  for (QelSizeT i = 0; i < std::size(kTexts); ++i) {
    QelString* text = &(info->*kTexts[i]);
    const bool ok = source != nullptr ? QelStringConstructCopy(text, &(source->*kTexts[i])) != nullptr
                                      : QelStringConstructDefault(text, allocator) != nullptr;
    if (!ok) {
      DestructTexts(info, i);
      return false;
    }
  }
  return true;
}

// Prints the address into the text and copies its socket address when it
// has one; false when the text cannot be stored.
bool SetAddress(const QelTransportAddress* address, QelString* text, QelSocketAddress* socketAddress,
                QelUint8* present) {
  char printed[kAddressTextSize];
  QelTransportAddressGetAddressAsStr(address, printed, sizeof printed);
  if (QelStringAssignCStr(text, printed) == nullptr) return false;
  const QelSocketAddress* own = QelTransportAddressGetSocketAddress(address);
  *present = own != nullptr;
  if (own != nullptr) *socketAddress = *own;
  return true;
}

}  // namespace

template <>
struct qel::ElementTraits<QelMediaConnectionInfo> {
  static constexpr bool kPlain = false;
  static bool ConstructCopy(QelMediaConnectionInfo* destination, const QelMediaConnectionInfo* source) {
    return QelMediaConnectionInfoConstructCopy(destination, source) != nullptr;
  }
  static bool Assign(QelMediaConnectionInfo* destination, const QelMediaConnectionInfo* source) {
    return QelMediaConnectionInfoAssign(destination, source) != nullptr;
  }
  static void Destruct(QelMediaConnectionInfo* info) { QelMediaConnectionInfoDestruct(info); }
};

QEL_VECTOR_DEFINE(QelMediaConnectionInfo)

QEL_PLAIN_ELEMENT(QelMediaConnectionStatistics)
QEL_VECTOR_DEFINE(QelMediaConnectionStatistics)

QelMediaConnectionInfo* QelMediaConnectionInfoConstructDefault(QelMediaConnectionInfo* info, QelInt descriptionId,
                                                               QelInt component, QelInt mediaType, QelBool busy,
                                                               QelAllocator* allocator) {
  if (!ConstructTexts(info, nullptr, allocator)) return nullptr;
  info->descriptionId = descriptionId;
  info->component = component;
  info->mediaType = mediaType;
  info->hasAddresses = 0;
  info->busy = busy;
  info->localAddressPresent = info->secondRemoteAddressPresent = info->secondLocalAddressPresent =
      info->remoteAddressPresent = 0;
  info->localAddress = info->secondRemoteAddress = info->secondLocalAddress = info->remoteAddress = QelSocketAddress{};
  info->interfaceType = QEL_NETWORKINTERFACETYPE_NotApplicable;
  info->allocator = allocator;
  return info;
}

QelMediaConnectionInfo* QelMediaConnectionInfoConstruct(QelMediaConnectionInfo* info, QelInt descriptionId,
                                                        QelInt component, QelInt mediaType,
                                                        const QelTransportAddress* local,
                                                        const QelTransportAddress* remote, QelBool busy,
                                                        QelAllocator* allocator) {
  if (QelMediaConnectionInfoConstructDefault(info, descriptionId, component, mediaType, busy, allocator) == nullptr) {
    return nullptr;
  }
  info->hasAddresses = 1;
  bool ok = SetAddress(local, &info->localAddressText, &info->localAddress, &info->localAddressPresent) &&
            SetAddress(remote, &info->remoteAddressText, &info->remoteAddress, &info->remoteAddressPresent) &&
            QelStringAssignCStr(&info->addressTypeName, QelTransportGetAddressType(local->plugIn)) != nullptr &&
            QelStringAssignCStr(&info->transportName, QelTransportGetPlugInName(local->plugIn)) != nullptr;
  if (ok && info->localAddressPresent) {
    info->interfaceType =
        QelMediaConnectionGetInterfaceType(&info->localAddress.address, &info->interfaceName, allocator);
  }
  if (ok) return info;
  QelMediaConnectionInfoDestruct(info);
  return nullptr;
}

QelBool QelMediaConnectionInfoSetSecondAddresses(QelMediaConnectionInfo* info, const QelTransportAddress* secondLocal,
                                                 const QelTransportAddress* secondRemote) {
  return SetAddress(secondLocal, &info->secondLocalAddressText, &info->secondLocalAddress,
                    &info->secondLocalAddressPresent) &&
         SetAddress(secondRemote, &info->secondRemoteAddressText, &info->secondRemoteAddress,
                    &info->secondRemoteAddressPresent);
}

QelMediaConnectionInfo* QelMediaConnectionInfoConstructCopy(QelMediaConnectionInfo* info,
                                                            const QelMediaConnectionInfo* source) {
  if (!ConstructTexts(info, source, source->allocator)) return nullptr;
  QelMediaConnectionInfo texts = *info;
  *info = *source;
  for (QelString QelMediaConnectionInfo::*text : kTexts) info->*text = texts.*text;
  return info;
}

QelMediaConnectionInfo* QelMediaConnectionInfoAssign(QelMediaConnectionInfo* info,
                                                     const QelMediaConnectionInfo* source) {
  if (info == source) return info;
  for (QelString QelMediaConnectionInfo::*text : kTexts) {
    if (QelStringAssign(&(info->*text), &(source->*text)) == nullptr) return nullptr;
  }
  QelMediaConnectionInfo texts = *info;
  *info = *source;
  for (QelString QelMediaConnectionInfo::*text : kTexts) info->*text = texts.*text;
  info->allocator = texts.allocator;
  return info;
}

void QelMediaConnectionInfoDestruct(QelMediaConnectionInfo* info) { DestructTexts(info, std::size(kTexts)); }

QelUint QelMediaConnectionGetInterfaceType(const QelIpAddress* address, QelString* name, QelAllocator* allocator) {
  QelVector_QelNetworkInterface interfaces;
  QelVector_QelNetworkInterfaceConstructDefault(&interfaces, allocator);
  QelUint type = QEL_NETWORKINTERFACETYPE_NotApplicable;
  if (QelNetworkInterfaceGetInterfaces(&interfaces, allocator)) {
    for (const QelNetworkInterface* entry = interfaces.begin; entry != interfaces.end; ++entry) {
      if (!entry->up || !QelIpAddressEqual(&entry->address.address, address)) continue;
      if (QelStringAssign(name, &entry->name) != nullptr) type = entry->type;
      break;
    }
  }
  QelVector_QelNetworkInterfaceDestruct(&interfaces);
  return type;
}
