#include "Client/ResourceManager/QelVideoSourceConstraints.h"

#include "Client/ResourceManager/Private/QelSwapThroughCopy.h"
#include "CodecConfig/QelVideoCodecCommonConfigAuto.h"
#include "Os/QelVectorDefine.h"

#include <cstring>

QEL_RECORD_ELEMENT(QelVideoSourceConstraints)

namespace {

// The limit words from tradeoff up to the operating mode, copied as one block.
constexpr QelSizeT kVideoSourceLimitsOffset = offsetof(QelVideoSourceConstraints, tradeoff);
constexpr QelSizeT kVideoSourceLimitsSize =
    offsetof(QelVideoSourceConstraints, operatingMode) - kVideoSourceLimitsOffset;

void VideoSourceCopyLimits(QelVideoSourceConstraints* record, const QelVideoSourceConstraints* other) {
  std::memcpy(reinterpret_cast<char*>(record) + kVideoSourceLimitsOffset,
              reinterpret_cast<const char*>(other) + kVideoSourceLimitsOffset, kVideoSourceLimitsSize);
  record->sourceTag = other->sourceTag;
}

}  // namespace

QelVideoSourceConstraints* QelVideoSourceConstraintsConstruct(QelVideoSourceConstraints* record,
                                                              QelAllocator* allocator) {
  std::memset(reinterpret_cast<char*>(record) + kVideoSourceLimitsOffset, 0, kVideoSourceLimitsSize);
  record->operatingMode = QelVideoOperatingMode{};
  record->sourceTag = 0;
  QelStringConstructDefault(&record->sourceId, allocator);
  QelVector_QelVideoCapabilityConstructDefault(&record->capabilities, allocator);
  QelBitSetConstructDefault(&record->setMask, allocator);
  return record;
}

QelVideoSourceConstraints* QelVideoSourceConstraintsConstructCopy(QelVideoSourceConstraints* record,
                                                                  const QelVideoSourceConstraints* other) {
  if (QelStringConstructCopy(&record->sourceId, &other->sourceId) == nullptr) return nullptr;
  if (QelVector_QelVideoCapabilityConstructCopy(&record->capabilities, &other->capabilities) != nullptr) {
    if (QelBitSetConstructCopy(&record->setMask, &other->setMask) != nullptr) {
      VideoSourceCopyLimits(record, other);
      QelVideoOperatingModeConstructCopy(&record->operatingMode, &other->operatingMode);
      return record;
    }
    QelVector_QelVideoCapabilityDestruct(&record->capabilities);
  }
  QelStringDestruct(&record->sourceId);
  return nullptr;
}

QelVideoSourceConstraints* QelVideoSourceConstraintsAssign(QelVideoSourceConstraints* record,
                                                           const QelVideoSourceConstraints* other) {
  if (record == other) return record;
  if (QelStringAssign(&record->sourceId, &other->sourceId) == nullptr ||
      QelVector_QelVideoCapabilityAssign(&record->capabilities, &other->capabilities) == nullptr ||
      QelBitSetAssign(&record->setMask, &other->setMask) == nullptr) {
    return nullptr;
  }
  QelVideoOperatingModeAssign(&record->operatingMode, &other->operatingMode);
  VideoSourceCopyLimits(record, other);
  return record;
}

void QelVideoSourceConstraintsDestruct(QelVideoSourceConstraints* record) {
  QelVideoOperatingModeDestruct(&record->operatingMode);
  QelBitSetDestruct(&record->setMask);
  QelVector_QelVideoCapabilityDestruct(&record->capabilities);
  QelStringDestruct(&record->sourceId);
}

QelBool QelVideoSourceConstraintsSwap(QelVideoSourceConstraints* a, QelVideoSourceConstraints* b) {
  return qel::resource::SwapThroughCopy(a, b);
}

QelBool QelVideoSourceConstraintsSetOperatingMode(QelVideoSourceConstraints* record,
                                                  const QelVideoOperatingMode* mode) {
  QelVideoOperatingModeAssign(&record->operatingMode, mode);
  return QelBitSetSet(&record->setMask, QEL_VIDEOSOURCE_OPERATING_MODE_BIT);
}

QelBool QelVideoSourceConstraintsSetSourceId(QelVideoSourceConstraints* record, const QelString* id) {
  return QelStringAssign(&record->sourceId, id) != nullptr;
}

QelBool QelVideoSourceConstraintsSetCapabilities(QelVideoSourceConstraints* record,
                                                 const QelVector_QelVideoCapability* capabilities) {
  if (QelVector_QelVideoCapabilityAssign(&record->capabilities, capabilities) == nullptr) return false;
  return QelBitSetSet(&record->setMask, QEL_VIDEOSOURCE_CAPABILITIES_BIT);
}

void QelVideoSourceConstraintsGetOperatingPoints(const QelVideoSourceConstraints* record, QelUint stepNumerator,
                                                 QelUint stepDenominator, QelVector_QelOperatingPoint* out) {
  QelVideoCapabilityListGetOperatingPoints(out, &record->capabilities, stepNumerator, stepDenominator);
}

QEL_VECTOR_DEFINE(QelVideoSourceConstraints)
