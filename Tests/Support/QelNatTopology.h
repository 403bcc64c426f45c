// Two hosts, each behind a NAT of its own (nftables masquerade), on either
// side of a routed public network: five network namespaces of the program's own,
// joined by veth pairs. The namespaces are held by descriptors only, so they
// and everything in them go with the record, or with the process if it dies.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

namespace qel::test {

class NetworkNamespace {
 public:
  NetworkNamespace() {
    std::thread([this] {
      if (unshare(CLONE_NEWNET) == 0) fd_ = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    }).join();
  }
  // Another process's namespace, by the path its Path() names.
  explicit NetworkNamespace(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~NetworkNamespace() {
    if (fd_ >= 0) close(fd_);
  }
  NetworkNamespace(const NetworkNamespace&) = delete;
  NetworkNamespace& operator=(const NetworkNamespace&) = delete;

  bool made() const { return fd_ >= 0; }
  // Runs the body on a thread of its own inside the namespace: sockets it
  // opens and programs it starts live there. False when it could not enter.
  bool Run(const std::function<void()>& body) const {
    bool entered = false;
    std::thread([&] {
      if (fd_ < 0 || setns(fd_, CLONE_NEWNET) != 0) return;
      entered = true;
      body();
    }).join();
    return entered;
  }
  // What "ip link set ... netns" takes to move a link here.
  std::string Path() const { return "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(fd_); }

 private:
  int fd_ = -1;
};

// Runs a shell command quietly; whether it succeeded.
inline bool Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// How a NAT maps and filters UDP.
enum class NatKind {
  // The host's port for every destination; what no host asked for is
  // dropped, as home routers do.
  PortRestricted,
  // A port of its own for each destination; what no host asked for is dropped.
  Symmetric,
  // The host's port for every destination; whatever arrives unasked goes to
  // the host.
  OpenToHost,
};

class NatTopology {
 public:
  static constexpr const char* kStunServer = "198.51.100.1";
  static constexpr const char* kNatAPublic = "198.51.100.2";
  static constexpr const char* kNatBPublic = "203.0.113.2";
  static constexpr const char* kHostA = "10.0.1.2";
  static constexpr const char* kHostB = "10.0.2.2";

  NatTopology(NatKind a, NatKind b) {
    built_ = hostA.made() && natA.made() && publicNet.made() && natB.made() && hostB.made() &&
             Link(publicNet, "pub-a", "198.51.100.1/24", natA, "wan", "198.51.100.2/24") &&
             Link(publicNet, "pub-b", "203.0.113.1/24", natB, "wan", "203.0.113.2/24") &&
             Link(natA, "lan", "10.0.1.1/24", hostA, "eth0", "10.0.1.2/24") &&
             Link(natB, "lan", "10.0.2.1/24", hostB, "eth0", "10.0.2.2/24") && Router(publicNet) &&
             Elsewhere(publicNet) && Router(natA) && Router(natB) && Nat(natA, "198.51.100.1", a, kHostA) &&
             Nat(natB, "203.0.113.1", b, kHostB) && Host(hostA, "10.0.1.1") && Host(hostB, "10.0.2.1");
  }
  bool built() const { return built_; }

  NetworkNamespace hostA, natA, publicNet, natB, hostB;

 private:
  static bool Ip(const std::string& arguments) { return Shell("ip " + arguments); }
  // A veth pair from `left` (named there `leftName`) to `right`, addressed and up.
  static bool Link(const NetworkNamespace& left, const std::string& leftName, const std::string& leftAddress,
                   const NetworkNamespace& right, const std::string& rightName, const std::string& rightAddress) {
    bool ok = false;
    left.Run([&] {
      ok = Ip("link add " + leftName + " type veth peer name " + rightName) &&
           Ip("link set " + rightName + " netns " + right.Path()) &&
           Ip("addr add " + leftAddress + " dev " + leftName) && Ip("link set " + leftName + " up");
    });
    right.Run([&] {
      ok = ok && Ip("addr add " + rightAddress + " dev " + rightName) && Ip("link set " + rightName + " up");
    });
    return ok;
  }
  // What the public network does not reach (a host's private address a
  // relay is asked to send to) leaves silently, as on the internet, rather
  // than failing the sender with an unreachable network.
  static bool Elsewhere(const NetworkNamespace& network) {
    bool ok = false;
    network.Run([&] {
      // A veth pair in one namespace, towards a neighbour nobody is: what
      // goes out on one end is dropped at the other as not addressed to it.
      ok = Ip("link add elsewhere type veth peer name elsewhere-end") && Ip("link set elsewhere up") &&
           Ip("link set elsewhere-end up") && Ip("addr add 192.0.2.1/24 dev elsewhere") &&
           Ip("neigh add 192.0.2.254 lladdr 02:00:00:00:00:fe dev elsewhere nud permanent") &&
           Ip("route add default via 192.0.2.254");
    });
    return ok;
  }
  static bool Router(const NetworkNamespace& router) {
    bool ok = false;
    router.Run([&] { ok = Ip("link set lo up") && Shell("sysctl -qw net.ipv4.ip_forward=1"); });
    return ok;
  }
  // Masquerades what leaves through "wan". Dropping the unasked in the input
  // hook matters beyond filtering: it keeps the datagram from leaving a
  // connection-tracking entry that would take the host's port.
  static bool Nat(const NetworkNamespace& nat, const std::string& upstream, NatKind kind, const std::string& host) {
    std::string rules =
        "table ip nat {\n chain postrouting {\n type nat hook postrouting priority srcnat;\n"
        " oifname wan masquerade" +
        std::string(kind == NatKind::Symmetric ? " random" : "") + "\n }\n";
    if (kind == NatKind::OpenToHost) {
      rules +=
          " chain prerouting {\n type nat hook prerouting priority dstnat;\n"
          " iifname wan udp dport 1024-65535 dnat to " +
          host + "\n }\n}\n";
    } else {
      rules +=
          "}\ntable ip filter {\n chain input {\n type filter hook input priority filter;\n"
          " iifname wan ct state new drop\n }\n}\n";
    }
    bool ok = false;
    nat.Run([&] { ok = Ip("route add default via " + upstream) && Shell("printf '" + rules + "' | nft -f -"); });
    return ok;
  }
  static bool Host(const NetworkNamespace& host, const std::string& gateway) {
    bool ok = false;
    host.Run([&] { ok = Ip("link set lo up") && Ip("route add default via " + gateway); });
    return ok;
  }

  bool built_ = false;
};

}  // namespace qel::test
