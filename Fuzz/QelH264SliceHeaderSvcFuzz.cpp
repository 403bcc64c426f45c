// The header reader of slices in scalable extension over a subset SPS and
// PPS whose SVC choices come from the input: byte 0 holds the SPS's
// extended spatial scalability (2 bits), header restriction, inter-layer
// deblocking control, level prediction and its adaptivity, and the PPS's
// weighted prediction; byte 1 the NAL unit's quality_id (2 bits),
// no_inter_layer_pred_flag, idr_flag, nal_ref_idc 0 or not, and whether a
// base layer exists; the rest is the header's RBSP. Oracle: the
// sanitizers, and an accepted header must keep its limits (scan range
// within 0..15, reference layer below the slice's own, window on a
// macroblock, EP or EI).
#include "H264Common/QelH264CodecCommon.h"
#include "H264Decoder/QelH264DecSliceHeader.h"
#include "QelFuzzHeap.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool started = QelH264CodecCommonInitialize();
  if (!started || size < 3) return 0;
  auto sps = std::make_unique<QelH264Sps[]>(QEL_H264_DEC_SPS_SLOTS);
  auto pps = std::make_unique<QelH264Pps[]>(QEL_H264_DEC_PPS_SLOTS);
  sps[0].profile_idc = 83;
  sps[0].level_idc = 40;
  sps[0].pic_width_in_mbs_minus1 = 21;
  sps[0].pic_height_in_map_units_minus1 = 17;
  sps[0].max_num_ref_frames = 4;
  sps[0].pic_order_cnt_type = data[0] & 1 ? 0 : 2;
  sps[0].extended_spatial_scalability_idc = static_cast<QelUint8>((data[0] >> 1) & 3);
  sps[0].slice_header_restriction_flag = (data[0] >> 3) & 1;
  sps[0].inter_layer_deblocking_filter_control_present_flag = (data[0] >> 4) & 1;
  sps[0].seq_tcoeff_level_prediction_flag = (data[0] >> 5) & 1;
  sps[0].adaptive_tcoeff_level_prediction_flag = (data[0] >> 5) & (data[0] >> 6) & 1;
  pps[0].weighted_pred_flag = (data[0] >> 7) & 1;
  pps[0].deblocking_filter_control_present_flag = 1;
  auto layer = std::make_unique<QelH264DecLayer>();
  auto base = std::make_unique<QelH264DecLayer>();
  QelH264DecLayerConstruct(layer.get(), QelFuzzHeap());
  QelH264DecLayerConstruct(base.get(), QelFuzzHeap());
  layer->mbCount = 22 * 18;
  layer->nal.nal_unit_type = 20;
  layer->nal.dependency_id = 1;
  layer->nal.quality_id = data[1] & 3;
  layer->nal.no_inter_layer_pred_flag = (data[1] >> 2) & 1;
  layer->nal.idr_flag = (data[1] >> 3) & 1;
  layer->nal.nal_ref_idc = (data[1] >> 4) & 1 ? 0 : 2;
  layer->baseLayer = (data[1] >> 5) & 1 ? base.get() : nullptr;
  auto context = std::make_unique<QelH264SliceContext>();
  if (QelH264SliceContextConstruct(context.get(), QelFuzzHeap()) == nullptr) return 0;
  // The reader may look ahead of the RBSP's end, as it does over a NAL
  // unit's padding in the decoder.
  std::vector<QelUint8> rbsp(data + 2, data + size);
  const QelUint rbspSize = static_cast<QelUint>(rbsp.size());
  rbsp.resize(rbsp.size() + 500, 0);
  QelH264BitReader reader;
  QelBitstreamConstruct(&reader, rbsp.data(), static_cast<QelUint>(rbsp.size()), 0);
  reader.size = rbspSize;
  QelUint bits = 0;
  const QelH264CodecResult r = QelGetSliceHeaderSvc(sps.get(), pps.get(), layer.get(), context.get(), &reader, &bits);
  if (r == 0 || r == 18) {
    const QelH264SliceHeader& h = context->header;
    if (h.scan_idx_start > 15 || h.scan_idx_end > 15) std::abort();
    if (h.slice_type != 10 && h.slice_type != 12) std::abort();
    if (layer->nal.no_inter_layer_pred_flag == 0 &&
        (layer->ref_layer_dq_id >= layer->DQId || h.scaled_ref_layer_left_offset % 8 != 0 ||
         h.scaled_ref_layer_top_offset % 8 != 0))
      std::abort();
    if (bits == 0) std::abort();
  }
  QelH264SliceContextDestruct(context.get());
  return 0;
}
