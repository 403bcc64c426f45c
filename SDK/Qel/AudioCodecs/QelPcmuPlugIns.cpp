#include "AudioCodecs/QelPcmuPlugIns.h"

#include "Audio/QelAudioFramePool.h"
#include "Audio/QelAudioG711.h"
#include "Audio/QelAudioSampleFormat.h"
#include "AudioCodecs/QelAudioCodecPlugIn.h"

namespace {

constexpr QelUint kPcmuRate = 8000;
constexpr QelInt kPcmuPoolCapacity = 100;
// Gaps this large are a restart of the peer rather than loss.
constexpr QelUint kPcmuLargestCountedGap = 19;

struct PcmuEncoderPlugIn {
  QelCodecPlugInInstance head;
  QelAllocator* allocator;
  QelAudioEncoderActivity activity;
  void* sendContext;
};

struct PcmuDecoderPlugIn {
  QelCodecPlugInInstance head;
  QelMediaFormat format;
  void* context;
  QelAudioFramePool pool;
  QelAudioSequenceTracker sequence;
  QelAllocator* allocator;
  QelAudioG711Table tables;
};

PcmuEncoderPlugIn* PcmuEncoderFrom(QelCodecPlugInInstance* instance) {
  return reinterpret_cast<PcmuEncoderPlugIn*>(instance);
}
PcmuDecoderPlugIn* PcmuDecoderFrom(QelCodecPlugInInstance* instance) {
  return reinterpret_cast<PcmuDecoderPlugIn*>(instance);
}

void PcmuEncoderDestroy(QelCodecPlugInInstance* instance) {
  PcmuEncoderPlugIn* plugIn = PcmuEncoderFrom(instance);
  QelAllocator* allocator = plugIn->allocator;
  plugIn->activity.~QelAudioEncoderActivity();
  QelAudioEncoderPlugInDelete(instance, sizeof(PcmuEncoderPlugIn), allocator);
}

QelCodecPlugInInstance* PcmuEncoderCreate(const QelSourceDescription*, const QelMediaCodec* codec,
                                          QelEncoderPlugInOwner* sender, void* sendContext, QelAllocator* allocator) {
  auto* plugIn = reinterpret_cast<PcmuEncoderPlugIn*>(QelAudioEncoderPlugInNew(
      sizeof(PcmuEncoderPlugIn), QelPcmuEncoderPlugInGetFunctions(), codec, sender, allocator));
  if (plugIn == nullptr) return nullptr;
  plugIn->allocator = allocator;
  plugIn->sendContext = sendContext;
  new (&plugIn->activity) QelAudioEncoderActivity;
  QelAudioEncoderActivityConstruct(&plugIn->activity);
  return &plugIn->head;
}

QelUint PcmuEncoderBitRate(QelCodecPlugInInstance*) { return QEL_PCMU_BIT_RATE; }

void PcmuEncoderBitRateRange(QelCodecPlugInInstance* instance, QelUint* minimum, QelUint* maximum) {
  const bool idle = QelAudioEncoderActivityIsIdle(&PcmuEncoderFrom(instance)->activity);
  *minimum = idle ? 0 : QEL_PCMU_BIT_RATE;
  *maximum = *minimum;
}

QelEncoderPlugInFunctions PcmuEncoderFunctions() {
  QelEncoderPlugInFunctions functions = QelAudioEncoderPlugInFunctionsDefault();
  functions.construct = PcmuEncoderCreate;
  functions.destruct = PcmuEncoderDestroy;
  functions.sendFrame = QelPcmuEncoderPlugInEncode;
  functions.getNominalBitRate = PcmuEncoderBitRate;
  functions.getPreferredBitRate = PcmuEncoderBitRate;
  functions.getBitRateRange = PcmuEncoderBitRateRange;
  return functions;
}

void PcmuDecoderDestroy(QelCodecPlugInInstance* instance) {
  PcmuDecoderPlugIn* plugIn = PcmuDecoderFrom(instance);
  QelAllocator* allocator = plugIn->allocator;
  QelAudioFramePoolDestruct(&plugIn->pool);
  QelAudioG711TableDestruct(&plugIn->tables);
  QelMediaFormatDestruct(&plugIn->format);
  QelAudioDecoderPlugInDelete(instance, sizeof(PcmuDecoderPlugIn), allocator);
}

QelCodecPlugInInstance* PcmuDecoderCreate(const QelSourceDescription*, const QelMediaCodec* codec,
                                          QelDecoderPlugInOwner* receiver, void* context, QelAllocator* allocator) {
  auto* plugIn = reinterpret_cast<PcmuDecoderPlugIn*>(QelAudioDecoderPlugInNew(
      sizeof(PcmuDecoderPlugIn), QelPcmuDecoderPlugInGetFunctions(), codec, receiver, allocator));
  if (plugIn == nullptr) return nullptr;
  if (QelAudioFramePoolConstruct(&plugIn->pool, kPcmuPoolCapacity, allocator) == nullptr) {
    QelAudioDecoderPlugInDelete(&plugIn->head, sizeof(PcmuDecoderPlugIn), allocator);
    return nullptr;
  }
  QelMediaFormatConstruct(&plugIn->format, QEL_AUDIOFORMAT_In16);
  QelAudioG711TableConstruct(&plugIn->tables, allocator);
  QelAudioSequenceTrackerConstruct(&plugIn->sequence);
  plugIn->context = context;
  plugIn->allocator = allocator;
  return &plugIn->head;
}

bool PcmuDecoderDecode(PcmuDecoderPlugIn* plugIn, const QelDataBuffer* bytes, QelUint timestamp) {
  if (bytes->length == 0) return false;
  QelAudioFrame frame;
  if (QelAudioFramePoolConstructEmptyFrame(&plugIn->pool, &frame, bytes->length, kPcmuRate, 1, &plugIn->format) ==
      nullptr)
    return false;
  const QelUint written = QelAudioG711UlawDecode(&plugIn->tables, bytes->data, bytes->length,
                                                 reinterpret_cast<QelInt16*>(QelAudioFrameGetData(&frame)),
                                                 QelAudioFrameGetDataSize(&frame));
  if (written != 0) QelAudioDecoderPlugInDeliver(&plugIn->head, &frame, timestamp, plugIn->context, false, false);
  QelAudioFrameDestruct(&frame);
  return written != 0;
}

QelDecoderPlugInFunctions PcmuDecoderFunctions() {
  QelDecoderPlugInFunctions functions = QelAudioDecoderPlugInFunctionsDefault();
  functions.construct = PcmuDecoderCreate;
  functions.destruct = PcmuDecoderDestroy;
  functions.receiveFrame = QelPcmuDecoderPlugInReceiveFrame;
  return functions;
}

const QelEncoderPlugInFunctions kPcmuEncoderFunctions = PcmuEncoderFunctions();
const QelDecoderPlugInFunctions kPcmuDecoderFunctions = PcmuDecoderFunctions();

}  // namespace

const QelEncoderPlugInFunctions* QelPcmuEncoderPlugInGetFunctions(void) { return &kPcmuEncoderFunctions; }
const QelDecoderPlugInFunctions* QelPcmuDecoderPlugInGetFunctions(void) { return &kPcmuDecoderFunctions; }

QelBool QelPcmuEncoderPlugInEncode(QelCodecPlugInInstance* instance, const QelSharedPtr_QelMediaFrame* media) {
  PcmuEncoderPlugIn* plugIn = PcmuEncoderFrom(instance);
  QelAudioEncoderActivityMark(&plugIn->activity);
  QelAudioFrame frame;
  if (QelAudioFrameConstructFromMediaFrame(&frame, media) == nullptr) return false;
  const QelTime time = QelMediaFrameGetTimestamp(&frame);
  const QelUint samples = QelAudioFrameGetNumberOfSamples(&frame);
  bool encoded = false;
  QelDataBuffer buffer;
  if (frame.object->format.code == QEL_AUDIOFORMAT_In16 &&
      QelDataBufferConstruct(&buffer, samples * 2, plugIn->allocator) != nullptr) {
    const QelUint written =
        samples == 0 ? 0
                     : QelAudioG711UlawEncode(reinterpret_cast<const QelInt16*>(QelAudioFrameGetData(&frame)), samples,
                                              buffer.data);
    if (written > 0) {
      buffer.length = written;
      // The packet's own duration at the 8 kHz clock.
      QelEncodedFrameInfo info;
      QelEncodedFrameInfoConstruct(&info, samples, false, time);
      QelEncoderPlugInSendEncodedFrame(instance, &buffer, &info, plugIn->sendContext, false);
    }
    QelDataBufferDestruct(&buffer);
    encoded = true;
  }
  QelAudioFrameDestruct(&frame);
  return encoded;
}

QelBool QelPcmuDecoderPlugInReceiveFrame(QelCodecPlugInInstance* instance, const QelRtpPacket* packet,
                                         const QelMediaPayload* payload) {
  PcmuDecoderPlugIn* plugIn = PcmuDecoderFrom(instance);
  QelUint gap = 0;
  if (!QelAudioSequenceTrackerTake(&plugIn->sequence, packet->sequenceNumber, false, &gap)) return false;
  const QelMediaPayloadEntry* entry =
      QelMediaPayloadGetEntry(const_cast<QelMediaPayload*>(payload), QelMediaPayloadTag("#PKT"));
  if (entry == nullptr) return false;
  if (gap <= kPcmuLargestCountedGap) QelDecoderPlugInAddLostPackets(instance, gap);
  return PcmuDecoderDecode(plugIn, &entry->data, packet->timestamp);
}
