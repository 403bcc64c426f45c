#include "Net/QelTransportAddress.h"

#include "Net/Private/QelNetLog.h"
#include "Net/QelTransportPlugIn.h"
#include "Os/QelCStr.h"
#include "Os/QelElementTraits.h"
#include "Os/QelVectorDefine.h"

#include <cstring>

namespace {

constexpr QelUint kPortRangeFlags = QEL_TRANSPORTADDRESS_HAS_MINPORT | QEL_TRANSPORTADDRESS_HAS_MAXPORT;

void Initialise(QelTransportAddress* address, QelTransport* transport) {
  std::memset(address, 0, sizeof *address);
  address->plugIn = transport;
  address->flags = kPortRangeFlags;
  address->minPort = 0;
  address->maxPort = 65535;
  address->state = QEL_TRANSPORTADDRESSSTATE_Valid;
}

const QelTransportPlugIn* TableOf(const QelTransportAddress* address) { return address->plugIn->table; }

bool Has(const QelTransportAddress* address, QelUint bit) { return (address->flags & bit) != 0; }

const char* const kTransportAddressTypeNames[] = {"host", "srflx", "prflx", "relay"};
const char* const kStateNames[] = {"valid", "pending", "invalid", "duplicate"};
const char* const kModeNames[] = {"act", "pass", "so"};

template <QelSizeT N>
const char* NameOf(const char* const (&names)[N], QelUint value, const char* invalid) {
  return value >= 1 && value <= N ? names[value - 1] : invalid;
}

template <QelSizeT N>
bool ValueOf(const char* const (&names)[N], const char* text, QelUint* value) {
  for (QelSizeT i = 0; i < N; ++i) {
    if (QelCStrCompareNoCase(names[i], text) == 0) {
      *value = static_cast<QelUint>(i + 1);
      return true;
    }
  }
  return false;
}

}  // namespace

template <>
struct qel::ElementTraits<QelTransportAddress> {
  static constexpr bool kPlain = false;
  static bool ConstructCopy(QelTransportAddress* destination, const QelTransportAddress* source) {
    return QelTransportAddressConstructCopy(destination, source) != nullptr;
  }
  static bool Assign(QelTransportAddress* destination, const QelTransportAddress* source) {
    return QelTransportAddressAssign(destination, source) != nullptr;
  }
  static void Destruct(QelTransportAddress* address) { QelTransportAddressDestruct(address); }
};

QEL_VECTOR_DEFINE(QelTransportAddress)

QelTransportAddress* QelTransportAddressConstruct(QelTransportAddress* address, QelTransport* transport) {
  Initialise(address, transport);
  const QelTransportPlugIn* table = transport->table;
  if (table->InitAddress != nullptr && !table->InitAddress(transport, address)) {
    QelTransportAddressDestruct(address);
    return nullptr;
  }
  return address;
}

QelTransportAddress* QelTransportAddressConstructFromSocketAddress(QelTransportAddress* address,
                                                                   QelTransport* transport,
                                                                   const QelSocketAddress* socketAddress) {
  Initialise(address, transport);
  const QelTransportPlugIn* table = transport->table;
  if (table->ConstructAddressFromSocketAddress == nullptr) {
    QelTransportAddressSetSocketAddress(address, socketAddress);
    return address;
  }
  if (table->ConstructAddressFromSocketAddress(transport, address, socketAddress)) return address;
  QelTransportAddressDestruct(address);
  return nullptr;
}

QelTransportAddress* QelTransportAddressConstructFromString(QelTransportAddress* address, QelTransport* transport,
                                                            const char* text, QelSizeT length) {
  Initialise(address, transport);
  const QelTransportPlugIn* table = transport->table;
  if (table->ConstructAddressFromString != nullptr) {
    if (table->ConstructAddressFromString(transport, address, text, length)) return address;
    QelTransportAddressDestruct(address);
    return nullptr;
  }
  if (length == 0) return address;
  QelSocketAddress socketAddress;
  if (QelSocketAddressConstructFromStringLen(&socketAddress, text, length) == nullptr) return nullptr;
  QelTransportAddressSetSocketAddress(address, &socketAddress);
  return address;
}

QelTransportAddress* QelTransportAddressConstructCopy(QelTransportAddress* destination,
                                                      const QelTransportAddress* source) {
  Initialise(destination, source->plugIn);
  destination->flags = source->flags & ~QEL_TRANSPORTADDRESS_HAS_PLUGINDATA;
  if (Has(source, QEL_TRANSPORTADDRESS_HAS_SOCKETADDRESS)) destination->socketAddress = source->socketAddress;
  if (Has(source, QEL_TRANSPORTADDRESS_HAS_CONNECTIONMODE)) destination->connectionMode = source->connectionMode;
  if (Has(source, QEL_TRANSPORTADDRESS_HAS_FOUNDATION) &&
      QelStringConstructCopy(&destination->foundation, &source->foundation) == nullptr) {
    destination->flags = 0;
    return nullptr;
  }
  if (Has(source, QEL_TRANSPORTADDRESS_HAS_BASEADDRESS)) destination->baseAddress = source->baseAddress;
  if (Has(source, QEL_TRANSPORTADDRESS_HAS_PRIORITY)) destination->priority = source->priority;
  if (Has(source, QEL_TRANSPORTADDRESS_HAS_TYPE)) destination->type = source->type;
  if (Has(source, QEL_TRANSPORTADDRESS_HAS_MINPORT)) destination->minPort = source->minPort;
  if (Has(source, QEL_TRANSPORTADDRESS_HAS_MAXPORT)) destination->maxPort = source->maxPort;
  destination->state = source->state;
  if (Has(source, QEL_TRANSPORTADDRESS_HAS_PLUGINDATA)) {
    // Data only the owning transport can copy; without its copy operation the
    // data stays behind rather than being shared by two owners.
    QelTransport* transport = source->plugIn;
    const QelTransportPlugIn* table = TableOf(source);
    if (table->CopyAddressPlugInData != nullptr &&
        !table->CopyAddressPlugInData(transport, destination, source, source->plugInData)) {
      QEL_NET_LOG(QEL_LOGLEVEL_Error, TransportCategory, "Transport plug-in %s CopyAddressPlugInData method failed",
                  table->GetPlugInName(transport));
      if (Has(destination, QEL_TRANSPORTADDRESS_HAS_FOUNDATION)) QelStringDestruct(&destination->foundation);
      destination->flags = 0;
      return nullptr;
    }
  }
  return destination;
}

QelTransportAddress* QelTransportAddressAssign(QelTransportAddress* destination, const QelTransportAddress* source) {
  if (destination == source) return destination;
  QelTransportAddressDestruct(destination);
  return QelTransportAddressConstructCopy(destination, source);
}

void QelTransportAddressDestruct(QelTransportAddress* address) {
  if (Has(address, QEL_TRANSPORTADDRESS_HAS_PLUGINDATA) && TableOf(address)->DestroyAddressPlugInData != nullptr) {
    TableOf(address)->DestroyAddressPlugInData(address->plugIn, address, address->plugInData);
  }
  if (Has(address, QEL_TRANSPORTADDRESS_HAS_FOUNDATION)) QelStringDestruct(&address->foundation);
  address->flags = 0;
}

char* QelTransportAddressGetAddressAsStr(const QelTransportAddress* address, char* buffer, QelSizeT size) {
  QelTransport* transport = address->plugIn;
  if (transport != nullptr && transport->table->GetAddressAsStr != nullptr) {
    return transport->table->GetAddressAsStr(transport, address, buffer, size);
  }
  if (Has(address, QEL_TRANSPORTADDRESS_HAS_SOCKETADDRESS)) {
    return QelSocketAddressToString(&address->socketAddress, buffer, size);
  }
  if (size != 0) buffer[0] = '\0';
  return nullptr;
}

QelBool QelTransportAddressSetFoundation(QelTransportAddress* address, const char* foundation,
                                         QelAllocator* allocator) {
  if (Has(address, QEL_TRANSPORTADDRESS_HAS_FOUNDATION)) {
    if (address->foundation.allocator == allocator) {
      return QelStringAssignCStr(&address->foundation, foundation) != nullptr;
    }
    QelStringDestruct(&address->foundation);
  }
  if (QelStringConstructCStr(&address->foundation, foundation, allocator) == nullptr) {
    address->flags &= ~QEL_TRANSPORTADDRESS_HAS_FOUNDATION;
    return false;
  }
  address->flags |= QEL_TRANSPORTADDRESS_HAS_FOUNDATION;
  return true;
}

void QelTransportAddressSetPriority(QelTransportAddress* address, QelUint priority) {
  address->priority = priority;
  address->flags |= QEL_TRANSPORTADDRESS_HAS_PRIORITY;
}

void QelTransportAddressSetType(QelTransportAddress* address, QelUint type) {
  address->type = type;
  address->flags |= QEL_TRANSPORTADDRESS_HAS_TYPE;
}

void QelTransportAddressSetConnectionMode(QelTransportAddress* address, QelUint mode) {
  address->connectionMode = mode;
  address->flags |= QEL_TRANSPORTADDRESS_HAS_CONNECTIONMODE;
}

void QelTransportAddressSetBaseAddress(QelTransportAddress* address, const QelSocketAddress* baseAddress) {
  address->baseAddress = *baseAddress;
  address->flags |= QEL_TRANSPORTADDRESS_HAS_BASEADDRESS;
}

void QelTransportAddressSetSocketAddress(QelTransportAddress* address, const QelSocketAddress* socketAddress) {
  address->socketAddress = *socketAddress;
  address->flags |= QEL_TRANSPORTADDRESS_HAS_SOCKETADDRESS;
}

void QelTransportAddressSetState(QelTransportAddress* address, QelUint state) { address->state = state; }

QelBool QelTransportAddressSetPlugInData(QelTransportAddress* address, void* plugInData) {
  if (Has(address, QEL_TRANSPORTADDRESS_HAS_PLUGINDATA) && TableOf(address)->DestroyAddressPlugInData != nullptr) {
    TableOf(address)->DestroyAddressPlugInData(address->plugIn, address, address->plugInData);
  }
  address->plugInData = plugInData;
  address->flags |= QEL_TRANSPORTADDRESS_HAS_PLUGINDATA;
  return true;
}

void QelTransportAddressSetMinPort(QelTransportAddress* address, QelUint16 port) {
  address->minPort = port;
  address->flags |= QEL_TRANSPORTADDRESS_HAS_MINPORT;
}

void QelTransportAddressSetMaxPort(QelTransportAddress* address, QelUint16 port) {
  address->maxPort = port;
  address->flags |= QEL_TRANSPORTADDRESS_HAS_MAXPORT;
}

void QelTransportAddressSetDefaultCandidate(QelTransportAddress* address, QelBool value) {
  if (value) {
    address->flags |= QEL_TRANSPORTADDRESS_DEFAULT_CANDIDATE;
  } else {
    address->flags &= ~QEL_TRANSPORTADDRESS_DEFAULT_CANDIDATE;
  }
}

const QelSocketAddress* QelTransportAddressGetSocketAddress(const QelTransportAddress* address) {
  return Has(address, QEL_TRANSPORTADDRESS_HAS_SOCKETADDRESS) ? &address->socketAddress : nullptr;
}
const QelString* QelTransportAddressGetFoundation(const QelTransportAddress* address) {
  return Has(address, QEL_TRANSPORTADDRESS_HAS_FOUNDATION) ? &address->foundation : nullptr;
}
const QelUint* QelTransportAddressGetPriority(const QelTransportAddress* address) {
  return Has(address, QEL_TRANSPORTADDRESS_HAS_PRIORITY) ? &address->priority : nullptr;
}
const QelUint* QelTransportAddressGetType(const QelTransportAddress* address) {
  return Has(address, QEL_TRANSPORTADDRESS_HAS_TYPE) ? &address->type : nullptr;
}
const QelUint* QelTransportAddressGetConnectionMode(const QelTransportAddress* address) {
  return Has(address, QEL_TRANSPORTADDRESS_HAS_CONNECTIONMODE) ? &address->connectionMode : nullptr;
}
const QelSocketAddress* QelTransportAddressGetBaseAddress(const QelTransportAddress* address) {
  return Has(address, QEL_TRANSPORTADDRESS_HAS_BASEADDRESS) ? &address->baseAddress : nullptr;
}
void* QelTransportAddressGetPlugInData(const QelTransportAddress* address) {
  return Has(address, QEL_TRANSPORTADDRESS_HAS_PLUGINDATA) ? address->plugInData : nullptr;
}
QelUint QelTransportAddressGetState(const QelTransportAddress* address) { return address->state; }
QelUint16 QelTransportAddressGetMinPort(const QelTransportAddress* address) {
  return Has(address, QEL_TRANSPORTADDRESS_HAS_MINPORT) ? address->minPort : 0;
}
QelUint16 QelTransportAddressGetMaxPort(const QelTransportAddress* address) {
  return Has(address, QEL_TRANSPORTADDRESS_HAS_MAXPORT) ? address->maxPort : 65535;
}
QelBool QelTransportAddressGetDefaultCandidate(const QelTransportAddress* address) {
  return Has(address, QEL_TRANSPORTADDRESS_DEFAULT_CANDIDATE);
}

const char* QelTransportAddressTypeToString(QelUint type) {
  return NameOf(kTransportAddressTypeNames, type, "xxx-invalid-transport-address-type");
}
QelBool QelTransportAddressTypeFromString(const char* text, QelUint* type) {
  return ValueOf(kTransportAddressTypeNames, text, type);
}
const char* QelTransportAddressStateToString(QelUint state) {
  return NameOf(kStateNames, state, "xxx-invalid-transport-address-state");
}
const char* QelTransportConnectionModeToString(QelUint mode) {
  return NameOf(kModeNames, mode, "xxx-invalid-transport-connection-mode");
}
QelBool QelTransportConnectionModeFromString(const char* text, QelUint* mode) {
  return ValueOf(kModeNames, text, mode);
}
