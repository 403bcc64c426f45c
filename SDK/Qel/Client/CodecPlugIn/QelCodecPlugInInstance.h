// The common head of every encoder and decoder instance: the codec it was made
// for, its reference count, its class table, the sender or receiver that owns
// it and the override that diverts its output (a composite codec collecting
// the output of its sub-instances). The plug-in's own state follows the head.
//
// The instance lock guards only the reference count. The owner holds one
// reference; every caller that uses the instance outside the owner's lock holds
// another. The release that reaches 0 calls slot 1 (destruct) of the class
// table after leaving the lock.
#pragma once

#include "Media/QelMediaCodec.h"
#include "Media/QelMediaFrame.h"
#include "Os/QelDataBuffer.h"
#include "Os/QelMutex.h"
#include "Types/QelTypes.h"

struct QelCodecPlugInInstance;
struct QelEncodedFrameInfo;
struct QelEncoderPlugInFunctions;
struct QelDecoderPlugInFunctions;
struct QelEncoderPlugInOwner;
struct QelDecoderPlugInOwner;

// Takes the packet in the owner's place; answers the bytes it took.
typedef QelUint (*QelEncoderPlugInOverrideCallback)(QelCodecPlugInInstance* instance, QelDataBuffer* payload,
                                                    const QelEncodedFrameInfo* info, void* opaque);
// Takes the decoded frame in the owner's place.
typedef QelBool (*QelDecoderPlugInOverrideCallback)(const QelSharedPtr_QelMediaFrame* frame, void* context);
// Answers the send rate (bps) in the owner's place.
typedef QelUint (*QelEncoderPlugInSendRateCallback)(QelCodecPlugInInstance* instance);

struct QelCodecPlugInInstance {
  QelMediaCodec codec;  // encoding name, clock rate and channels read by the host
  QelMutex lock;        // guards referenceCount only
  QelInt referenceCount;
  union {
    const QelEncoderPlugInFunctions* encoder;
    const QelDecoderPlugInFunctions* decoder;
  } functions;
  // The client sender (encoders) or receiver (decoders); null when the
  // instance serves a composite plug-in alone.
  union {
    QelEncoderPlugInOwner* sender;
    QelDecoderPlugInOwner* receiver;
  } owner;
  union {
    QelEncoderPlugInOverrideCallback encoder;
    QelDecoderPlugInOverrideCallback decoder;
  } overrideCallback;                                 // null: output goes to the owner
  QelEncoderPlugInSendRateCallback sendRateCallback;  // encoders only; null: the owner answers
};

// Fill the head: a shared reference to `codec`, the lock, count 1, the table,
// the owner (may be null), no override and no send-rate callback. Null, with
// nothing left, when the lock cannot be made.
QelCodecPlugInInstance* QelEncoderPlugInConstructInstance(QelCodecPlugInInstance* instance,
                                                          const QelEncoderPlugInFunctions* functions,
                                                          const QelMediaCodec* codec, QelEncoderPlugInOwner* owner);
QelCodecPlugInInstance* QelDecoderPlugInConstructInstance(QelCodecPlugInInstance* instance,
                                                          const QelDecoderPlugInFunctions* functions,
                                                          const QelMediaCodec* codec, QelDecoderPlugInOwner* owner);
// Tear the head down (the lock and the codec reference); the plug-in's slot 1
// calls it after its own state is gone.
void QelEncoderPlugInDestructInstance(QelCodecPlugInInstance* instance);
void QelDecoderPlugInDestructInstance(QelCodecPlugInInstance* instance);

// One more reference, under the instance lock.
void QelEncoderPlugInAcquire(QelCodecPlugInInstance* instance);
void QelDecoderPlugInAcquire(QelCodecPlugInInstance* instance);
// One reference less; the release that reaches 0 destroys the instance through
// its slot 1. The instance must not be touched after a release.
void QelEncoderPlugInRelease(QelCodecPlugInInstance* instance);
void QelDecoderPlugInRelease(QelCodecPlugInInstance* instance);
