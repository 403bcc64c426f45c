// A media line of the fake codec for programs without the test framework
// (fuzz targets, benchmarks): plain RTP with the product's extensions, RTP
// and RTCP on loopback ports the kernel picks.
#pragma once

#include "Media/QelMediaDescription.h"
#include "Media/QelMediaProductCapabilities.h"
#include "Net/QelTransportAddress.h"

// False when a part of the line cannot be made.
inline bool QelFakeCodecBuildLine(QelMediaDescription* line, QelTransport* transport, QelMediaType type,
                                  QelAllocator* allocator) {
  QelMediaDescriptionConstruct(line, 1, type, QEL_MEDIAPROFILE_Avpf, allocator);
  QelMediaCodec codec;
  if (QelMediaCodecCreate(&codec, type, type == QEL_MEDIATYPE_Audio ? "FAKEA" : "FAKEV", allocator) == nullptr) {
    return false;
  }
  codec.object->clockRate = type == QEL_MEDIATYPE_Audio ? 48000 : 90000;
  bool built = QelMediaDescriptionAddCodec(line, &codec);
  QelMediaCodecDestruct(&codec);
  QelVector_QelTransportAddress addresses;
  QelVector_QelTransportAddressConstructDefault(&addresses, allocator);
  QelTransportAddress any;
  built = built && QelTransportAddressConstructFromString(&any, transport, "127.0.0.1:0", 11) != nullptr;
  if (built) {
    QelVector_QelTransportAddressPushBack(&addresses, &any);
    QelTransportAddressDestruct(&any);
  }
  for (QelMediaComponentKind kind : {QEL_MEDIACOMPONENTKIND_Rtp, QEL_MEDIACOMPONENTKIND_Rtcp}) {
    QelMediaComponent component;
    QelMediaComponentConstruct(&component, kind, &addresses, allocator);
    built = built && QelVector_QelMediaComponentPushBack(&line->components, &component);
    QelMediaComponentDestruct(&component);
  }
  QelVector_QelTransportAddressDestruct(&addresses);
  line->extensionHeadersEnabled = 1;
  return built && QelMediaDescriptionAddProductExtensions(line, allocator);
}
