// The scalability information SEI message (payload type 24): one entry per
// combination of dependency, quality and temporal layer, with frame rate,
// picture size, dependencies and parameter-set ids. The encoder writes it in
// every scalability SEI; the decoder and the decoder plug-in read it back.
//
// The wire form is that of H.264 scalability_info with this system's
// differences, shared by reader and writer: layer_profile_level_idc and
// rewriting_profile_level_idc are 24-bit fields carrying the stored number
// (the reader keeps the low 8 and 16 bits); num_seq_parameter_sets and
// num_subset_seq_parameter_sets are each followed by their value plus one
// deltas; num_rois_minus1 must be 0; the payload ends with alignment bits.
//
// Limits: at most 192 layers, 192 directly dependent layers per layer, 32
// SPS and subset SPS deltas, 256 PPS deltas, 3 priority dependency ids of 16
// entries each, a URI of 100 bytes. Entries are allocated one by one from the
// record's allocator and kept for reuse: a parse never frees entries, and an
// entry reused keeps the fields that the new payload does not carry.
#pragma once

#include "Os/QelAllocator.h"
#include "Os/QelBitstream.h"
#include "Types/QelTypes.h"

#define QEL_H264_SCALABILITY_MAX_LAYERS 192
#define QEL_H264_SCALABILITY_URI_SIZE 100

struct QelH264ScalabilityLayer {
  QelUint16 layer_id;
  QelUint8 priority_id;
  QelUint8 discardable_flag;
  QelUint8 temporal_id;
  QelUint8 dependency_id;
  QelUint8 quality_id;
  QelUint8 sub_pic_layer_flag;
  QelUint8 sub_region_layer_flag;
  QelUint8 iroi_division_info_present_flag;
  QelUint8 profile_level_info_present_flag;
  QelUint8 bitrate_info_present_flag;
  QelUint8 frm_rate_info_present_flag;
  QelUint8 frm_size_info_present_flag;
  QelUint8 layer_dependency_info_present_flag;
  QelUint8 parameter_sets_info_present_flag;
  QelUint8 bitstream_restriction_info_present_flag;
  QelUint8 exact_inter_layer_pred_flag;
  QelUint8 exact_sample_value_match_flag;
  QelUint8 layer_conversion_flag;
  QelUint8 layer_output_flag;
  QelUint8 layer_level_idc;  // the low 8 bits of layer_profile_level_idc
  QelUint16 avg_bitrate;
  QelUint16 max_bitrate_layer;
  QelUint16 max_bitrate_layer_representation;
  QelUint16 max_bitrate_calc_window;
  QelUint8 constant_frm_rate_idc;
  QelUint16 avg_frm_rate;  // frames per 256 seconds
  QelUint16 frm_width_in_mbs_minus1;
  QelUint16 frm_height_in_mbs_minus1;
  QelUint16 base_region_layer_id;
  QelUint8 dynamic_rect_flag;
  QelUint16 horizontal_offset;
  QelUint16 vertical_offset;
  QelUint16 region_width;
  QelUint16 region_height;
  QelUint16 roi_id;
  QelUint8 iroi_grid_flag;
  QelUint16 grid_width_in_mbs_minus1;
  QelUint16 grid_height_in_mbs_minus1;
  QelUint16 num_rois_minus1;  // only 0
  QelUint16 first_mb_in_roi;
  QelUint16 roi_width_in_mbs_minus1;
  QelUint16 roi_height_in_mbs_minus1;
  QelUint16 num_directly_dependent_layers;
  QelUint16 directly_dependent_layer_id_delta_minus1[QEL_H264_SCALABILITY_MAX_LAYERS];
  QelUint16 dependentLayerIds[QEL_H264_SCALABILITY_MAX_LAYERS];  // derived by the reader
  QelUint16 layer_dependency_info_src_layer_id_delta;
  QelUint16 num_seq_parameter_sets;
  QelUint16 seq_parameter_set_id_delta[32];
  QelUint16 num_subset_seq_parameter_sets;
  QelUint16 subset_seq_parameter_set_id_delta[32];
  QelUint16 num_pic_parameter_sets_minus1;
  QelUint16 pic_parameter_set_id_delta[256];
  QelUint16 parameter_sets_info_src_layer_id_delta;
  QelUint8 motion_vectors_over_pic_boundaries_flag;
  QelUint16 max_bytes_per_pic_denom;
  QelUint16 max_bits_per_mb_denom;
  QelUint16 log2_max_mv_length_horizontal;
  QelUint16 log2_max_mv_length_vertical;
  QelUint16 max_num_reorder_frames;
  QelUint16 max_dec_frame_buffering;
  QelUint16 conversion_type_idc;
  QelUint8 rewriting_info_flag[2];
  QelUint16 rewriting_profile_level_idc[2];  // the low 16 bits of the 24-bit field
  QelUint16 rewriting_avg_bitrate[2];
  QelUint16 rewriting_max_bitrate[2];
};

struct QelH264ScalabilityInfo {
  QelAllocator* allocator;  // of the layer entries
  QelUint8 temporal_id_nesting_flag;
  QelUint8 priority_layer_info_present_flag;
  QelUint8 priority_id_setting_flag;
  QelUint16 num_layers_minus1;
  QelH264ScalabilityLayer* layers[QEL_H264_SCALABILITY_MAX_LAYERS];
  QelUint16 pr_num_dId_minus1;
  QelUint8 pr_dependency_id[3];
  QelUint16 pr_num_minus1[3];
  QelUint16 pr_id[3][16];
  QelUint pr_profile_level_idc[3][16];
  QelUint16 pr_avg_bitrate[3][16];
  QelUint16 pr_max_bitrate[3][16];
  QelUint8 priority_id_setting_uri[QEL_H264_SCALABILITY_URI_SIZE];
  QelUint16 allocatedLayers;  // entries allocated so far, kept for reuse
};

// n layers (1 to 192): entry i gets layer id i, temporal id i mod 8,
// dependency id (i / 8) mod 8, quality id (i / 64) mod 16. No record for n
// outside 1 to 192 or when an entry cannot be allocated (those allocated are
// freed).
QelH264ScalabilityInfo* QelH264ScalabilityInfoConstruct(QelH264ScalabilityInfo* record, QelUint n,
                                                        QelAllocator* allocator);
// Copies into a new record with the source's allocator; no record on refusal.
QelH264ScalabilityInfo* QelH264ScalabilityInfoConstructCopy(QelH264ScalabilityInfo* record,
                                                            const QelH264ScalabilityInfo* source);
// Copies keeping the entries the record has, allocating only missing ones.
QelH264ScalabilityInfo* QelH264ScalabilityInfoAssign(QelH264ScalabilityInfo* record,
                                                     const QelH264ScalabilityInfo* source);
// Frees every allocated entry; 0.
QelUint QelH264ScalabilityInfoDestruct(QelH264ScalabilityInfo* record);
// Bits consumed including alignment, or 0: a count above its limit,
// num_rois_minus1 other than 0, a dependency source that does not exist, an
// allocation failure, or a payload that runs past the end of the RBSP.
QelUint QelH264ScalabilityInfoRead(QelH264ScalabilityInfo* record, QelBitstream* cursor);
// Bits written including the payload size bytes, or 0: num_rois_minus1
// other than 0, a URI without its 0 byte within 100 bytes, or a cursor not
// byte aligned (nothing is written in the first two cases).
QelUint QelH264ScalabilityInfoWrite(const QelH264ScalabilityInfo* record, QelBitstream* cursor);

// num_layers_minus1 + 1, or 0 without a record.
QelUint QelH264ScalabilityInfoGetNumLayers(const QelH264ScalabilityInfo* record);
// The entry at an index up to num_layers_minus1, else none.
QelH264ScalabilityLayer* QelH264ScalabilityInfoGetLayer(const QelH264ScalabilityInfo* record, QelUint index);
// The first entry in use with the layer id, or with the three ids; else none.
QelH264ScalabilityLayer* QelH264ScalabilityInfoFindLayerById(const QelH264ScalabilityInfo* record, QelUint layerId);
QelH264ScalabilityLayer* QelH264ScalabilityInfoFindLayerByTdq(const QelH264ScalabilityInfo* record, QelUint temporalId,
                                                              QelUint dependencyId, QelUint qualityId);
// Uses the first n entries (1 to 192); false when fewer are allocated. The
// entries stay allocated for reuse.
QelBool QelH264ScalabilityInfoSetNumLayers(QelH264ScalabilityInfo* record, QelUint n);

// Layer entries. Copy and assign copy every syntax field, the arrays up to
// their counts; dependentLayerIds is not copied.
QelH264ScalabilityLayer* QelH264ScalabilityLayerConstruct(QelH264ScalabilityLayer* entry, QelUint16 layerId,
                                                          QelUint8 temporalId, QelUint8 dependencyId,
                                                          QelUint8 qualityId);
QelH264ScalabilityLayer* QelH264ScalabilityLayerConstructCopy(QelH264ScalabilityLayer* entry,
                                                              const QelH264ScalabilityLayer* source);
QelH264ScalabilityLayer* QelH264ScalabilityLayerAssign(QelH264ScalabilityLayer* entry,
                                                       const QelH264ScalabilityLayer* source);
void QelH264ScalabilityLayerDestruct(QelH264ScalabilityLayer* entry);
// Ids and counts read 255 without an entry, sizes 0.
QelUint QelH264ScalabilityLayerGetLayerId(const QelH264ScalabilityLayer* entry);
QelUint QelH264ScalabilityLayerGetTemporalId(const QelH264ScalabilityLayer* entry);
QelUint QelH264ScalabilityLayerGetDependencyId(const QelH264ScalabilityLayer* entry);
QelUint QelH264ScalabilityLayerGetQualityId(const QelH264ScalabilityLayer* entry);
QelBool QelH264ScalabilityLayerHasFrameRateInfo(const QelH264ScalabilityLayer* entry);
// Frames per second.
QelFloat64 QelH264ScalabilityLayerGetFrameRate(const QelH264ScalabilityLayer* entry);
QelBool QelH264ScalabilityLayerHasFrameSizeInfo(const QelH264ScalabilityLayer* entry);
QelUint QelH264ScalabilityLayerGetWidthInMbs(const QelH264ScalabilityLayer* entry);
QelUint QelH264ScalabilityLayerGetHeightInMbs(const QelH264ScalabilityLayer* entry);
QelBool QelH264ScalabilityLayerHasLayerDependency(const QelH264ScalabilityLayer* entry);
QelUint QelH264ScalabilityLayerGetNumDependentLayers(const QelH264ScalabilityLayer* entry);
const QelUint16* QelH264ScalabilityLayerGetDependentLayerIds(const QelH264ScalabilityLayer* entry);
QelBool QelH264ScalabilityLayerHasParameterSetsInfo(const QelH264ScalabilityLayer* entry);
QelUint QelH264ScalabilityLayerGetFirstSpsIdDelta(const QelH264ScalabilityLayer* entry);
QelUint QelH264ScalabilityLayerGetFirstPpsIdDelta(const QelH264ScalabilityLayer* entry);
void QelH264ScalabilityLayerSetLayerId(QelH264ScalabilityLayer* entry, QelUint16 layerId);
void QelH264ScalabilityLayerSetTemporalId(QelH264ScalabilityLayer* entry, QelUint8 temporalId);
void QelH264ScalabilityLayerSetDependencyId(QelH264ScalabilityLayer* entry, QelUint8 dependencyId);
void QelH264ScalabilityLayerSetQualityId(QelH264ScalabilityLayer* entry, QelUint8 qualityId);
