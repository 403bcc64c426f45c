// The order of the interfaces the user offers for media.
#include "Api/ZoketUser.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct NetworkTestEntry {
  const char* name;
  bool up;
  QelUint type;
};

std::vector<std::string> NetworkTestOrder(const std::vector<NetworkTestEntry>& entries) {
  qel::test::CountingAllocator allocator;
  QelVector_QelNetworkInterface given, ordered;
  QelVector_QelNetworkInterfaceConstructDefault(&given, allocator);
  QelVector_QelNetworkInterfaceConstructDefault(&ordered, allocator);
  for (const NetworkTestEntry& entry : entries) {
    QelNetworkInterface built;
    QelNetworkInterfaceConstructWithoutAddress(&built, entry.name, entry.type, nullptr, 0, allocator);
    built.up = entry.up;
    QelVector_QelNetworkInterfacePushBack(&given, &built);
    QelNetworkInterfaceDestruct(&built);
  }
  std::vector<std::string> names;
  if (ZoketUserOrderNetworkInterfaces(&given, &ordered)) {
    for (const QelNetworkInterface* entry = ordered.begin; entry != ordered.end; ++entry) {
      names.push_back(QelStringCStr(&entry->name));
    }
  }
  QelVector_QelNetworkInterfaceDestruct(&ordered);
  QelVector_QelNetworkInterfaceDestruct(&given);
  return names;
}

TEST(ZoketUserNetworkTest, WiredThenWiFiThenCellularAreOfferedFirstWhenUp) {
  constexpr QelUint kWired = QEL_NETWORKINTERFACETYPE_WiredEthernet, kWiFi = QEL_NETWORKINTERFACETYPE_WiFi,
                    kCell = QEL_NETWORKINTERFACETYPE_Cellular, kLoop = QEL_NETWORKINTERFACETYPE_Loopback;
  EXPECT_EQ(NetworkTestOrder({{"eth0", false, kWired}, {"wlan0", true, kWiFi}}),
            (std::vector<std::string>{"wlan0", "eth0"}));
  EXPECT_EQ(NetworkTestOrder({{"lo", true, kLoop},
                              {"wwan0", true, kCell},
                              {"wlan0", true, kWiFi},
                              {"eth1", true, kWired},
                              {"eth0", true, kWired}}),
            (std::vector<std::string>{"eth1", "eth0", "wlan0", "wwan0", "lo"}));
  EXPECT_TRUE(NetworkTestOrder({}).empty());
}

}  // namespace
