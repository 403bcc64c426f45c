#include "VideoCodec/QelH264Vui.h"

#include <cstring>

#include "VideoCodec/Private/QelRecordCopy.h"
#include "VideoCodec/QelH264BitReader.h"
#include "VideoCodec/QelH264BitWriter.h"

using qel::codec::CopyRecord;

namespace {

constexpr QelUint8 kH264VuiExtendedSar = 255;

QelUint8 H264VuiBits8(QelBitstream* cursor, QelUint n) {
  return static_cast<QelUint8>(QelH264BitReaderReadBits(cursor, n));
}

QelUint8 H264VuiUe8(QelBitstream* cursor) {
  QelUint16 value = 0;
  QelH264BitReaderReadUe16(cursor, &value);
  return static_cast<QelUint8>(value);
}

QelUint H264VuiFlag(QelBitstream* cursor, QelUint8 flag) { return QelBitstreamWriteBits(cursor, flag != 0 ? 1 : 0, 1); }

// An HRD behind its present flag; false when it is damaged.
bool H264VuiReadHrdIf(QelUint8 present, QelH264HrdParameters* hrd, QelBitstream* cursor) {
  return present == 0 || QelH264HrdParametersRead(hrd, cursor) != 0;
}

QelUint H264VuiWriteHrdIf(QelUint8 present, const QelH264HrdParameters* hrd, QelBitstream* cursor) {
  QelUint bits = H264VuiFlag(cursor, present);
  if (present != 0) bits += QelH264HrdParametersWrite(hrd, cursor);
  return bits;
}

QelUint H264VuiConsumed(const QelBitstream* cursor, QelUint start) {
  return QelH264BitReaderIsPastEnd(cursor) ? 0 : cursor->bitPosition - start;
}

bool H264VuiAllocateEntries(QelH264SvcVuiExtension* record, QelUint capacity) {
  record->entries = nullptr;
  record->capacity = 0;
  if (capacity == 0) return true;
  const QelSizeT bytes = sizeof(QelH264SvcVuiExtensionEntry) * capacity;
  if (bytes > record->allocator->maxSingleAllocation) return false;
  void* block = QelAllocatorAllocate(record->allocator, bytes);
  if (block == nullptr) return false;
  std::memset(block, 0, bytes);
  record->entries = static_cast<QelH264SvcVuiExtensionEntry*>(block);
  record->capacity = static_cast<QelUint16>(capacity);
  return true;
}

void H264VuiFreeEntries(QelH264SvcVuiExtension* record) {
  if (record->entries != nullptr) {
    QelAllocatorDeallocate(record->allocator, record->entries, sizeof(QelH264SvcVuiExtensionEntry) * record->capacity);
  }
  record->entries = nullptr;
  record->capacity = 0;
}

}  // namespace

// HRD.

QelUint QelH264HrdParametersRead(QelH264HrdParameters* record, QelBitstream* cursor) {
  const QelUint start = cursor->bitPosition;
  QelUint count = 0;
  if (QelH264BitReaderReadUe32(cursor, &count) == 0 || count >= QEL_H264_HRD_MAX_CPB_COUNT) return 0;
  record->cpb_cnt_minus1 = static_cast<QelUint8>(count);
  record->bit_rate_scale = H264VuiBits8(cursor, 4);
  record->cpb_size_scale = H264VuiBits8(cursor, 4);
  for (QelUint i = 0; i <= count && !QelH264BitReaderIsPastEnd(cursor); ++i) {
    QelH264BitReaderReadUe32(cursor, &record->bit_rate_value_minus1[i]);
    QelH264BitReaderReadUe32(cursor, &record->cpb_size_value_minus1[i]);
    record->cbr_flag[i] = H264VuiBits8(cursor, 1);
  }
  record->initial_cpb_removal_delay_length_minus1 = H264VuiBits8(cursor, 5);
  record->cpb_removal_delay_length_minus1 = H264VuiBits8(cursor, 5);
  record->dpb_output_delay_length_minus1 = H264VuiBits8(cursor, 5);
  record->time_offset_length = H264VuiBits8(cursor, 5);
  return H264VuiConsumed(cursor, start);
}

QelUint QelH264HrdParametersWrite(const QelH264HrdParameters* record, QelBitstream* cursor) {
  const QelUint count =
      record->cpb_cnt_minus1 < QEL_H264_HRD_MAX_CPB_COUNT ? record->cpb_cnt_minus1 : QEL_H264_HRD_MAX_CPB_COUNT - 1;
  QelUint bits = QelBitstreamWriteUe8(cursor, static_cast<QelUint8>(count));
  bits += QelBitstreamWriteBits(cursor, record->bit_rate_scale, 4);
  bits += QelBitstreamWriteBits(cursor, record->cpb_size_scale, 4);
  for (QelUint i = 0; i <= count; ++i) {
    bits += QelBitstreamWriteUe32(cursor, record->bit_rate_value_minus1[i]);
    bits += QelBitstreamWriteUe32(cursor, record->cpb_size_value_minus1[i]);
    bits += H264VuiFlag(cursor, record->cbr_flag[i]);
  }
  bits += QelBitstreamWriteBits(cursor, record->initial_cpb_removal_delay_length_minus1, 5);
  bits += QelBitstreamWriteBits(cursor, record->cpb_removal_delay_length_minus1, 5);
  bits += QelBitstreamWriteBits(cursor, record->dpb_output_delay_length_minus1, 5);
  bits += QelBitstreamWriteBits(cursor, record->time_offset_length, 5);
  return bits;
}

void QelH264HrdParametersClear(QelH264HrdParameters* record) { std::memset(record, 0, sizeof(*record)); }

QelH264HrdParameters* QelH264HrdParametersConstructCopy(QelH264HrdParameters* record,
                                                        const QelH264HrdParameters* source) {
  return CopyRecord(record, source);
}

QelH264HrdParameters* QelH264HrdParametersAssign(QelH264HrdParameters* record, const QelH264HrdParameters* source) {
  return CopyRecord(record, source);
}

void QelH264HrdParametersDestruct(QelH264HrdParameters*) {}

// VUI.

QelUint QelH264VuiParametersRead(QelH264VuiParameters* record, QelBitstream* cursor) {
  const QelUint start = cursor->bitPosition;
  record->aspect_ratio_info_present_flag = H264VuiBits8(cursor, 1);
  if (record->aspect_ratio_info_present_flag != 0) {
    record->aspect_ratio_idc = H264VuiBits8(cursor, 8);
    if (record->aspect_ratio_idc == kH264VuiExtendedSar) {
      record->sar_width = static_cast<QelUint16>(QelH264BitReaderReadBits(cursor, 16));
      record->sar_height = static_cast<QelUint16>(QelH264BitReaderReadBits(cursor, 16));
    }
  }
  record->overscan_info_present_flag = H264VuiBits8(cursor, 1);
  if (record->overscan_info_present_flag != 0) record->overscan_appropriate_flag = H264VuiBits8(cursor, 1);
  record->video_signal_type_present_flag = H264VuiBits8(cursor, 1);
  if (record->video_signal_type_present_flag != 0) {
    record->video_format = H264VuiBits8(cursor, 3);
    record->video_full_range_flag = H264VuiBits8(cursor, 1);
    record->colour_description_present_flag = H264VuiBits8(cursor, 1);
    if (record->colour_description_present_flag != 0) {
      record->colour_primaries = H264VuiBits8(cursor, 8);
      record->transfer_characteristics = H264VuiBits8(cursor, 8);
      record->matrix_coefficients = H264VuiBits8(cursor, 8);
    }
  }
  record->chroma_loc_info_present_flag = H264VuiBits8(cursor, 1);
  if (record->chroma_loc_info_present_flag != 0) {
    record->chroma_sample_loc_type_top_field = H264VuiUe8(cursor);
    record->chroma_sample_loc_type_bottom_field = H264VuiUe8(cursor);
  }
  record->timing_info_present_flag = H264VuiBits8(cursor, 1);
  if (record->timing_info_present_flag != 0) {
    record->num_units_in_tick = QelH264BitReaderReadBits(cursor, 32);
    record->time_scale = QelH264BitReaderReadBits(cursor, 32);
    record->fixed_frame_rate_flag = H264VuiBits8(cursor, 1);
  }
  // A damaged HRD leaves the rest unreadable: the whole VUI is then refused.
  record->nal_hrd_parameters_present_flag = H264VuiBits8(cursor, 1);
  if (!H264VuiReadHrdIf(record->nal_hrd_parameters_present_flag, &record->nal_hrd, cursor)) return 0;
  record->vcl_hrd_parameters_present_flag = H264VuiBits8(cursor, 1);
  if (!H264VuiReadHrdIf(record->vcl_hrd_parameters_present_flag, &record->vcl_hrd, cursor)) return 0;
  if (record->nal_hrd_parameters_present_flag != 0 || record->vcl_hrd_parameters_present_flag != 0) {
    record->low_delay_hrd_flag = H264VuiBits8(cursor, 1);
  }
  record->pic_struct_present_flag = H264VuiBits8(cursor, 1);
  record->bitstream_restriction_flag = H264VuiBits8(cursor, 1);
  if (record->bitstream_restriction_flag != 0) {
    record->motion_vectors_over_pic_boundaries_flag = H264VuiBits8(cursor, 1);
    record->max_bytes_per_pic_denom = H264VuiUe8(cursor);
    record->max_bits_per_mb_denom = H264VuiUe8(cursor);
    record->log2_max_mv_length_horizontal = H264VuiUe8(cursor);
    record->log2_max_mv_length_vertical = H264VuiUe8(cursor);
    record->max_num_reorder_frames = H264VuiUe8(cursor);
    record->max_dec_frame_buffering = H264VuiUe8(cursor);
  }
  return H264VuiConsumed(cursor, start);
}

QelUint QelH264VuiParametersWrite(const QelH264VuiParameters* record, QelBitstream* cursor) {
  QelUint bits = H264VuiFlag(cursor, record->aspect_ratio_info_present_flag);
  if (record->aspect_ratio_info_present_flag != 0) {
    bits += QelBitstreamWriteBits(cursor, record->aspect_ratio_idc, 8);
    if (record->aspect_ratio_idc == kH264VuiExtendedSar) {
      bits += QelBitstreamWriteBits(cursor, record->sar_width, 16);
      bits += QelBitstreamWriteBits(cursor, record->sar_height, 16);
    }
  }
  bits += H264VuiFlag(cursor, record->overscan_info_present_flag);
  if (record->overscan_info_present_flag != 0) bits += H264VuiFlag(cursor, record->overscan_appropriate_flag);
  bits += H264VuiFlag(cursor, record->video_signal_type_present_flag);
  if (record->video_signal_type_present_flag != 0) {
    bits += QelBitstreamWriteBits(cursor, record->video_format, 3);
    bits += H264VuiFlag(cursor, record->video_full_range_flag);
    bits += H264VuiFlag(cursor, record->colour_description_present_flag);
    if (record->colour_description_present_flag != 0) {
      bits += QelBitstreamWriteBits(cursor, record->colour_primaries, 8);
      bits += QelBitstreamWriteBits(cursor, record->transfer_characteristics, 8);
      bits += QelBitstreamWriteBits(cursor, record->matrix_coefficients, 8);
    }
  }
  bits += H264VuiFlag(cursor, record->chroma_loc_info_present_flag);
  if (record->chroma_loc_info_present_flag != 0) {
    bits += QelBitstreamWriteUe8(cursor, record->chroma_sample_loc_type_top_field);
    bits += QelBitstreamWriteUe8(cursor, record->chroma_sample_loc_type_bottom_field);
  }
  bits += H264VuiFlag(cursor, record->timing_info_present_flag);
  if (record->timing_info_present_flag != 0) {
    bits += QelBitstreamWriteBits(cursor, record->num_units_in_tick, 32);
    bits += QelBitstreamWriteBits(cursor, record->time_scale, 32);
    bits += H264VuiFlag(cursor, record->fixed_frame_rate_flag);
  }
  bits += H264VuiWriteHrdIf(record->nal_hrd_parameters_present_flag, &record->nal_hrd, cursor);
  bits += H264VuiWriteHrdIf(record->vcl_hrd_parameters_present_flag, &record->vcl_hrd, cursor);
  if (record->nal_hrd_parameters_present_flag != 0 || record->vcl_hrd_parameters_present_flag != 0) {
    bits += H264VuiFlag(cursor, record->low_delay_hrd_flag);
  }
  bits += H264VuiFlag(cursor, record->pic_struct_present_flag);
  bits += H264VuiFlag(cursor, record->bitstream_restriction_flag);
  if (record->bitstream_restriction_flag != 0) {
    bits += H264VuiFlag(cursor, record->motion_vectors_over_pic_boundaries_flag);
    bits += QelBitstreamWriteUe8(cursor, record->max_bytes_per_pic_denom);
    bits += QelBitstreamWriteUe8(cursor, record->max_bits_per_mb_denom);
    bits += QelBitstreamWriteUe8(cursor, record->log2_max_mv_length_horizontal);
    bits += QelBitstreamWriteUe8(cursor, record->log2_max_mv_length_vertical);
    bits += QelBitstreamWriteUe8(cursor, record->max_num_reorder_frames);
    bits += QelBitstreamWriteUe8(cursor, record->max_dec_frame_buffering);
  }
  return bits;
}

void QelH264VuiParametersClear(QelH264VuiParameters* record) { std::memset(record, 0, sizeof(*record)); }

QelH264VuiParameters* QelH264VuiParametersConstructCopy(QelH264VuiParameters* record,
                                                        const QelH264VuiParameters* source) {
  return CopyRecord(record, source);
}

QelH264VuiParameters* QelH264VuiParametersAssign(QelH264VuiParameters* record, const QelH264VuiParameters* source) {
  return CopyRecord(record, source);
}

void QelH264VuiParametersDestruct(QelH264VuiParameters*) {}

// SVC VUI extension.

void QelH264SvcVuiExtensionEntryClear(QelH264SvcVuiExtensionEntry* entry) { std::memset(entry, 0, sizeof(*entry)); }

QelH264SvcVuiExtensionEntry* QelH264SvcVuiExtensionEntryConstructCopy(QelH264SvcVuiExtensionEntry* entry,
                                                                      const QelH264SvcVuiExtensionEntry* source) {
  return CopyRecord(entry, source);
}

QelH264SvcVuiExtensionEntry* QelH264SvcVuiExtensionEntryAssign(QelH264SvcVuiExtensionEntry* entry,
                                                               const QelH264SvcVuiExtensionEntry* source) {
  return CopyRecord(entry, source);
}

void QelH264SvcVuiExtensionEntryDestruct(QelH264SvcVuiExtensionEntry*) {}

QelUint QelH264SvcVuiExtensionEntryRead(QelH264SvcVuiExtensionEntry* entry, QelBitstream* cursor) {
  const QelUint start = cursor->bitPosition;
  entry->vui_ext_dependency_id = H264VuiBits8(cursor, 3);
  entry->vui_ext_quality_id = H264VuiBits8(cursor, 4);
  entry->vui_ext_temporal_id = H264VuiBits8(cursor, 3);
  entry->vui_ext_timing_info_present_flag = H264VuiBits8(cursor, 1);
  if (entry->vui_ext_timing_info_present_flag != 0) {
    entry->vui_ext_num_units_in_tick = QelH264BitReaderReadBits(cursor, 32);
    entry->vui_ext_time_scale = QelH264BitReaderReadBits(cursor, 32);
    entry->vui_ext_fixed_frame_rate_flag = H264VuiBits8(cursor, 1);
  }
  entry->vui_ext_nal_hrd_parameters_present_flag = H264VuiBits8(cursor, 1);
  if (!H264VuiReadHrdIf(entry->vui_ext_nal_hrd_parameters_present_flag, &entry->nal_hrd, cursor)) return 0;
  entry->vui_ext_vcl_hrd_parameters_present_flag = H264VuiBits8(cursor, 1);
  if (!H264VuiReadHrdIf(entry->vui_ext_vcl_hrd_parameters_present_flag, &entry->vcl_hrd, cursor)) return 0;
  if (entry->vui_ext_nal_hrd_parameters_present_flag != 0 || entry->vui_ext_vcl_hrd_parameters_present_flag != 0) {
    entry->vui_ext_low_delay_hrd_flag = H264VuiBits8(cursor, 1);
  }
  entry->vui_ext_pic_struct_present_flag = H264VuiBits8(cursor, 1);
  return H264VuiConsumed(cursor, start);
}

QelUint QelH264SvcVuiExtensionEntryWrite(const QelH264SvcVuiExtensionEntry* entry, QelBitstream* cursor) {
  QelUint bits = QelBitstreamWriteBits(cursor, entry->vui_ext_dependency_id, 3);
  bits += QelBitstreamWriteBits(cursor, entry->vui_ext_quality_id, 4);
  bits += QelBitstreamWriteBits(cursor, entry->vui_ext_temporal_id, 3);
  bits += H264VuiFlag(cursor, entry->vui_ext_timing_info_present_flag);
  if (entry->vui_ext_timing_info_present_flag != 0) {
    bits += QelBitstreamWriteBits(cursor, entry->vui_ext_num_units_in_tick, 32);
    bits += QelBitstreamWriteBits(cursor, entry->vui_ext_time_scale, 32);
    bits += H264VuiFlag(cursor, entry->vui_ext_fixed_frame_rate_flag);
  }
  bits += H264VuiWriteHrdIf(entry->vui_ext_nal_hrd_parameters_present_flag, &entry->nal_hrd, cursor);
  bits += H264VuiWriteHrdIf(entry->vui_ext_vcl_hrd_parameters_present_flag, &entry->vcl_hrd, cursor);
  if (entry->vui_ext_nal_hrd_parameters_present_flag != 0 || entry->vui_ext_vcl_hrd_parameters_present_flag != 0) {
    bits += H264VuiFlag(cursor, entry->vui_ext_low_delay_hrd_flag);
  }
  return bits + H264VuiFlag(cursor, entry->vui_ext_pic_struct_present_flag);
}

QelH264SvcVuiExtension* QelH264SvcVuiExtensionConstruct(QelH264SvcVuiExtension* record, QelUint capacity,
                                                        QelAllocator* allocator) {
  if (capacity >= QEL_H264_SVC_VUI_MAX_CAPACITY) return nullptr;
  record->allocator = allocator;
  record->vui_ext_num_entries_minus1 = 0;
  return H264VuiAllocateEntries(record, capacity) ? record : nullptr;
}

QelH264SvcVuiExtension* QelH264SvcVuiExtensionConstructCopy(QelH264SvcVuiExtension* record,
                                                            const QelH264SvcVuiExtension* source,
                                                            QelAllocator* allocator) {
  if (QelH264SvcVuiExtensionConstruct(record, source->capacity, allocator) == nullptr) return nullptr;
  record->vui_ext_num_entries_minus1 = source->vui_ext_num_entries_minus1;
  if (source->capacity != 0) {
    std::memcpy(record->entries, source->entries, sizeof(QelH264SvcVuiExtensionEntry) * source->capacity);
  }
  return record;
}

QelH264SvcVuiExtension* QelH264SvcVuiExtensionAssign(QelH264SvcVuiExtension* record,
                                                     const QelH264SvcVuiExtension* source) {
  if (record == source) return record;
  const QelUint entries = QelUint{source->vui_ext_num_entries_minus1} + 1;
  if (entries > record->capacity || entries > source->capacity) return nullptr;
  record->vui_ext_num_entries_minus1 = source->vui_ext_num_entries_minus1;
  std::memcpy(record->entries, source->entries, sizeof(QelH264SvcVuiExtensionEntry) * entries);
  return record;
}

void QelH264SvcVuiExtensionDestruct(QelH264SvcVuiExtension* record) { H264VuiFreeEntries(record); }

QelUint QelH264SvcVuiExtensionRead(QelH264SvcVuiExtension* record, QelBitstream* cursor) {
  const QelUint start = cursor->bitPosition;
  QelUint16 last = 0;
  if (QelH264BitReaderReadUe16(cursor, &last) == 0 || last >= QEL_H264_SVC_VUI_MAX_ENTRIES) return 0;
  record->vui_ext_num_entries_minus1 = last;
  if (record->capacity < QelUint{last} + 1) {
    H264VuiFreeEntries(record);
    if (!H264VuiAllocateEntries(record, QelUint{last} + 1)) return 0;
  }
  for (QelUint i = 0; i <= last && !QelH264BitReaderIsPastEnd(cursor); ++i) {
    if (QelH264SvcVuiExtensionEntryRead(&record->entries[i], cursor) == 0) return 0;
  }
  return H264VuiConsumed(cursor, start);
}

QelUint QelH264SvcVuiExtensionWrite(const QelH264SvcVuiExtension* record, QelBitstream* cursor) {
  if (record->vui_ext_num_entries_minus1 >= record->capacity) return 0;
  QelUint bits = QelBitstreamWriteUe(cursor, record->vui_ext_num_entries_minus1);
  for (QelUint i = 0; i <= record->vui_ext_num_entries_minus1; ++i) {
    bits += QelH264SvcVuiExtensionEntryWrite(&record->entries[i], cursor);
  }
  return bits;
}
