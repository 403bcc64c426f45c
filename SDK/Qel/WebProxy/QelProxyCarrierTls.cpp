#include "WebProxy/Private/QelProxyCarrierTls.h"

namespace qel::webproxy {

bool StartCarrierTls(QelTransport* base, QelAllocator* allocator, QelCsTlsTransport** tls, QelTransport** carrier) {
  auto* built = static_cast<QelCsTlsTransport*>(QelAllocatorAllocate(allocator, sizeof(QelCsTlsTransport)));
  if (built == nullptr) return false;
  // Without a timer manager: no accept list is checked, as nothing listens.
  if (QelCsTlsTransportConstruct(built, nullptr, base, nullptr, allocator) == nullptr) {
    QelAllocatorDeallocate(allocator, built, sizeof *built);
    return false;
  }
  *tls = built;
  *carrier = QelCsTlsTransportGetBase(built);
  return true;
}

void StopCarrierTls(QelCsTlsTransport** tls, QelAllocator* allocator) {
  if (*tls == nullptr) return;
  QelCsTlsTransportDestruct(*tls);
  QelAllocatorDeallocate(allocator, *tls, sizeof **tls);
  *tls = nullptr;
}

bool ApplyCarrierTlsSettings(QelTransportAddress* address, const CarrierTlsSettings& settings) {
  const bool applied = settings.caGiven ? QelCsTlsTransportAddressSetTlsInfo(address, nullptr, nullptr, nullptr,
                                                                             settings.caList, settings.caString, 0, 1)
                                        : QelCsTlsTransportAddressSetTlsInfo(address, nullptr, nullptr, nullptr,
                                                                             nullptr, nullptr, 0, 0) &&
                                              QelCsTlsTransportAddressSetTlsCipherList(address, settings.cipherList);
  if (!applied) return false;
  if (settings.caGiven) QelCsTlsTransportAddressEnableHostNameCheck(address);
  QelCsTlsTransportAddressSetTls12Only(address, settings.tls12Only);
  return true;
}

}  // namespace qel::webproxy
