// Addresses of the TLS transport: the base transport's address wrapped in
// TLS settings, and the setters through which users fill those settings.
#include "Net/Private/QelCsTlsTransportOpenSslPrivate.h"
#include "Net/Private/QelCsTlsTransportSlots.h"
#include "Net/QelCsTlsTransport.h"
#include "Net/QelTransportCalls.h"

#include <cstring>

namespace qel::cstls {

namespace {

constexpr char kPlugInNamePrefix[] = "QelCsTls/";

}  // namespace

// Any TLS transport's: its plug-in name says so.
QelCsTlsTransportAddressData* SettingsOf(const QelTransportAddress* address) {
  if (address == nullptr || address->plugIn == nullptr) return nullptr;
  const char* name = QelTransportGetPlugInName(address->plugIn);
  if (std::strncmp(name, kPlugInNamePrefix, sizeof kPlugInNamePrefix - 1) != 0) return nullptr;
  return static_cast<QelCsTlsTransportAddressData*>(QelTransportAddressGetPlugInData(address));
}

QelBool MakeAddress(QelCsTlsTransport* transport, QelTransportAddress* address,
                    const QelTransportAddress* baseAddress) {
  if (QelTransportAddressConstruct(address, &transport->base) == nullptr) return false;
  if (QelCsTlsTransportAddressDataSetBaseAddress(SettingsOf(address), transport->baseTransport, baseAddress)) {
    return true;
  }
  QelTransportAddressDestruct(address);
  return false;
}

QelBool InitAddress(QelTransport* transport, QelTransportAddress* address) {
  QelCsTlsTransport* tls = TransportOf(transport);
  return QelCsTlsTransportAddressCreate(address, tls, nullptr, tls->allocator);
}

QelBool AddressFromSocketAddress(QelTransport* transport, QelTransportAddress* address,
                                 const QelSocketAddress* socketAddress) {
  QelCsTlsTransport* tls = TransportOf(transport);
  QelTransportAddress baseAddress;
  if (QelTransportAddressConstructFromSocketAddress(&baseAddress, tls->baseTransport, socketAddress) == nullptr) {
    return false;
  }
  const QelBool made = QelCsTlsTransportAddressCreate(address, tls, &baseAddress, tls->allocator);
  QelTransportAddressDestruct(&baseAddress);
  return made;
}

QelBool AddressFromString(QelTransport* transport, QelTransportAddress* address, const char* text, QelSizeT length) {
  QelCsTlsTransport* tls = TransportOf(transport);
  QelTransportAddress baseAddress;
  if (QelTransportAddressConstructFromString(&baseAddress, tls->baseTransport, text, length) == nullptr) return false;
  const QelBool made = QelCsTlsTransportAddressCreate(address, tls, &baseAddress, tls->allocator);
  QelTransportAddressDestruct(&baseAddress);
  // The name the user gave is the one the server's certificate must carry.
  // On failure the caller's destruction of the address frees the settings.
  return made && QelCsTlsTransportAddressDataSetHostFromAddressText(SettingsOf(address), text);
}

QelBool CopyAddressPlugInData(QelTransport*, QelTransportAddress* destination, const QelTransportAddress*,
                              const void* sourcePlugInData) {
  const auto* source = static_cast<const QelCsTlsTransportAddressData*>(sourcePlugInData);
  QelAllocator* allocator = source->allocator;
  auto* copy =
      static_cast<QelCsTlsTransportAddressData*>(QelAllocatorAllocate(allocator, sizeof(QelCsTlsTransportAddressData)));
  if (copy == nullptr) return false;
  if (QelCsTlsTransportAddressDataConstructCopy(copy, source) == nullptr) {
    QelAllocatorDeallocate(allocator, copy, sizeof *copy);
    return false;
  }
  if (!QelTransportAddressSetPlugInData(destination, copy)) {
    QelCsTlsTransportAddressDataDestruct(copy);
    QelAllocatorDeallocate(allocator, copy, sizeof *copy);
    return false;
  }
  return true;
}

void DestroyAddressPlugInData(QelTransport*, QelTransportAddress*, void* plugInData) {
  auto* settings = static_cast<QelCsTlsTransportAddressData*>(plugInData);
  QelAllocator* allocator = settings->allocator;
  QelCsTlsTransportAddressDataDestruct(settings);
  QelAllocatorDeallocate(allocator, settings, sizeof *settings);
}

char* GetAddressAsStr(QelTransport*, const QelTransportAddress* address, char* buffer, QelSizeT size) {
  const auto* settings = static_cast<const QelCsTlsTransportAddressData*>(QelTransportAddressGetPlugInData(address));
  if (settings != nullptr) return QelTransportAddressGetAddressAsStr(&settings->baseAddress, buffer, size);
  if (size != 0) buffer[0] = '\0';
  return nullptr;
}

}  // namespace qel::cstls

using qel::cstls::SettingsOf;

QelBool QelCsTlsTransportAddressCreate(QelTransportAddress* address, QelCsTlsTransport* transport,
                                       const QelTransportAddress* baseAddress, QelAllocator* allocator) {
  auto* settings =
      static_cast<QelCsTlsTransportAddressData*>(QelAllocatorAllocate(allocator, sizeof(QelCsTlsTransportAddressData)));
  if (settings == nullptr) {
    QEL_CSTLS_LOG(QEL_LOGLEVEL_Error, "TlsTransportAddressCreate: QelAllocatorAllocate failed.");
    return false;
  }
  if (QelCsTlsTransportAddressDataConstruct(settings, allocator) == nullptr) {
    QEL_CSTLS_LOG(QEL_LOGLEVEL_Error, "TlsTransportAddressCreate: Could not construct the setting strings.");
    QelAllocatorDeallocate(allocator, settings, sizeof *settings);
    return false;
  }
  const char* failure = nullptr;
  if (!QelCsTlsTransportAddressDataSetBaseAddress(settings, transport->baseTransport, baseAddress)) {
    failure = "TlsTransportAddressCreate: TransportAddressConstruct failed.";
  } else if (!QelTransportAddressSetPlugInData(address, settings)) {
    failure = "TlsTransportAddressCreate: TransportAddressSetPlugInData failed.";
  }
  if (failure == nullptr) return true;
  QEL_CSTLS_LOG(QEL_LOGLEVEL_Error, "%s", failure);
  QelCsTlsTransportAddressDataDestruct(settings);
  QelAllocatorDeallocate(allocator, settings, sizeof *settings);
  return false;
}

QelBool QelCsTlsTransportAddressSetTlsInfo(QelTransportAddress* address, const QelString* certificate,
                                           const QelString* privateKey, const QelString* password,
                                           const QelString* authorityList, const QelString* authorityString,
                                           QelUint8 requireClientCertificate, QelUint8 verifyServerCertificate) {
  QelCsTlsTransportAddressData* settings = SettingsOf(address);
  return settings != nullptr &&
         QelCsTlsTransportAddressDataSetTlsInfo(settings, certificate, privateKey, password, authorityList,
                                                authorityString, requireClientCertificate, verifyServerCertificate);
}

QelBool QelCsTlsTransportAddressSetTlsCipherList(QelTransportAddress* address, const QelString* cipherList) {
  QelCsTlsTransportAddressData* settings = SettingsOf(address);
  return settings != nullptr && QelCsTlsTransportAddressDataSetCipherList(settings, cipherList);
}

QelBool QelCsTlsTransportAddressSetTlsPreSharedKey(QelTransportAddress* address, const QelString* key,
                                                   const QelString* identity, const QelString* hint) {
  // The address type alone would let another transport registered as "TLS"
  // have its own data read as TLS settings: the plug-in name must agree too.
  if (address == nullptr || address->plugIn == nullptr ||
      std::strcmp(QelTransportGetAddressType(address->plugIn), "TLS") != 0) {
    return false;
  }
  QelCsTlsTransportAddressData* settings = SettingsOf(address);
  return settings != nullptr && QelCsTlsTransportAddressDataSetPreSharedKey(settings, key, identity, hint);
}

void QelCsTlsTransportAddressEnableHostNameCheck(QelTransportAddress* address) {
  QelCsTlsTransportAddressData* settings = SettingsOf(address);
  if (settings != nullptr) settings->checkHostName = 1;
}

void QelCsTlsTransportAddressSetTls12Only(QelTransportAddress* address, QelUint8 tls12Only) {
  QelCsTlsTransportAddressData* settings = SettingsOf(address);
  if (settings != nullptr) settings->tls12Only = tls12Only;
}

void QelCsTlsTransportAddressSetStartPlain(QelTransportAddress* address, QelUint8 startPlain) {
  QelCsTlsTransportAddressData* settings = SettingsOf(address);
  if (settings != nullptr) settings->startPlain = startPlain;
}
