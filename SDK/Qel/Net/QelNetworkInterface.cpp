#include "Net/QelNetworkInterface.h"

#include "Os/QelElementTraits.h"
#include "Os/QelVectorDefine.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

template <>
struct qel::ElementTraits<QelNetworkInterface> {
  static constexpr bool kPlain = false;
  static bool ConstructCopy(QelNetworkInterface* destination, const QelNetworkInterface* source) {
    return QelNetworkInterfaceConstructCopy(destination, source) != nullptr;
  }
  static bool Assign(QelNetworkInterface* destination, const QelNetworkInterface* source) {
    if (QelStringAssign(&destination->name, &source->name) == nullptr) return false;
    destination->flags = source->flags;
    destination->type = source->type;
    destination->address = source->address;
    return true;
  }
  static void Destruct(QelNetworkInterface* entry) { QelNetworkInterfaceDestruct(entry); }
  static bool Equal(const QelNetworkInterface* a, const QelNetworkInterface* b) {
    return QelNetworkInterfaceEqual(a, b);
  }
};

QEL_VECTOR_DEFINE(QelNetworkInterface)
QEL_VECTOR_DEFINE_EQUAL(QelNetworkInterface)

namespace {

const char* const kTypeNames[] = {
    "unknown interface type", "wired ethernet", "WiFi", "cellular", "loopback", "tunneled", "not applicable"};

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

QelUint TypeOf(const char* name, unsigned flags) {
  if ((flags & IFF_LOOPBACK) != 0) return QEL_NETWORKINTERFACETYPE_Loopback;
  if (SysfsExists(name, "wireless")) return QEL_NETWORKINTERFACETYPE_WiFi;
  if (SysfsContains(name, "uevent", "DEVTYPE=wwan")) return QEL_NETWORKINTERFACETYPE_Cellular;
  char path[128];
  std::snprintf(path, sizeof path, "/sys/class/net/%s/type", name);
  std::FILE* file = std::fopen(path, "r");
  if (file == nullptr) return QEL_NETWORKINTERFACETYPE_Unknown;
  unsigned hardware = 0;
  const bool read = std::fscanf(file, "%u", &hardware) == 1;
  std::fclose(file);
  if (!read) return QEL_NETWORKINTERFACETYPE_Unknown;
  switch (hardware) {
    case ARPHRD_ETHER: return QEL_NETWORKINTERFACETYPE_Wired;
    case ARPHRD_LOOPBACK: return QEL_NETWORKINTERFACETYPE_Loopback;
    case ARPHRD_TUNNEL:
    case ARPHRD_TUNNEL6:
    case ARPHRD_SIT:
    case ARPHRD_IPGRE:
    case ARPHRD_NONE:  // tun devices
      return QEL_NETWORKINTERFACETYPE_Tunneled;
    default: return QEL_NETWORKINTERFACETYPE_Unknown;
  }
}

// IPv6 addresses the system cannot use yet or at all: duplicate-address
// detection still running (tentative) or failed. Their flags come from
// the calling thread's network namespace (/proc/thread-self/net/if_inet6),
// the same flags netlink reports.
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
      if ((flags & (kTentative | kDadFailed)) == 0) continue;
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
  static constexpr unsigned kTentative = 0x40;  // IFA_F_TENTATIVE
  static constexpr unsigned kDadFailed = 0x08;  // IFA_F_DADFAILED
  unsigned char addresses_[kMax][16];
  int count_ = 0;
};

bool Up(unsigned flags) { return (flags & IFF_UP) != 0 && (flags & IFF_RUNNING) != 0; }

bool Append(QelVector_QelNetworkInterface* interfaces, const char* name, bool enabled, QelUint type,
            const QelSocketAddress* address, QelAllocator* allocator) {
  QelNetworkInterface entry{};
  if (QelStringConstructCStr(&entry.name, name, allocator) == nullptr) return false;
  entry.flags = enabled ? QEL_NETWORKINTERFACE_ENABLED : 0;
  entry.type = type;
  if (address != nullptr) entry.address = *address;
  const bool added = QelVector_QelNetworkInterfacePushBack(interfaces, &entry);
  QelNetworkInterfaceDestruct(&entry);
  return added;
}

// Whether an earlier entry of the system's list already named this interface.
bool Seen(const ifaddrs* list, const ifaddrs* until, const char* name) {
  for (const ifaddrs* entry = list; entry != until; entry = entry->ifa_next) {
    if (std::strcmp(entry->ifa_name, name) == 0) return true;
  }
  return false;
}

}  // namespace

QelNetworkInterface* QelNetworkInterfaceConstructCopy(QelNetworkInterface* entry, const QelNetworkInterface* source) {
  if (QelStringConstructCopy(&entry->name, &source->name) == nullptr) return nullptr;
  entry->flags = source->flags;
  entry->type = source->type;
  entry->address = source->address;
  return entry;
}

void QelNetworkInterfaceDestruct(QelNetworkInterface* entry) { QelStringDestruct(&entry->name); }

QelBool QelNetworkInterfaceEqual(const QelNetworkInterface* a, const QelNetworkInterface* b) {
  return QelStringEqual(&a->name, &b->name) && a->flags == b->flags && a->type == b->type &&
         a->address.address.family == b->address.address.family &&
         (a->address.address.family == 0 || QelSocketAddressEqual(&a->address, &b->address));
}

const char* QelNetworkInterfaceTypeToString(QelUint type) {
  return type <= QEL_NETWORKINTERFACETYPE_NotApplicable ? kTypeNames[type] : kTypeNames[0];
}

QelBool QelNetworkInterfaceGetInterfaces(QelVector_QelNetworkInterface* interfaces, QelAllocator* allocator) {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  QelVector_QelNetworkInterfaceClear(interfaces);
  const UnusableIpv6 unusable;
  bool ok = true;
  for (const ifaddrs* entry = list; entry != nullptr && ok; entry = entry->ifa_next) {
    const bool enabled = Up(entry->ifa_flags);
    if (enabled) {
      QelSocketAddress address;
      if (entry->ifa_addr == nullptr || !QelSocketAddressConstructFromSockaddr(&address, entry->ifa_addr) ||
          unusable.Contains(address)) {
        continue;
      }
      ok = Append(interfaces, entry->ifa_name, true, TypeOf(entry->ifa_name, entry->ifa_flags), &address, allocator);
    } else if (!Seen(list, entry, entry->ifa_name)) {
      ok = Append(interfaces, entry->ifa_name, false, TypeOf(entry->ifa_name, entry->ifa_flags), nullptr, allocator);
    }
  }
  freeifaddrs(list);
  return ok;
}
