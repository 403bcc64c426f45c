#include "Jingle/QelJingleCandidates.h"

#include "Jingle/Private/QelJingleLog.h"
#include "Net/QelIpAddress.h"
#include "Net/QelTransportPlugIn.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr QelSizeT kJingleCandidateMaxText = 255;

struct JingleCandidateTypeName {
  QelUint addressType;
  QelJingleCandidateAttrsType jingleType;
};

constexpr JingleCandidateTypeName kJingleCandidateTypes[] = {
    {QEL_TRANSPORTADDRESSTYPE_Host, QEL_JINGLECANDIDATEATTRSTYPE_host},
    {QEL_TRANSPORTADDRESSTYPE_Srflx, QEL_JINGLECANDIDATEATTRSTYPE_srflx},
    {QEL_TRANSPORTADDRESSTYPE_Prflx, QEL_JINGLECANDIDATEATTRSTYPE_prflx},
    {QEL_TRANSPORTADDRESSTYPE_Relay, QEL_JINGLECANDIDATEATTRSTYPE_relay},
};

// "host:port", or "[v6]:port"; the IP alone goes in `host`.
std::string JingleCandidateEndpoint(const char* ip, unsigned port) {
  std::string text = std::strchr(ip, ':') != nullptr ? "[" + std::string(ip) + "]" : std::string(ip);
  return text + ":" + std::to_string(port);
}

// The registry's name of the transport a candidate's protocol means.
const char* JingleCandidateTransportName(const char* protocol, bool iceTcp) {
  std::string folded(protocol);
  for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (folded == "udp") return "UDP";
  if (folded == "tcp" && iceTcp) return "TCP";
  return nullptr;
}

bool JingleCandidateSetAttributes(QelTransportAddress* address, const QelJingleCandidateAttrs* attrs,
                                  QelAllocator* allocator) {
  if (const QelString* foundation = QelJingleCandidateAttrsGetFoundation(attrs)) {
    if (!QelTransportAddressSetFoundation(address, QelStringCStr(foundation), allocator)) return false;
  }
  if (const QelUint64* priority = QelJingleCandidateAttrsGetPriority(attrs)) {
    if (*priority > 0xFFFFFFFFull) return false;
    QelTransportAddressSetPriority(address, static_cast<QelUint>(*priority));
  }
  const QelJingleCandidateAttrsType* type = QelJingleCandidateAttrsGetType(attrs);
  if (type == nullptr) return false;
  const JingleCandidateTypeName* entry = nullptr;
  for (const JingleCandidateTypeName& row : kJingleCandidateTypes) {
    if (row.jingleType == *type) entry = &row;
  }
  if (entry == nullptr) return false;
  QelTransportAddressSetType(address, entry->addressType);
  if (const QelString* relAddr = QelJingleCandidateAttrsGetRelAddr(attrs)) {
    const QelUint16* relPort = QelJingleCandidateAttrsGetRelPort(attrs);
    const std::string text = JingleCandidateEndpoint(QelStringCStr(relAddr), relPort != nullptr ? *relPort : 0);
    QelSocketAddress base;
    if (!QelSocketAddressConstructFromString(&base, text.c_str(), text.size())) return false;
    QelTransportAddressSetBaseAddress(address, &base);
  }
  return true;
}

bool JingleCandidatesAppend(QelMediaComponent* component, const QelVector_QelJingleCandidate* candidates,
                            QelTransportManager* transportManager, bool iceTcp, QelAllocator* allocator) {
  if (component == nullptr || candidates == nullptr) return true;
  bool appended = true;
  for (const QelJingleCandidate* candidate = candidates->begin; candidate != candidates->end; ++candidate) {
    QelTransportAddress address;
    if (!QelTransportAddressConstructFromJingle(&address, candidate, transportManager, iceTcp, allocator)) continue;
    appended = QelVector_QelTransportAddressPushBack(&component->addresses, &address) && appended;
    QelTransportAddressDestruct(&address);
  }
  return appended;
}

}  // namespace

QelBool QelJingleCandidateConstructFromGeneric(QelJingleCandidate* candidate, QelInt componentId,
                                               const QelTransportAddress* transportAddress, QelAllocator* allocator) {
  char text[kJingleCandidateMaxText + 2];
  QelTransportAddressGetAddressAsStr(transportAddress, text, sizeof text);
  if (std::strlen(text) > kJingleCandidateMaxText) return false;
  std::string ip;
  const char* port = nullptr;
  if (const char* close = std::strchr(text, ']')) {
    const char* open = std::strchr(text, '[');
    if (open == nullptr || open > close) return false;
    ip.assign(open + 1, close);
    port = std::strchr(close, ':');
  } else {
    port = std::strchr(text, ':');
    ip.assign(text, port != nullptr ? static_cast<std::size_t>(port - text) : std::strlen(text));
  }
  char* end = nullptr;
  const unsigned long portNumber = port != nullptr ? std::strtoul(port + 1, &end, 10) : 0;
  if (port == nullptr || end == port + 1 || *end != '\0' || portNumber > 0xFFFF) return false;

  const QelTransport* transport = transportAddress->plugIn;
  std::string protocol = transport != nullptr && transport->table->GetAddressType != nullptr
                             ? transport->table->GetAddressType(transportAddress->plugIn)
                             : "udp";
  for (char& c : protocol) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const QelString* foundation = QelTransportAddressGetFoundation(transportAddress);
  const QelUint* priority = QelTransportAddressGetPriority(transportAddress);
  const QelUint* addressType = QelTransportAddressGetType(transportAddress);
  QelJingleCandidateAttrsType type = QEL_JINGLECANDIDATEATTRSTYPE_host;
  for (const JingleCandidateTypeName& row : kJingleCandidateTypes) {
    if (addressType != nullptr && row.addressType == *addressType) type = row.jingleType;
  }
  if (QelJingleCandidateConstructCStr(candidate, 0, componentId == QEL_MEDIACOMPONENTKIND_Rtp ? 1 : 2,
                                      foundation != nullptr ? QelStringCStr(foundation) : "", 0, "1", ip.c_str(), 0,
                                      static_cast<QelUint16>(portNumber), priority != nullptr ? *priority : 0,
                                      protocol.c_str(), type, allocator) == nullptr)
    return false;
  if (const QelSocketAddress* base = QelTransportAddressGetBaseAddress(transportAddress)) {
    char baseText[QEL_SOCKETADDRESS_STRING_SIZE];
    QelIpAddressToString(&base->address, baseText, sizeof baseText);
    if (QelJingleCandidateSetRelAddrCStr(candidate, baseText) == nullptr ||
        QelJingleCandidateSetRelPort(candidate, base->port) == nullptr) {
      QelJingleCandidateDestruct(candidate);
      return false;
    }
  }
  return true;
}

QelBool QelTransportAddressConstructFromJingle(QelTransportAddress* transportAddress,
                                               const QelJingleCandidate* candidate,
                                               QelTransportManager* transportManager, QelBool iceTcp,
                                               QelAllocator* allocator) {
  const QelJingleCandidateAttrs* attrs = QelJingleCandidateGetAttrs(candidate);
  if (attrs == nullptr || transportManager == nullptr) return false;
  const QelString* protocol = QelJingleCandidateAttrsGetProtocol(attrs);
  const QelString* ip = QelJingleCandidateAttrsGetIp(attrs);
  const QelUint16* port = QelJingleCandidateAttrsGetPort(attrs);
  if (protocol == nullptr || ip == nullptr || port == nullptr) return false;
  const char* name = JingleCandidateTransportName(QelStringCStr(protocol), iceTcp);
  if (name == nullptr) {
    QEL_JINGLE_LOG(QEL_LOGLEVEL_Warning, "Candidate of protocol %s ignored", QelStringCStr(protocol));
    return false;
  }
  QelTransport* transport = QelTransportManagerGetTransport(transportManager, name);
  if (transport == nullptr) return false;
  // Only a literal address: a transport may resolve a name, and a peer's
  // candidate must not make us look names up.
  const std::string text = JingleCandidateEndpoint(QelStringCStr(ip), *port);
  QelSocketAddress literal;
  if (!QelSocketAddressConstructFromString(&literal, text.c_str(), text.size())) return false;
  if (QelTransportAddressConstructFromString(transportAddress, transport, text.c_str(), text.size()) == nullptr)
    return false;
  if (JingleCandidateSetAttributes(transportAddress, attrs, allocator)) return true;
  QelTransportAddressDestruct(transportAddress);
  return false;
}

QelBool QelMediaComponentsAddCandidatesFromJingle(QelMediaDescription*, QelMediaComponent* rtpComponent,
                                                  QelMediaComponent* rtcpComponent,
                                                  const QelVector_QelJingleCandidate* rtpCandidates,
                                                  const QelVector_QelJingleCandidate* rtcpCandidates,
                                                  QelTransportManager* transportManager, QelBool iceTcp,
                                                  QelAllocator* allocator) {
  const bool rtp = JingleCandidatesAppend(rtpComponent, rtpCandidates, transportManager, iceTcp, allocator);
  const bool rtcp = JingleCandidatesAppend(rtcpComponent, rtcpCandidates, transportManager, iceTcp, allocator);
  return rtp && rtcp;
}
