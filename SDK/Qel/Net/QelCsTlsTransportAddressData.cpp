#include "Net/QelCsTlsTransportAddressData.h"

namespace {

QelString QelCsTlsTransportAddressData::*const kStrings[] = {
    &QelCsTlsTransportAddressData::certificate,     &QelCsTlsTransportAddressData::privateKey,
    &QelCsTlsTransportAddressData::privateKeyPassword, &QelCsTlsTransportAddressData::authorityString,
    &QelCsTlsTransportAddressData::authorityList,   &QelCsTlsTransportAddressData::hostName,
    &QelCsTlsTransportAddressData::cipherList,      &QelCsTlsTransportAddressData::pskIdentity,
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
  QelDataBufferConstruct(&data->preSharedKey, 0, allocator);
  data->requireClientCertificate = 0;
  data->verifyServerCertificate = 0;
  data->checkHostName = 0;
  data->tls12Only = 0;
  data->allocator = allocator;
  return data;
}

void QelCsTlsTransportAddressDataDestruct(QelCsTlsTransportAddressData* data) {
  QelDataBufferDestruct(&data->preSharedKey);
  for (QelString QelCsTlsTransportAddressData::*member : kStrings) QelStringDestruct(&(data->*member));
}
