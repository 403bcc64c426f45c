// The scalability information payload read and written field by field.
#include <algorithm>
#include <cstring>

#include "VideoCodec/Private/QelH264ScalabilityEntries.h"
#include "VideoCodec/Private/QelH264SeiFraming.h"
#include "VideoCodec/QelH264BitReader.h"
#include "VideoCodec/QelH264BitWriter.h"
#include "VideoCodec/QelH264ScalabilityInfo.h"

namespace {

constexpr QelUint kMaxLayers = QEL_H264_SCALABILITY_MAX_LAYERS;
constexpr QelUint kMaxParameterSetCount = 31;
constexpr QelUint kMaxPicParameterSetCount = 255;
constexpr QelUint kMaxPriorityDependencies = 2;
constexpr QelUint kMaxPriorityEntries = 15;

class Reader {
 public:
  explicit Reader(QelBitstream* cursor) : cursor_(cursor) {}
  QelUint Bits(QelUint n) { return QelH264BitReaderReadBits(cursor_, n); }
  QelUint8 Flag() { return static_cast<QelUint8>(Bits(1)); }
  QelUint16 Ue() {
    QelUint16 value = 0;
    QelH264BitReaderReadUe16(cursor_, &value);
    return value;
  }
  bool PastEnd() const { return QelH264BitReaderIsPastEnd(cursor_); }

 private:
  QelBitstream* cursor_;
};

class Writer {
 public:
  explicit Writer(QelBitstream* cursor) : cursor_(cursor) {}
  void Bits(QelUint value, QelUint n) { QelBitstreamWriteBits(cursor_, value, n); }
  void Flag(QelUint8 flag) { Bits(flag != 0 ? 1 : 0, 1); }
  void Ue(QelUint16 value) { QelBitstreamWriteUe(cursor_, value); }

 private:
  QelBitstream* cursor_;
};

// Reads a list of `count` ue(v) deltas, stopping at the end of the RBSP.
void ReadDeltas(Reader& in, QelUint16* deltas, QelUint count) {
  for (QelUint i = 0; i < count && !in.PastEnd(); ++i) deltas[i] = in.Ue();
}

void WriteDeltas(Writer& out, const QelUint16* deltas, QelUint count) {
  for (QelUint i = 0; i < count; ++i) out.Ue(deltas[i]);
}

// The syntax of one layer entry after its ids; false for a value the
// system does not take.
bool ReadLayer(Reader& in, QelH264ScalabilityInfo* record, QelUint index) {
  QelH264ScalabilityLayer* layer = record->layers[index];
  layer->layer_id = in.Ue();
  layer->priority_id = static_cast<QelUint8>(in.Bits(6));
  layer->discardable_flag = in.Flag();
  layer->dependency_id = static_cast<QelUint8>(in.Bits(3));
  layer->quality_id = static_cast<QelUint8>(in.Bits(4));
  layer->temporal_id = static_cast<QelUint8>(in.Bits(3));
  layer->sub_pic_layer_flag = in.Flag();
  layer->sub_region_layer_flag = in.Flag();
  layer->iroi_division_info_present_flag = in.Flag();
  layer->profile_level_info_present_flag = in.Flag();
  layer->bitrate_info_present_flag = in.Flag();
  layer->frm_rate_info_present_flag = in.Flag();
  layer->frm_size_info_present_flag = in.Flag();
  layer->layer_dependency_info_present_flag = in.Flag();
  layer->parameter_sets_info_present_flag = in.Flag();
  layer->bitstream_restriction_info_present_flag = in.Flag();
  layer->exact_inter_layer_pred_flag = in.Flag();
  if (layer->sub_pic_layer_flag != 0 || layer->iroi_division_info_present_flag != 0) {
    layer->exact_sample_value_match_flag = in.Flag();
  }
  layer->layer_conversion_flag = in.Flag();
  layer->layer_output_flag = in.Flag();
  if (layer->profile_level_info_present_flag != 0) layer->layer_level_idc = static_cast<QelUint8>(in.Bits(24));
  if (layer->bitrate_info_present_flag != 0) {
    layer->avg_bitrate = static_cast<QelUint16>(in.Bits(16));
    layer->max_bitrate_layer = static_cast<QelUint16>(in.Bits(16));
    layer->max_bitrate_layer_representation = static_cast<QelUint16>(in.Bits(16));
    layer->max_bitrate_calc_window = static_cast<QelUint16>(in.Bits(16));
  }
  if (layer->frm_rate_info_present_flag != 0) {
    layer->constant_frm_rate_idc = static_cast<QelUint8>(in.Bits(2));
    layer->avg_frm_rate = static_cast<QelUint16>(in.Bits(16));
  }
  if (layer->frm_size_info_present_flag != 0 || layer->iroi_division_info_present_flag != 0) {
    layer->frm_width_in_mbs_minus1 = in.Ue();
    layer->frm_height_in_mbs_minus1 = in.Ue();
  }
  if (layer->sub_region_layer_flag != 0) {
    layer->base_region_layer_id = in.Ue();
    layer->dynamic_rect_flag = in.Flag();
    if (layer->dynamic_rect_flag == 0) {
      layer->horizontal_offset = static_cast<QelUint16>(in.Bits(16));
      layer->vertical_offset = static_cast<QelUint16>(in.Bits(16));
      layer->region_width = static_cast<QelUint16>(in.Bits(16));
      layer->region_height = static_cast<QelUint16>(in.Bits(16));
    }
  }
  if (layer->sub_pic_layer_flag != 0) layer->roi_id = in.Ue();
  if (layer->iroi_division_info_present_flag != 0) {
    layer->iroi_grid_flag = in.Flag();
    if (layer->iroi_grid_flag != 0) {
      layer->grid_width_in_mbs_minus1 = in.Ue();
      layer->grid_height_in_mbs_minus1 = in.Ue();
    } else {
      layer->num_rois_minus1 = in.Ue();
      if (layer->num_rois_minus1 != 0) return false;
      layer->first_mb_in_roi = in.Ue();
      layer->roi_width_in_mbs_minus1 = in.Ue();
      layer->roi_height_in_mbs_minus1 = in.Ue();
    }
  }
  if (layer->layer_dependency_info_present_flag != 0) {
    layer->num_directly_dependent_layers = in.Ue();
    if (layer->num_directly_dependent_layers > kMaxLayers) return false;
    for (QelUint j = 0; j < layer->num_directly_dependent_layers && !in.PastEnd(); ++j) {
      layer->directly_dependent_layer_id_delta_minus1[j] = in.Ue();
      layer->dependentLayerIds[j] =
          static_cast<QelUint16>(layer->layer_id - layer->directly_dependent_layer_id_delta_minus1[j] - 1);
    }
  } else {
    layer->layer_dependency_info_src_layer_id_delta = in.Ue();
    const QelUint delta = layer->layer_dependency_info_src_layer_id_delta;
    if (delta > layer->layer_id) return false;
    const QelUint source = layer->layer_id - delta;
    if (source >= kMaxLayers || source >= record->allocatedLayers || record->layers[source] == nullptr) return false;
    const QelH264ScalabilityLayer* from = record->layers[source];
    layer->num_directly_dependent_layers = from->num_directly_dependent_layers;
    if (from != layer) {
      std::memcpy(layer->dependentLayerIds, from->dependentLayerIds, sizeof(layer->dependentLayerIds));
    }
  }
  if (layer->parameter_sets_info_present_flag != 0) {
    layer->num_seq_parameter_sets = in.Ue();
    if (layer->num_seq_parameter_sets > kMaxParameterSetCount) return false;
    ReadDeltas(in, layer->seq_parameter_set_id_delta, layer->num_seq_parameter_sets + 1u);
    layer->num_subset_seq_parameter_sets = in.Ue();
    if (layer->num_subset_seq_parameter_sets > kMaxParameterSetCount) return false;
    ReadDeltas(in, layer->subset_seq_parameter_set_id_delta, layer->num_subset_seq_parameter_sets + 1u);
    layer->num_pic_parameter_sets_minus1 = in.Ue();
    if (layer->num_pic_parameter_sets_minus1 > kMaxPicParameterSetCount) return false;
    ReadDeltas(in, layer->pic_parameter_set_id_delta, layer->num_pic_parameter_sets_minus1 + 1u);
  } else {
    layer->parameter_sets_info_src_layer_id_delta = in.Ue();
  }
  if (layer->bitstream_restriction_info_present_flag != 0) {
    layer->motion_vectors_over_pic_boundaries_flag = in.Flag();
    layer->max_bytes_per_pic_denom = in.Ue();
    layer->max_bits_per_mb_denom = in.Ue();
    layer->log2_max_mv_length_horizontal = in.Ue();
    layer->log2_max_mv_length_vertical = in.Ue();
    layer->max_num_reorder_frames = in.Ue();
    layer->max_dec_frame_buffering = in.Ue();
  }
  if (layer->layer_conversion_flag != 0) {
    layer->conversion_type_idc = in.Ue();
    for (QelUint j = 0; j < 2; ++j) {
      layer->rewriting_info_flag[j] = in.Flag();
      if (layer->rewriting_info_flag[j] != 0) {
        layer->rewriting_profile_level_idc[j] = static_cast<QelUint16>(in.Bits(24));
        layer->rewriting_avg_bitrate[j] = static_cast<QelUint16>(in.Bits(16));
        layer->rewriting_max_bitrate[j] = static_cast<QelUint16>(in.Bits(16));
      }
    }
  }
  return true;
}

void WriteLayer(Writer& out, const QelH264ScalabilityLayer* layer) {
  out.Ue(layer->layer_id);
  out.Bits(layer->priority_id, 6);
  out.Flag(layer->discardable_flag);
  out.Bits(layer->dependency_id, 3);
  out.Bits(layer->quality_id, 4);
  out.Bits(layer->temporal_id, 3);
  out.Flag(layer->sub_pic_layer_flag);
  out.Flag(layer->sub_region_layer_flag);
  out.Flag(layer->iroi_division_info_present_flag);
  out.Flag(layer->profile_level_info_present_flag);
  out.Flag(layer->bitrate_info_present_flag);
  out.Flag(layer->frm_rate_info_present_flag);
  out.Flag(layer->frm_size_info_present_flag);
  out.Flag(layer->layer_dependency_info_present_flag);
  out.Flag(layer->parameter_sets_info_present_flag);
  out.Flag(layer->bitstream_restriction_info_present_flag);
  out.Flag(layer->exact_inter_layer_pred_flag);
  if (layer->sub_pic_layer_flag != 0 || layer->iroi_division_info_present_flag != 0) {
    out.Flag(layer->exact_sample_value_match_flag);
  }
  out.Flag(layer->layer_conversion_flag);
  out.Flag(layer->layer_output_flag);
  if (layer->profile_level_info_present_flag != 0) out.Bits(layer->layer_level_idc, 24);
  if (layer->bitrate_info_present_flag != 0) {
    out.Bits(layer->avg_bitrate, 16);
    out.Bits(layer->max_bitrate_layer, 16);
    out.Bits(layer->max_bitrate_layer_representation, 16);
    out.Bits(layer->max_bitrate_calc_window, 16);
  }
  if (layer->frm_rate_info_present_flag != 0) {
    out.Bits(layer->constant_frm_rate_idc, 2);
    out.Bits(layer->avg_frm_rate, 16);
  }
  if (layer->frm_size_info_present_flag != 0 || layer->iroi_division_info_present_flag != 0) {
    out.Ue(layer->frm_width_in_mbs_minus1);
    out.Ue(layer->frm_height_in_mbs_minus1);
  }
  if (layer->sub_region_layer_flag != 0) {
    out.Ue(layer->base_region_layer_id);
    out.Flag(layer->dynamic_rect_flag);
    if (layer->dynamic_rect_flag == 0) {
      out.Bits(layer->horizontal_offset, 16);
      out.Bits(layer->vertical_offset, 16);
      out.Bits(layer->region_width, 16);
      out.Bits(layer->region_height, 16);
    }
  }
  if (layer->sub_pic_layer_flag != 0) out.Ue(layer->roi_id);
  if (layer->iroi_division_info_present_flag != 0) {
    out.Flag(layer->iroi_grid_flag);
    if (layer->iroi_grid_flag != 0) {
      out.Ue(layer->grid_width_in_mbs_minus1);
      out.Ue(layer->grid_height_in_mbs_minus1);
    } else {
      out.Ue(layer->num_rois_minus1);
      out.Ue(layer->first_mb_in_roi);
      out.Ue(layer->roi_width_in_mbs_minus1);
      out.Ue(layer->roi_height_in_mbs_minus1);
    }
  }
  if (layer->layer_dependency_info_present_flag != 0) {
    out.Ue(layer->num_directly_dependent_layers);
    WriteDeltas(out, layer->directly_dependent_layer_id_delta_minus1,
                std::min<QelUint>(layer->num_directly_dependent_layers, kMaxLayers));
  } else {
    out.Ue(layer->layer_dependency_info_src_layer_id_delta);
  }
  if (layer->parameter_sets_info_present_flag != 0) {
    out.Ue(layer->num_seq_parameter_sets);
    WriteDeltas(out, layer->seq_parameter_set_id_delta,
                std::min<QelUint>(layer->num_seq_parameter_sets, kMaxParameterSetCount) + 1);
    out.Ue(layer->num_subset_seq_parameter_sets);
    WriteDeltas(out, layer->subset_seq_parameter_set_id_delta,
                std::min<QelUint>(layer->num_subset_seq_parameter_sets, kMaxParameterSetCount) + 1);
    out.Ue(layer->num_pic_parameter_sets_minus1);
    WriteDeltas(out, layer->pic_parameter_set_id_delta,
                std::min<QelUint>(layer->num_pic_parameter_sets_minus1, kMaxPicParameterSetCount) + 1);
  } else {
    out.Ue(layer->parameter_sets_info_src_layer_id_delta);
  }
  if (layer->bitstream_restriction_info_present_flag != 0) {
    out.Flag(layer->motion_vectors_over_pic_boundaries_flag);
    out.Ue(layer->max_bytes_per_pic_denom);
    out.Ue(layer->max_bits_per_mb_denom);
    out.Ue(layer->log2_max_mv_length_horizontal);
    out.Ue(layer->log2_max_mv_length_vertical);
    out.Ue(layer->max_num_reorder_frames);
    out.Ue(layer->max_dec_frame_buffering);
  }
  if (layer->layer_conversion_flag != 0) {
    out.Ue(layer->conversion_type_idc);
    for (QelUint j = 0; j < 2; ++j) {
      out.Flag(layer->rewriting_info_flag[j]);
      if (layer->rewriting_info_flag[j] != 0) {
        out.Bits(layer->rewriting_profile_level_idc[j], 24);
        out.Bits(layer->rewriting_avg_bitrate[j], 16);
        out.Bits(layer->rewriting_max_bitrate[j], 16);
      }
    }
  }
}

bool ReadPriorityLayers(Reader& in, QelH264ScalabilityInfo* record) {
  record->pr_num_dId_minus1 = in.Ue();
  if (record->pr_num_dId_minus1 > kMaxPriorityDependencies) return false;
  for (QelUint i = 0; i <= record->pr_num_dId_minus1 && !in.PastEnd(); ++i) {
    record->pr_dependency_id[i] = static_cast<QelUint8>(in.Bits(3));
    record->pr_num_minus1[i] = in.Ue();
    if (record->pr_num_minus1[i] > kMaxPriorityEntries) return false;
    for (QelUint j = 0; j <= record->pr_num_minus1[i] && !in.PastEnd(); ++j) {
      record->pr_id[i][j] = in.Ue();
      record->pr_profile_level_idc[i][j] = in.Bits(24);
      record->pr_avg_bitrate[i][j] = static_cast<QelUint16>(in.Bits(16));
      record->pr_max_bitrate[i][j] = static_cast<QelUint16>(in.Bits(16));
    }
  }
  return true;
}

void WritePriorityLayers(Writer& out, const QelH264ScalabilityInfo* record) {
  const QelUint dependencies = std::min<QelUint>(record->pr_num_dId_minus1, kMaxPriorityDependencies);
  out.Ue(static_cast<QelUint16>(dependencies));
  for (QelUint i = 0; i <= dependencies; ++i) {
    out.Bits(record->pr_dependency_id[i], 3);
    const QelUint entries = std::min<QelUint>(record->pr_num_minus1[i], kMaxPriorityEntries);
    out.Ue(static_cast<QelUint16>(entries));
    for (QelUint j = 0; j <= entries; ++j) {
      out.Ue(record->pr_id[i][j]);
      out.Bits(record->pr_profile_level_idc[i][j], 24);
      out.Bits(record->pr_avg_bitrate[i][j], 16);
      out.Bits(record->pr_max_bitrate[i][j], 16);
    }
  }
}

// Whether the writer can put the record on the wire at all.
bool Writable(const QelH264ScalabilityInfo* record) {
  for (QelUint i = 0; i <= record->num_layers_minus1 && i < kMaxLayers; ++i) {
    const QelH264ScalabilityLayer* layer = record->layers[i];
    if (layer == nullptr) return false;
    if (layer->iroi_division_info_present_flag != 0 && layer->iroi_grid_flag == 0 && layer->num_rois_minus1 != 0) {
      return false;
    }
  }
  if (record->priority_id_setting_flag == 0) return true;
  const QelUint8* uri = record->priority_id_setting_uri;
  return std::find(uri, uri + QEL_H264_SCALABILITY_URI_SIZE, 0) != uri + QEL_H264_SCALABILITY_URI_SIZE;
}

// Moves the payload after the placeholder size byte up to make room for the
// 0xFF bytes of a size of 255 or more, within the capacity.
void FrameSize(QelBitstream* cursor, QelUint placeholder, QelUint payloadBytes) {
  const QelUint extra = payloadBytes / 255;
  QelUint8* buffer = cursor->buffer;
  const QelUint64 capacity = cursor->capacity;
  if (extra != 0) {
    const QelUint64 from = QelUint64{placeholder} + 1;
    const QelUint64 to = from + extra;
    if (to < capacity) {
      std::memmove(buffer + to, buffer + from, std::min<QelUint64>(payloadBytes, capacity - to));
    }
    for (QelUint64 i = placeholder; i < placeholder + QelUint64{extra} && i < capacity; ++i) buffer[i] = 0xFF;
    QelBitstreamSkipBytes(cursor, extra);
  }
  if (placeholder + QelUint64{extra} < capacity)
    buffer[placeholder + extra] = static_cast<QelUint8>(payloadBytes % 255);
}

}  // namespace

QelUint QelH264ScalabilityInfoRead(QelH264ScalabilityInfo* record, QelBitstream* cursor) {
  const QelUint start = cursor->bitPosition;
  Reader in(cursor);
  record->temporal_id_nesting_flag = in.Flag();
  record->priority_layer_info_present_flag = in.Flag();
  record->priority_id_setting_flag = in.Flag();
  const QelUint16 numLayersMinus1 = in.Ue();
  if (numLayersMinus1 >= kMaxLayers || in.PastEnd()) return 0;
  record->num_layers_minus1 = numLayersMinus1;
  const QelUint count = QelUint{numLayersMinus1} + 1;
  if (!qel::scalability::AllocateUpTo(record, count)) return 0;
  for (QelUint i = 0; i < count && !in.PastEnd(); ++i) {
    if (!ReadLayer(in, record, i)) return 0;
  }
  if (record->priority_layer_info_present_flag != 0 && !ReadPriorityLayers(in, record)) return 0;
  if (record->priority_id_setting_flag != 0) {
    for (QelUint i = 0; i < QEL_H264_SCALABILITY_URI_SIZE && !in.PastEnd(); ++i) {
      record->priority_id_setting_uri[i] = static_cast<QelUint8>(in.Bits(8));
      if (record->priority_id_setting_uri[i] == 0) break;
    }
  }
  qel::sei::ReadAlignment(cursor, cursor->bitPosition - start);
  return qel::sei::Consumed(cursor, start);
}

QelUint QelH264ScalabilityInfoWrite(const QelH264ScalabilityInfo* record, QelBitstream* cursor) {
  if (cursor->bitOffset != 0 || !Writable(record)) return 0;
  const QelUint start = cursor->bitPosition;
  const QelUint placeholder = cursor->bytePosition;
  QelBitstreamWriteBits(cursor, 0, 8);
  Writer out(cursor);
  out.Flag(record->temporal_id_nesting_flag);
  out.Flag(record->priority_layer_info_present_flag);
  out.Flag(record->priority_id_setting_flag);
  const QelUint last = std::min<QelUint>(record->num_layers_minus1, kMaxLayers - 1);
  out.Ue(static_cast<QelUint16>(last));
  for (QelUint i = 0; i <= last; ++i) WriteLayer(out, record->layers[i]);
  if (record->priority_layer_info_present_flag != 0) WritePriorityLayers(out, record);
  if (record->priority_id_setting_flag != 0) {
    for (QelUint i = 0; i < QEL_H264_SCALABILITY_URI_SIZE; ++i) {
      out.Bits(record->priority_id_setting_uri[i], 8);
      if (record->priority_id_setting_uri[i] == 0) break;
    }
  }
  qel::sei::WriteAlignment(cursor);
  FrameSize(cursor, placeholder, cursor->bytePosition - placeholder - 1);
  return cursor->bitPosition - start;
}
