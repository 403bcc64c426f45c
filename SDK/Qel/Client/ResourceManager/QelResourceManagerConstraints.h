// The constraint set a resource manager solves: local video and audio
// sources, three operating-point ladders, remote video sinks, and the limits
// on CPU share, bit rates and the number of sinks. The manager keeps one and
// copies it to try a change before committing it. Not locked: the manager's
// lock guards its set.
#pragma once

#include "Client/ResourceManager/QelAudioSourceConstraints.h"
#include "Client/ResourceManager/QelConstraint.h"
#include "Client/ResourceManager/QelOperatingPoint.h"
#include "Client/ResourceManager/QelResourceLimit.h"
#include "Client/ResourceManager/QelResourceManagerConfig.h"
#include "Client/ResourceManager/QelVideoSink.h"
#include "Client/ResourceManager/QelVideoSourceConstraints.h"
#include "Os/QelBitSet.h"
#include "Os/QelProcessor.h"

// Bits of the set mask beyond the limit pairs.
constexpr QelSizeT QEL_CONSTRAINTS_CPU_SHARES_BIT = 10;
constexpr QelSizeT QEL_CONSTRAINTS_VIDEO_SOURCES_BIT = 11;
constexpr QelSizeT QEL_CONSTRAINTS_VIDEO_SINKS_BIT = 13;
constexpr QelSizeT QEL_CONSTRAINTS_MAX_SINK_COUNT_BIT = 14;

struct QelResourceManagerConstraints {
  QelVector_QelVideoSourceConstraints videoSources;  // highest effective preference first
  QelVector_QelAudioSourceConstraints audioSources;
  QelVector_QelOperatingPoint ladder16x9;
  QelVector_QelOperatingPoint ladder4x3;
  QelVector_QelOperatingPoint ladder1x1;
  QelVector_QelVideoSinkConstraints videoSinks;  // highest list preference first
  QelUint maxSinkCount;
  QelVector_QelSharedPtr_QelConstraint constraints;  // the set's own decode-pixel-rate and bit-rate constraints
  QelUint8 defaultModeFlag;
  QelFloat32 cpuDistribution[2];      // percent of the processor; bits 0, 1
  QelUint maxVideoSendBitrate[2];     // bits 2, 3
  QelUint maxVideoReceiveBitrate[2];  // bits 4, 5
  QelUint maxAudioSendBitrate[2];     // bits 6, 7
  QelUint maxAudioReceiveBitrate[2];  // bits 8, 9
  QelUint cpuShares[4];               // video encode, video decode, audio encode, audio decode; bit 10
  const QelProcessorInfo* processorInfo;
  QelUint word;
  QelAllocator* allocator;
  QelBitSet setMask;
};

// Empty lists, no limits, the three ladders built from the configuration
// (16:9, 4:3, 1:1); a configuration whose ladder words are not valid gets
// empty ladders.
QelResourceManagerConstraints* QelResourceManagerConstraintsConstruct(QelResourceManagerConstraints* set,
                                                                      const QelResourceManagerConfig* config,
                                                                      QelAllocator* allocator);
QelResourceManagerConstraints* QelResourceManagerConstraintsConstructCopy(QelResourceManagerConstraints* set,
                                                                          const QelResourceManagerConstraints* other);
void QelResourceManagerConstraintsDestruct(QelResourceManagerConstraints* set);
// Empties the source, sink and own constraint lists and the set mask; the
// ladders, the limit words and the processor description stay.
void QelResourceManagerConstraintsClear(QelResourceManagerConstraints* set);
// The ladder of one aspect, built as the set's ladders are.
void QelResourceManagerConstraintsBuildLadder(QelVector_QelOperatingPoint* ladder,
                                              const QelResourceManagerCodecParameters* codec, QelUint aspectWidth,
                                              QelUint aspectHeight);

// False (logged) when a record with the same source id is present.
QelBool QelResourceManagerConstraintsAddVideoSourceConstraints(QelResourceManagerConstraints* set,
                                                               const QelVideoSourceConstraints* record);
QelBool QelResourceManagerConstraintsRemoveVideoSourceConstraints(QelResourceManagerConstraints* set,
                                                                  const QelString* sourceId);
QelBool QelResourceManagerConstraintsUpdateVideoSourceConstraints(QelResourceManagerConstraints* set,
                                                                  const QelVideoSourceConstraints* record);
QelBool QelResourceManagerConstraintsSetVideoSourceConstraints(QelResourceManagerConstraints* set,
                                                               const QelVector_QelVideoSourceConstraints* list);
// Adds or replaces the sink with the record's key; *added (when given) says which.
QelBool QelResourceManagerConstraintsUpdateVideoSinkConstraints(QelResourceManagerConstraints* set,
                                                                const QelVideoSinkConstraints* record, QelBool* added);
// Stops the sink's handle (waiting for deliveries in flight) and removes it.
QelBool QelResourceManagerConstraintsRemoveVideoSinkConstraints(QelResourceManagerConstraints* set,
                                                                const QelVideoSinkKey* key);
// A copy of the 4:3 or 1:1 ladder for exactly those aspects, else of 16:9.
QelBool QelResourceManagerConstraintsGetLadder(const QelResourceManagerConstraints* set, QelUint aspectWidth,
                                               QelUint aspectHeight, QelVector_QelOperatingPoint* out);
QelBool QelResourceManagerConstraintsGetDefaultLadder(const QelResourceManagerConstraints* set,
                                                      QelVector_QelOperatingPoint* out);

QEL_RESOURCE_LIMIT(QelResourceManagerConstraints, CpuDistribution, QelFloat32, cpuDistribution, 0, 0)
QEL_RESOURCE_LIMIT(QelResourceManagerConstraints, MaxVideoSendBitrate, QelUint, maxVideoSendBitrate, 2, 0)
QEL_RESOURCE_LIMIT(QelResourceManagerConstraints, MaxVideoReceiveBitrate, QelUint, maxVideoReceiveBitrate, 4, 0)
QEL_RESOURCE_LIMIT(QelResourceManagerConstraints, MaxAudioSendBitrate, QelUint, maxAudioSendBitrate, 6, 0)
QEL_RESOURCE_LIMIT(QelResourceManagerConstraints, MaxAudioReceiveBitrate, QelUint, maxAudioReceiveBitrate, 8, 0)

inline QelFloat32 QelResourceManagerConstraintsGetStaticCpuDistribution(const QelResourceManagerConstraints* set) {
  return QelBitSetIsSet(&set->setMask, 0) ? set->cpuDistribution[0] : 0;
}
inline QelFloat32 QelResourceManagerConstraintsGetDynamicCpuDistribution(const QelResourceManagerConstraints* set) {
  return QelBitSetIsSet(&set->setMask, 1) ? set->cpuDistribution[1] : 0;
}
inline QelUint QelResourceManagerConstraintsGetStaticMaxVideoSendBitrate(const QelResourceManagerConstraints* set) {
  return QelBitSetIsSet(&set->setMask, 2) ? set->maxVideoSendBitrate[0] : 0;
}
inline QelUint QelResourceManagerConstraintsGetDynamicMaxVideoSendBitrate(const QelResourceManagerConstraints* set) {
  return QelBitSetIsSet(&set->setMask, 3) ? set->maxVideoSendBitrate[1] : 0;
}
inline QelBool QelResourceManagerConstraintsHasCpuShares(const QelResourceManagerConstraints* set) {
  return QelBitSetIsSet(&set->setMask, QEL_CONSTRAINTS_CPU_SHARES_BIT);
}
inline QelUint QelResourceManagerConstraintsGetVideoEncodeShare(const QelResourceManagerConstraints* set) {
  return set->cpuShares[0];
}
inline QelUint QelResourceManagerConstraintsGetVideoDecodeShare(const QelResourceManagerConstraints* set) {
  return set->cpuShares[1];
}
inline QelUint QelResourceManagerConstraintsGetAudioEncodeShare(const QelResourceManagerConstraints* set) {
  return set->cpuShares[2];
}
inline QelUint QelResourceManagerConstraintsGetAudioDecodeShare(const QelResourceManagerConstraints* set) {
  return set->cpuShares[3];
}
// Stores the four shares and marks them present.
void QelResourceManagerConstraintsSetCpuShares(QelResourceManagerConstraints* set, QelUint videoEncode,
                                               QelUint videoDecode, QelUint audioEncode, QelUint audioDecode);
inline const QelProcessorInfo* QelResourceManagerConstraintsGetProcessorInfo(const QelResourceManagerConstraints* set) {
  return set->processorInfo;
}
inline void QelResourceManagerConstraintsSetProcessorInfo(QelResourceManagerConstraints* set,
                                                          const QelProcessorInfo* info) {
  set->processorInfo = info;
}
QelBool QelResourceManagerConstraintsSetMaxSinkCount(QelResourceManagerConstraints* set, QelUint count);
void QelResourceManagerConstraintsClearMaxSinkCount(QelResourceManagerConstraints* set);

// Processor-description helpers: hyper-threading only on the x86 kinds, NEON
// only on the ARM kinds.
QelBool QelProcessorInfoHasHyperThreading(const QelProcessorInfo* info);
QelBool QelProcessorInfoHasNeon(const QelProcessorInfo* info);
inline QelProcessorVendor QelProcessorInfoGetVendorCode(const QelProcessorInfo* info) { return info->vendor; }
inline QelBool QelProcessorInfoSampleTotalTimes(const QelProcessorInfo* info, QelProcessorTimes* times) {
  return info->getTotalTimes(info, times);
}
