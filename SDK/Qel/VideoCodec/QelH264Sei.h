// SEI messages (NAL unit type 6): walking an SEI RBSP message by message,
// and the payload records the system reads and writes with their readers
// and writers. Payload types: 5 user data unregistered (the codec version),
// 24 scalability information (QelH264ScalabilityInfo.h), 28 layers not
// present, 30 scalable nesting (its header only; a nested message follows as
// the next message), 34 TL0 picture index (one byte), 35 TL switching point
// (this system's layer list) and 47 display orientation.
//
// Readers take the cursor at the first payload bit and return the bits they
// consumed, alignment included, or 0 for an invalid payload: a count out of
// range, or a payload that runs past the end of the RBSP. Writers write the
// payload size and the payload with its alignment (a 1 bit and 0 bits when
// the last field ends off a byte boundary) and return the bits written, size
// bytes included; 0 means failure. The composer writes the NAL header and
// payload type before them.
//
// Bounds: a payload type or size is read byte by byte, each 0xFF adding 255,
// and fails when its bytes run past the RBSP; a size larger than the bytes
// left in the RBSP is refused before anything is read or allocated for it.
#pragma once

#include "Os/QelAllocator.h"
#include "Os/QelBitstream.h"
#include "Types/QelTypes.h"
#include "VideoCodec/QelCodecResult.h"

// The largest RBSP that is scanned, and the most messages one RBSP may hold.
#define QEL_H264_SEI_MAX_RBSP_SIZE 100000
#define QEL_H264_SEI_MAX_MESSAGES 100
// Entries of the layer lists (layers not present, nesting, switching point).
#define QEL_H264_SEI_MAX_LAYERS 192

#define QEL_H264_SEI_USER_DATA_UNREGISTERED 5
#define QEL_H264_SEI_SCALABILITY_INFO 24
#define QEL_H264_SEI_LAYERS_NOT_PRESENT 28
#define QEL_H264_SEI_SCALABLE_NESTING 30
#define QEL_H264_SEI_TL0_PIC_IDX 34
#define QEL_H264_SEI_TL_SWITCHING_POINT 35
#define QEL_H264_SEI_DISPLAY_ORIENTATION 47

struct QelH264SeiUserDataUnregistered {
  QelUint8 uuid[16];
  QelUint8* data;  // owned, from allocator; capacity bytes
  QelUint length;  // bytes of data in use
  QelUint capacity;
  QelAllocator* allocator;
};

struct QelH264SeiLayersNotPresent {
  QelUint16 count;
  QelUint16 layer_id[QEL_H264_SEI_MAX_LAYERS];
};

struct QelH264SeiScalableNesting {
  QelUint8 all_layer_representations_in_au_flag;
  QelUint16 num_layer_representations_minus1;
  QelUint8 sei_dependency_id[QEL_H264_SEI_MAX_LAYERS];
  QelUint8 sei_quality_id[QEL_H264_SEI_MAX_LAYERS];
  QelUint8 sei_temporal_id;
};

struct QelH264SeiTl0PicIdx {
  QelUint8 tl0_pic_idx;
};

struct QelH264SeiTlSwitchingPoint {
  QelUint16 num_minus1;
  QelUint8 dependency_id[QEL_H264_SEI_MAX_LAYERS];
  QelUint8 quality_id[QEL_H264_SEI_MAX_LAYERS];
};

struct QelH264SeiDisplayOrientation {
  QelUint8 display_orientation_cancel_flag;
  QelUint8 hor_flip;
  QelUint8 ver_flip;
  QelUint16 anticlockwise_rotation;  // units of 360/65536 degree
  QelUint16 display_orientation_repetition_period;
  QelUint8 display_orientation_extension_flag;
};

// Message framing. Each reads the 0xFF-extended value at the cursor and
// returns the bits read (8 per byte); 0 without an out argument (nothing is
// read) or when the value's bytes run past the end of the RBSP.
QelUint QelH264SeiReadPayloadType(QelBitstream* cursor, QelUint* type);
QelUint QelH264SeiReadPayloadSize(QelBitstream* cursor, QelUint* size);
// The payload types of the messages of one RBSP, at most
// QEL_H264_SEI_MAX_MESSAGES of them. 36 for an RBSP above
// QEL_H264_SEI_MAX_RBSP_SIZE, 50 at a 101st message (the list then holds
// 100), 51 for framing cut short or a size past the RBSP.
QelH264CodecResult QelH264SeiScanPayloadTypes(const QelUint8* rbsp, QelUint length, QelUint* types, QelUint* count);
// Parses message number `index` (from 0) into the record of its type (24,
// 28, 30, 34, 35 or 47). 0 without parsing when the RBSP ends first or the
// type is none of those; 51 when its type is not `expectedType`, its size
// runs past the RBSP, or its reader does not consume exactly its size.
QelH264CodecResult QelH264SeiParsePayloadAt(const QelUint8* rbsp, QelUint length, QelUint index, QelUint expectedType,
                                            void* payload);

// User data unregistered. Construct allocates `length` bytes and copies
// `data` when given; Assign gives the destination a block of the source's
// capacity when its own is too small. No record when an allocation fails
// (the record is then left with no block).
QelH264SeiUserDataUnregistered* QelH264SeiUserDataUnregisteredConstructEmpty(QelH264SeiUserDataUnregistered* record,
                                                                             QelAllocator* allocator);
QelH264SeiUserDataUnregistered* QelH264SeiUserDataUnregisteredConstruct(QelH264SeiUserDataUnregistered* record,
                                                                        const QelUint8* uuid, const QelUint8* data,
                                                                        QelUint length, QelAllocator* allocator);
QelH264SeiUserDataUnregistered* QelH264SeiUserDataUnregisteredAssign(QelH264SeiUserDataUnregistered* record,
                                                                     const QelH264SeiUserDataUnregistered* source);
QelH264SeiUserDataUnregistered* QelH264SeiUserDataUnregisteredCopy(QelH264SeiUserDataUnregistered* record,
                                                                   const QelH264SeiUserDataUnregistered* source);
void QelH264SeiUserDataUnregisteredDestruct(QelH264SeiUserDataUnregistered* record);
// Reads a payload of `payloadSize` bytes: 8 x size, or 0 below 16 bytes,
// past the RBSP or when the block cannot be had.
QelUint QelH264SeiUserDataUnregisteredRead(QelH264SeiUserDataUnregistered* record, QelBitstream* cursor,
                                           QelUint payloadSize);
// Size byte, uuid and data; 0 when the data is longer than 238 bytes (the
// size must fit one byte below 255, which would start a longer size).
QelUint QelH264SeiUserDataUnregisteredWrite(const QelH264SeiUserDataUnregistered* record, QelBitstream* cursor);

// Layers not present. Construct takes count ids (none for count 0); no
// record for a count above 191.
QelH264SeiLayersNotPresent* QelH264SeiLayersNotPresentConstruct(QelH264SeiLayersNotPresent* record, QelUint16 count,
                                                                const QelUint16* layerIds);
QelH264SeiLayersNotPresent* QelH264SeiLayersNotPresentConstructCopy(QelH264SeiLayersNotPresent* record,
                                                                    const QelH264SeiLayersNotPresent* source);
QelH264SeiLayersNotPresent* QelH264SeiLayersNotPresentAssign(QelH264SeiLayersNotPresent* record,
                                                             const QelH264SeiLayersNotPresent* source);
void QelH264SeiLayersNotPresentDestruct(QelH264SeiLayersNotPresent* record);
QelUint QelH264SeiLayersNotPresentRead(QelH264SeiLayersNotPresent* record, QelBitstream* cursor);
QelUint QelH264SeiLayersNotPresentWrite(const QelH264SeiLayersNotPresent* record, QelBitstream* cursor);
// 0xFFFF without a record.
QelUint16 QelH264SeiLayersNotPresentGetCount(const QelH264SeiLayersNotPresent* record);
// 255 without a record or for an index outside the list.
QelUint16 QelH264SeiLayersNotPresentGetLayerId(const QelH264SeiLayersNotPresent* record, QelUint index);
// No record for a count above 192; ids past the count are ignored.
QelH264SeiLayersNotPresent* QelH264SeiLayersNotPresentSetCount(QelH264SeiLayersNotPresent* record, QelUint16 count);
QelH264SeiLayersNotPresent* QelH264SeiLayersNotPresentSetLayerId(QelH264SeiLayersNotPresent* record, QelUint index,
                                                                 QelUint16 layerId);

// Scalable nesting. With the all-layers flag 0 the entry count (1 to 192)
// and its ids are taken; no record otherwise.
QelH264SeiScalableNesting* QelH264SeiScalableNestingConstruct(QelH264SeiScalableNesting* record,
                                                              QelUint8 allLayerRepresentationsInAu,
                                                              QelUint16 entryCount, const QelUint8* dependencyIds,
                                                              const QelUint8* qualityIds, QelUint8 temporalId);
QelH264SeiScalableNesting* QelH264SeiScalableNestingConstructCopy(QelH264SeiScalableNesting* record,
                                                                  const QelH264SeiScalableNesting* source);
QelH264SeiScalableNesting* QelH264SeiScalableNestingAssign(QelH264SeiScalableNesting* record,
                                                           const QelH264SeiScalableNesting* source);
void QelH264SeiScalableNestingDestruct(QelH264SeiScalableNesting* record);
QelUint QelH264SeiScalableNestingRead(QelH264SeiScalableNesting* record, QelBitstream* cursor);
QelUint QelH264SeiScalableNestingWrite(const QelH264SeiScalableNesting* record, QelBitstream* cursor);

// TL0 picture index.
QelH264SeiTl0PicIdx* QelH264SeiTl0PicIdxConstruct(QelH264SeiTl0PicIdx* record, QelUint8 index);
QelH264SeiTl0PicIdx* QelH264SeiTl0PicIdxConstructCopy(QelH264SeiTl0PicIdx* record, const QelH264SeiTl0PicIdx* source);
QelH264SeiTl0PicIdx* QelH264SeiTl0PicIdxAssign(QelH264SeiTl0PicIdx* record, const QelH264SeiTl0PicIdx* source);
void QelH264SeiTl0PicIdxDestruct(QelH264SeiTl0PicIdx* record);
QelUint QelH264SeiTl0PicIdxRead(QelH264SeiTl0PicIdx* record, QelBitstream* cursor);
QelUint QelH264SeiTl0PicIdxWrite(const QelH264SeiTl0PicIdx* record, QelBitstream* cursor);
QelUint8 QelH264SeiTl0PicIdxGet(const QelH264SeiTl0PicIdx* record);
QelH264SeiTl0PicIdx* QelH264SeiTl0PicIdxSet(QelH264SeiTl0PicIdx* record, QelUint8 index);

// TL switching point: entry count 1 to 192, no record otherwise.
QelH264SeiTlSwitchingPoint* QelH264SeiTlSwitchingPointConstruct(QelH264SeiTlSwitchingPoint* record,
                                                                QelUint16 entryCount, const QelUint8* dependencyIds,
                                                                const QelUint8* qualityIds);
QelH264SeiTlSwitchingPoint* QelH264SeiTlSwitchingPointConstructCopy(QelH264SeiTlSwitchingPoint* record,
                                                                    const QelH264SeiTlSwitchingPoint* source);
QelH264SeiTlSwitchingPoint* QelH264SeiTlSwitchingPointAssign(QelH264SeiTlSwitchingPoint* record,
                                                             const QelH264SeiTlSwitchingPoint* source);
void QelH264SeiTlSwitchingPointDestruct(QelH264SeiTlSwitchingPoint* record);
QelUint QelH264SeiTlSwitchingPointRead(QelH264SeiTlSwitchingPoint* record, QelBitstream* cursor);
QelUint QelH264SeiTlSwitchingPointWrite(const QelH264SeiTlSwitchingPoint* record, QelBitstream* cursor);

// Display orientation (the extension flag is written as 0).
QelH264SeiDisplayOrientation* QelH264SeiDisplayOrientationConstruct(QelH264SeiDisplayOrientation* record,
                                                                    QelUint8 cancel, QelUint8 horFlip, QelUint8 verFlip,
                                                                    QelUint16 rotation, QelUint16 repetitionPeriod);
QelUint QelH264SeiDisplayOrientationRead(QelH264SeiDisplayOrientation* record, QelBitstream* cursor);
QelUint QelH264SeiDisplayOrientationWrite(const QelH264SeiDisplayOrientation* record, QelBitstream* cursor);
// anticlockwise_rotation x 360 / 65536, rounded down.
QelUint QelH264SeiDisplayOrientationGetRotationDegrees(const QelH264SeiDisplayOrientation* record);
// Whether the repetition period is not 0.
QelBool QelH264SeiDisplayOrientationIsPersistent(const QelH264SeiDisplayOrientation* record);
