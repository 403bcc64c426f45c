// The H.264 decoder at depth: a fixed parameter-set pair (48x32, two
// references, deblocking control) and a fixed intra picture as reference,
// then one slice from the input: its first byte chooses an IDR or a P
// slice, the rest is the slice's RBSP. With bit 1 of the first byte the
// slice belongs to a second layer predicted from the first (bit 2: twice
// its size, else the same size; bit 3: its slices carry the inter-layer
// filter setting; bit 4, at the same size: it refines the levels of the
// first), after a key picture of that layer taken over whole from
// the first and a skipped P picture of the first layer.
// Oracle: the sanitizers, and a picture taken afterwards must have the
// layer's size.
#include "H264Common/QelH264CodecCommon.h"
#include "H264Decoder/QelH264Decoder.h"
#include "QelFuzzHeap.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// An RBSP written bit by bit behind its NAL header byte.
class SliceFuzzBits {
 public:
  SliceFuzzBits(QelUint refIdc, QelUint type) { Bits((refIdc << 5) | type, 8); }
  SliceFuzzBits& Bits(QelUint value, QelUint n) {
    for (QelUint i = n; i > 0; --i) bits_.push_back(((value >> (i - 1)) & 1) != 0 ? '1' : '0');
    return *this;
  }
  SliceFuzzBits& Ue(QelUint value) {
    QelUint length = 0;
    while (((value + 1) >> length) > 1) ++length;
    return Bits(0, length).Bits(value + 1, length + 1);
  }
  std::vector<QelUint8> Finish() {
    bits_.push_back('1');
    while (bits_.size() % 8 != 0) bits_.push_back('0');
    std::vector<QelUint8> bytes;
    for (std::size_t i = 0; i < bits_.size(); i += 8)
      bytes.push_back(static_cast<QelUint8>(std::stoi(bits_.substr(i, 8), nullptr, 2)));
    return bytes;
  }

 private:
  std::string bits_;
};

std::vector<std::vector<QelUint8>> SliceFuzzPrelude() {
  SliceFuzzBits sps(3, 7);
  // Baseline, level 3.0, id 0, frame_num of 4 bits, order count type 2,
  // two references, 3 x 2 macroblocks, frame coding, no VUI.
  sps.Bits(66, 8).Bits(0, 8).Bits(30, 8).Ue(0).Ue(0).Ue(2).Ue(2).Bits(0, 1).Ue(2).Ue(1).Bits(1, 1).Bits(1, 1);
  sps.Bits(0, 1).Bits(0, 1);
  SliceFuzzBits pps(3, 8);
  pps.Ue(0).Ue(0).Bits(0, 1).Bits(0, 1).Ue(0).Ue(1).Ue(0).Bits(0, 1).Bits(0, 2).Ue(0).Ue(0).Ue(0);
  pps.Bits(1, 1).Bits(0, 1).Bits(0, 1);
  // An IDR picture of six I_16x16 DC macroblocks without residual.
  SliceFuzzBits idr(3, 5);
  idr.Ue(0).Ue(7).Ue(0).Bits(0, 4).Ue(0).Bits(0, 1).Bits(0, 1).Ue(0).Ue(1);
  for (int i = 0; i < 6; ++i) idr.Ue(3).Ue(0).Ue(0).Bits(1, 1);
  return {sps.Finish(), pps.Finish(), idr.Finish()};
}

// A subset SPS for the second layer (the same size or twice it), its key
// picture with every macroblock in base mode without residual, and a P
// picture of the first layer with all macroblocks skipped.
std::vector<std::vector<QelUint8>> SliceFuzzLayerPrelude(bool dyadic, bool interLayerFilter, bool levels) {
  const QelUint w = dyadic ? 6 : 3, h = dyadic ? 4 : 2;
  SliceFuzzBits subset(3, 15);
  subset.Bits(83, 8).Bits(0, 8).Bits(30, 8).Ue(0).Ue(1).Ue(0).Ue(0).Bits(0, 1).Bits(0, 1);
  subset.Ue(0).Ue(2).Ue(2).Bits(0, 1).Ue(w - 1).Ue(h - 1).Bits(1, 1).Bits(1, 1).Bits(0, 1).Bits(0, 1);
  // Inter-layer deblocking control as asked, dyadic geometry, chroma
  // phases, level prediction as asked (for every slice), restricted
  // headers, no SVC VUI or extension.
  subset.Bits(interLayerFilter ? 1 : 0, 1).Bits(0, 2).Bits(1, 1).Bits(1, 2).Bits(levels ? 2 : 0, levels ? 2 : 1);
  subset.Bits(1, 1).Bits(0, 1).Bits(0, 1);
  SliceFuzzBits key(3, 20);
  key.Bits(0xC0, 8).Bits(0x10, 8).Bits(0x07, 8);
  key.Ue(0).Ue(7).Ue(0).Bits(0, 4).Ue(0).Bits(0, 2).Ue(0).Ue(0).Ue(0).Ue(0).Ue(0);
  if (interLayerFilter) key.Ue(0).Ue(0).Ue(0);  // filter on, offsets 0
  key.Bits(0, 1);
  key.Bits(0, 1).Bits(1, 1).Bits(1, 1).Bits(1, 1);
  for (QelUint i = 0; i < w * h; ++i) key.Bits(3, 2);
  SliceFuzzBits skipped(2, 1);
  skipped.Ue(0).Ue(5).Ue(0).Bits(1, 4).Bits(0, 1).Bits(0, 1).Bits(0, 1).Ue(0).Ue(1).Ue(6);
  return {subset.Finish(), key.Finish(), skipped.Finish()};
}

void SliceFuzzDecode(QelH264Decoder* decoder, std::vector<QelUint8> unit) {
  QelDataBuffer buffer{nullptr, unit.data(), static_cast<QelUint>(unit.size()), 0};
  QelUint outLayer = 0;
  QelH264DecoderDecode(decoder, &buffer, false, 0, &outLayer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool started = QelH264CodecCommonInitialize() && QelH264DecoderInitialize();
  static const std::vector<std::vector<QelUint8>> prelude = SliceFuzzPrelude();
  static const std::vector<std::vector<QelUint8>> layerPrelude[3][2] = {
      {SliceFuzzLayerPrelude(false, false, false), SliceFuzzLayerPrelude(false, true, false)},
      {SliceFuzzLayerPrelude(true, false, false), SliceFuzzLayerPrelude(true, true, false)},
      {SliceFuzzLayerPrelude(false, false, true), SliceFuzzLayerPrelude(false, true, true)}};
  if (!started || size < 2) return 0;
  const bool idr = (data[0] & 1) != 0, layered = (data[0] & 2) != 0, dyadic = (data[0] & 4) != 0,
             interLayerFilter = (data[0] & 8) != 0, levels = !dyadic && (data[0] & 16) != 0;
  QelH264DecCfg cfg;
  QelH264DecCfgConstruct(&cfg);
  QelH264DecCfgSetMaxSLyrs(&cfg, layered ? 2 : 1);
  QelH264DecCfgSetDecLoopMode(&cfg, 2);
  auto record = std::make_unique<QelH264Decoder>();
  QelH264Decoder* decoder = QelH264DecoderConstruct(record.get(), &cfg, QelFuzzHeap());
  if (decoder == nullptr) return 0;
  for (const std::vector<QelUint8>& unit : prelude) SliceFuzzDecode(decoder, unit);
  QelVideoFrame frame;
  QelVideoFrameConstructDefault(&frame, QelFuzzHeap());
  QelDecodedImageInfo info;
  QelBool more = false;
  if (QelH264DecoderGetVideoFrame(decoder, 0, &frame, &info, &more) != 0) std::abort();  // the prelude decodes
  std::vector<QelUint8> slice(data, data + size);
  if (layered) {
    for (const std::vector<QelUint8>& unit : layerPrelude[levels ? 2 : dyadic ? 1 : 0][interLayerFilter ? 1 : 0])
      SliceFuzzDecode(decoder, unit);
    slice[0] = 0x74;
    slice.insert(slice.begin() + 1, {static_cast<QelUint8>(idr ? 0xC0 : 0x80), 0x10, 0x07});
  } else {
    slice[0] = idr ? 0x65 : 0x41;
  }
  SliceFuzzDecode(decoder, slice);
  const QelUint layer = layered ? 1 : 0, width = layered && dyadic ? 96 : 48, height = layered && dyadic ? 64 : 32;
  if (QelH264DecoderGetVideoFrame(decoder, layer, &frame, &info, &more) == 0 &&
      (QelVideoFrameGetWidth(&frame) != width || QelVideoFrameGetHeight(&frame) != height))
    std::abort();
  QelVideoFrameDestruct(&frame);
  QelH264DecoderDestruct(decoder);
  return 0;
}
