// The microphone capturer's stream adapter: device samples of any count in,
// fixed-size packets out through a callback. The first input channel is
// resampled to the output rate and written to every output channel in the
// output sample format.
#pragma once

#include "Audio/QelAudioResampler.h"
#include "Audio/QelAudioStreamFormat.h"
#include "Os/QelString.h"

struct QelAudioRepacketizer;

// The packet is valid during the call only; `count` is in samples over all
// channels.
typedef void (*QelAudioRepacketizerCallback)(QelAudioRepacketizer* repacketizer, const void* packet, QelUint count,
                                             void* callbackData);

struct QelAudioRepacketizer {
  QelAllocator* allocator;
  QelAudioStreamFormat inputFormat;
  QelAudioStreamFormat outputFormat;
  QelBool inputIsFloat;
  QelBool outputIsFloat;
  QelUint samplesPerPacket;  // over all output channels
  void* packet;
  QelUint packetFill;
  QelUint samplesConsumed;  // input time steps taken by the last call
  QelAudioRepacketizerCallback callback;
  void* callbackData;
  QelAudioResampler resampler;
  QelString name;
};

// Null, nothing left behind, unless one side is mono, both sample formats are
// "in16" or "fl32", the packet is a non-zero multiple of the output channels
// and the resampler accepts the rates.
QelAudioRepacketizer* QelAudioRepacketizerConstruct(QelAudioRepacketizer* repacketizer,
                                                    const QelAudioStreamFormat* input,
                                                    const QelAudioStreamFormat* output, QelUint samplesPerPacket,
                                                    QelAudioRepacketizerCallback callback, void* callbackData,
                                                    const char* name, QelAllocator* allocator);
void QelAudioRepacketizerDestruct(QelAudioRepacketizer* repacketizer);
// `count` is in samples over all input channels; every complete packet goes
// to the callback before this returns.
QelBool QelAudioRepacketizerInputData(QelAudioRepacketizer* repacketizer, const void* samples, QelUint count);
QelUint QelAudioRepacketizerGetPacketFill(const QelAudioRepacketizer* repacketizer);
QelUint QelAudioRepacketizerGetSamplesConsumed(const QelAudioRepacketizer* repacketizer);
