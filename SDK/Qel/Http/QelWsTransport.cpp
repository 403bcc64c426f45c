// The transport record, its table and its addresses.
#include "Http/QelWsTransport.h"

#include "Http/Private/QelWsTransportPrivate.h"
#include "Net/QelTransportCalls.h"

#include <cstring>

namespace {

QelWsTransport* TransportOf(QelTransport* transport) { return reinterpret_cast<QelWsTransport*>(transport); }

QelWsTransportAddressData* NewAddressData(QelAllocator* allocator, const char* uri, QelSizeT length) {
  auto* data =
      static_cast<QelWsTransportAddressData*>(QelAllocatorAllocate(allocator, sizeof(QelWsTransportAddressData)));
  if (data == nullptr) return nullptr;
  std::memset(data, 0, sizeof *data);
  data->allocator = allocator;
  QelStringConstructDefault(&data->subprotocol, allocator);
  if (QelStringConstructCStrLen(&data->resourceUri, uri, length, allocator) == nullptr) {
    QelAllocatorDeallocate(allocator, data, sizeof *data);
    return nullptr;
  }
  return data;
}

void DeleteAddressData(QelWsTransportAddressData* data) {
  QelAllocator* allocator = data->allocator;
  if (data->hasBaseLocalAddress) QelTransportAddressDestruct(&data->baseLocalAddress);
  QelStringDestruct(&data->subprotocol);
  QelStringDestruct(&data->resourceUri);
  QelAllocatorDeallocate(allocator, data, sizeof *data);
}

bool Attach(QelTransportAddress* address, QelWsTransportAddressData* data) {
  if (data == nullptr) return false;
  if (QelTransportAddressSetPlugInData(address, data)) return true;
  DeleteAddressData(data);
  return false;
}

QelBool InitAddress(QelTransport* transport, QelTransportAddress* address) {
  return Attach(address, NewAddressData(TransportOf(transport)->allocator, "", 0));
}

// Nothing is resolved here: the text is the resource URI.
QelBool ConstructAddressFromString(QelTransport* transport, QelTransportAddress* address, const char* text,
                                   QelSizeT length) {
  return Attach(address, NewAddressData(TransportOf(transport)->allocator, text, length));
}

QelBool CopyAddressPlugInData(QelTransport*, QelTransportAddress* destination, const QelTransportAddress*,
                              const void* sourcePlugInData) {
  const auto* source = static_cast<const QelWsTransportAddressData*>(sourcePlugInData);
  QelWsTransportAddressData* copy =
      NewAddressData(source->allocator, QelStringCStr(&source->resourceUri), QelStringLength(&source->resourceUri));
  if (copy == nullptr) return false;
  bool copied = QelStringAssign(&copy->subprotocol, &source->subprotocol) != nullptr;
  if (copied && source->hasBaseLocalAddress) {
    copied = QelTransportAddressConstructCopy(&copy->baseLocalAddress, &source->baseLocalAddress) != nullptr;
    copy->hasBaseLocalAddress = copied;
  }
  copy->text = source->text;
  copy->hasSubprotocol = source->hasSubprotocol;
  copy->baseLocalAddressSet = source->baseLocalAddressSet;
  copy->subprotocolSet = source->subprotocolSet;
  copy->textSet = source->textSet;
  if (!copied) {
    DeleteAddressData(copy);
    return false;
  }
  return Attach(destination, copy);
}

void DestroyAddressPlugInData(QelTransport*, QelTransportAddress*, void* plugInData) {
  DeleteAddressData(static_cast<QelWsTransportAddressData*>(plugInData));
}

char* GetAddressAsStr(QelTransport*, const QelTransportAddress* address, char* buffer, QelSizeT size) {
  if (size == 0) return nullptr;
  const auto* data = static_cast<const QelWsTransportAddressData*>(QelTransportAddressGetPlugInData(address));
  const char* text = data != nullptr ? QelStringCStr(&data->resourceUri) : "";
  const QelSizeT length = data != nullptr ? QelStringLength(&data->resourceUri) : 0;
  const QelSizeT kept = length < size - 1 ? length : size - 1;
  std::memcpy(buffer, text, kept);
  buffer[kept] = '\0';
  return buffer;
}

const char* GetAddressType(QelTransport*) { return "WS"; }
const char* GetPlugInName(QelTransport* transport) { return QelStringCStr(&TransportOf(transport)->plugInName); }
QelBool Yes(QelTransport*) { return true; }
QelBool No(QelTransport*) { return false; }

const QelTransportPlugIn kTransportTable = {
    qel::http::WsTransportCreateSocket,
    nullptr,
    qel::http::WsTransportDestroySocket,
    InitAddress,
    nullptr,
    ConstructAddressFromString,
    CopyAddressPlugInData,
    DestroyAddressPlugInData,
    GetAddressAsStr,
    GetAddressType,
    GetPlugInName,
    Yes,
    No,
    Yes,
    No,
};

}  // namespace

QelWsTransport* QelWsTransportConstruct(QelWsTransport* transport, QelTransport* baseTransport,
                                        const QelTransportAddress* baseLocalAddress, const char* defaultSubprotocol,
                                        QelBool defaultText, QelAllocator* allocator) {
  transport->base.table = &kTransportTable;
  transport->baseTransport = baseTransport;
  transport->allocator = allocator;
  transport->defaultText = defaultText;
  transport->hasDefaultSubprotocol = defaultSubprotocol != nullptr;
  if (QelStringConstructFormat(&transport->plugInName, allocator, "WS/%s", QelTransportGetPlugInName(baseTransport)) ==
      nullptr) {
    return nullptr;
  }
  if (QelStringConstructCStr(&transport->defaultSubprotocol, defaultSubprotocol != nullptr ? defaultSubprotocol : "",
                             allocator) == nullptr) {
    QelStringDestruct(&transport->plugInName);
    return nullptr;
  }
  bool made;
  if (baseLocalAddress != nullptr) {
    made = QelTransportAddressConstructCopy(&transport->baseLocalAddress, baseLocalAddress) != nullptr;
  } else {
    made = QelTransportAddressConstruct(&transport->baseLocalAddress, baseTransport) != nullptr;
    if (made) QelTransportAddressSetConnectionMode(&transport->baseLocalAddress, QEL_TRANSPORTCONNECTIONMODE_Act);
  }
  if (made) return transport;
  QelStringDestruct(&transport->defaultSubprotocol);
  QelStringDestruct(&transport->plugInName);
  return nullptr;
}

void QelWsTransportDestruct(QelWsTransport* transport) {
  QelTransportAddressDestruct(&transport->baseLocalAddress);
  QelStringDestruct(&transport->defaultSubprotocol);
  QelStringDestruct(&transport->plugInName);
}

QelBool QelWsTransportAddressSetLocalAddress(QelWsTransportAddressData* data, const QelTransportAddress* address) {
  if (data->hasBaseLocalAddress) QelTransportAddressDestruct(&data->baseLocalAddress);
  data->hasBaseLocalAddress = false;
  data->baseLocalAddressSet = true;
  if (address == nullptr) return true;
  data->hasBaseLocalAddress = QelTransportAddressConstructCopy(&data->baseLocalAddress, address) != nullptr;
  return data->hasBaseLocalAddress;
}

QelBool QelWsTransportAddressSetSubprotocol(QelWsTransportAddressData* data, const char* subprotocol) {
  data->subprotocolSet = true;
  data->hasSubprotocol = false;
  if (QelStringAssignCStr(&data->subprotocol, subprotocol != nullptr ? subprotocol : "") == nullptr) return false;
  data->hasSubprotocol = subprotocol != nullptr;
  return true;
}

void QelWsTransportAddressSetText(QelWsTransportAddressData* data, QelBool text) {
  data->text = text;
  data->textSet = true;
}
