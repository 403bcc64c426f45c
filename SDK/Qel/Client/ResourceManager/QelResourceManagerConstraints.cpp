#include "Client/ResourceManager/QelResourceManagerConstraints.h"

#include "Client/ResourceManager/Private/QelResourceManagerLog.h"
#include "Client/ResourceManager/Private/QelResourceManagerSort.h"
#include "Os/QelLog.h"

#include <cstring>

namespace {

// The words from the maximum sink count's neighbours that copy as plain values.
void ConstraintsCopyWords(QelResourceManagerConstraints* set, const QelResourceManagerConstraints* other) {
  set->maxSinkCount = other->maxSinkCount;
  set->defaultModeFlag = other->defaultModeFlag;
  std::memcpy(set->cpuDistribution, other->cpuDistribution, sizeof set->cpuDistribution);
  std::memcpy(set->maxVideoSendBitrate, other->maxVideoSendBitrate, sizeof set->maxVideoSendBitrate);
  std::memcpy(set->maxVideoReceiveBitrate, other->maxVideoReceiveBitrate, sizeof set->maxVideoReceiveBitrate);
  std::memcpy(set->maxAudioSendBitrate, other->maxAudioSendBitrate, sizeof set->maxAudioSendBitrate);
  std::memcpy(set->maxAudioReceiveBitrate, other->maxAudioReceiveBitrate, sizeof set->maxAudioReceiveBitrate);
  std::memcpy(set->cpuShares, other->cpuShares, sizeof set->cpuShares);
  set->processorInfo = other->processorInfo;
  set->word = other->word;
  set->allocator = other->allocator;
}

void ConstraintsSortSources(QelResourceManagerConstraints* set) {
  qel::resource::SortDescending(
      set->videoSources.begin, set->videoSources.end,
      [](const QelVideoSourceConstraints* record) { return QelVideoSourceConstraintsGetPreference(record); },
      [](QelVideoSourceConstraints* a, QelVideoSourceConstraints* b) { (void)QelVideoSourceConstraintsSwap(a, b); });
}

void ConstraintsSortSinks(QelResourceManagerConstraints* set) {
  qel::resource::SortDescending(
      set->videoSinks.begin, set->videoSinks.end,
      [](const QelVideoSinkConstraints* record) { return QelConstraintListGetPreference(record); },
      [](QelVideoSinkConstraints* a, QelVideoSinkConstraints* b) { (void)QelVideoSinkConstraintsSwap(a, b); });
}

QelVideoSourceConstraints* ConstraintsFindSource(QelResourceManagerConstraints* set, const QelString* id) {
  for (QelVideoSourceConstraints* record = set->videoSources.begin; record != set->videoSources.end; ++record) {
    if (QelStringEqual(&record->sourceId, id)) return record;
  }
  return nullptr;
}

QelVideoSinkConstraints* ConstraintsFindSink(QelResourceManagerConstraints* set, const QelVideoSinkKey* key) {
  for (QelVideoSinkConstraints* record = set->videoSinks.begin; record != set->videoSinks.end; ++record) {
    if (QelVideoSinkKeyEqual(&record->key, key)) return record;
  }
  return nullptr;
}

}  // namespace

void QelResourceManagerConstraintsBuildLadder(QelVector_QelOperatingPoint* ladder,
                                              const QelResourceManagerCodecParameters* codec, QelUint aspectWidth,
                                              QelUint aspectHeight) {
  QelResourceManagerCodecParameters aspect = *codec;
  aspect.aspectWidth = aspectWidth;
  aspect.aspectHeight = aspectHeight;
  if (!QelResourceManagerCodecParametersLadderIsValid(&aspect)) return;
  const QelUint rates = codec->maxFrameRate / codec->minFrameRate;
  // No frame rate fits: an empty ladder, without walking the heights.
  if (rates == 0) return;
  const QelUint heights = (codec->maxLadderHeight - codec->minLadderHeight) / codec->ladderHeightStep + 1;
  for (QelUint row = 0; row < heights; ++row) {
    const QelUint height = codec->minLadderHeight + row * codec->ladderHeightStep;
    const QelUint64 width = static_cast<QelUint64>(height) * aspectWidth / aspectHeight;
    for (QelUint i = 0; i < rates; ++i) {
      const QelUint rate = codec->maxFrameRate / (codec->firstFrameRateDivisor + i);
      QelOperatingPoint point;
      QelOperatingPointConstruct(&point, width > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<QelUint>(width), height,
                                 static_cast<QelInt64>(1000000000 / static_cast<QelUint64>(rate)));
      (void)QelVector_QelOperatingPointPushBack(ladder, &point);  // a point without memory is left out
    }
  }
}

namespace {

// Every list and the mask empty, and every word 0. All the lists of a set are
// bound to the set's allocator, copies included.
void ConstraintsConstructEmpty(QelResourceManagerConstraints* set, QelAllocator* allocator) {
  std::memset(static_cast<void*>(set), 0, sizeof *set);
  QelVector_QelVideoSourceConstraintsConstructDefault(&set->videoSources, allocator);
  QelVector_QelAudioSourceConstraintsConstructDefault(&set->audioSources, allocator);
  QelVector_QelOperatingPointConstructDefault(&set->ladder16x9, allocator);
  QelVector_QelOperatingPointConstructDefault(&set->ladder4x3, allocator);
  QelVector_QelOperatingPointConstructDefault(&set->ladder1x1, allocator);
  QelVector_QelVideoSinkConstraintsConstructDefault(&set->videoSinks, allocator);
  QelVector_QelSharedPtr_QelConstraintConstructDefault(&set->constraints, allocator);
  QelBitSetConstructDefault(&set->setMask, allocator);
  set->allocator = allocator;
}

}  // namespace

QelResourceManagerConstraints* QelResourceManagerConstraintsConstruct(QelResourceManagerConstraints* set,
                                                                      const QelResourceManagerConfig* config,
                                                                      QelAllocator* allocator) {
  ConstraintsConstructEmpty(set, allocator);
  QelResourceManagerConstraintsBuildLadder(&set->ladder16x9, &config->codec, 16, 9);
  QelResourceManagerConstraintsBuildLadder(&set->ladder4x3, &config->codec, 4, 3);
  QelResourceManagerConstraintsBuildLadder(&set->ladder1x1, &config->codec, 1, 1);
  return set;
}

QelResourceManagerConstraints* QelResourceManagerConstraintsConstructCopy(QelResourceManagerConstraints* set,
                                                                          const QelResourceManagerConstraints* other) {
  ConstraintsConstructEmpty(set, other->allocator);
  if (QelVector_QelVideoSourceConstraintsAssign(&set->videoSources, &other->videoSources) != nullptr &&
      QelVector_QelAudioSourceConstraintsAssign(&set->audioSources, &other->audioSources) != nullptr &&
      QelVector_QelOperatingPointAssign(&set->ladder16x9, &other->ladder16x9) != nullptr &&
      QelVector_QelOperatingPointAssign(&set->ladder4x3, &other->ladder4x3) != nullptr &&
      QelVector_QelOperatingPointAssign(&set->ladder1x1, &other->ladder1x1) != nullptr &&
      QelVector_QelVideoSinkConstraintsAssign(&set->videoSinks, &other->videoSinks) != nullptr &&
      QelVector_QelSharedPtr_QelConstraintAssign(&set->constraints, &other->constraints) != nullptr &&
      QelBitSetAssign(&set->setMask, &other->setMask) != nullptr) {
    ConstraintsCopyWords(set, other);
    return set;
  }
  QelResourceManagerConstraintsDestruct(set);
  return nullptr;
}

void QelResourceManagerConstraintsDestruct(QelResourceManagerConstraints* set) {
  QelBitSetDestruct(&set->setMask);
  QelVector_QelSharedPtr_QelConstraintDestruct(&set->constraints);
  QelVector_QelVideoSinkConstraintsDestruct(&set->videoSinks);
  QelVector_QelOperatingPointDestruct(&set->ladder1x1);
  QelVector_QelOperatingPointDestruct(&set->ladder4x3);
  QelVector_QelOperatingPointDestruct(&set->ladder16x9);
  QelVector_QelAudioSourceConstraintsDestruct(&set->audioSources);
  QelVector_QelVideoSourceConstraintsDestruct(&set->videoSources);
}

void QelResourceManagerConstraintsClear(QelResourceManagerConstraints* set) {
  QelVector_QelVideoSourceConstraintsClear(&set->videoSources);
  QelVector_QelAudioSourceConstraintsClear(&set->audioSources);
  QelVector_QelVideoSinkConstraintsClear(&set->videoSinks);
  QelVector_QelSharedPtr_QelConstraintClear(&set->constraints);
  QelVector_QelUint64Clear(&set->setMask);
}

QelBool QelResourceManagerConstraintsAddVideoSourceConstraints(QelResourceManagerConstraints* set,
                                                               const QelVideoSourceConstraints* record) {
  if (ConstraintsFindSource(set, &record->sourceId) != nullptr) {
    QEL_LOG(QEL_LOGLEVEL_Warning, QelResourceManagerLogCategory_(), "Duplicate video source constraint for source %s",
            QelStringCStr(&record->sourceId));
    return false;
  }
  (void)QelVector_QelVideoSourceConstraintsPushBack(&set->videoSources, record);  // left out without memory
  if (QelVector_QelVideoSourceConstraintsSize(&set->videoSources) > 1) ConstraintsSortSources(set);
  (void)QelBitSetSet(&set->setMask, QEL_CONSTRAINTS_VIDEO_SOURCES_BIT);
  return true;
}

QelBool QelResourceManagerConstraintsRemoveVideoSourceConstraints(QelResourceManagerConstraints* set,
                                                                  const QelString* sourceId) {
  QelVideoSourceConstraints* record = ConstraintsFindSource(set, sourceId);
  if (record == nullptr) {
    QEL_LOG(QEL_LOGLEVEL_Warning, QelResourceManagerLogCategory_(),
            "Video source constraint for source %s not found when removing", QelStringCStr(sourceId));
  } else {
    // Erasing moves the later records forward without copying them.
    QelVector_QelVideoSourceConstraintsErase(&set->videoSources, record);
  }
  if (QelVector_QelVideoSourceConstraintsIsEmpty(&set->videoSources)) {
    (void)QelBitSetClear(&set->setMask, QEL_CONSTRAINTS_VIDEO_SOURCES_BIT);
  }
  return record != nullptr;
}

QelBool QelResourceManagerConstraintsUpdateVideoSourceConstraints(QelResourceManagerConstraints* set,
                                                                  const QelVideoSourceConstraints* record) {
  QelVideoSourceConstraints* found = ConstraintsFindSource(set, &record->sourceId);
  if (found == nullptr) {
    QEL_LOG(QEL_LOGLEVEL_Warning, QelResourceManagerLogCategory_(),
            "Video source constraint for source %s not found when updating", QelStringCStr(&record->sourceId));
    return false;
  }
  return QelVideoSourceConstraintsAssign(found, record) != nullptr;
}

QelBool QelResourceManagerConstraintsSetVideoSourceConstraints(QelResourceManagerConstraints* set,
                                                               const QelVector_QelVideoSourceConstraints* list) {
  const bool assigned = QelVector_QelVideoSourceConstraintsAssign(&set->videoSources, list) != nullptr;
  (void)QelBitSetSet(&set->setMask, QEL_CONSTRAINTS_VIDEO_SOURCES_BIT);
  return assigned;
}

QelBool QelResourceManagerConstraintsUpdateVideoSinkConstraints(QelResourceManagerConstraints* set,
                                                                const QelVideoSinkConstraints* record, QelBool* added) {
  QelVideoSinkConstraints* found = ConstraintsFindSink(set, &record->key);
  if (found != nullptr) {
    const QelFloat32 before = QelConstraintListGetPreference(found);
    const QelFloat32 after = QelConstraintListGetPreference(record);
    const bool reorder = !(before == after);  // a NaN counts as a change
    (void)QelVideoSinkConstraintsAssign(found, record);
    if (reorder && QelVector_QelVideoSinkConstraintsSize(&set->videoSinks) > 1) ConstraintsSortSinks(set);
    if (added != nullptr) *added = false;
    return true;
  }
  (void)QelVector_QelVideoSinkConstraintsPushBack(&set->videoSinks, record);  // left out without memory
  (void)QelBitSetSet(&set->setMask, QEL_CONSTRAINTS_VIDEO_SINKS_BIT);
  if (QelVector_QelVideoSinkConstraintsSize(&set->videoSinks) > 1) ConstraintsSortSinks(set);
  if (added != nullptr) *added = true;
  return true;
}

QelBool QelResourceManagerConstraintsRemoveVideoSinkConstraints(QelResourceManagerConstraints* set,
                                                                const QelVideoSinkKey* key) {
  QelVideoSinkConstraints* found = ConstraintsFindSink(set, key);
  if (found != nullptr) {
    if (found->handle.object != nullptr) (void)QelVideoSinkHandleStop(&found->handle);
    QelVector_QelVideoSinkConstraintsErase(&set->videoSinks, found);
    QEL_LOG(QEL_LOGLEVEL_Debug, QelResourceManagerLogCategory_(), "Removed video sink constraint for source %s",
            QelStringCStr(&key->name));
  } else {
    QEL_LOG(QEL_LOGLEVEL_Warning, QelResourceManagerLogCategory_(),
            "Video sink constraint for source %s not found when removing", QelStringCStr(&key->name));
  }
  if (QelVector_QelVideoSinkConstraintsIsEmpty(&set->videoSinks)) {
    (void)QelBitSetClear(&set->setMask, QEL_CONSTRAINTS_VIDEO_SINKS_BIT);
  }
  return found != nullptr;
}

QelBool QelResourceManagerConstraintsGetLadder(const QelResourceManagerConstraints* set, QelUint aspectWidth,
                                               QelUint aspectHeight, QelVector_QelOperatingPoint* out) {
  const QelVector_QelOperatingPoint* ladder = &set->ladder16x9;
  if (aspectWidth == 4 && aspectHeight == 3) ladder = &set->ladder4x3;
  if (aspectWidth == 1 && aspectHeight == 1) ladder = &set->ladder1x1;
  return QelVector_QelOperatingPointAssign(out, ladder) != nullptr;
}

QelBool QelResourceManagerConstraintsGetDefaultLadder(const QelResourceManagerConstraints* set,
                                                      QelVector_QelOperatingPoint* out) {
  return QelVector_QelOperatingPointAssign(out, &set->ladder16x9) != nullptr;
}

void QelResourceManagerConstraintsSetCpuShares(QelResourceManagerConstraints* set, QelUint videoEncode,
                                               QelUint videoDecode, QelUint audioEncode, QelUint audioDecode) {
  set->cpuShares[0] = videoEncode;
  set->cpuShares[1] = videoDecode;
  set->cpuShares[2] = audioEncode;
  set->cpuShares[3] = audioDecode;
  (void)QelBitSetSet(&set->setMask, QEL_CONSTRAINTS_CPU_SHARES_BIT);
}

QelBool QelResourceManagerConstraintsSetMaxSinkCount(QelResourceManagerConstraints* set, QelUint count) {
  set->maxSinkCount = count;
  (void)QelBitSetSet(&set->setMask, QEL_CONSTRAINTS_MAX_SINK_COUNT_BIT);
  return true;
}

void QelResourceManagerConstraintsClearMaxSinkCount(QelResourceManagerConstraints* set) {
  set->maxSinkCount = 0;
  (void)QelBitSetClear(&set->setMask, QEL_CONSTRAINTS_MAX_SINK_COUNT_BIT);
}

QelBool QelProcessorInfoHasHyperThreading(const QelProcessorInfo* info) {
  const bool x86 =
      info->architecture == QEL_PROCESSORARCHITECTURE_X86 || info->architecture == QEL_PROCESSORARCHITECTURE_X86_64;
  return x86 && info->family.x86.htt;
}

QelBool QelProcessorInfoHasNeon(const QelProcessorInfo* info) {
  const bool arm =
      info->architecture == QEL_PROCESSORARCHITECTURE_Arm || info->architecture == QEL_PROCESSORARCHITECTURE_Arm64;
  return arm && info->family.arm.neon;
}
