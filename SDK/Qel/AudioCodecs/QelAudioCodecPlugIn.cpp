#include "AudioCodecs/QelAudioCodecPlugIn.h"

#include "Audio/QelAudioSampleFormat.h"
#include "Os/QelLog.h"
#include "Os/QelTimeInline.h"

#include <cstring>

namespace {

QelBool AudioCodecIsIn16(QelCodecPlugInInstance*, const QelMediaFormat* format) {
  return format != nullptr && format->code == QEL_AUDIOFORMAT_In16;
}
void AudioCodecNothing(QelCodecPlugInInstance*) {}
void AudioCodecNothingServer(QelCodecPlugInInstance*, const void*) {}
void AudioCodecNothingResources(QelCodecPlugInInstance*, const void*, QelEncoderPlugInResourceManagerCallback, void*,
                                QelUint, QelUint) {}
void AudioCodecNothingRate(QelCodecPlugInInstance*, QelUint) {}
void AudioCodecNothingOperatingPoint(QelCodecPlugInInstance*, const void*, QelUint values[4]) {
  for (int i = 0; i < 4; ++i) values[i] = 0;
}
void AudioCodecNothingReport(QelCodecPlugInInstance*, QelUint, const QelRtcpReportBlock*) {}
QelUint AudioCodecZero(QelCodecPlugInInstance*) { return 0; }
QelUint AudioCodecOne(QelCodecPlugInInstance*) { return 1; }
QelBool AudioCodecFalse(QelCodecPlugInInstance*) { return false; }
QelBool AudioCodecNotScalable(const QelMediaCodec*) { return false; }

}  // namespace

QelEncoderPlugInFunctions QelAudioEncoderPlugInFunctionsDefault(void) {
  QelEncoderPlugInFunctions functions{};
  functions.isInputFormatSupported = AudioCodecIsIn16;
  functions.setInputFormat = AudioCodecIsIn16;
  functions.setServerParams = AudioCodecNothingServer;
  functions.setResourceManagerSettings = AudioCodecNothingResources;
  functions.setTargetBitRate = AudioCodecNothingRate;
  functions.getCurrentBitRate = AudioCodecZero;
  functions.getOperatingPoint = AudioCodecNothingOperatingPoint;
  functions.getPixelRateFactor = AudioCodecZero;
  functions.getRetransmissionCacheSize = AudioCodecZero;
  functions.isRetransmissionUseful = AudioCodecFalse;
  functions.processFir = AudioCodecNothing;
  functions.processReceiverReport = AudioCodecNothingReport;
  functions.stop = AudioCodecNothing;
  functions.notifyShaper = AudioCodecNothingRate;
  functions.getLayerValue = AudioCodecOne;
  functions.reserved22 = AudioCodecNothing;
  functions.pause = AudioCodecNothing;
  functions.resume = AudioCodecNothing;
  functions.isScalable = AudioCodecNotScalable;
  functions.getCurrentQuality = AudioCodecZero;
  return functions;
}

QelDecoderPlugInFunctions QelAudioDecoderPlugInFunctionsDefault(void) {
  QelDecoderPlugInFunctions functions{};
  functions.getCapability = AudioCodecOne;
  functions.reserved5 = AudioCodecNothing;
  return functions;
}

QelCodecPlugInInstance* QelAudioEncoderPlugInNew(QelSizeT size, const QelEncoderPlugInFunctions* functions,
                                                 const QelMediaCodec* codec, QelEncoderPlugInOwner* sender,
                                                 QelAllocator* allocator) {
  auto* instance = static_cast<QelCodecPlugInInstance*>(QelAllocatorAllocate(allocator, size));
  if (instance == nullptr) return nullptr;
  std::memset(static_cast<void*>(instance), 0, size);
  if (QelEncoderPlugInConstructInstance(instance, functions, codec, sender) == nullptr) {
    QelAllocatorDeallocate(allocator, instance, size);
    return nullptr;
  }
  return instance;
}

QelCodecPlugInInstance* QelAudioDecoderPlugInNew(QelSizeT size, const QelDecoderPlugInFunctions* functions,
                                                 const QelMediaCodec* codec, QelDecoderPlugInOwner* receiver,
                                                 QelAllocator* allocator) {
  auto* instance = static_cast<QelCodecPlugInInstance*>(QelAllocatorAllocate(allocator, size));
  if (instance == nullptr) return nullptr;
  std::memset(static_cast<void*>(instance), 0, size);
  if (QelDecoderPlugInConstructInstance(instance, functions, codec, receiver) == nullptr) {
    QelAllocatorDeallocate(allocator, instance, size);
    return nullptr;
  }
  return instance;
}

void QelAudioEncoderPlugInDelete(QelCodecPlugInInstance* instance, QelSizeT size, QelAllocator* allocator) {
  QelEncoderPlugInDestructInstance(instance);
  QelAllocatorDeallocate(allocator, instance, size);
}

void QelAudioDecoderPlugInDelete(QelCodecPlugInInstance* instance, QelSizeT size, QelAllocator* allocator) {
  QelDecoderPlugInDestructInstance(instance);
  QelAllocatorDeallocate(allocator, instance, size);
}

void QelAudioEncoderActivityConstruct(QelAudioEncoderActivity* activity) {
  activity->lastFrameTime.store(QEL_TIME_INFINITE, std::memory_order_relaxed);
}

void QelAudioEncoderActivityMark(QelAudioEncoderActivity* activity) {
  activity->lastFrameTime.store(QelTimeGetCurrentMonotonicTime(), std::memory_order_relaxed);
}

QelBool QelAudioEncoderActivityIsIdle(const QelAudioEncoderActivity* activity) {
  const QelTime last = activity->lastFrameTime.load(std::memory_order_relaxed);
  return last != QEL_TIME_INFINITE && QelTimeGetCurrentMonotonicTime() - last > QEL_AUDIOCODEC_IDLE_AFTER;
}

QelUint QelAudioEncoderHeaderOverhead(QelUint sampleRate, QelUint lastPacketSamples) {
  if (lastPacketSamples == 0) return QEL_AUDIOCODEC_INITIAL_HEADER_OVERHEAD;
  return sampleRate / lastPacketSamples * QEL_AUDIOCODEC_HEADER_BITS_PER_PACKET;
}

QelDataBuffer* QelAudioCodecOutputConstruct(QelDataBuffer* output, QelAllocator* allocator) {
  return QelDataBufferConstruct(output, QEL_AUDIOCODEC_OUTPUT_CAPACITY, allocator);
}

QelUint8* QelAudioCodecOutputBegin(QelDataBuffer* output) {
  if (!QelDataBufferMakeExclusive(output)) return nullptr;
  output->length = 0;
  output->bitPosition = 0;
  return output->data;
}

QelBool QelAudioCodecOutputEnd(QelDataBuffer* output, QelInt length) {
  if (length < 0 || static_cast<QelUint>(length) > QEL_AUDIOCODEC_OUTPUT_CAPACITY) return false;
  output->length = static_cast<QelUint>(length);
  return true;
}

void QelAudioSequenceTrackerConstruct(QelAudioSequenceTracker* tracker) {
  tracker->expected = 0;
  tracker->tracking = false;
}

QelBool QelAudioSequenceTrackerTake(QelAudioSequenceTracker* tracker, QelUint16 sequenceNumber, QelBool restart,
                                    QelUint* gap) {
  if (!tracker->tracking || restart) {
    tracker->tracking = true;
    *gap = 0;
  } else {
    *gap = static_cast<QelUint16>(sequenceNumber - tracker->expected);
    if (*gap > 32767) return false;
  }
  tracker->expected = static_cast<QelUint16>(sequenceNumber + 1);
  return true;
}

QelBool QelAudioDecoderPlugInDeliver(QelCodecPlugInInstance* instance, const QelAudioFrame* frame, QelUint rtpTimestamp,
                                     void* context, QelBool speechAware, QelBool speechDetected) {
  const QelTime elapsed = QelDecoderPlugInGetElapsedTime(instance, rtpTimestamp);
  const QelTime timestamp = speechAware && QelDecoderPlugInHasOverride(instance)
                                ? QelTimeGetCurrentMonotonicTime()
                                : QelDecoderPlugInGetPresentationTime(instance, rtpTimestamp);
  QelMediaFrameSetTimes(frame, elapsed, timestamp);
  QelMediaFrameSetCodecMimeType(frame, &instance->codec.object->encodingName);
  if (speechAware) QelAudioFrameSetSpeechDetected(frame, speechDetected);
  return QelDecoderPlugInDeliverFrame(instance, frame, context);
}

QelString* QelAudioDecoderPlugInConstructName(QelString* name, QelCodecPlugInInstance* instance, const char* fallback,
                                              QelAllocator* allocator) {
  const char* text = instance->owner.receiver != nullptr ? QelDecoderPlugInGetReceiverName(instance) : fallback;
  return QelStringConstructCStr(name, text, allocator);
}

QelAudioCodecSignalType QelAudioCodecReadSignalType(const QelProperties* properties, QelInt logCategory) {
  if (properties == nullptr) return QEL_AUDIOCODEC_SIGNAL_Absent;
  // The bag's getters lock it, which the bag's constness does not allow for.
  auto* bag = const_cast<QelProperties*>(properties);
  auto* value = const_cast<QelPropertyValue*>(QelPropertiesGetValue(bag, "audio-signalType"));
  if (value == nullptr) return QEL_AUDIOCODEC_SIGNAL_Absent;
  if (QelPropertyValueGetType(value) != QEL_PROPERTYVALUETYPE_String) {
    QEL_LOG(QEL_LOGLEVEL_Error, logCategory, "signalType property has to be a string.");
    return QEL_AUDIOCODEC_SIGNAL_Refused;
  }
  const QelString* text = QelPropertyValueGetString(value);
  if (std::strcmp(QelStringCStr(text), "voice") == 0) return QEL_AUDIOCODEC_SIGNAL_Voice;
  if (std::strcmp(QelStringCStr(text), "other") == 0) return QEL_AUDIOCODEC_SIGNAL_Other;
  QEL_LOG(QEL_LOGLEVEL_Warning, logCategory, "unrecognized signalType property %s", QelStringCStr(text));
  return QEL_AUDIOCODEC_SIGNAL_Refused;
}
