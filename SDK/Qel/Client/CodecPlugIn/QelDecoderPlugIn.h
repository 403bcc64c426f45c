// The decoder side of the codec plug-in contract: the 8-slot class table a
// decoder fills, the owner table through which a decoder's frames, counts and
// feedback requests reach the client receiver, and the host callbacks a
// decoder calls.
//
// Slots 3, 5, 6 and 7 may be null and are tested before a call (a null slot 7
// counts as a NACK window of 0). Host callbacks take the instance first.
// Without an owner they answer as an owner with nothing to give would: no
// delivery, false, QEL_TIME_INFINITE for wall-clock times, no table. A
// decoder whose output goes to an override is a part of a composite decoder:
// its lost and concealed counts are not the owner's and are dropped.
#pragma once

#include "CodecPlugIn/QelCodecPlugInInstance.h"
#include "Os/QelAllocator.h"
#include "Os/QelThreadPool.h"
#include "Os/QelTime.h"
#include "Rtp/QelMediaPayload.h"
#include "Rtp/QelRtpPacket.h"

struct QelSourceDescription;

// The owner keeps this many decoder counters; QelDecoderPlugInAddDecoderCounter
// refuses any other index.
constexpr QelInt QEL_DECODER_PLUGIN_COUNTERS = 3;

struct QelDecoderPlugInFunctions {
  // 0: an instance with count 1 bound to `owner`, or null. `context` is the
  // value the codec registry keeps beside the table.
  QelCodecPlugInInstance* (*construct)(const QelSourceDescription* source, const QelMediaCodec* codec,
                                       QelDecoderPlugInOwner* owner, void* context, QelAllocator* allocator);
  void (*destruct)(QelCodecPlugInInstance* instance);  // 1
  // 2: one packet; the payload carries its bytes under "#PKT".
  QelBool (*receiveFrame)(QelCodecPlugInInstance* instance, const QelRtpPacket* header, const QelMediaPayload* payload);
  QelBool (*setSelected)(QelCodecPlugInInstance* instance, QelInt selected);  // 3: may be null
  QelUint (*getCapability)(QelCodecPlugInInstance* instance);                 // 4
  void (*reserved5)(QelCodecPlugInInstance* instance);                        // 5: may be null; does nothing
  QelUint (*getPixelRateFactor)(QelCodecPlugInInstance* instance);            // 6: may be null; video only
  QelUint (*getNackWindow)(QelCodecPlugInInstance* instance);                 // 7: may be null; packets
};

// What the client receiver offers its decoders. The receiver keeps a pointer
// to its table first in its record and hands out the address of that pointer.
struct QelDecoderPlugInOwnerFunctions {
  QelBool (*processMedia)(QelDecoderPlugInOwner* owner, const QelSharedPtr_QelMediaFrame* frame);
  void (*frameNotDelivered)(QelDecoderPlugInOwner* owner, QelBool interpolated);
  // Called only with an index below QEL_DECODER_PLUGIN_COUNTERS.
  void (*addDecoderCounter)(QelDecoderPlugInOwner* owner, QelInt index, QelUint amount);
  QelThreadPool* (*getThreadPool)(QelDecoderPlugInOwner* owner);
  void (*sendFir)(QelDecoderPlugInOwner* owner);
  void (*clearFir)(QelDecoderPlugInOwner* owner);
  QelBool (*sendNack)(QelDecoderPlugInOwner* owner, QelUint16 sequenceNumber);
  QelBool (*clearNack)(QelDecoderPlugInOwner* owner, QelUint16 sequenceNumber);
  QelBool (*isNackPending)(QelDecoderPlugInOwner* owner, QelUint16 sequenceNumber);
  QelTime (*getPresentationTime)(QelDecoderPlugInOwner* owner, QelUint rtpTimestamp);
  QelTime (*getElapsedTime)(QelDecoderPlugInOwner* owner, QelUint rtpTimestamp, QelUint clockRate);
  void (*addLostPackets)(QelDecoderPlugInOwner* owner, QelUint count);
  void (*addConcealedFrames)(QelDecoderPlugInOwner* owner, QelUint count);
  // The decoder table registered for the codec's encoding name, with its context.
  const QelDecoderPlugInFunctions* (*findDecoder)(QelDecoderPlugInOwner* owner, const QelMediaCodec* codec,
                                                  void** context);
  // The source's display name, for the decoder's log lines.
  const char* (*getName)(QelDecoderPlugInOwner* owner);
  QelBool (*getSpeechDetected)(QelDecoderPlugInOwner* owner);
  // Constructs in `codec` a copy of the codec the owner's connection binds to the payload type.
  QelBool (*getMediaCodecForPayloadType)(QelDecoderPlugInOwner* owner, QelUint payloadType, QelMediaCodec* codec);
};

struct QelDecoderPlugInOwner {
  const QelDecoderPlugInOwnerFunctions* functions;
};

QelBool QelDecoderPlugInHasOverride(const QelCodecPlugInInstance* instance);
// To the override when set, else to the owner's media processing.
QelBool QelDecoderPlugInDeliverFrame(QelCodecPlugInInstance* instance, const QelSharedPtr_QelMediaFrame* frame,
                                     void* context);
// A decoded picture not delivered still counts in the owner's decoded rates.
void QelDecoderPlugInFrameNotDelivered(QelCodecPlugInInstance* instance, QelBool interpolated);
// Adds to counter `index` (0 to 2) of the owner; any other index is refused.
void QelDecoderPlugInAddDecoderCounter(QelCodecPlugInInstance* instance, QelInt index, QelUint amount);
// The shared decoder pool, or null: the decoder then runs its own.
QelThreadPool* QelDecoderPlugInGetThreadPool(QelCodecPlugInInstance* instance);
void QelDecoderPlugInSendFir(QelCodecPlugInInstance* instance);
void QelDecoderPlugInClearFir(QelCodecPlugInInstance* instance);
QelBool QelDecoderPlugInSendNack(QelCodecPlugInInstance* instance, QelUint16 sequenceNumber);
QelBool QelDecoderPlugInClearNack(QelCodecPlugInInstance* instance, QelUint16 sequenceNumber);
QelBool QelDecoderPlugInIsNackPending(QelCodecPlugInInstance* instance, QelUint16 sequenceNumber);
// Wall-clock ns of an RTP timestamp from the source's sender reports;
// QEL_TIME_INFINITE when unknown.
QelTime QelDecoderPlugInGetPresentationTime(QelCodecPlugInInstance* instance, QelUint rtpTimestamp);
// ns on the source's running timeline, at the instance codec's clock rate.
// Without an owner: the timestamp alone in ns, 0 at clock rate 0.
QelTime QelDecoderPlugInGetElapsedTime(QelCodecPlugInInstance* instance, QelUint rtpTimestamp);
void QelDecoderPlugInAddLostPackets(QelCodecPlugInInstance* instance, QelUint count);
void QelDecoderPlugInAddConcealedFrames(QelCodecPlugInInstance* instance, QelUint count);
// For composite decoders building sub-decoders; null when none is registered.
const QelDecoderPlugInFunctions* QelDecoderPlugInFindDecoder(QelCodecPlugInInstance* instance,
                                                             const QelMediaCodec* codec, void** context);
// The owner's display name; "" without an owner.
const char* QelDecoderPlugInGetReceiverName(QelCodecPlugInInstance* instance);
QelBool QelDecoderPlugInGetSpeechDetected(QelCodecPlugInInstance* instance);
// Constructs in `codec` a copy of the codec bound to the payload type; false, nothing constructed, when none.
QelBool QelDecoderPlugInGetMediaCodecForPayloadType(QelCodecPlugInInstance* instance, QelUint payloadType,
                                                    QelMediaCodec* codec);
