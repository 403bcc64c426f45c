// Video usability information (VUI) and hypothetical reference decoder (HRD)
// parameters of H.264 sequence parameter sets, with their readers and
// writers (H.264 Annex E), and the SVC VUI extension (Annex G), which no
// parameter set of this system carries but which is read and written alike.
//
// ue(v) values kept in 8-bit fields keep their low 8 bits. Readers return the
// bits consumed; they stop reading a list once the cursor has passed the end
// of the RBSP, and the caller tells a damaged set by the cursor having passed
// its end (QelH264BitReaderIsPastEnd). Writers never fail: the composer
// checks the size against its buffer.
#pragma once

#include "Os/QelAllocator.h"
#include "Os/QelBitstream.h"
#include "Types/QelTypes.h"

#define QEL_H264_HRD_MAX_CPB_COUNT 32
#define QEL_H264_SVC_VUI_MAX_CAPACITY 1024
#define QEL_H264_SVC_VUI_MAX_ENTRIES 192

struct QelH264HrdParameters {
  QelUint8 cpb_cnt_minus1;  // 0 to 31
  QelUint8 bit_rate_scale;
  QelUint8 cpb_size_scale;
  QelUint bit_rate_value_minus1[QEL_H264_HRD_MAX_CPB_COUNT];
  QelUint cpb_size_value_minus1[QEL_H264_HRD_MAX_CPB_COUNT];
  QelUint8 cbr_flag[QEL_H264_HRD_MAX_CPB_COUNT];
  QelUint8 initial_cpb_removal_delay_length_minus1;
  QelUint8 cpb_removal_delay_length_minus1;
  QelUint8 dpb_output_delay_length_minus1;
  QelUint8 time_offset_length;
};

struct QelH264VuiParameters {
  QelUint8 aspect_ratio_info_present_flag;
  QelUint8 aspect_ratio_idc;  // 255: sar_width and sar_height follow
  QelUint16 sar_width;
  QelUint16 sar_height;
  QelUint8 overscan_info_present_flag;
  QelUint8 overscan_appropriate_flag;
  QelUint8 video_signal_type_present_flag;
  QelUint8 video_format;
  QelUint8 video_full_range_flag;
  QelUint8 colour_description_present_flag;
  QelUint8 colour_primaries;
  QelUint8 transfer_characteristics;
  QelUint8 matrix_coefficients;
  QelUint8 chroma_loc_info_present_flag;
  QelUint8 chroma_sample_loc_type_top_field;
  QelUint8 chroma_sample_loc_type_bottom_field;
  QelUint8 timing_info_present_flag;
  QelUint num_units_in_tick;
  QelUint time_scale;
  QelUint8 fixed_frame_rate_flag;
  QelUint8 nal_hrd_parameters_present_flag;
  QelUint8 vcl_hrd_parameters_present_flag;
  QelUint8 low_delay_hrd_flag;
  QelUint8 pic_struct_present_flag;
  QelUint8 bitstream_restriction_flag;
  QelUint8 motion_vectors_over_pic_boundaries_flag;
  QelUint8 max_bytes_per_pic_denom;
  QelUint8 max_bits_per_mb_denom;
  QelUint8 log2_max_mv_length_horizontal;
  QelUint8 log2_max_mv_length_vertical;
  QelUint8 max_num_reorder_frames;
  QelUint8 max_dec_frame_buffering;
  QelH264HrdParameters nal_hrd;
  QelH264HrdParameters vcl_hrd;
};

struct QelH264SvcVuiExtensionEntry {
  QelUint8 vui_ext_dependency_id;
  QelUint8 vui_ext_quality_id;
  QelUint8 vui_ext_temporal_id;
  QelUint8 vui_ext_timing_info_present_flag;
  QelUint vui_ext_num_units_in_tick;
  QelUint vui_ext_time_scale;
  QelUint8 vui_ext_fixed_frame_rate_flag;
  QelUint8 vui_ext_nal_hrd_parameters_present_flag;
  QelUint8 vui_ext_vcl_hrd_parameters_present_flag;
  QelUint8 vui_ext_low_delay_hrd_flag;
  QelUint8 vui_ext_pic_struct_present_flag;
  QelH264HrdParameters nal_hrd;
  QelH264HrdParameters vcl_hrd;
};

struct QelH264SvcVuiExtension {
  QelAllocator* allocator;
  QelUint16 capacity;                    // entries allocated, below 1024
  QelUint16 vui_ext_num_entries_minus1;  // below 192
  QelH264SvcVuiExtensionEntry* entries;
};

QelUint QelH264VuiParametersRead(QelH264VuiParameters* record, QelBitstream* cursor);
QelUint QelH264VuiParametersWrite(const QelH264VuiParameters* record, QelBitstream* cursor);
void QelH264VuiParametersClear(QelH264VuiParameters* record);
QelH264VuiParameters* QelH264VuiParametersConstructCopy(QelH264VuiParameters* record,
                                                        const QelH264VuiParameters* source);
QelH264VuiParameters* QelH264VuiParametersAssign(QelH264VuiParameters* record, const QelH264VuiParameters* source);
void QelH264VuiParametersDestruct(QelH264VuiParameters* record);

// 0 when cpb_cnt_minus1 is 32 or more (the cursor is left after it).
QelUint QelH264HrdParametersRead(QelH264HrdParameters* record, QelBitstream* cursor);
QelUint QelH264HrdParametersWrite(const QelH264HrdParameters* record, QelBitstream* cursor);
void QelH264HrdParametersClear(QelH264HrdParameters* record);
QelH264HrdParameters* QelH264HrdParametersConstructCopy(QelH264HrdParameters* record,
                                                        const QelH264HrdParameters* source);
QelH264HrdParameters* QelH264HrdParametersAssign(QelH264HrdParameters* record, const QelH264HrdParameters* source);
void QelH264HrdParametersDestruct(QelH264HrdParameters* record);

// capacity cleared entries (below 1024); no record otherwise or on refusal.
QelH264SvcVuiExtension* QelH264SvcVuiExtensionConstruct(QelH264SvcVuiExtension* record, QelUint capacity,
                                                        QelAllocator* allocator);
QelH264SvcVuiExtension* QelH264SvcVuiExtensionConstructCopy(QelH264SvcVuiExtension* record,
                                                            const QelH264SvcVuiExtension* source,
                                                            QelAllocator* allocator);
// No record when the source has more entries than the record's capacity.
QelH264SvcVuiExtension* QelH264SvcVuiExtensionAssign(QelH264SvcVuiExtension* record,
                                                     const QelH264SvcVuiExtension* source);
void QelH264SvcVuiExtensionDestruct(QelH264SvcVuiExtension* record);
// 0 for 192 entries or more or when a larger array cannot be had.
QelUint QelH264SvcVuiExtensionRead(QelH264SvcVuiExtension* record, QelBitstream* cursor);
// 0 when the entry count is not below the capacity.
QelUint QelH264SvcVuiExtensionWrite(const QelH264SvcVuiExtension* record, QelBitstream* cursor);

void QelH264SvcVuiExtensionEntryClear(QelH264SvcVuiExtensionEntry* entry);
QelH264SvcVuiExtensionEntry* QelH264SvcVuiExtensionEntryConstructCopy(QelH264SvcVuiExtensionEntry* entry,
                                                                      const QelH264SvcVuiExtensionEntry* source);
QelH264SvcVuiExtensionEntry* QelH264SvcVuiExtensionEntryAssign(QelH264SvcVuiExtensionEntry* entry,
                                                               const QelH264SvcVuiExtensionEntry* source);
void QelH264SvcVuiExtensionEntryDestruct(QelH264SvcVuiExtensionEntry* entry);
QelUint QelH264SvcVuiExtensionEntryRead(QelH264SvcVuiExtensionEntry* entry, QelBitstream* cursor);
QelUint QelH264SvcVuiExtensionEntryWrite(const QelH264SvcVuiExtensionEntry* entry, QelBitstream* cursor);
