// Candidate addresses. The address text is what the owning transport renders
// and parses; the candidate attributes travel as attributes of the element.
#include "Net/QelTransportPlugIn.h"
#include "Session/QelVeruAccessors.h"
#include "Session/QelVeruTransportTranslation.h"
#include "Veru/QelVeru.h"

#include <cstring>

namespace {

// The longest address text the element carries.
constexpr QelSizeT kMaxAddressText = 255;

// Transport addresses number their connection modes from 1, the element
// from 0 ("Active", "Passive", "Simultaneous Open").
constexpr QelUint kFirstConnectionMode = QEL_TRANSPORTCONNECTIONMODE_Act;
constexpr QelUint kLastConnectionMode = QEL_TRANSPORTCONNECTIONMODE_So;

// Renders into `buffer`; false when the text does not fit the element.
bool AddressText(const QelTransportAddress* address, char (&buffer)[kMaxAddressText + 2]) {
  QelTransportAddressGetAddressAsStr(address, buffer, sizeof buffer);
  return std::strlen(buffer) <= kMaxAddressText;
}

bool SocketAddressText(const QelSocketAddress* address, char (&buffer)[kMaxAddressText + 2]) {
  buffer[0] = '\0';
  QelSocketAddressToString(address, buffer, sizeof buffer);
  return std::strlen(buffer) <= kMaxAddressText;
}

bool SetCandidateAttributes(QelTransportAddress* address, const QelVeruAddress* veru, QelAllocator* allocator) {
  if (const char* foundation = QelVeruAddressGetFoundation(veru)) {
    if (!QelTransportAddressSetFoundation(address, foundation, allocator)) return false;
  }
  if (const QelUint* priority = QelVeruAddressGetPriority(veru)) QelTransportAddressSetPriority(address, *priority);
  if (const char* name = QelVeruAddressGetType(veru)) {
    QelUint type;
    if (!QelTransportAddressTypeFromString(name, &type)) return false;
    QelTransportAddressSetType(address, type);
  }
  if (const char* related = QelVeruAddressGetRelated(veru)) {
    QelSocketAddress base;
    if (!QelSocketAddressConstructFromString(&base, related, std::strlen(related))) return false;
    QelTransportAddressSetBaseAddress(address, &base);
  }
  if (const QelVeruConnectionMode* mode = QelVeruAddressGetConnectionMode(veru)) {
    if (*mode > kLastConnectionMode - kFirstConnectionMode) return false;
    QelTransportAddressSetConnectionMode(address, *mode + kFirstConnectionMode);
  }
  if (const QelBool* isDefault = QelVeruAddressGetDefaultAddr(veru))
    QelTransportAddressSetDefaultCandidate(address, *isDefault);
  return true;
}

bool SetVeruAttributes(QelVeruAddress* veru, const QelTransportAddress* address) {
  const QelTransport* transport = address->plugIn;
  if (transport != nullptr && transport->table->GetAddressType != nullptr &&
      QelVeruAddressSetTransportCStr(veru, transport->table->GetAddressType(address->plugIn)) == nullptr)
    return false;
  if (const QelString* foundation = QelTransportAddressGetFoundation(address)) {
    if (QelVeruAddressSetFoundation(veru, foundation) == nullptr) return false;
  }
  if (const QelUint* priority = QelTransportAddressGetPriority(address)) {
    if (QelVeruAddressSetPriority(veru, *priority) == nullptr) return false;
  }
  if (const QelUint* type = QelTransportAddressGetType(address)) {
    if (QelVeruAddressSetTypeCStr(veru, QelTransportAddressTypeToString(*type)) == nullptr) return false;
  }
  if (const QelSocketAddress* base = QelTransportAddressGetBaseAddress(address)) {
    char text[kMaxAddressText + 2];
    if (!SocketAddressText(base, text) || QelVeruAddressSetRelatedCStr(veru, text) == nullptr) return false;
  }
  if (const QelUint* mode = QelTransportAddressGetConnectionMode(address)) {
    if (*mode < kFirstConnectionMode || *mode > kLastConnectionMode) return false;
    if (QelVeruAddressSetConnectionMode(veru, *mode - kFirstConnectionMode) == nullptr) return false;
  }
  if (QelTransportAddressGetDefaultCandidate(address) && QelVeruAddressSetDefaultAddr(veru, true) == nullptr)
    return false;
  return true;
}

}  // namespace

QelBool QelTransportAddressConstructFromVeru(QelTransportAddress* address, const QelVeruAddress* veru,
                                             QelTransportManager* transports, QelAllocator* allocator) {
  const char* transportName = QelVeruAddressGetTransport(veru);
  if (transports == nullptr || transportName == nullptr) return false;
  QelTransport* transport = QelTransportManagerGetTransport(transports, transportName);
  const QelString* text = nullptr;
  if (const QelVeruAddressContent* content = QelVeruAddressGetContent(veru))
    text = QelVeruAddressContentGetValue(content);
  if (transport == nullptr || text == nullptr) return false;
  if (QelTransportAddressConstructFromString(address, transport, QelStringCStr(text), QelStringLength(text)) == nullptr)
    return false;
  if (SetCandidateAttributes(address, veru, allocator)) return true;
  QelTransportAddressDestruct(address);
  return false;
}

QelBool QelVeruAddressConstructFromGeneric(QelVeruAddress* veru, const QelTransportAddress* address,
                                           QelAllocator* allocator) {
  char text[kMaxAddressText + 2];
  if (!AddressText(address, text) || QelVeruAddressConstructCStr(veru, text, allocator) == nullptr) return false;
  if (SetVeruAttributes(veru, address)) return true;
  QelVeruAddressDestruct(veru);
  return false;
}
