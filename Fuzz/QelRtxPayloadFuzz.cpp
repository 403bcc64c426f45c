// Received retransmission payloads: a parsed payload written again gives the
// same bytes.
#include "QelRtpFuzzSupport.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  QelAllocator* heap = QelFuzzCheckedHeap();
  QelDataBuffer payload = QelRtpFuzzBuffer(data, size);
  QelRtxPayload rtx;
  QelRtxPayloadConstruct(&rtx);
  const bool parsed = QelRtxPayloadParse(&rtx, &payload) != nullptr;
  QelRtpFuzzCheck(parsed == (size >= 2));
  if (parsed) {
    QelDataBuffer out;
    QelDataBufferConstruct(&out, 0, heap);
    QelRtpFuzzCheck(QelRtxPayloadWrite(&rtx, &out, heap));
    QelRtpFuzzCheck(out.length == size && std::memcmp(out.data, data, size) == 0);
    QelDataBufferDestruct(&out);
  }
  QelRtxPayloadDestruct(&rtx);
  QelDataBufferDestruct(&payload);
  return 0;
}
