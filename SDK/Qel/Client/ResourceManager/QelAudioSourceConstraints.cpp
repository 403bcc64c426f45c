#include "Client/ResourceManager/QelAudioSourceConstraints.h"

#include "Os/QelElementTraits.h"
#include "Os/QelVectorDefine.h"

#include <cstring>

QEL_PLAIN_ELEMENT(QelAudioCapability)
QEL_VECTOR_DEFINE(QelAudioCapability)
QEL_RECORD_ELEMENT(QelAudioSourceConstraints)

namespace {

constexpr QelSizeT kAudioSourceLimitsOffset = offsetof(QelAudioSourceConstraints, minSamplingRate);
constexpr QelSizeT kAudioSourceLimitsSize = offsetof(QelAudioSourceConstraints, setMask) - kAudioSourceLimitsOffset;

void AudioSourceCopyLimits(QelAudioSourceConstraints* record, const QelAudioSourceConstraints* other) {
  std::memcpy(reinterpret_cast<char*>(record) + kAudioSourceLimitsOffset,
              reinterpret_cast<const char*>(other) + kAudioSourceLimitsOffset, kAudioSourceLimitsSize);
}

}  // namespace

QelAudioSourceConstraints* QelAudioSourceConstraintsConstruct(QelAudioSourceConstraints* record,
                                                              QelAllocator* allocator) {
  std::memset(reinterpret_cast<char*>(record) + kAudioSourceLimitsOffset, 0, kAudioSourceLimitsSize);
  QelStringConstructDefault(&record->sourceId, allocator);
  QelVector_QelAudioCapabilityConstructDefault(&record->capabilities, allocator);
  QelBitSetConstructDefault(&record->setMask, allocator);
  return record;
}

QelAudioSourceConstraints* QelAudioSourceConstraintsConstructCopy(QelAudioSourceConstraints* record,
                                                                  const QelAudioSourceConstraints* other) {
  if (QelStringConstructCopy(&record->sourceId, &other->sourceId) == nullptr) return nullptr;
  if (QelVector_QelAudioCapabilityConstructCopy(&record->capabilities, &other->capabilities) != nullptr) {
    if (QelBitSetConstructCopy(&record->setMask, &other->setMask) != nullptr) {
      AudioSourceCopyLimits(record, other);
      return record;
    }
    QelVector_QelAudioCapabilityDestruct(&record->capabilities);
  }
  QelStringDestruct(&record->sourceId);
  return nullptr;
}

QelAudioSourceConstraints* QelAudioSourceConstraintsAssign(QelAudioSourceConstraints* record,
                                                           const QelAudioSourceConstraints* other) {
  if (record == other) return record;
  if (QelStringAssign(&record->sourceId, &other->sourceId) == nullptr ||
      QelVector_QelAudioCapabilityAssign(&record->capabilities, &other->capabilities) == nullptr ||
      QelBitSetAssign(&record->setMask, &other->setMask) == nullptr) {
    return nullptr;
  }
  AudioSourceCopyLimits(record, other);
  return record;
}

void QelAudioSourceConstraintsDestruct(QelAudioSourceConstraints* record) {
  QelBitSetDestruct(&record->setMask);
  QelVector_QelAudioCapabilityDestruct(&record->capabilities);
  QelStringDestruct(&record->sourceId);
}

QEL_VECTOR_DEFINE(QelAudioSourceConstraints)
