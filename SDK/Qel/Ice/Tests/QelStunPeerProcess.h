// Real STUN peers for the interop tests: free loopback ports, a peer program
// run in the foreground as a child and stopped by its process id, and the
// skip-or-fail rule for a missing program.
#pragma once

#include "Support/QelPeerProcess.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

namespace qel::test {

inline bool ProgramExists(const char* path) { return access(path, X_OK) == 0; }

// A port free for UDP and TCP on both loopback addresses at the time of the call.
inline int FreeLoopbackPort() {
  for (int attempt = 0; attempt < 20; ++attempt) {
    int probe = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    close(probe);
    const int port = ntohs(address.sin_port);
    bool free = true;
    for (int type : {SOCK_DGRAM, SOCK_STREAM}) {
      for (int family : {AF_INET, AF_INET6}) {
        int s = socket(family, type, 0);
        sockaddr_storage storage{};
        socklen_t size;
        if (family == AF_INET) {
          auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
          v4->sin_family = AF_INET;
          v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
          v4->sin_port = htons(port);
          size = sizeof *v4;
        } else {
          auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
          v6->sin6_family = AF_INET6;
          v6->sin6_addr = in6addr_loopback;
          v6->sin6_port = htons(port);
          size = sizeof *v6;
        }
        free = free && bind(s, reinterpret_cast<sockaddr*>(&storage), size) == 0;
        close(s);
      }
    }
    if (free) return port;
  }
  return 0;
}

// The command line of coturn's server for STUN only on both loopback
// addresses, with its pid file in `directory`.
inline std::vector<std::string> StunServerCommand(int port, const std::string& directory) {
  return {"/usr/bin/turnserver",
          "-n",
          "--listening-ip=127.0.0.1",
          "--listening-ip=::1",
          "--listening-port=" + std::to_string(port),
          "--no-tls",
          "--no-dtls",
          "--no-cli",
          "--no-rfc5780",
          "--stun-only",
          "--log-file=stdout",
          "--pidfile=" + directory + "turnserver-" + std::to_string(port) + ".pid"};
}

}  // namespace qel::test
