// One local video source as the resource manager solves for it: its
// capabilities and its optional limits (static from the application, dynamic
// from the conference's show parameters and the manager's measurements).
#pragma once

#include "Client/ResourceManager/QelResourceLimit.h"
#include "Client/ResourceManager/QelVideoCapability.h"
#include "CodecConfig/QelVideoCodecCommonConfigAutoRecords.h"
#include "Os/QelBitSet.h"
#include "Os/QelString.h"

#include <limits>

// Bits of the set mask beyond the limit pairs.
constexpr QelSizeT QEL_VIDEOSOURCE_CAPABILITIES_BIT = 22;
constexpr QelSizeT QEL_VIDEOSOURCE_OPERATING_MODE_BIT = 23;

struct QelVideoSourceConstraints {
  QelString sourceId;
  QelVector_QelVideoCapability capabilities;
  QelUint tradeoff[2];                  // 0 to 32, 16 balanced; bits 0, 1
  QelUint tradeoffLevels[2];            // shares bits 0, 1
  QelUint aspectWidth[2];               // bits 2, 3
  QelUint aspectHeight[2];              // shares bits 2, 3
  QelUint minWidth[2];                  // bits 4, 5
  QelUint maxWidth[2];                  // bits 6, 7
  QelUint minHeight[2];                 // bits 8, 9
  QelUint maxHeight[2];                 // bits 10, 11
  QelInt64 minFrameInterval[2];         // ns; bits 12, 13
  QelInt64 maxFrameInterval[2];         // ns; bits 14, 15
  QelUint minPixelRate[2];              // bits 16, 17
  QelUint maxPixelRate[2];              // bits 18, 19
  QelUint preference[2];                // bits 20, 21
  QelVideoOperatingMode operatingMode;  // present with bit 23
  QelUint sourceTag;                    // handed unchanged to the encoder-configuration callback
  QelBitSet setMask;
};

// Empty: no id, no capabilities, nothing present.
QelVideoSourceConstraints* QelVideoSourceConstraintsConstruct(QelVideoSourceConstraints* record,
                                                              QelAllocator* allocator);
QelVideoSourceConstraints* QelVideoSourceConstraintsConstructCopy(QelVideoSourceConstraints* record,
                                                                  const QelVideoSourceConstraints* other);
QelVideoSourceConstraints* QelVideoSourceConstraintsAssign(QelVideoSourceConstraints* record,
                                                           const QelVideoSourceConstraints* other);
void QelVideoSourceConstraintsDestruct(QelVideoSourceConstraints* record);
QelBool QelVideoSourceConstraintsSwap(QelVideoSourceConstraints* a, QelVideoSourceConstraints* b);
// Shares the mode's record and marks it present.
QelBool QelVideoSourceConstraintsSetOperatingMode(QelVideoSourceConstraints* record, const QelVideoOperatingMode* mode);
QelBool QelVideoSourceConstraintsSetSourceId(QelVideoSourceConstraints* record, const QelString* id);
// Assigns the list and marks it present; false without memory.
QelBool QelVideoSourceConstraintsSetCapabilities(QelVideoSourceConstraints* record,
                                                 const QelVector_QelVideoCapability* capabilities);
// The expansion of the record's capabilities, appended to `out`.
void QelVideoSourceConstraintsGetOperatingPoints(const QelVideoSourceConstraints* record, QelUint stepNumerator,
                                                 QelUint stepDenominator, QelVector_QelOperatingPoint* out);

QEL_RESOURCE_LIMIT(QelVideoSourceConstraints, TemporalSpatialTradeoff, QelUint, tradeoff, 0, 0)
QEL_RESOURCE_LIMIT(QelVideoSourceConstraints, TradeoffLevels, QelUint, tradeoffLevels, 0, 0)
QEL_RESOURCE_LIMIT(QelVideoSourceConstraints, AspectWidth, QelUint, aspectWidth, 2, 0)
QEL_RESOURCE_LIMIT(QelVideoSourceConstraints, AspectHeight, QelUint, aspectHeight, 2, 0)
QEL_RESOURCE_LIMIT(QelVideoSourceConstraints, MinWidth, QelUint, minWidth, 4, 0)
QEL_RESOURCE_LIMIT(QelVideoSourceConstraints, MaxWidth, QelUint, maxWidth, 6, 0)
QEL_RESOURCE_LIMIT(QelVideoSourceConstraints, MinHeight, QelUint, minHeight, 8, 0)
QEL_RESOURCE_LIMIT(QelVideoSourceConstraints, MaxHeight, QelUint, maxHeight, 10, 0)
QEL_RESOURCE_LIMIT(QelVideoSourceConstraints, MinFrameInterval, QelInt64, minFrameInterval, 12,
                   std::numeric_limits<QelInt64>::max())
QEL_RESOURCE_LIMIT(QelVideoSourceConstraints, MaxFrameInterval, QelInt64, maxFrameInterval, 14,
                   std::numeric_limits<QelInt64>::max())
QEL_RESOURCE_LIMIT(QelVideoSourceConstraints, MinPixelRate, QelUint, minPixelRate, 16, 0)
QEL_RESOURCE_LIMIT(QelVideoSourceConstraints, MaxPixelRate, QelUint, maxPixelRate, 18, 0)
QEL_RESOURCE_LIMIT(QelVideoSourceConstraints, Preference, QelUint, preference, 20, 5)

inline QelUint QelVideoSourceConstraintsGetDynamicPreference(const QelVideoSourceConstraints* record) {
  return QelBitSetIsSet(&record->setMask, 21) ? record->preference[1] : 5;
}
inline QelUint QelVideoSourceConstraintsGetDynamicTradeoff(const QelVideoSourceConstraints* record) {
  return QelBitSetIsSet(&record->setMask, 1) ? record->tradeoff[1] : 0;
}
inline QelBool QelVideoSourceConstraintsHasDynamicPreference(const QelVideoSourceConstraints* record) {
  return QelBitSetIsSet(&record->setMask, 21);
}
inline QelBool QelVideoSourceConstraintsHasDynamicTradeoff(const QelVideoSourceConstraints* record) {
  return QelBitSetIsSet(&record->setMask, 1);
}
inline QelBool QelVideoSourceConstraintsHasCapabilities(const QelVideoSourceConstraints* record) {
  return QelBitSetIsSet(&record->setMask, QEL_VIDEOSOURCE_CAPABILITIES_BIT);
}
inline QelBool QelVideoSourceConstraintsHasOperatingMode(const QelVideoSourceConstraints* record) {
  return QelBitSetIsSet(&record->setMask, QEL_VIDEOSOURCE_OPERATING_MODE_BIT);
}
inline QelUint QelVideoSourceConstraintsGetSourceTag(const QelVideoSourceConstraints* record) {
  return record->sourceTag;
}
inline void QelVideoSourceConstraintsSetSourceTag(QelVideoSourceConstraints* record, QelUint tag) {
  record->sourceTag = tag;
}

QEL_VECTOR_DECLARE(QelVideoSourceConstraints)
