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
#include <random>
#include <string>
#include <thread>

namespace qel::test {

// Whether a socket of `type` (SOCK_STREAM, SOCK_DGRAM) can bind the loopback port now.
inline bool LoopbackPortBindable(int type, unsigned port) {
  const int s = socket(AF_INET, type, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool bindable = s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  if (s >= 0) close(s);
  return bindable;
}

// A loopback port free for both TCP and UDP, for a peer's configuration.
// Drawn at random below the kernel's ephemeral range (32768 and up): a port
// the kernel hands to a socket bound to port 0 could be given to another
// test between our asking and the peer's binding.
inline unsigned FreePort() {
  static std::mt19937 draw{std::random_device{}()};
  std::uniform_int_distribution<unsigned> range(10000, 32767);
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const unsigned port = range(draw);
    if (LoopbackPortBindable(SOCK_STREAM, port) && LoopbackPortBindable(SOCK_DGRAM, port)) return port;
  }
  return 0;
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
