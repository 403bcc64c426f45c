// What every audio plug-in shares: the slots whose answer is the same for all
// audio encoders and decoders, the activity and header-overhead rules behind
// the reported bit rates, the encoder's reused output storage, the decoders'
// sequence tracking and the stamping of decoded frames before delivery.
//
// Limits: an output packet holds at most 4000 bytes; an encoder is idle once
// its last frame is more than 500 ms old; sequence numbers more than half the
// 16-bit range behind the expected one count as old or repeated.
#pragma once

#include "Audio/QelAudioFrame.h"
#include "CodecPlugIn/QelCodecPlugIn.h"
#include "Os/QelProperties.h"

#include <atomic>

constexpr QelUint QEL_AUDIOCODEC_OUTPUT_CAPACITY = 4000;
constexpr QelTime QEL_AUDIOCODEC_IDLE_AFTER = 500000000;  // ns
// Header estimate per packet, and in all before the first packet went out.
constexpr QelUint QEL_AUDIOCODEC_HEADER_BITS_PER_PACKET = 488;
constexpr QelUint QEL_AUDIOCODEC_INITIAL_HEADER_OVERHEAD = 15000;  // bps

// The encoder table with every slot an audio encoder answers alike: input
// format "in16", rate notices and video slots doing nothing or answering 0,
// slot 21 answering 1; slots 0, 1, 2, 7, 9, 10, 11 and 27 to 29 left to the
// codec (7 does nothing until the codec sets it; 19 and 27 to 29 absent).
QelEncoderPlugInFunctions QelAudioEncoderPlugInFunctionsDefault(void);
// The decoder table: slot 4 answers 1, slot 5 does nothing, 3, 6 and 7 absent.
QelDecoderPlugInFunctions QelAudioDecoderPlugInFunctionsDefault(void);

// A zeroed instance block of `size` bytes from the allocator, its head filled
// for the table, codec and owner; null, nothing left, when refused.
QelCodecPlugInInstance* QelAudioEncoderPlugInNew(QelSizeT size, const QelEncoderPlugInFunctions* functions,
                                                 const QelMediaCodec* codec, QelEncoderPlugInOwner* sender,
                                                 QelAllocator* allocator);
QelCodecPlugInInstance* QelAudioDecoderPlugInNew(QelSizeT size, const QelDecoderPlugInFunctions* functions,
                                                 const QelMediaCodec* codec, QelDecoderPlugInOwner* receiver,
                                                 QelAllocator* allocator);
// Tears the head down and gives the block back; the codec's own state is gone.
void QelAudioEncoderPlugInDelete(QelCodecPlugInInstance* instance, QelSizeT size, QelAllocator* allocator);
void QelAudioDecoderPlugInDelete(QelCodecPlugInInstance* instance, QelSizeT size, QelAllocator* allocator);

// When slot 2 last ran, written by the encoding thread and read by the rate
// allocation's.
struct QelAudioEncoderActivity {
  std::atomic<QelTime> lastFrameTime;  // QEL_TIME_INFINITE before the first frame
};
void QelAudioEncoderActivityConstruct(QelAudioEncoderActivity* activity);
void QelAudioEncoderActivityMark(QelAudioEncoderActivity* activity);
// More than 500 ms since the last frame; never before the first.
QelBool QelAudioEncoderActivityIsIdle(const QelAudioEncoderActivity* activity);

// Packets per second (sample rate / samples per channel of the last packet
// sent) x 488 bits; 15000 before any packet went out.
QelUint QelAudioEncoderHeaderOverhead(QelUint sampleRate, QelUint lastPacketSamples);

// An empty buffer over its own 4000-byte storage.
QelDataBuffer* QelAudioCodecOutputConstruct(QelDataBuffer* output, QelAllocator* allocator);
// The output's storage, exclusive and empty, for the next packet; null when
// it cannot be made exclusive.
QelUint8* QelAudioCodecOutputBegin(QelDataBuffer* output);
// Sets the length when it fits the storage; false, nothing set, otherwise.
QelBool QelAudioCodecOutputEnd(QelDataBuffer* output, QelInt length);

// Where a decoder expects the next sequence number.
struct QelAudioSequenceTracker {
  QelUint16 expected;
  QelBool tracking;
};
void QelAudioSequenceTrackerConstruct(QelAudioSequenceTracker* tracker);
// Takes a packet: the first one, or any with `restart`, starts tracking with
// gap 0. False for an old or repeated packet (gap above 32767), which does not
// move the tracking; otherwise the gap and the next expected number.
QelBool QelAudioSequenceTrackerTake(QelAudioSequenceTracker* tracker, QelUint16 sequenceNumber, QelBool restart,
                                    QelUint* gap);

// Stamps the decoded frame with "elapsedTime" and "timestamp" for the RTP
// timestamp and "codecMimeType" = the codec's name, then delivers it with the
// context. With `speechAware` (Opus, Speex) the frame also gets the
// receiver's speech flag (false without a receiver) and, while an override
// takes the output, the current monotonic time as "timestamp".
QelBool QelAudioDecoderPlugInDeliver(QelCodecPlugInInstance* instance, const QelAudioFrame* frame, QelUint rtpTimestamp,
                                     void* context, QelBool speechAware, QelBool speechDetected);
// "%s" of the decoder's messages: the receiver's name, else `fallback`.
QelString* QelAudioDecoderPlugInConstructName(QelString* name, QelCodecPlugInInstance* instance, const char* fallback,
                                              QelAllocator* allocator);

// What the "audio-signalType" property of slot 29 asks for.
enum QelAudioCodecSignalType : QelInt {
  QEL_AUDIOCODEC_SIGNAL_Absent,
  QEL_AUDIOCODEC_SIGNAL_Voice,  // exactly "voice"
  QEL_AUDIOCODEC_SIGNAL_Other,  // exactly "other"
  QEL_AUDIOCODEC_SIGNAL_Refused,
};
// Reads the property; a value that is not a string or not one of the two
// texts is logged under the category and refused.
QelAudioCodecSignalType QelAudioCodecReadSignalType(const QelProperties* properties, QelInt logCategory);
