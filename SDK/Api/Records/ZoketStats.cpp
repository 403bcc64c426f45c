#include "Api/Records/ZoketStats.h"

#include "Api/Records/Private/ZoketRecordDescription.h"
#include "Api/Records/Private/ZoketRecordText.h"
#include "Api/Records/ZoketStatsJson.h"
#include "Os/QelElementTraits.h"
#include "Os/QelVectorDefine.h"

#include <iterator>

// Element copies never fail: a member whose storage is refused is left empty.
QEL_RECORD_ELEMENT(ZoketNetworkInterfaceStats)
QEL_RECORD_ELEMENT(ZoketLocalRendererStreamStats)
QEL_RECORD_ELEMENT(ZoketRemoteRendererStreamStats)
QEL_RECORD_ELEMENT(ZoketLocalSpeakerStreamStats)
QEL_RECORD_ELEMENT(ZoketRemoteSpeakerStreamStats)
QEL_RECORD_ELEMENT(ZoketLocalRendererStats)
QEL_RECORD_ELEMENT(ZoketLocalSpeakerStats)
QEL_RECORD_ELEMENT(ZoketParticipantGenerationStats)
QEL_RECORD_ELEMENT(ZoketNetworkTransportStats)
QEL_RECORD_ELEMENT(ZoketLocalVideoSourceStats)
QEL_RECORD_ELEMENT(ZoketRemoteVideoSourceStats)
QEL_RECORD_ELEMENT(ZoketLocalMicrophoneStats)
QEL_RECORD_ELEMENT(ZoketRemoteMicrophoneStats)
QEL_RECORD_ELEMENT(ZoketParticipantStats)
QEL_RECORD_ELEMENT(ZoketRoomStats)
QEL_RECORD_ELEMENT(ZoketUserStats)

namespace zoket::records {
namespace {

constexpr FieldDescription kNetworkInterfaceStatsFields[] = {
    {"isUp", FieldKind::Bool, offsetof(ZoketNetworkInterfaceStats, isUp)},
    {"name", FieldKind::String, offsetof(ZoketNetworkInterfaceStats, name)},
    {"type", FieldKind::String, offsetof(ZoketNetworkInterfaceStats, type)},
};
WrittenOrder networkInterfaceStatsOrder;
constexpr RecordDescription kNetworkInterfaceStatsDescription = {
    sizeof(ZoketNetworkInterfaceStats), kNetworkInterfaceStatsFields, std::size(kNetworkInterfaceStatsFields),
    &networkInterfaceStatsOrder};
constexpr VectorDescription kVectorOfNetworkInterfaceStats =
    VectorAdapter<QelVector_ZoketNetworkInterfaceStats, ZoketNetworkInterfaceStats>::kDescription;

constexpr FieldDescription kBandwidthStatsFields[] = {
    {"actualEncoderBitRate", FieldKind::Uint32, offsetof(ZoketBandwidthStats, actualEncoderBitRate)},
    {"availableBandwidth", FieldKind::Uint32, offsetof(ZoketBandwidthStats, availableBandwidth)},
    {"leakyBucketDelay", FieldKind::Uint32, offsetof(ZoketBandwidthStats, leakyBucketDelay)},
    {"retransmitBitRate", FieldKind::Uint32, offsetof(ZoketBandwidthStats, retransmitBitRate)},
    {"targetEncoderBitRate", FieldKind::Uint32, offsetof(ZoketBandwidthStats, targetEncoderBitRate)},
    {"totalTransmitBitRate", FieldKind::Uint32, offsetof(ZoketBandwidthStats, totalTransmitBitRate)},
};
WrittenOrder bandwidthStatsOrder;
constexpr RecordDescription kBandwidthStatsDescription = {sizeof(ZoketBandwidthStats), kBandwidthStatsFields,
                                                          std::size(kBandwidthStatsFields), &bandwidthStatsOrder};

constexpr FieldDescription kRateShaperStatsFields[] = {
    {"delayNormal", FieldKind::Uint32, offsetof(ZoketRateShaperStats, delayNormal)},
    {"delayRetransmit", FieldKind::Uint32, offsetof(ZoketRateShaperStats, delayRetransmit)},
    {"dropNormal", FieldKind::Uint32, offsetof(ZoketRateShaperStats, dropNormal)},
    {"packetsNormal", FieldKind::Uint32, offsetof(ZoketRateShaperStats, packetsNormal)},
    {"packetsRetransmit", FieldKind::Uint32, offsetof(ZoketRateShaperStats, packetsRetransmit)},
};
WrittenOrder rateShaperStatsOrder;
constexpr RecordDescription kRateShaperStatsDescription = {sizeof(ZoketRateShaperStats), kRateShaperStatsFields,
                                                           std::size(kRateShaperStatsFields), &rateShaperStatsOrder};

constexpr FieldDescription kLocalRendererStreamStatsFields[] = {
    {"bufferDropped", FieldKind::Uint32, offsetof(ZoketLocalRendererStreamStats, bufferDropped)},
    {"bufferSize", FieldKind::Uint32, offsetof(ZoketLocalRendererStreamStats, bufferSize)},
    {"height", FieldKind::Uint32, offsetof(ZoketLocalRendererStreamStats, height)},
    {"id", FieldKind::String, offsetof(ZoketLocalRendererStreamStats, id)},
    {"name", FieldKind::String, offsetof(ZoketLocalRendererStreamStats, name)},
    {"width", FieldKind::Uint32, offsetof(ZoketLocalRendererStreamStats, width)},
};
WrittenOrder localRendererStreamStatsOrder;
constexpr RecordDescription kLocalRendererStreamStatsDescription = {
    sizeof(ZoketLocalRendererStreamStats), kLocalRendererStreamStatsFields, std::size(kLocalRendererStreamStatsFields),
    &localRendererStreamStatsOrder};
constexpr VectorDescription kVectorOfLocalRendererStreamStats =
    VectorAdapter<QelVector_ZoketLocalRendererStreamStats, ZoketLocalRendererStreamStats>::kDescription;

constexpr FieldDescription kRemoteRendererStreamStatsFields[] = {
    {"codecFir", FieldKind::Uint32, offsetof(ZoketRemoteRendererStreamStats, codecFir)},
    {"codecIFrames", FieldKind::Uint32, offsetof(ZoketRemoteRendererStreamStats, codecIFrames)},
    {"codecLayers", FieldKind::Uint32, offsetof(ZoketRemoteRendererStreamStats, codecLayers)},
    {"codecNacks", FieldKind::Uint32, offsetof(ZoketRemoteRendererStreamStats, codecNacks)},
    {"codecName", FieldKind::String, offsetof(ZoketRemoteRendererStreamStats, codecName)},
    {"fps", FieldKind::Uint32, offsetof(ZoketRemoteRendererStreamStats, fps)},
    {"fpsInput", FieldKind::Uint32, offsetof(ZoketRemoteRendererStreamStats, fpsInput)},
    {"fpsSent", FieldKind::Uint32, offsetof(ZoketRemoteRendererStreamStats, fpsSent)},
    {"framesDropped", FieldKind::Uint32, offsetof(ZoketRemoteRendererStreamStats, framesDropped)},
    {"height", FieldKind::Uint32, offsetof(ZoketRemoteRendererStreamStats, height)},
    {"lastHeight", FieldKind::Uint32, offsetof(ZoketRemoteRendererStreamStats, lastHeight)},
    {"lastWidth", FieldKind::Uint32, offsetof(ZoketRemoteRendererStreamStats, lastWidth)},
    {"name", FieldKind::String, offsetof(ZoketRemoteRendererStreamStats, name)},
    {"sendNetworkBitRate", FieldKind::Uint32, offsetof(ZoketRemoteRendererStreamStats, sendNetworkBitRate)},
    {"sendNetworkRtt", FieldKind::Uint64, offsetof(ZoketRemoteRendererStreamStats, sendNetworkRtt)},
    {"width", FieldKind::Uint32, offsetof(ZoketRemoteRendererStreamStats, width)},
};
WrittenOrder remoteRendererStreamStatsOrder;
constexpr RecordDescription kRemoteRendererStreamStatsDescription = {
    sizeof(ZoketRemoteRendererStreamStats), kRemoteRendererStreamStatsFields,
    std::size(kRemoteRendererStreamStatsFields), &remoteRendererStreamStatsOrder};
constexpr VectorDescription kVectorOfRemoteRendererStreamStats =
    VectorAdapter<QelVector_ZoketRemoteRendererStreamStats, ZoketRemoteRendererStreamStats>::kDescription;

constexpr FieldDescription kLocalSpeakerStreamStatsFields[] = {
    {"bitsPerSample", FieldKind::Uint32, offsetof(ZoketLocalSpeakerStreamStats, bitsPerSample)},
    {"delay", FieldKind::Uint64, offsetof(ZoketLocalSpeakerStreamStats, delay)},
    {"format", FieldKind::Format, offsetof(ZoketLocalSpeakerStreamStats, format)},
    {"highThreshold", FieldKind::Uint64, offsetof(ZoketLocalSpeakerStreamStats, highThreshold)},
    {"highestThreshold", FieldKind::Uint64, offsetof(ZoketLocalSpeakerStreamStats, highestThreshold)},
    {"lastEnergy", FieldKind::Int32, offsetof(ZoketLocalSpeakerStreamStats, lastEnergy)},
    {"lastPlayed", FieldKind::Uint64, offsetof(ZoketLocalSpeakerStreamStats, lastPlayed)},
    {"lowThreshold", FieldKind::Uint64, offsetof(ZoketLocalSpeakerStreamStats, lowThreshold)},
    {"lowestThreshold", FieldKind::Uint64, offsetof(ZoketLocalSpeakerStreamStats, lowestThreshold)},
    {"maxThreshold", FieldKind::Uint64, offsetof(ZoketLocalSpeakerStreamStats, maxThreshold)},
    {"name", FieldKind::String, offsetof(ZoketLocalSpeakerStreamStats, name)},
    {"numberOfChannels", FieldKind::Uint32, offsetof(ZoketLocalSpeakerStreamStats, numberOfChannels)},
    {"overrun", FieldKind::Uint64, offsetof(ZoketLocalSpeakerStreamStats, overrun)},
    {"played", FieldKind::Uint64, offsetof(ZoketLocalSpeakerStreamStats, played)},
    {"sampleRate", FieldKind::Uint32, offsetof(ZoketLocalSpeakerStreamStats, sampleRate)},
    {"underrun", FieldKind::Uint64, offsetof(ZoketLocalSpeakerStreamStats, underrun)},
};
WrittenOrder localSpeakerStreamStatsOrder;
constexpr RecordDescription kLocalSpeakerStreamStatsDescription = {
    sizeof(ZoketLocalSpeakerStreamStats), kLocalSpeakerStreamStatsFields, std::size(kLocalSpeakerStreamStatsFields),
    &localSpeakerStreamStatsOrder};
constexpr VectorDescription kVectorOfLocalSpeakerStreamStats =
    VectorAdapter<QelVector_ZoketLocalSpeakerStreamStats, ZoketLocalSpeakerStreamStats>::kDescription;

constexpr FieldDescription kRemoteSpeakerStreamStatsFields[] = {
    {"bitsPerSample", FieldKind::Uint32, offsetof(ZoketRemoteSpeakerStreamStats, bitsPerSample)},
    {"codecDtx", FieldKind::Uint32, offsetof(ZoketRemoteSpeakerStreamStats, codecDtx)},
    {"codecName", FieldKind::String, offsetof(ZoketRemoteSpeakerStreamStats, codecName)},
    {"codecQualitySetting", FieldKind::Uint32, offsetof(ZoketRemoteSpeakerStreamStats, codecQualitySetting)},
    {"name", FieldKind::String, offsetof(ZoketRemoteSpeakerStreamStats, name)},
    {"numberOfChannels", FieldKind::Uint32, offsetof(ZoketRemoteSpeakerStreamStats, numberOfChannels)},
    {"sampleRate", FieldKind::Uint32, offsetof(ZoketRemoteSpeakerStreamStats, sampleRate)},
    {"sendNetworkBitRate", FieldKind::Uint32, offsetof(ZoketRemoteSpeakerStreamStats, sendNetworkBitRate)},
    {"sendNetworkRtt", FieldKind::Uint64, offsetof(ZoketRemoteSpeakerStreamStats, sendNetworkRtt)},
};
WrittenOrder remoteSpeakerStreamStatsOrder;
constexpr RecordDescription kRemoteSpeakerStreamStatsDescription = {
    sizeof(ZoketRemoteSpeakerStreamStats), kRemoteSpeakerStreamStatsFields, std::size(kRemoteSpeakerStreamStatsFields),
    &remoteSpeakerStreamStatsOrder};
constexpr VectorDescription kVectorOfRemoteSpeakerStreamStats =
    VectorAdapter<QelVector_ZoketRemoteSpeakerStreamStats, ZoketRemoteSpeakerStreamStats>::kDescription;

constexpr FieldDescription kLocalRendererStatsFields[] = {
    {"format", FieldKind::Format, offsetof(ZoketLocalRendererStats, format)},
    {"frameIntervalMeasured", FieldKind::UnsetInterval, offsetof(ZoketLocalRendererStats, frameIntervalMeasured)},
    {"frameIntervalSet", FieldKind::UnsetInterval, offsetof(ZoketLocalRendererStats, frameIntervalSet)},
    {"height", FieldKind::Uint32, offsetof(ZoketLocalRendererStats, height)},
    {"id", FieldKind::String, offsetof(ZoketLocalRendererStats, id)},
    {"name", FieldKind::String, offsetof(ZoketLocalRendererStats, name)},
    {"totalFrames", FieldKind::Uint32, offsetof(ZoketLocalRendererStats, totalFrames)},
    {"totalPixels", FieldKind::Uint32, offsetof(ZoketLocalRendererStats, totalPixels)},
    {"width", FieldKind::Uint32, offsetof(ZoketLocalRendererStats, width)},
};
WrittenOrder localRendererStatsOrder;
constexpr RecordDescription kLocalRendererStatsDescription = {
    sizeof(ZoketLocalRendererStats), kLocalRendererStatsFields, std::size(kLocalRendererStatsFields),
    &localRendererStatsOrder};
constexpr VectorDescription kVectorOfLocalRendererStats =
    VectorAdapter<QelVector_ZoketLocalRendererStats, ZoketLocalRendererStats>::kDescription;

constexpr FieldDescription kLocalSpeakerStatsFields[] = {
    {"bitsPerSample", FieldKind::Uint32, offsetof(ZoketLocalSpeakerStats, bitsPerSample)},
    {"format", FieldKind::Format, offsetof(ZoketLocalSpeakerStats, format)},
    {"id", FieldKind::String, offsetof(ZoketLocalSpeakerStats, id)},
    {"name", FieldKind::String, offsetof(ZoketLocalSpeakerStats, name)},
    {"numberOfChannels", FieldKind::Uint32, offsetof(ZoketLocalSpeakerStats, numberOfChannels)},
    {"sampleRateMeasured", FieldKind::Uint32, offsetof(ZoketLocalSpeakerStats, sampleRateMeasured)},
    {"sampleRateSet", FieldKind::Uint32, offsetof(ZoketLocalSpeakerStats, sampleRateSet)},
};
WrittenOrder localSpeakerStatsOrder;
constexpr RecordDescription kLocalSpeakerStatsDescription = {sizeof(ZoketLocalSpeakerStats), kLocalSpeakerStatsFields,
                                                             std::size(kLocalSpeakerStatsFields),
                                                             &localSpeakerStatsOrder};
constexpr VectorDescription kVectorOfLocalSpeakerStats =
    VectorAdapter<QelVector_ZoketLocalSpeakerStats, ZoketLocalSpeakerStats>::kDescription;

constexpr FieldDescription kParticipantGenerationStatsFields[] = {
    {"cameraId", FieldKind::String, offsetof(ZoketParticipantGenerationStats, cameraId)},
    {"cameraName", FieldKind::String, offsetof(ZoketParticipantGenerationStats, cameraName)},
    {"enabled", FieldKind::Bool, offsetof(ZoketParticipantGenerationStats, enabled)},
    {"frameInterval", FieldKind::Uint64, offsetof(ZoketParticipantGenerationStats, frameInterval)},
    {"height", FieldKind::Uint32, offsetof(ZoketParticipantGenerationStats, height)},
    {"id", FieldKind::String, offsetof(ZoketParticipantGenerationStats, id)},
    {"name", FieldKind::String, offsetof(ZoketParticipantGenerationStats, name)},
    {"pixelRate", FieldKind::Uint64, offsetof(ZoketParticipantGenerationStats, pixelRate)},
    {"width", FieldKind::Uint32, offsetof(ZoketParticipantGenerationStats, width)},
};
WrittenOrder participantGenerationStatsOrder;
constexpr RecordDescription kParticipantGenerationStatsDescription = {
    sizeof(ZoketParticipantGenerationStats), kParticipantGenerationStatsFields,
    std::size(kParticipantGenerationStatsFields), &participantGenerationStatsOrder};
constexpr VectorDescription kVectorOfParticipantGenerationStats =
    VectorAdapter<QelVector_ZoketParticipantGenerationStats, ZoketParticipantGenerationStats>::kDescription;

constexpr FieldDescription kNetworkTransportStatsFields[] = {
    {"addressType", FieldKind::String, offsetof(ZoketNetworkTransportStats, addressType)},
    {"componentType", FieldKind::String, offsetof(ZoketNetworkTransportStats, componentType)},
    {"connectionId", FieldKind::Uint32, offsetof(ZoketNetworkTransportStats, connectionId)},
    {"connectionType", FieldKind::String, offsetof(ZoketNetworkTransportStats, connectionType)},
    {"externalLocalAddr", FieldKind::String, offsetof(ZoketNetworkTransportStats, externalLocalAddr)},
    {"externalRemoteAddr", FieldKind::String, offsetof(ZoketNetworkTransportStats, externalRemoteAddr)},
    {"interfaceName", FieldKind::String, offsetof(ZoketNetworkTransportStats, interfaceName)},
    {"interfaceType", FieldKind::String, offsetof(ZoketNetworkTransportStats, interfaceType)},
    {"internalLocalAddr", FieldKind::String, offsetof(ZoketNetworkTransportStats, internalLocalAddr)},
    {"internalRemoteAddr", FieldKind::String, offsetof(ZoketNetworkTransportStats, internalRemoteAddr)},
    {"transportPlugIn", FieldKind::String, offsetof(ZoketNetworkTransportStats, transportPlugIn)},
};
WrittenOrder networkTransportStatsOrder;
constexpr RecordDescription kNetworkTransportStatsDescription = {
    sizeof(ZoketNetworkTransportStats), kNetworkTransportStatsFields, std::size(kNetworkTransportStatsFields),
    &networkTransportStatsOrder};
constexpr VectorDescription kVectorOfNetworkTransportStats =
    VectorAdapter<QelVector_ZoketNetworkTransportStats, ZoketNetworkTransportStats>::kDescription;

constexpr FieldDescription kLocalVideoSourceStatsFields[] = {
    {"format", FieldKind::Format, offsetof(ZoketLocalVideoSourceStats, format)},
    {"frameIntervalMeasured", FieldKind::Uint64, offsetof(ZoketLocalVideoSourceStats, frameIntervalMeasured)},
    {"frameIntervalSet", FieldKind::Uint64, offsetof(ZoketLocalVideoSourceStats, frameIntervalSet)},
    {"height", FieldKind::Uint32, offsetof(ZoketLocalVideoSourceStats, height)},
    {"id", FieldKind::String, offsetof(ZoketLocalVideoSourceStats, id)},
    {"localRendererStreams", FieldKind::Vector, offsetof(ZoketLocalVideoSourceStats, localRendererStreams),
     &kLocalRendererStreamStatsDescription, &kVectorOfLocalRendererStreamStats},
    {"name", FieldKind::String, offsetof(ZoketLocalVideoSourceStats, name)},
    {"remoteRendererStreams", FieldKind::Vector, offsetof(ZoketLocalVideoSourceStats, remoteRendererStreams),
     &kRemoteRendererStreamStatsDescription, &kVectorOfRemoteRendererStreamStats},
    {"totalFrames", FieldKind::Uint32, offsetof(ZoketLocalVideoSourceStats, totalFrames)},
    {"width", FieldKind::Uint32, offsetof(ZoketLocalVideoSourceStats, width)},
};
WrittenOrder localVideoSourceStatsOrder;
constexpr RecordDescription kLocalVideoSourceStatsDescription = {
    sizeof(ZoketLocalVideoSourceStats), kLocalVideoSourceStatsFields, std::size(kLocalVideoSourceStatsFields),
    &localVideoSourceStatsOrder};
constexpr VectorDescription kVectorOfLocalVideoSourceStats =
    VectorAdapter<QelVector_ZoketLocalVideoSourceStats, ZoketLocalVideoSourceStats>::kDescription;

constexpr FieldDescription kRemoteVideoSourceStatsFields[] = {
    {"codecFir", FieldKind::Uint32, offsetof(ZoketRemoteVideoSourceStats, codecFir)},
    {"codecIFrames", FieldKind::Uint32, offsetof(ZoketRemoteVideoSourceStats, codecIFrames)},
    {"codecLayers", FieldKind::Uint32, offsetof(ZoketRemoteVideoSourceStats, codecLayers)},
    {"codecNacks", FieldKind::Uint32, offsetof(ZoketRemoteVideoSourceStats, codecNacks)},
    {"codecName", FieldKind::String, offsetof(ZoketRemoteVideoSourceStats, codecName)},
    {"fpsDecoded", FieldKind::Uint32, offsetof(ZoketRemoteVideoSourceStats, fpsDecoded)},
    {"fpsDecoderInput", FieldKind::Uint32, offsetof(ZoketRemoteVideoSourceStats, fpsDecoderInput)},
    {"fpsRendered", FieldKind::Uint32, offsetof(ZoketRemoteVideoSourceStats, fpsRendered)},
    {"height", FieldKind::Uint32, offsetof(ZoketRemoteVideoSourceStats, height)},
    {"id", FieldKind::String, offsetof(ZoketRemoteVideoSourceStats, id)},
    {"localRendererStreams", FieldKind::Vector, offsetof(ZoketRemoteVideoSourceStats, localRendererStreams),
     &kLocalRendererStreamStatsDescription, &kVectorOfLocalRendererStreamStats},
    {"maxStreamFrameRate", FieldKind::Uint32, offsetof(ZoketRemoteVideoSourceStats, maxStreamFrameRate)},
    {"maxStreamHeight", FieldKind::Uint32, offsetof(ZoketRemoteVideoSourceStats, maxStreamHeight)},
    {"maxStreamWidth", FieldKind::Uint32, offsetof(ZoketRemoteVideoSourceStats, maxStreamWidth)},
    {"name", FieldKind::String, offsetof(ZoketRemoteVideoSourceStats, name)},
    {"receiveNetworkBitRate", FieldKind::Uint32, offsetof(ZoketRemoteVideoSourceStats, receiveNetworkBitRate)},
    {"receiveNetworkPacketsConcealed", FieldKind::Uint32,
     offsetof(ZoketRemoteVideoSourceStats, receiveNetworkPacketsConcealed)},
    {"receiveNetworkPacketsLost", FieldKind::Uint32, offsetof(ZoketRemoteVideoSourceStats, receiveNetworkPacketsLost)},
    {"receiveNetworkPacketsReordered", FieldKind::Uint32,
     offsetof(ZoketRemoteVideoSourceStats, receiveNetworkPacketsReordered)},
    {"receiveNetworkRecoveredWithFec", FieldKind::Uint32,
     offsetof(ZoketRemoteVideoSourceStats, receiveNetworkRecoveredWithFec)},
    {"showFrameRate", FieldKind::Uint32, offsetof(ZoketRemoteVideoSourceStats, showFrameRate)},
    {"showHeight", FieldKind::Uint32, offsetof(ZoketRemoteVideoSourceStats, showHeight)},
    {"showPixelRate", FieldKind::Uint64, offsetof(ZoketRemoteVideoSourceStats, showPixelRate)},
    {"showState", FieldKind::String, offsetof(ZoketRemoteVideoSourceStats, showState)},
    {"showWidth", FieldKind::Uint32, offsetof(ZoketRemoteVideoSourceStats, showWidth)},
    {"width", FieldKind::Uint32, offsetof(ZoketRemoteVideoSourceStats, width)},
};
WrittenOrder remoteVideoSourceStatsOrder;
constexpr RecordDescription kRemoteVideoSourceStatsDescription = {
    sizeof(ZoketRemoteVideoSourceStats), kRemoteVideoSourceStatsFields, std::size(kRemoteVideoSourceStatsFields),
    &remoteVideoSourceStatsOrder};
constexpr VectorDescription kVectorOfRemoteVideoSourceStats =
    VectorAdapter<QelVector_ZoketRemoteVideoSourceStats, ZoketRemoteVideoSourceStats>::kDescription;

constexpr FieldDescription kLocalMicrophoneStatsFields[] = {
    {"aecEchoCoupling", FieldKind::Uint32, offsetof(ZoketLocalMicrophoneStats, aecEchoCoupling)},
    {"agcAverageGain", FieldKind::Uint32, offsetof(ZoketLocalMicrophoneStats, agcAverageGain)},
    {"bitsPerSample", FieldKind::Uint32, offsetof(ZoketLocalMicrophoneStats, bitsPerSample)},
    {"format", FieldKind::Format, offsetof(ZoketLocalMicrophoneStats, format)},
    {"id", FieldKind::String, offsetof(ZoketLocalMicrophoneStats, id)},
    {"localSpeakerStreams", FieldKind::Vector, offsetof(ZoketLocalMicrophoneStats, localSpeakerStreams),
     &kLocalSpeakerStreamStatsDescription, &kVectorOfLocalSpeakerStreamStats},
    {"name", FieldKind::String, offsetof(ZoketLocalMicrophoneStats, name)},
    {"noiseSuppressionSnr", FieldKind::Uint32, offsetof(ZoketLocalMicrophoneStats, noiseSuppressionSnr)},
    {"numberOfChannels", FieldKind::Uint32, offsetof(ZoketLocalMicrophoneStats, numberOfChannels)},
    {"remoteSpeakerStreams", FieldKind::Vector, offsetof(ZoketLocalMicrophoneStats, remoteSpeakerStreams),
     &kRemoteSpeakerStreamStatsDescription, &kVectorOfRemoteSpeakerStreamStats},
    {"sampleRateMeasured", FieldKind::Uint32, offsetof(ZoketLocalMicrophoneStats, sampleRateMeasured)},
    {"sampleRateSet", FieldKind::Uint32, offsetof(ZoketLocalMicrophoneStats, sampleRateSet)},
};
WrittenOrder localMicrophoneStatsOrder;
constexpr RecordDescription kLocalMicrophoneStatsDescription = {
    sizeof(ZoketLocalMicrophoneStats), kLocalMicrophoneStatsFields, std::size(kLocalMicrophoneStatsFields),
    &localMicrophoneStatsOrder};
constexpr VectorDescription kVectorOfLocalMicrophoneStats =
    VectorAdapter<QelVector_ZoketLocalMicrophoneStats, ZoketLocalMicrophoneStats>::kDescription;

constexpr FieldDescription kRemoteMicrophoneStatsFields[] = {
    {"bitsPerSample", FieldKind::Uint32, offsetof(ZoketRemoteMicrophoneStats, bitsPerSample)},
    {"codecDtx", FieldKind::Uint32, offsetof(ZoketRemoteMicrophoneStats, codecDtx)},
    {"codecName", FieldKind::String, offsetof(ZoketRemoteMicrophoneStats, codecName)},
    {"codecQualitySetting", FieldKind::Uint32, offsetof(ZoketRemoteMicrophoneStats, codecQualitySetting)},
    {"id", FieldKind::String, offsetof(ZoketRemoteMicrophoneStats, id)},
    {"localSpeakerStreams", FieldKind::Vector, offsetof(ZoketRemoteMicrophoneStats, localSpeakerStreams),
     &kLocalSpeakerStreamStatsDescription, &kVectorOfLocalSpeakerStreamStats},
    {"name", FieldKind::String, offsetof(ZoketRemoteMicrophoneStats, name)},
    {"numberOfChannels", FieldKind::Uint32, offsetof(ZoketRemoteMicrophoneStats, numberOfChannels)},
    {"receiveNetworkBitRate", FieldKind::Uint32, offsetof(ZoketRemoteMicrophoneStats, receiveNetworkBitRate)},
    {"receiveNetworkDelay", FieldKind::Uint64, offsetof(ZoketRemoteMicrophoneStats, receiveNetworkDelay)},
    {"receiveNetworkDroppedPackets", FieldKind::Uint32,
     offsetof(ZoketRemoteMicrophoneStats, receiveNetworkDroppedPackets)},
    {"receiveNetworkJitter", FieldKind::Uint32, offsetof(ZoketRemoteMicrophoneStats, receiveNetworkJitter)},
    {"sampleRateMeasured", FieldKind::Uint32, offsetof(ZoketRemoteMicrophoneStats, sampleRateMeasured)},
    {"sampleRateSet", FieldKind::Uint32, offsetof(ZoketRemoteMicrophoneStats, sampleRateSet)},
};
WrittenOrder remoteMicrophoneStatsOrder;
constexpr RecordDescription kRemoteMicrophoneStatsDescription = {
    sizeof(ZoketRemoteMicrophoneStats), kRemoteMicrophoneStatsFields, std::size(kRemoteMicrophoneStatsFields),
    &remoteMicrophoneStatsOrder};
constexpr VectorDescription kVectorOfRemoteMicrophoneStats =
    VectorAdapter<QelVector_ZoketRemoteMicrophoneStats, ZoketRemoteMicrophoneStats>::kDescription;

constexpr FieldDescription kParticipantStatsFields[] = {
    {"id", FieldKind::String, offsetof(ZoketParticipantStats, id)},
    {"name", FieldKind::String, offsetof(ZoketParticipantStats, name)},
    {"remoteCameraStats", FieldKind::Vector, offsetof(ZoketParticipantStats, remoteCameraStats),
     &kRemoteVideoSourceStatsDescription, &kVectorOfRemoteVideoSourceStats},
    {"remoteMicrophoneStats", FieldKind::Vector, offsetof(ZoketParticipantStats, remoteMicrophoneStats),
     &kRemoteMicrophoneStatsDescription, &kVectorOfRemoteMicrophoneStats},
    {"remoteWindowShareStats", FieldKind::Vector, offsetof(ZoketParticipantStats, remoteWindowShareStats),
     &kRemoteVideoSourceStatsDescription, &kVectorOfRemoteVideoSourceStats},
    {"userId", FieldKind::String, offsetof(ZoketParticipantStats, userId)},
};
WrittenOrder participantStatsOrder;
constexpr RecordDescription kParticipantStatsDescription = {sizeof(ZoketParticipantStats), kParticipantStatsFields,
                                                            std::size(kParticipantStatsFields), &participantStatsOrder};
constexpr VectorDescription kVectorOfParticipantStats =
    VectorAdapter<QelVector_ZoketParticipantStats, ZoketParticipantStats>::kDescription;

constexpr FieldDescription kRoomStatsFields[] = {
    {"bandwidthApp", FieldKind::Record, offsetof(ZoketRoomStats, bandwidthApp), &kBandwidthStatsDescription},
    {"bandwidthAudio", FieldKind::Record, offsetof(ZoketRoomStats, bandwidthAudio), &kBandwidthStatsDescription},
    {"bandwidthVideo", FieldKind::Record, offsetof(ZoketRoomStats, bandwidthVideo), &kBandwidthStatsDescription},
    {"conferenceId", FieldKind::String, offsetof(ZoketRoomStats, conferenceId)},
    {"cpuUsage", FieldKind::Uint32, offsetof(ZoketRoomStats, cpuUsage)},
    {"currentBandwidthDecodePixelRate", FieldKind::Uint64, offsetof(ZoketRoomStats, currentBandwidthDecodePixelRate)},
    {"currentBandwidthEncodePixelRate", FieldKind::Uint64, offsetof(ZoketRoomStats, currentBandwidthEncodePixelRate)},
    {"currentCpuDecodePixelRate", FieldKind::Uint64, offsetof(ZoketRoomStats, currentCpuDecodePixelRate)},
    {"currentCpuEncodePixelRate", FieldKind::Uint64, offsetof(ZoketRoomStats, currentCpuEncodePixelRate)},
    {"id", FieldKind::String, offsetof(ZoketRoomStats, id)},
    {"maxDecodePixelRate", FieldKind::Uint64, offsetof(ZoketRoomStats, maxDecodePixelRate)},
    {"maxEncodePixelRate", FieldKind::Uint64, offsetof(ZoketRoomStats, maxEncodePixelRate)},
    {"maxVideoSources", FieldKind::Uint32, offsetof(ZoketRoomStats, maxVideoSources)},
    {"participantGenerationStats", FieldKind::Vector, offsetof(ZoketRoomStats, participantGenerationStats),
     &kParticipantGenerationStatsDescription, &kVectorOfParticipantGenerationStats},
    {"participantStats", FieldKind::Vector, offsetof(ZoketRoomStats, participantStats), &kParticipantStatsDescription,
     &kVectorOfParticipantStats},
    {"rateShaperApp", FieldKind::Record, offsetof(ZoketRoomStats, rateShaperApp), &kRateShaperStatsDescription},
    {"rateShaperAudio", FieldKind::Record, offsetof(ZoketRoomStats, rateShaperAudio), &kRateShaperStatsDescription},
    {"rateShaperVideo", FieldKind::Record, offsetof(ZoketRoomStats, rateShaperVideo), &kRateShaperStatsDescription},
    {"receiveBitRateAvailable", FieldKind::Uint64, offsetof(ZoketRoomStats, receiveBitRateAvailable)},
    {"receiveBitRateTotal", FieldKind::Uint64, offsetof(ZoketRoomStats, receiveBitRateTotal)},
    {"reflectorId", FieldKind::String, offsetof(ZoketRoomStats, reflectorId)},
    {"sendBitRateAvailable", FieldKind::Uint64, offsetof(ZoketRoomStats, sendBitRateAvailable)},
    {"sendBitRateTotal", FieldKind::Uint64, offsetof(ZoketRoomStats, sendBitRateTotal)},
    {"staticSources", FieldKind::Uint32, offsetof(ZoketRoomStats, staticSources)},
    {"transportInformation", FieldKind::Vector, offsetof(ZoketRoomStats, transportInformation),
     &kNetworkTransportStatsDescription, &kVectorOfNetworkTransportStats},
};
WrittenOrder roomStatsOrder;
constexpr RecordDescription kRoomStatsDescription = {sizeof(ZoketRoomStats), kRoomStatsFields,
                                                     std::size(kRoomStatsFields), &roomStatsOrder};
constexpr VectorDescription kVectorOfRoomStats = VectorAdapter<QelVector_ZoketRoomStats, ZoketRoomStats>::kDescription;

constexpr FieldDescription kUserStatsFields[] = {
    {"host", FieldKind::String, offsetof(ZoketUserStats, host)},
    {"id", FieldKind::String, offsetof(ZoketUserStats, id)},
    {"port", FieldKind::Uint32, offsetof(ZoketUserStats, port)},
    {"roomStats", FieldKind::Vector, offsetof(ZoketUserStats, roomStats), &kRoomStatsDescription, &kVectorOfRoomStats},
    {"serviceType", FieldKind::String, offsetof(ZoketUserStats, serviceType)},
};
WrittenOrder userStatsOrder;
constexpr RecordDescription kUserStatsDescription = {sizeof(ZoketUserStats), kUserStatsFields,
                                                     std::size(kUserStatsFields), &userStatsOrder};
constexpr VectorDescription kVectorOfUserStats = VectorAdapter<QelVector_ZoketUserStats, ZoketUserStats>::kDescription;

constexpr FieldDescription kEndpointStatsFields[] = {
    {"applicationTag", FieldKind::String, offsetof(ZoketEndpointStats, applicationTag)},
    {"buildTag", FieldKind::String, offsetof(ZoketEndpointStats, buildTag)},
    {"id", FieldKind::String, offsetof(ZoketEndpointStats, id)},
    {"libraryVersion", FieldKind::String, offsetof(ZoketEndpointStats, libraryVersion)},
    {"localCameraStats", FieldKind::Vector, offsetof(ZoketEndpointStats, localCameraStats),
     &kLocalVideoSourceStatsDescription, &kVectorOfLocalVideoSourceStats},
    {"localMicrophoneStats", FieldKind::Vector, offsetof(ZoketEndpointStats, localMicrophoneStats),
     &kLocalMicrophoneStatsDescription, &kVectorOfLocalMicrophoneStats},
    {"localMonitorStats", FieldKind::Vector, offsetof(ZoketEndpointStats, localMonitorStats),
     &kLocalVideoSourceStatsDescription, &kVectorOfLocalVideoSourceStats},
    {"localRendererStats", FieldKind::Vector, offsetof(ZoketEndpointStats, localRendererStats),
     &kLocalRendererStatsDescription, &kVectorOfLocalRendererStats},
    {"localSpeakerStats", FieldKind::Vector, offsetof(ZoketEndpointStats, localSpeakerStats),
     &kLocalSpeakerStatsDescription, &kVectorOfLocalSpeakerStats},
    {"localWindowShareStats", FieldKind::Vector, offsetof(ZoketEndpointStats, localWindowShareStats),
     &kLocalVideoSourceStatsDescription, &kVectorOfLocalVideoSourceStats},
    {"networkInterfaceStats", FieldKind::Vector, offsetof(ZoketEndpointStats, networkInterfaceStats),
     &kNetworkInterfaceStatsDescription, &kVectorOfNetworkInterfaceStats},
    {"osName", FieldKind::String, offsetof(ZoketEndpointStats, osName)},
    {"osVersion", FieldKind::String, offsetof(ZoketEndpointStats, osVersion)},
    {"processorBrand", FieldKind::String, offsetof(ZoketEndpointStats, processorBrand)},
    {"processorLogicalCores", FieldKind::Uint32, offsetof(ZoketEndpointStats, processorLogicalCores)},
    {"processorModel", FieldKind::String, offsetof(ZoketEndpointStats, processorModel)},
    {"processorPhysicalCores", FieldKind::Uint32, offsetof(ZoketEndpointStats, processorPhysicalCores)},
    {"processorSpeed", FieldKind::Uint32, offsetof(ZoketEndpointStats, processorSpeed)},
    {"timeStamp", FieldKind::String, offsetof(ZoketEndpointStats, timeStamp)},
    {"userStats", FieldKind::Vector, offsetof(ZoketEndpointStats, userStats), &kUserStatsDescription,
     &kVectorOfUserStats},
};
WrittenOrder endpointStatsOrder;
constexpr RecordDescription kEndpointStatsDescription = {sizeof(ZoketEndpointStats), kEndpointStatsFields,
                                                         std::size(kEndpointStatsFields), &endpointStatsOrder};

}  // namespace
}  // namespace zoket::records

using namespace zoket::records;

#define ZOKET_STATS_RECORD_DEFINE(T, description)                \
  T* T##Construct(T* record, QelAllocator* allocator) {          \
    Construct(description, record, allocator);                   \
    return record;                                               \
  }                                                              \
  T* T##ConstructCopy(T* record, const T* source) {              \
    ConstructCopy(description, record, source);                  \
    return record;                                               \
  }                                                              \
  void T##Destruct(T* record) { Destruct(description, record); } \
  T* T##Assign(T* record, const T* source) {                     \
    Assign(description, record, source);                         \
    return record;                                               \
  }

ZOKET_STATS_RECORD_DEFINE(ZoketNetworkInterfaceStats, kNetworkInterfaceStatsDescription)
QEL_VECTOR_DEFINE(ZoketNetworkInterfaceStats)
ZOKET_STATS_RECORD_DEFINE(ZoketBandwidthStats, kBandwidthStatsDescription)
ZOKET_STATS_RECORD_DEFINE(ZoketRateShaperStats, kRateShaperStatsDescription)
ZOKET_STATS_RECORD_DEFINE(ZoketLocalRendererStreamStats, kLocalRendererStreamStatsDescription)
QEL_VECTOR_DEFINE(ZoketLocalRendererStreamStats)
ZOKET_STATS_RECORD_DEFINE(ZoketRemoteRendererStreamStats, kRemoteRendererStreamStatsDescription)
QEL_VECTOR_DEFINE(ZoketRemoteRendererStreamStats)
ZOKET_STATS_RECORD_DEFINE(ZoketLocalSpeakerStreamStats, kLocalSpeakerStreamStatsDescription)
QEL_VECTOR_DEFINE(ZoketLocalSpeakerStreamStats)
ZOKET_STATS_RECORD_DEFINE(ZoketRemoteSpeakerStreamStats, kRemoteSpeakerStreamStatsDescription)
QEL_VECTOR_DEFINE(ZoketRemoteSpeakerStreamStats)
ZOKET_STATS_RECORD_DEFINE(ZoketLocalRendererStats, kLocalRendererStatsDescription)
QEL_VECTOR_DEFINE(ZoketLocalRendererStats)
ZOKET_STATS_RECORD_DEFINE(ZoketLocalSpeakerStats, kLocalSpeakerStatsDescription)
QEL_VECTOR_DEFINE(ZoketLocalSpeakerStats)
ZOKET_STATS_RECORD_DEFINE(ZoketParticipantGenerationStats, kParticipantGenerationStatsDescription)
QEL_VECTOR_DEFINE(ZoketParticipantGenerationStats)
ZOKET_STATS_RECORD_DEFINE(ZoketNetworkTransportStats, kNetworkTransportStatsDescription)
QEL_VECTOR_DEFINE(ZoketNetworkTransportStats)
ZOKET_STATS_RECORD_DEFINE(ZoketLocalVideoSourceStats, kLocalVideoSourceStatsDescription)
QEL_VECTOR_DEFINE(ZoketLocalVideoSourceStats)
ZOKET_STATS_RECORD_DEFINE(ZoketRemoteVideoSourceStats, kRemoteVideoSourceStatsDescription)
QEL_VECTOR_DEFINE(ZoketRemoteVideoSourceStats)
ZOKET_STATS_RECORD_DEFINE(ZoketLocalMicrophoneStats, kLocalMicrophoneStatsDescription)
QEL_VECTOR_DEFINE(ZoketLocalMicrophoneStats)
ZOKET_STATS_RECORD_DEFINE(ZoketRemoteMicrophoneStats, kRemoteMicrophoneStatsDescription)
QEL_VECTOR_DEFINE(ZoketRemoteMicrophoneStats)
ZOKET_STATS_RECORD_DEFINE(ZoketParticipantStats, kParticipantStatsDescription)
QEL_VECTOR_DEFINE(ZoketParticipantStats)
ZOKET_STATS_RECORD_DEFINE(ZoketRoomStats, kRoomStatsDescription)
QEL_VECTOR_DEFINE(ZoketRoomStats)
ZOKET_STATS_RECORD_DEFINE(ZoketUserStats, kUserStatsDescription)
QEL_VECTOR_DEFINE(ZoketUserStats)
ZOKET_STATS_RECORD_DEFINE(ZoketEndpointStats, kEndpointStatsDescription)

ZoketNetworkInterfaceStats* ZoketNetworkInterfaceStatsConstructFromValues(ZoketNetworkInterfaceStats* record,
                                                                          const char* name, const char* type,
                                                                          QelBool isUp, QelAllocator* allocator) {
  ZoketNetworkInterfaceStatsConstruct(record, allocator);
  QelStringAssignCStr(&record->name, name);
  QelStringAssignCStr(&record->type, type);
  record->isUp = isUp;
  return record;
}

QelJson* ZoketNetworkInterfaceStatsToJson(const ZoketNetworkInterfaceStats* record, QelJson* object) {
  WriteJson(kNetworkInterfaceStatsDescription, record, object, QelJsonGetAllocator(object));
  return object;
}
ZoketNetworkInterfaceStats* ZoketNetworkInterfaceStatsFromJson(ZoketNetworkInterfaceStats* record, const QelJson* value,
                                                               QelAllocator* allocator) {
  Construct(kNetworkInterfaceStatsDescription, record, allocator);
  ReadJson(kNetworkInterfaceStatsDescription, record, value, allocator);
  return record;
}

QelJson* ZoketBandwidthStatsToJson(const ZoketBandwidthStats* record, QelJson* object) {
  WriteJson(kBandwidthStatsDescription, record, object, QelJsonGetAllocator(object));
  return object;
}
ZoketBandwidthStats* ZoketBandwidthStatsFromJson(ZoketBandwidthStats* record, const QelJson* value) {
  ReadJson(kBandwidthStatsDescription, record, value, nullptr);
  return record;
}

QelJson* ZoketRateShaperStatsToJson(const ZoketRateShaperStats* record, QelJson* object) {
  WriteJson(kRateShaperStatsDescription, record, object, QelJsonGetAllocator(object));
  return object;
}
ZoketRateShaperStats* ZoketRateShaperStatsFromJson(ZoketRateShaperStats* record, const QelJson* value) {
  ReadJson(kRateShaperStatsDescription, record, value, nullptr);
  return record;
}

QelJson* ZoketLocalRendererStreamStatsToJson(const ZoketLocalRendererStreamStats* record, QelJson* object) {
  WriteJson(kLocalRendererStreamStatsDescription, record, object, QelJsonGetAllocator(object));
  return object;
}
ZoketLocalRendererStreamStats* ZoketLocalRendererStreamStatsFromJson(ZoketLocalRendererStreamStats* record,
                                                                     const QelJson* value, QelAllocator* allocator) {
  Construct(kLocalRendererStreamStatsDescription, record, allocator);
  ReadJson(kLocalRendererStreamStatsDescription, record, value, allocator);
  return record;
}

QelJson* ZoketRemoteRendererStreamStatsToJson(const ZoketRemoteRendererStreamStats* record, QelJson* object) {
  WriteJson(kRemoteRendererStreamStatsDescription, record, object, QelJsonGetAllocator(object));
  return object;
}
ZoketRemoteRendererStreamStats* ZoketRemoteRendererStreamStatsFromJson(ZoketRemoteRendererStreamStats* record,
                                                                       const QelJson* value, QelAllocator* allocator) {
  Construct(kRemoteRendererStreamStatsDescription, record, allocator);
  ReadJson(kRemoteRendererStreamStatsDescription, record, value, allocator);
  return record;
}

QelJson* ZoketLocalSpeakerStreamStatsToJson(const ZoketLocalSpeakerStreamStats* record, QelJson* object) {
  WriteJson(kLocalSpeakerStreamStatsDescription, record, object, QelJsonGetAllocator(object));
  return object;
}
ZoketLocalSpeakerStreamStats* ZoketLocalSpeakerStreamStatsFromJson(ZoketLocalSpeakerStreamStats* record,
                                                                   const QelJson* value, QelAllocator* allocator) {
  Construct(kLocalSpeakerStreamStatsDescription, record, allocator);
  ReadJson(kLocalSpeakerStreamStatsDescription, record, value, allocator);
  return record;
}

QelJson* ZoketRemoteSpeakerStreamStatsToJson(const ZoketRemoteSpeakerStreamStats* record, QelJson* object) {
  WriteJson(kRemoteSpeakerStreamStatsDescription, record, object, QelJsonGetAllocator(object));
  return object;
}
ZoketRemoteSpeakerStreamStats* ZoketRemoteSpeakerStreamStatsFromJson(ZoketRemoteSpeakerStreamStats* record,
                                                                     const QelJson* value, QelAllocator* allocator) {
  Construct(kRemoteSpeakerStreamStatsDescription, record, allocator);
  ReadJson(kRemoteSpeakerStreamStatsDescription, record, value, allocator);
  return record;
}

QelJson* ZoketLocalRendererStatsToJson(const ZoketLocalRendererStats* record, QelJson* object) {
  WriteJson(kLocalRendererStatsDescription, record, object, QelJsonGetAllocator(object));
  return object;
}
ZoketLocalRendererStats* ZoketLocalRendererStatsFromJson(ZoketLocalRendererStats* record, const QelJson* value,
                                                         QelAllocator* allocator) {
  Construct(kLocalRendererStatsDescription, record, allocator);
  ReadJson(kLocalRendererStatsDescription, record, value, allocator);
  return record;
}

QelJson* ZoketLocalSpeakerStatsToJson(const ZoketLocalSpeakerStats* record, QelJson* object) {
  WriteJson(kLocalSpeakerStatsDescription, record, object, QelJsonGetAllocator(object));
  return object;
}
ZoketLocalSpeakerStats* ZoketLocalSpeakerStatsFromJson(ZoketLocalSpeakerStats* record, const QelJson* value,
                                                       QelAllocator* allocator) {
  Construct(kLocalSpeakerStatsDescription, record, allocator);
  ReadJson(kLocalSpeakerStatsDescription, record, value, allocator);
  return record;
}

QelJson* ZoketParticipantGenerationStatsToJson(const ZoketParticipantGenerationStats* record, QelJson* object) {
  WriteJson(kParticipantGenerationStatsDescription, record, object, QelJsonGetAllocator(object));
  return object;
}
ZoketParticipantGenerationStats* ZoketParticipantGenerationStatsFromJson(ZoketParticipantGenerationStats* record,
                                                                         const QelJson* value,
                                                                         QelAllocator* allocator) {
  Construct(kParticipantGenerationStatsDescription, record, allocator);
  ReadJson(kParticipantGenerationStatsDescription, record, value, allocator);
  return record;
}

QelJson* ZoketConnectionStatsToJson(const ZoketNetworkTransportStats* record, QelJson* object) {
  WriteJson(kNetworkTransportStatsDescription, record, object, QelJsonGetAllocator(object));
  return object;
}
ZoketNetworkTransportStats* ZoketConnectionStatsFromJson(ZoketNetworkTransportStats* record, const QelJson* value,
                                                         QelAllocator* allocator) {
  Construct(kNetworkTransportStatsDescription, record, allocator);
  ReadJson(kNetworkTransportStatsDescription, record, value, allocator);
  return record;
}

QelJson* ZoketLocalVideoSourceStatsToJson(const ZoketLocalVideoSourceStats* record, QelJson* object,
                                          QelAllocator* allocator) {
  WriteJson(kLocalVideoSourceStatsDescription, record, object, allocator);
  return object;
}
ZoketLocalVideoSourceStats* ZoketLocalVideoSourceStatsFromJson(ZoketLocalVideoSourceStats* record, const QelJson* value,
                                                               QelAllocator* allocator) {
  Construct(kLocalVideoSourceStatsDescription, record, allocator);
  ReadJson(kLocalVideoSourceStatsDescription, record, value, allocator);
  return record;
}

QelJson* ZoketRemoteVideoSourceStatsToJson(const ZoketRemoteVideoSourceStats* record, QelJson* object,
                                           QelAllocator* allocator) {
  WriteJson(kRemoteVideoSourceStatsDescription, record, object, allocator);
  return object;
}
ZoketRemoteVideoSourceStats* ZoketRemoteVideoSourceStatsFromJson(ZoketRemoteVideoSourceStats* record,
                                                                 const QelJson* value, QelAllocator* allocator) {
  Construct(kRemoteVideoSourceStatsDescription, record, allocator);
  ReadJson(kRemoteVideoSourceStatsDescription, record, value, allocator);
  return record;
}

QelJson* ZoketLocalMicrophoneStatsToJson(const ZoketLocalMicrophoneStats* record, QelJson* object,
                                         QelAllocator* allocator) {
  WriteJson(kLocalMicrophoneStatsDescription, record, object, allocator);
  return object;
}
ZoketLocalMicrophoneStats* ZoketLocalMicrophoneStatsFromJson(ZoketLocalMicrophoneStats* record, const QelJson* value,
                                                             QelAllocator* allocator) {
  Construct(kLocalMicrophoneStatsDescription, record, allocator);
  ReadJson(kLocalMicrophoneStatsDescription, record, value, allocator);
  return record;
}

QelJson* ZoketRemoteMicrophoneStatsToJson(const ZoketRemoteMicrophoneStats* record, QelJson* object,
                                          QelAllocator* allocator) {
  WriteJson(kRemoteMicrophoneStatsDescription, record, object, allocator);
  return object;
}
ZoketRemoteMicrophoneStats* ZoketRemoteMicrophoneStatsFromJson(ZoketRemoteMicrophoneStats* record, const QelJson* value,
                                                               QelAllocator* allocator) {
  Construct(kRemoteMicrophoneStatsDescription, record, allocator);
  ReadJson(kRemoteMicrophoneStatsDescription, record, value, allocator);
  return record;
}

QelJson* ZoketParticipantStatsToJson(const ZoketParticipantStats* record, QelJson* object, QelAllocator* allocator) {
  WriteJson(kParticipantStatsDescription, record, object, allocator);
  return object;
}
ZoketParticipantStats* ZoketParticipantStatsFromJson(ZoketParticipantStats* record, const QelJson* value,
                                                     QelAllocator* allocator) {
  Construct(kParticipantStatsDescription, record, allocator);
  ReadJson(kParticipantStatsDescription, record, value, allocator);
  return record;
}

QelJson* ZoketRoomStatsToJson(const ZoketRoomStats* record, QelJson* object, QelAllocator* allocator) {
  WriteJson(kRoomStatsDescription, record, object, allocator);
  return object;
}
ZoketRoomStats* ZoketRoomStatsFromJson(ZoketRoomStats* record, const QelJson* value, QelAllocator* allocator) {
  Construct(kRoomStatsDescription, record, allocator);
  ReadJson(kRoomStatsDescription, record, value, allocator);
  return record;
}

QelJson* ZoketUserStatsToJson(const ZoketUserStats* record, QelJson* object, QelAllocator* allocator) {
  WriteJson(kUserStatsDescription, record, object, allocator);
  return object;
}
ZoketUserStats* ZoketUserStatsFromJson(ZoketUserStats* record, const QelJson* value, QelAllocator* allocator) {
  Construct(kUserStatsDescription, record, allocator);
  ReadJson(kUserStatsDescription, record, value, allocator);
  return record;
}

QelJson* ZoketEndpointStatsToJson(const ZoketEndpointStats* record, QelJson* object, QelAllocator* allocator) {
  WriteJson(kEndpointStatsDescription, record, object, allocator);
  return object;
}
QelBool ZoketEndpointStatsWriteJson(const ZoketEndpointStats* record, QelString* output) {
  return WriteJsonText(kEndpointStatsDescription, record, output);
}
ZoketEndpointStats* ZoketEndpointStatsFromJson(ZoketEndpointStats* record, const QelJson* value,
                                               QelAllocator* allocator) {
  Construct(kEndpointStatsDescription, record, allocator);
  ReadJson(kEndpointStatsDescription, record, value, allocator);
  return record;
}
