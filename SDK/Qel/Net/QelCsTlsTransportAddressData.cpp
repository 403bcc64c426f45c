#include "Net/QelCsTlsTransportAddressData.h"

#include "Net/Private/QelCsTlsTransportOpenSslPrivate.h"
#include "Utils/QelBase64.h"

#include <cstring>

namespace {

QelString QelCsTlsTransportAddressData::*const kStrings[] = {
    &QelCsTlsTransportAddressData::certificate,
    &QelCsTlsTransportAddressData::privateKey,
    &QelCsTlsTransportAddressData::privateKeyPassword,
    &QelCsTlsTransportAddressData::authorityString,
    &QelCsTlsTransportAddressData::authorityList,
    &QelCsTlsTransportAddressData::hostName,
    &QelCsTlsTransportAddressData::cipherList,
    &QelCsTlsTransportAddressData::pskIdentity,
    &QelCsTlsTransportAddressData::pskHint,
};
constexpr QelSizeT kStringCount = sizeof kStrings / sizeof kStrings[0];

}  // namespace

QelCsTlsTransportAddressData* QelCsTlsTransportAddressDataConstruct(QelCsTlsTransportAddressData* data,
                                                                    QelAllocator* allocator) {
  for (QelSizeT i = 0; i < kStringCount; ++i) {
    if (QelStringConstructDefault(&(data->*kStrings[i]), allocator) == nullptr) {
      while (i-- > 0) QelStringDestruct(&(data->*kStrings[i]));
      return nullptr;
    }
  }
  std::memset(&data->baseAddress, 0, sizeof data->baseAddress);
  QelDataBufferConstruct(&data->preSharedKey, 0, allocator);
  data->requireClientCertificate = 0;
  data->verifyServerCertificate = 0;
  data->checkHostName = 0;
  data->tls12Only = 0;
  data->startPlain = 0;
  data->allocator = allocator;
  return data;
}

QelCsTlsTransportAddressData* QelCsTlsTransportAddressDataConstructCopy(QelCsTlsTransportAddressData* data,
                                                                        const QelCsTlsTransportAddressData* source) {
  if (QelCsTlsTransportAddressDataConstruct(data, source->allocator) == nullptr) return nullptr;
  QelBool copied = true;
  for (QelString QelCsTlsTransportAddressData::*member : kStrings) {
    copied = copied && QelStringAssign(&(data->*member), &(source->*member)) != nullptr;
  }
  if (copied && source->baseAddress.plugIn != nullptr) {
    copied = QelCsTlsTransportAddressDataSetBaseAddress(data, source->baseAddress.plugIn, &source->baseAddress);
  }
  const QelUint keyLength = source->preSharedKey.length;
  if (copied && keyLength != 0) {
    copied = QelDataBufferReserveEmpty(&data->preSharedKey, keyLength, data->allocator);
    if (copied) {
      std::memcpy(data->preSharedKey.data, source->preSharedKey.data, keyLength);
      data->preSharedKey.length = keyLength;
    }
  }
  if (!copied) {
    QelCsTlsTransportAddressDataDestruct(data);
    return nullptr;
  }
  data->requireClientCertificate = source->requireClientCertificate;
  data->verifyServerCertificate = source->verifyServerCertificate;
  data->checkHostName = source->checkHostName;
  data->tls12Only = source->tls12Only;
  data->startPlain = source->startPlain;
  return data;
}

QelBool QelCsTlsTransportAddressDataSetHostFromAddressText(QelCsTlsTransportAddressData* data, const char* text) {
  const char* closing = text[0] == '[' ? std::strchr(text, ']') : nullptr;
  const char* separator = std::strchr(closing != nullptr ? closing : text, ':');
  // More than one colon without brackets is a bare IPv6 literal, not a port.
  if (closing == nullptr && separator != nullptr && std::strchr(separator + 1, ':') != nullptr) separator = nullptr;
  const QelSizeT length = separator != nullptr ? static_cast<QelSizeT>(separator - text) : std::strlen(text);
  return QelStringAssignCStrLen(&data->hostName, text, length) != nullptr;
}

QelBool QelCsTlsTransportAddressDataSetBaseAddress(QelCsTlsTransportAddressData* data, QelTransport* transport,
                                                   const QelTransportAddress* address) {
  if (data->baseAddress.plugIn != nullptr) QelTransportAddressDestruct(&data->baseAddress);
  const QelBool made = address != nullptr ? QelTransportAddressConstructCopy(&data->baseAddress, address) != nullptr
                                          : QelTransportAddressConstruct(&data->baseAddress, transport) != nullptr;
  if (!made) data->baseAddress.plugIn = nullptr;
  return made;
}

void QelCsTlsTransportAddressDataDestruct(QelCsTlsTransportAddressData* data) {
  if (data->baseAddress.plugIn != nullptr) QelTransportAddressDestruct(&data->baseAddress);
  QelDataBufferDestruct(&data->preSharedKey);
  for (QelString QelCsTlsTransportAddressData::*member : kStrings) QelStringDestruct(&(data->*member));
}

namespace {

// Assigns, or empties for null.
QelBool AssignOrClear(QelString* target, const QelString* value) {
  if (value == nullptr) return QelStringAssignCStr(target, "") != nullptr;
  return QelStringAssign(target, value) != nullptr;
}

QelBool Step(QelBool done, const char* failure) {
  if (!done) QEL_CSTLS_LOG(QEL_LOGLEVEL_Error, "%s", failure);
  return done;
}

}  // namespace

QelBool QelCsTlsTransportAddressDataSetTlsInfo(QelCsTlsTransportAddressData* data, const QelString* certificate,
                                               const QelString* privateKey, const QelString* password,
                                               const QelString* authorityList, const QelString* authorityString,
                                               QelUint8 requireClientCertificate, QelUint8 verifyServerCertificate) {
  if (certificate != nullptr && privateKey == nullptr) {
    return Step(false, "TlsTransportAddressSetTlsInfo: Failed - private key required with certificate.");
  }
  if (!Step(AssignOrClear(&data->certificate, certificate),
            "TlsTransportAddressSetTlsInfo: StringAssign failed for certificate.") ||
      !Step(AssignOrClear(&data->privateKey, certificate != nullptr ? privateKey : nullptr),
            "TlsTransportAddressSetTlsInfo: StringAssign failed for private key.") ||
      !Step(AssignOrClear(&data->privateKeyPassword, certificate != nullptr ? password : nullptr),
            "TlsTransportAddressSetTlsInfo: StringAssign failed for private key password.")) {
    return false;
  }
  if (authorityList == nullptr && (requireClientCertificate || verifyServerCertificate)) {
    return Step(false,
                "TlsTransportAddressSetTlsInfo: Failed - authority list required when remote certificate required.");
  }
  if (!Step(AssignOrClear(&data->authorityList, authorityList),
            "TlsTransportAddressSetTlsInfo: StringAssign failed for authority list.") ||
      !Step(AssignOrClear(&data->authorityString, authorityString),
            "TlsTransportAddressSetTlsInfo: StringAssign failed for authority string.")) {
    return false;
  }
  data->requireClientCertificate = requireClientCertificate;
  data->verifyServerCertificate = verifyServerCertificate;
  return true;
}

QelBool QelCsTlsTransportAddressDataSetCipherList(QelCsTlsTransportAddressData* data, const QelString* cipherList) {
  return Step(AssignOrClear(&data->cipherList, cipherList),
              "TlsTransportAddressSetTlsCipherList: StringAssign failed for cipher list.");
}

QelBool QelCsTlsTransportAddressDataSetPreSharedKey(QelCsTlsTransportAddressData* data, const QelString* key,
                                                    const QelString* identity, const QelString* hint) {
  if (key == nullptr) {
    data->preSharedKey.length = 0;
    return AssignOrClear(&data->pskIdentity, nullptr) && AssignOrClear(&data->pskHint, nullptr);
  }
  if (!Step(AssignOrClear(&data->pskIdentity, identity),
            "TlsTransportAddressSetTlsPreSharedKey: StringAssign failed for pskIdentity.") ||
      !Step(AssignOrClear(&data->pskHint, hint),
            "TlsTransportAddressSetTlsPreSharedKey: StringAssign failed for pskHint.")) {
    return false;
  }
  data->preSharedKey.length = 0;
  if (QelStringIsEmpty(key)) return true;
  const QelSizeT room = QelStringLength(key) / 4 * 3 + 1;
  if (!QelDataBufferReserveEmpty(&data->preSharedKey, room, data->allocator)) {
    return Step(false, "TlsTransportAddressSetTlsPreSharedKey: EnsureExclusiveCapacity failed for preSharedKey.");
  }
  QelSizeT length = 0;
  if (!QelBase64Decode(QelStringCStr(key), data->preSharedKey.data, &length)) {
    data->preSharedKey.length = 0;
    return Step(false, "TlsTransportAddressSetTlsPreSharedKey: QelBase64Decode failed for preSharedKey.");
  }
  data->preSharedKey.length = static_cast<QelUint>(length);
  return true;
}
