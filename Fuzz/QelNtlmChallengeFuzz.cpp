// A proxy's NTLM challenge is outside input: any bytes must be refused or
// answered with a well-formed authenticate message whose fields stay inside it.
#include "Os/QelRandom.h"
#include "QelFuzzHeap.h"
#include "WebProxy/QelCsWebProxyNtlm.h"
#include "WebProxy/QelWebProxyModule.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

QelUint Field(const char* at) {
  QelUint value = 0;
  std::memcpy(&value, at, 4);
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool started = QelWebProxyInitialize() && QelRandomInitialize();
  Check(started);
  QelAllocator* heap = QelFuzzHeap();
  QelString challenge, user, password, domain, out;
  QelStringConstructCStrLen(&challenge, reinterpret_cast<const char*>(data), size, heap);
  QelStringConstructCStr(&user, "User", heap);
  QelStringConstructCStr(&password, "Password", heap);
  QelStringConstructCStr(&domain, "Domain", heap);
  // At least 48 bytes, the signature and message type 2.
  const bool valid =
      size >= 48 && std::memcmp(data, "NTLMSSP", 7) == 0 && Field(reinterpret_cast<const char*>(data) + 8) == 2;
  const bool answered = QelCsWebProxyNtlmConstructAuthenticate(&out, &challenge, &user, &password, &domain, heap);
  Check(valid == answered);
  if (answered) {
    const char* message = QelStringCStr(&out);
    const QelSizeT length = QelStringLength(&out);
    Check(length == 64 + 48 + 12 + 8);
    for (QelSizeT field = 12; field <= 52; field += 8) {
      const QelUint fieldLength = Field(message + field) & 0xffff;
      Check(Field(message + field + 4) + fieldLength <= length);
    }
    QelStringDestruct(&out);
  }
  for (QelString* text : {&challenge, &user, &password, &domain}) QelStringDestruct(text);
  return 0;
}
