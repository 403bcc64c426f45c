// The H.264 decoder (three layers, in multiple and in single loops) fed a sequence
// of NAL units, each behind a 2-byte big-endian length, with the picture of
// a layer taken after every unit that completes it and at the end
// (concealing what is missing). Oracle: the sanitizers and the handed-out
// picture's size, which must be the layer's.
#include "H264Common/QelH264CodecCommon.h"
#include "H264Decoder/QelH264Decoder.h"
#include "QelFuzzHeap.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

void DecoderFuzzTake(QelH264Decoder* decoder, QelUint layer) {
  QelVideoFrame frame;
  QelVideoFrameConstructDefault(&frame, QelFuzzHeap());
  QelDecodedImageInfo info;
  QelBool more = false;
  if (QelH264DecoderGetVideoFrame(decoder, layer, &frame, &info, &more) == 0) {
    const QelUint width = QelVideoFrameGetWidth(&frame), height = QelVideoFrameGetHeight(&frame);
    if (width == 0 || height == 0 || width > QelH264DecoderGetSLyrWidth(decoder, layer) ||
        height > QelH264DecoderGetSLyrHeight(decoder, layer))
      std::abort();
  }
  QelVideoFrameDestruct(&frame);
}

// One decoder in the given loop mode over the whole input.
void DecoderFuzzRun(const std::uint8_t* data, std::size_t size, QelUint loopMode) {
  QelH264DecCfg cfg;
  QelH264DecCfgConstruct(&cfg);
  QelH264DecCfgSetMaxSLyrs(&cfg, 3);
  QelH264DecCfgSetDecLoopMode(&cfg, loopMode);
  auto record = std::make_unique<QelH264Decoder>();
  QelH264Decoder* decoder = QelH264DecoderConstruct(record.get(), &cfg, QelFuzzHeap());
  if (decoder == nullptr) return;
  std::size_t at = 0;
  while (at + 2 <= size) {
    const std::size_t length = std::size_t{data[at]} << 8 | data[at + 1];
    at += 2;
    if (length > size - at) break;
    std::vector<QelUint8> unit(data + at, data + at + length);
    at += length;
    QelDataBuffer buffer{nullptr, unit.data(), static_cast<QelUint>(unit.size()), 0};
    QelUint outLayer = 0;
    QelH264DecoderDecode(decoder, &buffer, false, 0, &outLayer);
    if (outLayer != 0) DecoderFuzzTake(decoder, outLayer - 1);
  }
  DecoderFuzzTake(decoder, 2);
  QelH264DecoderDestruct(decoder);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool started = QelH264CodecCommonInitialize() && QelH264DecoderInitialize();
  if (!started) return 0;
  // Every layer reconstructed, then only the top one: lower layers of a
  // single loop skip their motion compensation.
  DecoderFuzzRun(data, size, 2);
  DecoderFuzzRun(data, size, 0);
  return 0;
}
