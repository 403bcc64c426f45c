// Candidate address lists for component tests: addresses of a transport that
// only parses endpoint texts, so no sockets or network module are needed.
#pragma once

#include "Net/QelTransportAddress.h"
#include "Net/QelTransportPlugIn.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace qel::test {

class TextOnlyTransport {
 public:
  TextOnlyTransport() { transport_.table = &table_; }
  QelTransport* get() { return &transport_; }

 private:
  QelTransportPlugIn table_{};
  QelTransport transport_{};
};

// A vector of the endpoint texts, destroyed with the list.
class AddressList {
 public:
  AddressList(QelTransport* transport, std::initializer_list<const char*> texts, QelAllocator* allocator) {
    QelVector_QelTransportAddressConstructDefault(&addresses_, allocator);
    for (const char* text : texts) {
      QelTransportAddress address;
      EXPECT_NE(nullptr, QelTransportAddressConstructFromString(&address, transport, text, std::string(text).size()));
      EXPECT_TRUE(QelVector_QelTransportAddressPushBack(&addresses_, &address));
      QelTransportAddressDestruct(&address);
    }
  }
  ~AddressList() { QelVector_QelTransportAddressDestruct(&addresses_); }
  AddressList(const AddressList&) = delete;
  AddressList& operator=(const AddressList&) = delete;
  QelVector_QelTransportAddress* get() { return &addresses_; }

 private:
  QelVector_QelTransportAddress addresses_;
};

inline std::string AddressText(const QelTransportAddress* address) {
  char buffer[64];
  QelTransportAddressGetAddressAsStr(address, buffer, sizeof buffer);
  return buffer;
}

}  // namespace qel::test
