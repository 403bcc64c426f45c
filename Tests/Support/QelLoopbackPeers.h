// What interop tests need around a peer daemon on loopback: a free port for
// its configuration, waiting until it accepts, and a throw-away certificate.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

namespace qel::test {

// A free loopback TCP port, by binding port 0.
inline unsigned FreePort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  unsigned port = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port = ntohs(address.sin_port);
  }
  close(s);
  return port;
}

// Polls until something accepts on the loopback port, up to 5 s.
inline bool WaitForPort(unsigned port) {
  for (int attempt = 0; attempt < 250; ++attempt) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool up = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(s);
    if (up) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// A self-signed P-256 certificate for "localhost", valid one day, as
// certificate.pem and key.pem in the folder.
inline bool MakeLocalhostCertificate(const std::string& folder) {
  const std::string make =
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 -subj /CN=localhost -keyout " +
      folder + "/key.pem -out " + folder + "/certificate.pem 2>/dev/null";
  return std::system(make.c_str()) == 0;
}

}  // namespace qel::test
