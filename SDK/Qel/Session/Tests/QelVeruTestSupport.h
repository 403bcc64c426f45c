// What the translation tests share: a transport registered under "UDP" in a
// manager of their own, capabilities read from and written to text, and a
// log listener for the translation's messages.
#pragma once

#include "Net/QelTransportPlugIn.h"
#include "Os/QelLog.h"
#include "Os/QelLogConsumer.h"
#include "Os/QelMallocAllocator.h"
#include "Session/QelVeruTranslation.h"
#include "Veru/QelVeru.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qel::test {

// A transport with no operations of its own: addresses parse and print as
// socket addresses.
class TestTransports {
 public:
  explicit TestTransports(QelAllocator* allocator) {
    table_.GetAddressType = [](QelTransport*) -> const char* { return "UDP"; };
    transport_.table = &table_;
    QelTransportManagerConstruct(&manager_, allocator);
    QelTransportManagerRegisterTransport(&manager_, &transport_);
  }
  ~TestTransports() {
    QelTransportManagerUnregisterTransport(&manager_, &transport_);
    QelTransportManagerDestruct(&manager_);
  }
  TestTransports(const TestTransports&) = delete;
  TestTransports& operator=(const TestTransports&) = delete;

  QelTransportManager* manager() { return &manager_; }
  QelTransport* udp() { return &transport_; }

 private:
  QelTransportPlugIn table_{};
  QelTransport transport_{};
  QelTransportManager manager_{};
};

inline std::string Written(const QelVeruCapabilities* capabilities, QelAllocator* allocator) {
  QelString output;
  QelStringConstructDefault(&output, allocator);
  EXPECT_TRUE(QelVeruCapabilitiesEncodeRoot(capabilities, 0, &output));
  std::string text(QelStringCStr(&output), output.length);
  QelStringDestruct(&output);
  return text;
}

// Null when the text is not a capabilities document; free with QelVeruCapabilitiesDelete.
inline QelVeruCapabilities* Read(const std::string& text, QelAllocator* allocator) {
  return QelVeruCapabilitiesConstructFromXmlString(text.c_str(), 0, allocator);
}

inline std::string Document(const std::string& content) {
  return "<capabilities xmlns=\"http://www.zoket.com/ns/QelVeru.xsd\">" + content + "</capabilities>";
}

// Collects the messages the translation logs at ERROR.
class VeruErrors {
 public:
  VeruErrors() {
    QelVeruTranslationInitialize();
    QelLogConsumerConstruct(&consumer_, Record, this, QelAllocatorGetDefault());
    QelLogConsumerSetEnabled(&consumer_, QEL_LOGLEVEL_Error, QelVeruTranslationGetLogCategory(), true);
    QelLogAddConsumer(&consumer_);
  }
  ~VeruErrors() {
    QelLogRemoveConsumer(&consumer_);
    QelLogConsumerDestruct(&consumer_);
    QelVeruTranslationUninitialize();
  }
  VeruErrors(const VeruErrors&) = delete;
  VeruErrors& operator=(const VeruErrors&) = delete;
  const std::vector<std::string>& messages() const { return messages_; }

 private:
  static QelBool Record(QelLogConsumer* consumer, const QelLogRecord* record) {
    static_cast<VeruErrors*>(consumer->userData)->messages_.emplace_back(record->message);
    return true;
  }
  QelLogConsumer consumer_;
  std::vector<std::string> messages_;
};

}  // namespace qel::test
