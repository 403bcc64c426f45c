// A subpacket record that is destroyed with its scope, and round trips
// through the wire form.
#pragma once

#include "Rtp/Tests/QelRtpTestSupport.h"

namespace qel::test {

// Holds a built subpacket (after Adopt) and destroys it at the end of its scope.
class Subpacket {
 public:
  Subpacket() = default;
  ~Subpacket() {
    if (built_) QelRtcpSubpacketDestruct(&record_);
  }
  Subpacket(const Subpacket&) = delete;
  Subpacket& operator=(const Subpacket&) = delete;
  QelRtcpSubpacket* get() { return &record_; }
  operator QelRtcpSubpacket*() { return &record_; }
  QelRtcpSubpacket* operator->() { return &record_; }
  // Marks the record built when `result` is not null.
  template <class T>
  bool Adopt(T* result) {
    built_ = result != nullptr;
    return built_;
  }

 private:
  QelRtcpSubpacket record_{};
  bool built_ = false;
};

// The wire form of one subpacket.
inline Bytes Wire(const QelRtcpSubpacket* subpacket, QelAllocator* allocator) {
  String out(allocator);
  EXPECT_TRUE(QelRtcpSubpacketWritePacket(subpacket, out, false));
  EXPECT_EQ(QelRtcpSubpacketGetPacketLength(subpacket), out.get()->length);
  return BytesOf(out.get());
}

// Reads one subpacket from bytes into a new record.
inline bool Read(Subpacket* target, const Bytes& bytes, QelAllocator* allocator) {
  String packet(allocator, bytes);
  QelSizeT offset = 0;
  QelBool padding = false;
  const bool ok = QelRtcpReadSubpacket(target->get(), packet, &offset, &padding, false, allocator);
  target->Adopt(ok ? target->get() : nullptr);
  return ok && offset == bytes.size();
}

}  // namespace qel::test
