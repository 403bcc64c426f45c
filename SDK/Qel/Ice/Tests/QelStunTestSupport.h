// Helpers for the STUN tests: packets from byte lists, owned messages, and the
// module started around each test.
#pragma once

#include "Ice/QelIce.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace qel::test {

using Bytes = std::vector<QelUint8>;

// A data buffer holding a copy of the bytes, released at the end of its scope.
struct Packet {
  QelDataBuffer buffer{};
  Packet(const Bytes& bytes, QelAllocator* allocator) {
    QelDataBufferConstruct(&buffer, bytes.size(), allocator);
    if (!bytes.empty()) std::memcpy(buffer.data, bytes.data(), bytes.size());
    buffer.length = static_cast<QelUint>(bytes.size());
    buffer.bitPosition = buffer.length * 8;
  }
  ~Packet() { QelDataBufferDestruct(&buffer); }
  Packet(const Packet&) = delete;
  Packet& operator=(const Packet&) = delete;
  QelDataBuffer* operator&() { return &buffer; }
};

inline Bytes Content(const QelDataBuffer* buffer) { return Bytes(buffer->data, buffer->data + buffer->length); }
inline std::string Text(const QelDataBuffer* buffer) {
  return std::string(reinterpret_cast<const char*>(buffer->data), buffer->length);
}

// The result of parsing one packet: the message (when any) is destroyed with it.
struct Parsed {
  QelStunMessage record{};
  QelStunMessage* message = nullptr;
  QelBool sendErrorResponse = false;
  Parsed(QelDataBuffer* packet, QelAllocator* allocator, QelBool requireCookie = true) {
    message = QelStunMessageConstructFromBuffer(&record, packet, requireCookie, &sendErrorResponse, allocator);
  }
  ~Parsed() {
    if (message != nullptr) QelStunMessageDestruct(message);
  }
  Parsed(const Parsed&) = delete;
  Parsed& operator=(const Parsed&) = delete;
  const QelStunAttribute* Find(QelUint16 type) const {
    for (const QelStunAttribute* a = message->attributes.begin; a != message->attributes.end; ++a)
      if (a->type == type) return a;
    return nullptr;
  }
  QelUint16 ErrorCode() const {
    const QelStunAttribute* error = Find(QEL_STUN_ATTRIBUTE_ERROR_CODE);
    return error == nullptr ? 0 : QelStunAttributeGetErrorCode(error)->code;
  }
  std::string ErrorReason() const {
    const QelStunAttribute* error = Find(QEL_STUN_ATTRIBUTE_ERROR_CODE);
    return error == nullptr ? "" : Text(&QelStunAttributeGetErrorCode(error)->reason);
  }
};

class StunTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(QelStunInitialize()); }
  void TearDown() override { QelStunUninitialize(); }
  CountingAllocator allocator;
};

}  // namespace qel::test
