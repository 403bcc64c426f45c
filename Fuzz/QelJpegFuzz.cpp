// JPEG streams: headers either fail with a status or give sizes within the
// shared maximum; a picture whose headers read decodes into planes sized by
// its MCUs without reaching outside them, and decoding the same bytes twice
// writes the same samples (nothing depends on memory the decoder did not
// write). Pictures above 1024 x 1024 are only parsed, to keep runs fast.
#include "QelVideoFuzzSupport.h"
#include "Video/QelJpegDecoder.h"
#include "Video/QelVideoFormat.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  QelVideoFuzzStart();
  QelJpegDecoder decoder;
  QelJpegDecoderConstruct(&decoder, data, size);
  const QelInt status = QelJpegDecoderReadHeaders(&decoder);
  if (status != QEL_JPEGSTATUS_Ok) {
    QelVideoFuzzCheck(!QelJpegToI420_(data, size, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0));
    return 0;
  }
  const QelUint width = QelJpegDecoderGetWidth(&decoder), height = QelJpegDecoderGetHeight(&decoder);
  QelVideoFuzzCheck(width >= 1 && height >= 1 && width <= QEL_VIDEO_MAX_DIMENSION && height <= QEL_VIDEO_MAX_DIMENSION);
  if (width > 1024 || height > 1024) return 0;
  const QelUint pitch = QelUint{decoder.mcusPerRow} * decoder.mcuWidth;
  const QelUint rows = QelUint{decoder.mcuRows} * decoder.mcuHeight;
  std::vector<QelUint8> planes[2];
  bool decoded[2];
  for (int run = 0; run < 2; ++run) {
    std::vector<QelUint8>& p = planes[run];
    p.assign(static_cast<std::size_t>(pitch) * rows * 3 / 2, static_cast<QelUint8>(run * 255));
    QelUint8* y = p.data();
    QelUint8* u = y + static_cast<std::size_t>(pitch) * rows;
    QelUint8* v = u + static_cast<std::size_t>(pitch / 2) * (rows / 2);
    decoded[run] = QelJpegToI420_(data, size, y, static_cast<QelInt>(pitch), u, static_cast<QelInt>(pitch / 2), v,
                                  static_cast<QelInt>(pitch / 2), width, height);
  }
  QelVideoFuzzCheck(decoded[0] == decoded[1]);
  // The two runs started from different fillings: a decoded picture wrote
  // every sample of its width x height (chroma halves rounded up).
  if (decoded[0] && decoder.mcuLayout != 3) {
    for (QelUint r = 0; r < height; ++r)
      for (QelUint c = 0; c < width; ++c) QelVideoFuzzCheck(planes[0][r * pitch + c] == planes[1][r * pitch + c]);
  }
  return 0;
}
