// The statistics tree of the client: the endpoint at the root, its machine,
// network interfaces, users with their rooms, each room's participants with
// their remote sources, and the local devices and renderers with the streams
// they send or play. Plain value records: copies are deep, every string and
// nested vector keeps the allocator it was built with, and copying or
// assigning never fails (a member whose storage is refused is left empty).
#pragma once

#include "Api/Records/ZoketMediaFormat.h"
#include "Os/QelAllocator.h"
#include "Os/QelString.h"
#include "Os/QelVector.h"

#define ZOKET_STATS_RECORD_DECLARE(T)                  \
  T* T##Construct(T* record, QelAllocator* allocator); \
  T* T##ConstructCopy(T* record, const T* source);     \
  void T##Destruct(T* record);                         \
  T* T##Assign(T* record, const T* source);

struct ZoketNetworkInterfaceStats {
  QelString name;
  QelString type;
  QelBool isUp;
};
ZOKET_STATS_RECORD_DECLARE(ZoketNetworkInterfaceStats)
QEL_VECTOR_DECLARE(ZoketNetworkInterfaceStats)

struct ZoketBandwidthStats {
  QelUint availableBandwidth;
  QelUint targetEncoderBitRate;
  QelUint actualEncoderBitRate;
  QelUint retransmitBitRate;
  QelUint totalTransmitBitRate;
  QelUint leakyBucketDelay;
};
ZOKET_STATS_RECORD_DECLARE(ZoketBandwidthStats)

struct ZoketRateShaperStats {
  QelUint delayNormal;
  QelUint packetsNormal;
  QelUint dropNormal;
  QelUint delayRetransmit;
  QelUint packetsRetransmit;
};
ZOKET_STATS_RECORD_DECLARE(ZoketRateShaperStats)

struct ZoketLocalRendererStreamStats {
  QelString name;
  QelString id;
  QelUint width;
  QelUint height;
  QelUint bufferSize;
  QelUint bufferDropped;
};
ZOKET_STATS_RECORD_DECLARE(ZoketLocalRendererStreamStats)
QEL_VECTOR_DECLARE(ZoketLocalRendererStreamStats)

struct ZoketRemoteRendererStreamStats {
  QelString name;
  QelUint width;
  QelUint height;
  QelUint fps;
  QelUint fpsInput;
  QelUint fpsSent;
  QelUint framesDropped;
  QelUint lastWidth;
  QelUint lastHeight;
  QelString codecName;
  QelUint codecIFrames;
  QelUint codecFir;
  QelUint codecNacks;
  QelUint codecLayers;
  QelUint sendNetworkBitRate;
  QelUint64 sendNetworkRtt;
};
ZOKET_STATS_RECORD_DECLARE(ZoketRemoteRendererStreamStats)
QEL_VECTOR_DECLARE(ZoketRemoteRendererStreamStats)

struct ZoketLocalSpeakerStreamStats {
  QelString name;
  QelUint sampleRate;
  QelUint bitsPerSample;
  QelUint numberOfChannels;
  ZoketMediaFormat format;
  QelUint64 delay;
  QelUint64 lowestThreshold;
  QelUint64 lowThreshold;
  QelUint64 highThreshold;
  QelUint64 highestThreshold;
  QelUint64 maxThreshold;
  QelUint64 played;
  QelUint64 underrun;
  QelUint64 overrun;
  QelUint64 lastPlayed;
  QelInt lastEnergy;
};
ZOKET_STATS_RECORD_DECLARE(ZoketLocalSpeakerStreamStats)
QEL_VECTOR_DECLARE(ZoketLocalSpeakerStreamStats)

struct ZoketRemoteSpeakerStreamStats {
  QelString name;
  QelUint sampleRate;
  QelUint bitsPerSample;
  QelUint numberOfChannels;
  QelString codecName;
  QelUint codecQualitySetting;
  QelUint codecDtx;
  QelUint sendNetworkBitRate;
  QelUint64 sendNetworkRtt;
};
ZOKET_STATS_RECORD_DECLARE(ZoketRemoteSpeakerStreamStats)
QEL_VECTOR_DECLARE(ZoketRemoteSpeakerStreamStats)

struct ZoketLocalRendererStats {
  QelString name;
  QelString id;
  QelUint width;
  QelUint height;
  QelUint64 frameIntervalSet;
  QelUint64 frameIntervalMeasured;
  QelUint totalFrames;
  QelUint totalPixels;
  ZoketMediaFormat format;
};
ZOKET_STATS_RECORD_DECLARE(ZoketLocalRendererStats)
QEL_VECTOR_DECLARE(ZoketLocalRendererStats)

struct ZoketLocalSpeakerStats {
  QelString name;
  QelString id;
  QelUint sampleRateSet;
  QelUint sampleRateMeasured;
  QelUint bitsPerSample;
  QelUint numberOfChannels;
  ZoketMediaFormat format;
};
ZOKET_STATS_RECORD_DECLARE(ZoketLocalSpeakerStats)
QEL_VECTOR_DECLARE(ZoketLocalSpeakerStats)

struct ZoketParticipantGenerationStats {
  QelString name;
  QelString id;
  QelString cameraName;
  QelString cameraId;
  QelUint width;
  QelUint height;
  QelUint64 frameInterval;
  QelUint64 pixelRate;
  QelBool enabled;
};
ZOKET_STATS_RECORD_DECLARE(ZoketParticipantGenerationStats)
QEL_VECTOR_DECLARE(ZoketParticipantGenerationStats)

struct ZoketNetworkTransportStats {
  QelUint connectionId;
  QelString componentType;
  QelString connectionType;
  QelString internalLocalAddr;
  QelString internalRemoteAddr;
  QelString externalLocalAddr;
  QelString externalRemoteAddr;
  QelString interfaceName;
  QelString interfaceType;
  QelString addressType;
  QelString transportPlugIn;
};
ZOKET_STATS_RECORD_DECLARE(ZoketNetworkTransportStats)
QEL_VECTOR_DECLARE(ZoketNetworkTransportStats)

struct ZoketLocalVideoSourceStats {
  QelString name;
  QelString id;
  QelUint width;
  QelUint height;
  QelUint64 frameIntervalSet;
  QelUint64 frameIntervalMeasured;
  QelUint totalFrames;
  ZoketMediaFormat format;
  QelVector_ZoketLocalRendererStreamStats localRendererStreams;
  QelVector_ZoketRemoteRendererStreamStats remoteRendererStreams;
};
ZOKET_STATS_RECORD_DECLARE(ZoketLocalVideoSourceStats)
QEL_VECTOR_DECLARE(ZoketLocalVideoSourceStats)

struct ZoketRemoteVideoSourceStats {
  QelString name;
  QelString id;
  QelUint width;
  QelUint height;
  QelString showState;
  QelUint maxStreamWidth;
  QelUint maxStreamHeight;
  QelUint maxStreamFrameRate;
  QelUint showWidth;
  QelUint showHeight;
  QelUint showFrameRate;
  QelUint64 showPixelRate;
  QelUint fpsDecoderInput;
  QelUint fpsDecoded;
  QelUint fpsRendered;
  QelString codecName;
  QelUint codecIFrames;
  QelUint codecFir;
  QelUint codecNacks;
  QelUint codecLayers;
  QelUint receiveNetworkPacketsLost;
  QelUint receiveNetworkPacketsConcealed;
  QelUint receiveNetworkPacketsReordered;
  QelUint receiveNetworkBitRate;
  QelUint receiveNetworkRecoveredWithFec;
  QelVector_ZoketLocalRendererStreamStats localRendererStreams;
};
ZOKET_STATS_RECORD_DECLARE(ZoketRemoteVideoSourceStats)
QEL_VECTOR_DECLARE(ZoketRemoteVideoSourceStats)

struct ZoketLocalMicrophoneStats {
  QelString name;
  QelString id;
  QelUint sampleRateSet;
  QelUint sampleRateMeasured;
  QelUint bitsPerSample;
  QelUint numberOfChannels;
  ZoketMediaFormat format;
  QelUint aecEchoCoupling;
  QelUint agcAverageGain;
  QelUint noiseSuppressionSnr;
  QelVector_ZoketLocalSpeakerStreamStats localSpeakerStreams;
  QelVector_ZoketRemoteSpeakerStreamStats remoteSpeakerStreams;
};
ZOKET_STATS_RECORD_DECLARE(ZoketLocalMicrophoneStats)
QEL_VECTOR_DECLARE(ZoketLocalMicrophoneStats)

struct ZoketRemoteMicrophoneStats {
  QelString name;
  QelString id;
  QelUint sampleRateSet;
  QelUint sampleRateMeasured;
  QelUint bitsPerSample;
  QelUint numberOfChannels;
  QelString codecName;
  QelUint codecQualitySetting;
  QelUint codecDtx;
  QelUint receiveNetworkBitRate;
  QelUint receiveNetworkJitter;
  QelUint receiveNetworkDroppedPackets;
  QelUint64 receiveNetworkDelay;
  QelVector_ZoketLocalSpeakerStreamStats localSpeakerStreams;
};
ZOKET_STATS_RECORD_DECLARE(ZoketRemoteMicrophoneStats)
QEL_VECTOR_DECLARE(ZoketRemoteMicrophoneStats)

struct ZoketParticipantStats {
  QelString name;
  QelString id;
  QelString userId;
  QelVector_ZoketRemoteVideoSourceStats remoteCameraStats;
  QelVector_ZoketRemoteMicrophoneStats remoteMicrophoneStats;
  QelVector_ZoketRemoteVideoSourceStats remoteWindowShareStats;
};
ZOKET_STATS_RECORD_DECLARE(ZoketParticipantStats)
QEL_VECTOR_DECLARE(ZoketParticipantStats)

struct ZoketRoomStats {
  QelString id;
  QelUint cpuUsage;
  QelUint64 maxEncodePixelRate;
  QelUint64 currentCpuEncodePixelRate;
  QelUint64 currentBandwidthEncodePixelRate;
  QelUint64 maxDecodePixelRate;
  QelUint64 currentCpuDecodePixelRate;
  QelUint64 currentBandwidthDecodePixelRate;
  QelUint64 sendBitRateTotal;
  QelUint64 sendBitRateAvailable;
  QelUint64 receiveBitRateTotal;
  QelUint64 receiveBitRateAvailable;
  QelUint maxVideoSources;
  QelUint staticSources;
  ZoketBandwidthStats bandwidthAudio;
  ZoketBandwidthStats bandwidthVideo;
  ZoketBandwidthStats bandwidthApp;
  ZoketRateShaperStats rateShaperAudio;
  ZoketRateShaperStats rateShaperVideo;
  ZoketRateShaperStats rateShaperApp;
  QelVector_ZoketParticipantStats participantStats;
  QelVector_ZoketParticipantGenerationStats participantGenerationStats;
  QelString reflectorId;
  QelString conferenceId;
  QelVector_ZoketNetworkTransportStats transportInformation;
};
ZOKET_STATS_RECORD_DECLARE(ZoketRoomStats)
QEL_VECTOR_DECLARE(ZoketRoomStats)

struct ZoketUserStats {
  QelString id;
  QelString serviceType;
  QelString host;
  QelUint port;
  QelVector_ZoketRoomStats roomStats;
};
ZOKET_STATS_RECORD_DECLARE(ZoketUserStats)
QEL_VECTOR_DECLARE(ZoketUserStats)

struct ZoketEndpointStats {
  QelString id;
  QelString timeStamp;
  QelString applicationTag;
  QelString libraryVersion;
  QelString buildTag;
  QelString osName;
  QelString osVersion;
  QelString processorBrand;
  QelString processorModel;
  QelUint processorSpeed;
  QelUint processorPhysicalCores;
  QelUint processorLogicalCores;
  QelVector_ZoketNetworkInterfaceStats networkInterfaceStats;
  QelVector_ZoketUserStats userStats;
  QelVector_ZoketLocalVideoSourceStats localCameraStats;
  QelVector_ZoketLocalMicrophoneStats localMicrophoneStats;
  QelVector_ZoketLocalSpeakerStats localSpeakerStats;
  QelVector_ZoketLocalRendererStats localRendererStats;
  QelVector_ZoketLocalVideoSourceStats localWindowShareStats;
  QelVector_ZoketLocalVideoSourceStats localMonitorStats;
};
ZOKET_STATS_RECORD_DECLARE(ZoketEndpointStats)

// The page's forms call the transport record a connection.
typedef ZoketNetworkTransportStats ZoketConnectionStats;

// A network interface record from two texts and the up flag; a text that
// cannot be allocated leaves its string empty.
ZoketNetworkInterfaceStats* ZoketNetworkInterfaceStatsConstructFromValues(ZoketNetworkInterfaceStats* record,
                                                                          const char* name, const char* type,
                                                                          QelBool isUp, QelAllocator* allocator);
