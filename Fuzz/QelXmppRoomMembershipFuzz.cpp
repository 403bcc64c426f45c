// Occupant presences and room messages, as any sender may write them, into
// a membership that has entered its room: nothing crashes or leaks, and the
// membership keeps only occupants of its own room. The input is a list of
// stanzas separated by NUL bytes; each is read as a presence, else as a
// message.
#include "Os/QelMallocAllocator.h"
#include "QelFuzzCheckedHeap.h"
#include "Xml/QelXml.h"
#include "Xmpp/QelXmppModule.h"
#include "Xmpp/Tests/QelXmppOfflineMembership.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void MembershipFuzzCheck(bool condition) {
  if (!condition) std::abort();
}

// Every occupant the membership holds is "room address/nickname".
bool MembershipFuzzOwnOccupants(QelXmppMembership* membership) {
  const std::string prefix = std::string(qel::test::OfflineMembership::kRoom) + "/";
  QelMutexLock(&membership->lock);
  bool own = true;
  for (const auto& [address, occupant] : membership->occupants) {
    own = own && address.size() > prefix.size() && address.compare(0, prefix.size(), prefix) == 0;
  }
  QelMutexUnlock(&membership->lock);
  return own;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool started = QelMallocAllocatorInitialize() && QelXmlInitialize() && QelXmppInitialize();
  MembershipFuzzCheck(started);
  qel::test::OfflineMembership room(QelFuzzCheckedHeap());
  MembershipFuzzCheck(room.Membership() != nullptr && room.InRoom());
  const char* text = reinterpret_cast<const char*>(data);
  const char* end = text + size;
  while (text < end) {
    const void* found = std::memchr(text, '\0', static_cast<std::size_t>(end - text));
    const char* stop = found != nullptr ? static_cast<const char*>(found) : end;
    const std::size_t length = static_cast<std::size_t>(stop - text);
    if (!room.Presence(text, length)) room.Message(text, length);
    text = stop + 1;
  }
  MembershipFuzzCheck(MembershipFuzzOwnOccupants(room.Membership()));
  return 0;
}
