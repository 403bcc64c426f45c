// One local audio source as the resource manager solves for it: its packet
// interval capabilities and its optional limits.
#pragma once

#include "Client/ResourceManager/QelResourceLimit.h"
#include "Os/QelBitSet.h"
#include "Os/QelString.h"
#include "Os/QelVector.h"

// One format an audio source can deliver.
struct QelAudioCapability {
  QelUint samplingRate;    // Hz
  QelUint packetInterval;  // microseconds
  QelUint channels;
  QelUint bitsPerSample;
};

QEL_VECTOR_DECLARE_PLAIN(QelAudioCapability)

struct QelAudioSourceConstraints {
  QelString sourceId;
  QelVector_QelAudioCapability capabilities;
  QelUint minSamplingRate[2];    // Hz; bits 0, 1
  QelUint maxSamplingRate[2];    // bits 2, 3
  QelUint minPacketInterval[2];  // bits 4, 5
  QelUint maxPacketInterval[2];  // bits 6, 7
  QelUint minChannels[2];        // bits 8, 9
  QelUint maxChannels[2];        // bits 10, 11
  QelUint minBitsPerSample[2];   // bits 12, 13
  QelUint maxBitsPerSample[2];   // bits 14, 15
  QelUint weight[2];             // bits 16, 17
  QelUint word;
  QelBitSet setMask;
};

QelAudioSourceConstraints* QelAudioSourceConstraintsConstruct(QelAudioSourceConstraints* record,
                                                              QelAllocator* allocator);
QelAudioSourceConstraints* QelAudioSourceConstraintsConstructCopy(QelAudioSourceConstraints* record,
                                                                  const QelAudioSourceConstraints* other);
QelAudioSourceConstraints* QelAudioSourceConstraintsAssign(QelAudioSourceConstraints* record,
                                                           const QelAudioSourceConstraints* other);
void QelAudioSourceConstraintsDestruct(QelAudioSourceConstraints* record);

QEL_RESOURCE_LIMIT(QelAudioSourceConstraints, MinSamplingRate, QelUint, minSamplingRate, 0, 0)
QEL_RESOURCE_LIMIT(QelAudioSourceConstraints, MaxSamplingRate, QelUint, maxSamplingRate, 2, 0)
QEL_RESOURCE_LIMIT(QelAudioSourceConstraints, MinPacketInterval, QelUint, minPacketInterval, 4, 0)
QEL_RESOURCE_LIMIT(QelAudioSourceConstraints, MaxPacketInterval, QelUint, maxPacketInterval, 6, 0)
QEL_RESOURCE_LIMIT(QelAudioSourceConstraints, MinChannels, QelUint, minChannels, 8, 0)
QEL_RESOURCE_LIMIT(QelAudioSourceConstraints, MaxChannels, QelUint, maxChannels, 10, 0)
QEL_RESOURCE_LIMIT(QelAudioSourceConstraints, MinBitsPerSample, QelUint, minBitsPerSample, 12, 0)
QEL_RESOURCE_LIMIT(QelAudioSourceConstraints, MaxBitsPerSample, QelUint, maxBitsPerSample, 14, 0)
QEL_RESOURCE_LIMIT(QelAudioSourceConstraints, Weight, QelUint, weight, 16, 5)

QEL_VECTOR_DECLARE(QelAudioSourceConstraints)
