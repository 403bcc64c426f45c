// Received redundant audio payloads: decoding must stay inside the payload,
// and decoded blocks encoded again must decode to the same blocks.
#include "QelRtpFuzzSupport.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  QelRtpFuzzStart();
  QelAllocator* heap = QelFuzzCheckedHeap();
  QelDataBuffer payload = QelRtpFuzzBuffer(data, size);
  QelRedRtp red;
  QelRedRtpConstruct(&red, heap);
  if (QelRedRtpDecodeFromBuf(&red, &payload)) {
    const QelSizeT count = QelVector_QelRedRtpBlockSize(&red.blocks);
    QelSizeT total = 0;
    for (const QelRedRtpBlock* block = red.blocks.begin; block != red.blocks.end; ++block) total += block->data.length;
    QelRtpFuzzCheck(total + 4 * (count - 1) + 1 == size);
    const QelDataBuffer* encoded = QelRedRtpEncodeToBuf(&red, count);
    if (encoded != nullptr) {
      QelRedRtp again;
      QelRedRtpConstruct(&again, heap);
      QelRtpFuzzCheck(QelRedRtpDecodeFromBuf(&again, encoded));
      QelRtpFuzzCheck(QelVector_QelRedRtpBlockSize(&again.blocks) == count);
      for (QelSizeT i = 0; i < count; ++i) QelRtpFuzzCheck(QelRedRtpBlockEqual(red.blocks.begin + i, again.blocks.begin + i));
      QelRedRtpDestruct(&again);
    }
  }
  QelRedRtpDestruct(&red);
  QelDataBufferDestruct(&payload);
  return 0;
}
