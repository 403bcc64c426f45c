// JPEG data URIs: any text gives a frame only when it is such a URI whose
// JPEG headers read, with the JPEG's sizes; the frame converts to "I420" or
// refuses to, and every block goes back to the checked heap with its size.
#include "Os/QelString.h"
#include "QelVideoFuzzSupport.h"
#include "Video/QelVideoFrameConvert.h"
#include "Video/QelVideoFrameSources.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  QelVideoFuzzStart();
  QelAllocator* heap = QelFuzzCheckedHeap();
  const std::string text(reinterpret_cast<const char*>(data), size);
  QelString uri;
  if (QelStringConstructCStr(&uri, text.c_str(), heap) == nullptr) return 0;
  QelVideoFrame frame;
  if (QelVideoFrameConstructFromJpegDataUri(&frame, &uri, heap) != nullptr) {
    QelVideoFuzzCheck(QelVideoFrameGetWidth(&frame) >= 1 && QelVideoFrameGetHeight(&frame) >= 1);
    if (QelVideoFrameGetWidth(&frame) <= 1024 && QelVideoFrameGetHeight(&frame) <= 1024) {
      QelVideoFrame converted;
      const QelMediaFormat i420{QelVideoFourCc("I420")};
      if (QelVideoFrameConvert(&converted, &i420, &frame, heap) != nullptr) QelVideoFrameDestruct(&converted);
    }
    QelVideoFrameDestruct(&frame);
  }
  QelStringDestruct(&uri);
  return 0;
}
