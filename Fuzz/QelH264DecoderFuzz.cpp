// The H.264 decoder (three layers, in multiple and in single loops) fed a sequence
// of NAL units, each behind a 2-byte big-endian length, with the picture of
// a layer taken after every unit that completes it and at the end
// (concealing what is missing); then once more as the plug-in feeds it:
// units of temporal layer 0 flagged key, a timestamp per access unit, the
// highest layer completed taken when the next access unit begins (so key
// access units go out incomplete, the banks swap and late units are
// decoded, queued and replayed in the other bank). Oracle: the sanitizers
// and the handed-out picture's size, which must be the layer's.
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

// What the plug-in knows of a unit from its header: whether it is of
// temporal layer 0 (a base-layer slice takes the prefix unit's), and
// whether it begins an access unit (a prefix unit, or a base-layer slice
// without one, that starts at macroblock 0).
struct DecoderFuzzUnit {
  bool key;
  bool startsAccessUnit;
};

DecoderFuzzUnit DecoderFuzzClassify(const std::vector<QelUint8>& unit, bool* afterPrefix, bool* prefixKey) {
  DecoderFuzzUnit u{true, false};
  if (unit.empty()) return u;
  const QelUint type = unit[0] & 31;
  if ((type == 14 || type == 20) && unit.size() >= 4) u.key = (unit[3] >> 5) == 0;
  if (type == 14) {
    u.startsAccessUnit = true;
    *prefixKey = u.key;
  }
  if (type == 1 || type == 5) {
    u.key = *afterPrefix ? *prefixKey : true;
    u.startsAccessUnit = !*afterPrefix && unit.size() > 1 && (unit[1] & 0x80) != 0;
  }
  *afterPrefix = type == 14;
  return u;
}

// One decoder in the given loop mode over the whole input.
void DecoderFuzzRun(const std::uint8_t* data, std::size_t size, QelUint loopMode, bool asPlugIn) {
  QelH264DecCfg cfg;
  QelH264DecCfgConstruct(&cfg);
  QelH264DecCfgSetMaxSLyrs(&cfg, 3);
  QelH264DecCfgSetDecLoopMode(&cfg, loopMode);
  auto record = std::make_unique<QelH264Decoder>();
  QelH264Decoder* decoder = QelH264DecoderConstruct(record.get(), &cfg, QelFuzzHeap());
  if (decoder == nullptr) return;
  std::size_t at = 0;
  bool afterPrefix = false, prefixKey = true;
  QelUint timestamp = 0, completed = 0;
  while (at + 2 <= size) {
    const std::size_t length = std::size_t{data[at]} << 8 | data[at + 1];
    at += 2;
    if (length > size - at) break;
    std::vector<QelUint8> unit(data + at, data + at + length);
    at += length;
    QelDataBuffer buffer{nullptr, unit.data(), static_cast<QelUint>(unit.size()), 0};
    QelUint outLayer = 0;
    if (!asPlugIn) {
      QelH264DecoderDecode(decoder, &buffer, false, 0, &outLayer);
      if (outLayer != 0) DecoderFuzzTake(decoder, outLayer - 1);
      continue;
    }
    const DecoderFuzzUnit u = DecoderFuzzClassify(unit, &afterPrefix, &prefixKey);
    if (u.startsAccessUnit) {
      if (completed != 0) DecoderFuzzTake(decoder, completed - 1);
      completed = 0;
      timestamp += 3000;
    }
    QelH264DecoderDecode(decoder, &buffer, u.key, timestamp, &outLayer);
    if (outLayer > completed) completed = outLayer;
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
  DecoderFuzzRun(data, size, 2, false);
  DecoderFuzzRun(data, size, 0, false);
  DecoderFuzzRun(data, size, 1, true);
  return 0;
}
