// The system's interface list on Linux: getifaddrs for names, flags, link-layer
// and IP addresses, sysfs for the kind of link, and the kernel's IPv6 address
// flags for the addresses that are not usable.
#include "Net/Private/QelNetLog.h"
#include "Net/QelNetworkInterface.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

bool SysfsExists(const char* name, const char* leaf) {
  char path[128];
  std::snprintf(path, sizeof path, "/sys/class/net/%s/%s", name, leaf);
  struct stat info;
  return stat(path, &info) == 0;
}

bool SysfsContains(const char* name, const char* leaf, const char* text) {
  char path[128];
  std::snprintf(path, sizeof path, "/sys/class/net/%s/%s", name, leaf);
  std::FILE* file = std::fopen(path, "r");
  if (file == nullptr) return false;
  char line[256];
  bool found = false;
  while (!found && std::fgets(line, sizeof line, file) != nullptr) found = std::strstr(line, text) != nullptr;
  std::fclose(file);
  return found;
}

// The link-layer type comes with the interface's packet entry (sysfs shows
// only the network namespace it was mounted in); sysfs tells radios apart.
QelUint TypeOf(const char* name, unsigned flags, unsigned hardware) {
  if ((flags & IFF_LOOPBACK) != 0) return QEL_NETWORKINTERFACETYPE_Loopback;
  if (SysfsExists(name, "wireless")) return QEL_NETWORKINTERFACETYPE_WiFi;
  if (SysfsContains(name, "uevent", "DEVTYPE=wwan")) return QEL_NETWORKINTERFACETYPE_Cellular;
  switch (hardware) {
    case ARPHRD_ETHER: return QEL_NETWORKINTERFACETYPE_WiredEthernet;
    case ARPHRD_LOOPBACK: return QEL_NETWORKINTERFACETYPE_Loopback;
    case ARPHRD_TUNNEL:
    case ARPHRD_TUNNEL6:
    case ARPHRD_SIT:
    case ARPHRD_IPGRE:
    case ARPHRD_NONE:  // tun devices
      return QEL_NETWORKINTERFACETYPE_Tunneled;
    default:
      QEL_NET_LOG(QEL_LOGLEVEL_Debug, NetworkInterfaceCategory,
                  "Unhandled Linux network interface type %u for interface %s", hardware, name);
      return QEL_NETWORKINTERFACETYPE_Unknown;
  }
}

// IPv6 addresses that are not preferred: duplicate-address detection still
// running (tentative) or failed, or deprecated. Their flags come from the
// calling thread's network namespace (/proc/thread-self/net/if_inet6), the
// same flags netlink reports.
class UnusableIpv6 {
 public:
  UnusableIpv6() {
    std::FILE* file = std::fopen("/proc/thread-self/net/if_inet6", "r");
    if (file == nullptr) return;
    char hex[33];
    unsigned index, prefix, scope, flags;
    char name[32];
    while (count_ < kMax &&
           std::fscanf(file, "%32s %x %x %x %x %31s", hex, &index, &prefix, &scope, &flags, name) == 6) {
      if ((flags & (kTentative | kDeprecated | kDadFailed)) == 0) continue;
      for (int i = 0; i < 16; ++i) std::sscanf(hex + 2 * i, "%2hhx", &addresses_[count_][i]);
      ++count_;
    }
    std::fclose(file);
  }
  bool Contains(const QelSocketAddress& address) const {
    if (address.address.family != QEL_ADDRESSFAMILY_IPv6) return false;
    for (int i = 0; i < count_; ++i) {
      if (std::memcmp(addresses_[i], address.address.address, 16) == 0) return true;
    }
    return false;
  }

 private:
  static constexpr int kMax = 64;
  static constexpr unsigned kTentative = 0x40;   // IFA_F_TENTATIVE
  static constexpr unsigned kDeprecated = 0x20;  // IFA_F_DEPRECATED
  static constexpr unsigned kDadFailed = 0x08;   // IFA_F_DADFAILED
  unsigned char addresses_[kMax][16];
  int count_ = 0;
};

// What the system says of one interface beyond its addresses.
struct Link {
  const char* name;
  unsigned flags;
  QelUint type;
  QelUint8 hardware[QEL_NETWORKINTERFACE_HARDWARE_ADDRESS_SIZE];
  QelUint hardwareLength;
};

bool Operational(unsigned flags) { return (flags & IFF_UP) != 0 && (flags & IFF_RUNNING) != 0; }

bool IsUnicast(const ifaddrs* entry) {
  return entry->ifa_addr != nullptr &&
         (entry->ifa_addr->sa_family == AF_INET || entry->ifa_addr->sa_family == AF_INET6);
}

// Whether an earlier entry of the system's list already named this interface.
bool Seen(const ifaddrs* list, const ifaddrs* until, const char* name) {
  for (const ifaddrs* entry = list; entry != until; entry = entry->ifa_next) {
    if (std::strcmp(entry->ifa_name, name) == 0) return true;
  }
  return false;
}

// The interface's flags and link-layer address come from its packet entry.
Link LinkOf(const ifaddrs* first) {
  Link link{first->ifa_name, first->ifa_flags, 0, {}, 0};
  unsigned hardwareType = ARPHRD_VOID;
  for (const ifaddrs* entry = first; entry != nullptr; entry = entry->ifa_next) {
    if (std::strcmp(entry->ifa_name, link.name) != 0 || entry->ifa_addr == nullptr ||
        entry->ifa_addr->sa_family != AF_PACKET) {
      continue;
    }
    const sockaddr_ll* packet = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
    link.flags = entry->ifa_flags;
    hardwareType = packet->sll_hatype;
    link.hardwareLength = packet->sll_halen < sizeof link.hardware ? packet->sll_halen : sizeof link.hardware;
    std::memcpy(link.hardware, packet->sll_addr, link.hardwareLength);
    break;
  }
  link.type = TypeOf(link.name, link.flags, hardwareType);
  return link;
}

bool Append(QelVector_QelNetworkInterface* interfaces, QelNetworkInterface* entry) {
  const bool added = QelVector_QelNetworkInterfacePushBack(interfaces, entry);
  QelNetworkInterfaceDestruct(entry);
  return added;
}

bool AppendWithoutAddress(QelVector_QelNetworkInterface* interfaces, const Link& link, QelAllocator* allocator) {
  QelNetworkInterface entry;
  return QelNetworkInterfaceConstructWithoutAddress(&entry, link.name, link.type, link.hardware, link.hardwareLength,
                                                    allocator) != nullptr &&
         Append(interfaces, &entry);
}

// One entry per preferred unicast address of an operational interface; one
// without address when it is down or has none.
bool AppendInterface(QelVector_QelNetworkInterface* interfaces, const ifaddrs* first, const UnusableIpv6& unusable,
                     QelAllocator* allocator) {
  const Link link = LinkOf(first);
  bool hasUnicast = false;
  for (const ifaddrs* entry = first; entry != nullptr && Operational(link.flags); entry = entry->ifa_next) {
    if (std::strcmp(entry->ifa_name, link.name) != 0 || !IsUnicast(entry)) continue;
    hasUnicast = true;
    QelSocketAddress address;
    if (!QelSocketAddressConstructFromSockaddr(&address, entry->ifa_addr)) return false;
    if (unusable.Contains(address)) continue;
    address.port = 0;
    if (QelIpAddressIsUnspecified(&address.address)) {
      char text[QEL_SOCKETADDRESS_STRING_SIZE];
      QEL_NET_LOG(QEL_LOGLEVEL_Info, NetworkInterfaceCategory,
                  "Interface %s reported being up, but had unspecified address %s", link.name,
                  QelSocketAddressToString(&address, text, sizeof text));
    }
    QelNetworkInterface made;
    if (QelNetworkInterfaceConstruct(&made, link.name, true, link.type, &address, link.hardware, link.hardwareLength,
                                     allocator) == nullptr ||
        !Append(interfaces, &made)) {
      return false;
    }
  }
  return hasUnicast || AppendWithoutAddress(interfaces, link, allocator);
}

}  // namespace

QelBool QelNetworkInterfaceGetInterfaces(QelVector_QelNetworkInterface* interfaces, QelAllocator* allocator) {
  QelVector_QelNetworkInterfaceClear(interfaces);
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) {
    QEL_NET_LOG(QEL_LOGLEVEL_Error, NetworkInterfaceCategory, "getifaddrs failed: error #%d", errno);
    return false;
  }
  const UnusableIpv6 unusable;
  bool ok = true;
  for (const ifaddrs* entry = list; entry != nullptr && ok; entry = entry->ifa_next) {
    if (!Seen(list, entry, entry->ifa_name)) ok = AppendInterface(interfaces, entry, unusable, allocator);
  }
  freeifaddrs(list);
  if (!ok) QelVector_QelNetworkInterfaceClear(interfaces);
  return ok;
}
