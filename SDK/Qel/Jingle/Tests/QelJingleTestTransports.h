// Transports registered under "UDP", "TCP" and "TLS" in a manager of the
// test's own, with no operations: addresses parse and print as socket
// addresses.
#pragma once

#include "Net/QelTransportManager.h"
#include "Net/QelTransportPlugIn.h"

namespace qel::test {

class JingleTestTransports {
 public:
  explicit JingleTestTransports(QelAllocator* allocator) {
    tables_[0].GetAddressType = [](QelTransport*) -> const char* { return "UDP"; };
    tables_[1].GetAddressType = [](QelTransport*) -> const char* { return "TCP"; };
    tables_[2].GetAddressType = [](QelTransport*) -> const char* { return "TLS"; };
    QelTransportManagerConstruct(&manager_, allocator);
    for (int i = 0; i < 3; ++i) {
      transports_[i].table = &tables_[i];
      QelTransportManagerRegisterTransport(&manager_, &transports_[i]);
    }
  }
  ~JingleTestTransports() {
    for (QelTransport& transport : transports_) QelTransportManagerUnregisterTransport(&manager_, &transport);
    QelTransportManagerDestruct(&manager_);
  }
  JingleTestTransports(const JingleTestTransports&) = delete;
  JingleTestTransports& operator=(const JingleTestTransports&) = delete;

  QelTransportManager* manager() { return &manager_; }
  QelTransport* udp() { return &transports_[0]; }

 private:
  QelTransportPlugIn tables_[3]{};
  QelTransport transports_[3]{};
  QelTransportManager manager_{};
};

}  // namespace qel::test
