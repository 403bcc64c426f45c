// The encoder side of the codec plug-in contract: the 30-slot class table an
// encoder fills, the owner table through which an encoder's output and
// questions reach the client sender, and the host callbacks an encoder calls.
//
// Slots 19, 27, 28 and 29 may be null and are tested before a call; every
// other slot is called unconditionally. Video encoders fill slots 0 to 26,
// audio encoders also 27 to 29. Times are ns, rates bps.
//
// Host callbacks take the instance first. Without an owner they answer as an
// owner with nothing to give would: 0 bytes and 0 bps, false, payload type
// 255, no table.
#pragma once

#include "CodecPlugIn/QelCodecPlugInInstance.h"
#include "CodecPlugIn/QelEncodedFrameInfo.h"
#include "Os/QelAllocator.h"
#include "Os/QelProperties.h"
#include "Rtp/QelRtcpRecords.h"
#include "Utils/QelMediaFormat.h"

struct QelSourceDescription;

// The payload type answered when the owner's connection binds none to the codec.
constexpr QelUint QEL_ENCODER_PLUGIN_NO_PAYLOAD_TYPE = 255;

// Handed by slot 6 to the encoder: the encoder reports its pacing requests
// (resolution, frame rate, rate range) to the resource manager through it.
typedef void (*QelEncoderPlugInResourceManagerCallback)(void* resourceManager, const void* paceReport);

struct QelEncoderPlugInFunctions {
  // 0: an instance with count 1 bound to `owner`, or null. `context` is the
  // value the codec registry keeps beside the table.
  QelCodecPlugInInstance* (*construct)(const QelSourceDescription* source, const QelMediaCodec* codec,
                                       QelEncoderPlugInOwner* owner, void* context, QelAllocator* allocator);
  void (*destruct)(QelCodecPlugInInstance* instance);                                                 // 1
  QelBool (*sendFrame)(QelCodecPlugInInstance* instance, const QelSharedPtr_QelMediaFrame* frame);    // 2
  QelBool (*isInputFormatSupported)(QelCodecPlugInInstance* instance, const QelMediaFormat* format);  // 3
  QelBool (*setInputFormat)(QelCodecPlugInInstance* instance, const QelMediaFormat* format);          // 4
  // 5: the show parameters of the source's server, passed through unread.
  void (*setServerParams)(QelCodecPlugInInstance* instance, const void* serverParams);
  // 6: the resource manager's settings, its callback and itself, and two values.
  void (*setResourceManagerSettings)(QelCodecPlugInInstance* instance, const void* settings,
                                     QelEncoderPlugInResourceManagerCallback callback, void* resourceManager,
                                     QelUint value1, QelUint value2);
  void (*setTargetBitRate)(QelCodecPlugInInstance* instance, QelUint bitRate);                    // 7
  QelUint (*getCurrentBitRate)(QelCodecPlugInInstance* instance);                                 // 8: measured output
  QelUint (*getNominalBitRate)(QelCodecPlugInInstance* instance);                                 // 9
  QelUint (*getPreferredBitRate)(QelCodecPlugInInstance* instance);                               // 10
  void (*getBitRateRange)(QelCodecPlugInInstance* instance, QelUint* minimum, QelUint* maximum);  // 11
  // 12: four values for a configuration; only the encoder interprets them.
  void (*getOperatingPoint)(QelCodecPlugInInstance* instance, const void* configuration, QelUint values[4]);
  QelUint (*getPixelRateFactor)(QelCodecPlugInInstance* instance);          // 13: encode cost per pixel
  QelUint (*getRetransmissionCacheSize)(QelCodecPlugInInstance* instance);  // 14: packets
  QelBool (*isRetransmissionUseful)(QelCodecPlugInInstance* instance);      // 15
  void (*processFir)(QelCodecPlugInInstance* instance);                     // 16: intra frame wanted
  void (*processReceiverReport)(QelCodecPlugInInstance* instance, QelUint value,
                                const QelRtcpReportBlock* report);        // 17
  void (*stop)(QelCodecPlugInInstance* instance);                         // 18
  void (*stopQueue)(QelCodecPlugInInstance* instance);                    // 19: may be null
  void (*notifyShaper)(QelCodecPlugInInstance* instance, QelUint value);  // 20
  QelUint (*getLayerValue)(QelCodecPlugInInstance* instance);             // 21
  void (*reserved22)(QelCodecPlugInInstance* instance);                   // 22: does nothing
  void (*pause)(QelCodecPlugInInstance* instance);                        // 23
  void (*resume)(QelCodecPlugInInstance* instance);                       // 24
  // 25: asked about a codec before any instance exists, so it takes the codec.
  QelBool (*isScalable)(const QelMediaCodec* codec);
  QelUint (*getCurrentQuality)(QelCodecPlugInInstance* instance);                               // 26
  QelBool (*setPacketInterval)(QelCodecPlugInInstance* instance, QelUint milliseconds);         // 27: may be null
  QelBool (*setDiscontinuousTransmission)(QelCodecPlugInInstance* instance, QelBool on);        // 28: may be null
  QelBool (*setProperties)(QelCodecPlugInInstance* instance, const QelProperties* properties);  // 29: may be null
};

// What the client sender offers its encoders. The sender keeps a pointer to
// its table first in its record and hands out the address of that pointer.
struct QelEncoderPlugInOwnerFunctions {
  // Stamps, protects, caches and sends the packet; answers the bytes sent.
  QelUint (*sendEncodedFrame)(QelEncoderPlugInOwner* owner, QelDataBuffer* payload, const QelEncodedFrameInfo* info,
                              void* opaque, QelBool restart);
  QelUint (*getSendRate)(QelEncoderPlugInOwner* owner);  // measured, bps
  QelBool (*setRetransmissionCacheSize)(QelEncoderPlugInOwner* owner, QelUint packets);
  // The payload type the owner's connection binds to `codec`, or 255.
  QelUint (*getPayloadType)(QelEncoderPlugInOwner* owner, const QelMediaCodec* codec);
  // The encoder table registered for the codec's encoding name, with its context.
  const QelEncoderPlugInFunctions* (*findEncoder)(QelEncoderPlugInOwner* owner, const QelMediaCodec* codec,
                                                  void** context);
};

struct QelEncoderPlugInOwner {
  const QelEncoderPlugInOwnerFunctions* functions;
};

// Hands one encoded packet on: to the override when set, else to the owner.
// A set restart flag makes the sender renew its send-time reservation.
// Answers the bytes sent.
QelUint QelEncoderPlugInSendEncodedFrame(QelCodecPlugInInstance* instance, QelDataBuffer* payload,
                                         const QelEncodedFrameInfo* info, void* opaque, QelBool restart);
// The send rate from the instance's send-rate callback when set, else the owner's.
QelUint QelEncoderPlugInGetSendRate(QelCodecPlugInInstance* instance);
QelBool QelEncoderPlugInSetRetransmissionCacheSize(QelCodecPlugInInstance* instance, QelUint packets);
// The payload type bound to the instance's codec; 255 when none.
QelUint QelEncoderPlugInGetPayloadType(QelCodecPlugInInstance* instance);
// For composite encoders building sub-encoders; null when none is registered.
const QelEncoderPlugInFunctions* QelEncoderPlugInFindEncoder(QelCodecPlugInInstance* instance,
                                                             const QelMediaCodec* codec, void** context);
