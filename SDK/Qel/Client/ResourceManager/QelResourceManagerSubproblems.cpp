#include "Client/ResourceManager/QelResourceManagerSubproblems.h"

#include "Client/ResourceManager/Private/QelResourceManagerLog.h"
#include "Client/ResourceManager/QelResourceManager.h"
#include "Client/ResourceManager/QelResourceManagerMath.h"
#include "Os/QelLog.h"

#include <cstring>
#include <limits>

namespace {

constexpr QelUint64 kSubproblemNsPerSecond = 1000000000;
constexpr QelUint64 kSubproblemNoBitrate = ~QelUint64{0};

QelUint64 SubproblemSaturate(unsigned __int128 value) {
  return value > kSubproblemNoBitrate ? kSubproblemNoBitrate : static_cast<QelUint64>(value);
}

bool SubproblemIsClass(const QelSharedPtr_QelConstraint* constraint, const char* className) {
  return std::strcmp(QelConstraintGetClassName(constraint), className) == 0;
}

const QelSharedPtr_QelConstraint* SubproblemFindLast(const QelVector_QelSharedPtr_QelConstraint* list,
                                                     const char* className) {
  const QelSharedPtr_QelConstraint* found = nullptr;
  for (const QelSharedPtr_QelConstraint* c = list->begin; c != list->end; ++c) {
    if (SubproblemIsClass(c, className)) found = c;
  }
  return found;
}

// An interval of 0 or less (a renderer may wish for one) counts as the
// shortest there is, so rates saturate instead of dividing by it.
QelUint64 SubproblemFrameRate(QelInt64 interval) {
  return kSubproblemNsPerSecond / static_cast<QelUint64>(interval > 0 ? interval : 1);
}

struct AudioLimit {
  bool present;
  QelUint limit;
  bool below;  // a minimum: values below fail
  const char* message;
};

bool AudioCapabilityPasses(const QelAudioSourceConstraints* source, const QelAudioCapability* capability) {
  const QelInt category = QelResourceManagerLogCategory_();
  if (capability->samplingRate == 0) {
    QEL_LOG(QEL_LOGLEVEL_Info, category, "Invalid sampling rate: %u. Ignoring.", 0u);
    return false;
  }
  const struct {
    QelUint value;
    AudioLimit limits[2];
  } tests[] = {
      {capability->samplingRate,
       {{QelAudioSourceConstraintsHasMinSamplingRate(source), QelAudioSourceConstraintsGetMinSamplingRate(source), true,
         "Sampling rate (%u) < Min sampling rate(%u). Ignoring."},
        {QelAudioSourceConstraintsHasMaxSamplingRate(source), QelAudioSourceConstraintsGetMaxSamplingRate(source),
         false, "Sampling rate (%u) > Max sampling rate(%u). Ignoring."}}},
      {capability->packetInterval,
       {{QelAudioSourceConstraintsHasMinPacketInterval(source), QelAudioSourceConstraintsGetMinPacketInterval(source),
         true, "Packet interval (%u) < Min packet interval(%u). Ignoring."},
        {QelAudioSourceConstraintsHasMaxPacketInterval(source), QelAudioSourceConstraintsGetMaxPacketInterval(source),
         false, "Packet interval (%u) > Max packet interval(%u). Ignoring."}}},
      {capability->channels,
       {{QelAudioSourceConstraintsHasMinChannels(source), QelAudioSourceConstraintsGetMinChannels(source), true,
         "Number of channels (%u) < Min number of channels(%u). Ignoring."},
        {QelAudioSourceConstraintsHasMaxChannels(source), QelAudioSourceConstraintsGetMaxChannels(source), false,
         "Number of channels (%u) > Max number of channels(%u). Ignoring."}}},
      {capability->bitsPerSample,
       {{QelAudioSourceConstraintsHasMinBitsPerSample(source), QelAudioSourceConstraintsGetMinBitsPerSample(source),
         true, "Bits per sample (%u) < Min bits per sample(%u). Ignoring."},
        {QelAudioSourceConstraintsHasMaxBitsPerSample(source), QelAudioSourceConstraintsGetMaxBitsPerSample(source),
         false, "Bits per sample (%u) > Max bits per sample(%u). Ignoring."}}},
  };
  for (const auto& test : tests) {
    for (const AudioLimit& limit : test.limits) {
      if (limit.present && (limit.below ? test.value < limit.limit : test.value > limit.limit)) {
        QEL_LOG(QEL_LOGLEVEL_Info, category, limit.message, test.value, limit.limit);
        return false;
      }
    }
  }
  return true;
}

// The per-sink sum; a sink without its three limits adds nothing.
QelUint64 SinkDemandTotal(const QelVector_QelVideoSinkConstraints* sinks) {
  QelUint64 total = 0;
  const struct {
    const char* className;
    const char* message;
  } required[] = {
      {QEL_MAX_HEIGHT_CONSTRAINT, "source %s has no max height constraint; skipping"},
      {QEL_MAX_WIDTH_CONSTRAINT, "source %s has no max width constraint; skipping"},
      {QEL_MIN_FRAME_INTERVAL_CONSTRAINT, "source %s has no min frame interval constraint; skipping"},
  };
  for (const QelVideoSinkConstraints* sink = sinks->begin; sink != sinks->end; ++sink) {
    const QelSharedPtr_QelConstraint* found[3] = {nullptr, nullptr, nullptr};
    bool complete = true;
    for (int i = 0; i < 3 && complete; ++i) {
      found[i] = QelResourceManagerConstraintListFind(&sink->constraints, required[i].className, sink->owner);
      if (found[i] == nullptr) {
        QEL_LOG(QEL_LOGLEVEL_Warning, QelResourceManagerLogCategory_(), required[i].message,
                QelStringCStr(&sink->key.name));
        complete = false;
      }
    }
    if (!complete) continue;
    const unsigned __int128 demand =
        static_cast<unsigned __int128>(SubproblemFrameRate(QelConstraintPtrGetInt64Value(found[2]))) *
        QelConstraintPtrGetUint32Value(found[1]) * QelConstraintPtrGetUint32Value(found[0]);
    total = SubproblemSaturate(static_cast<unsigned __int128>(total) + demand);
  }
  return total;
}

}  // namespace

const QelSharedPtr_QelConstraint* QelResourceManagerConstraintListFind(const QelVector_QelSharedPtr_QelConstraint* list,
                                                                       const char* className, const void* owner) {
  for (const QelSharedPtr_QelConstraint* c = list->begin; c != list->end; ++c) {
    if (c->object != nullptr && QelConstraintPtrGetOwner(c) == owner && SubproblemIsClass(c, className)) return c;
  }
  return nullptr;
}

void QelResourceManagerProcessAudioSourceConstraints(const QelResourceManagerConstraints* set,
                                                     QelVector_QelAudioSourceConfiguration* out) {
  const QelInt category = QelResourceManagerLogCategory_();
  for (const QelAudioSourceConstraints* source = set->audioSources.begin; source != set->audioSources.end; ++source) {
    const QelAudioCapability* best = nullptr;
    QelInt bestScore[4] = {0, 0, 0, 0};
    for (const QelAudioCapability* c = source->capabilities.begin; c != source->capabilities.end; ++c) {
      if (!AudioCapabilityPasses(source, c)) continue;
      const QelInt score[4] = {static_cast<QelInt>(c->samplingRate),
                               static_cast<QelInt>(QelResourceManagerPacketIntervalRank(c->packetInterval)),
                               static_cast<QelInt>(c->channels), static_cast<QelInt>(c->bitsPerSample)};
      QEL_LOG(QEL_LOGLEVEL_Debug, category, "Score = {%d, %d, %d, %d}", score[0], score[1], score[2], score[3]);
      if (best == nullptr || QelResourceManagerLexicographicLessInt(bestScore, score, 4)) {
        best = c;
        std::memcpy(bestScore, score, sizeof score);
      }
    }
    if (best == nullptr) {
      QEL_LOG(QEL_LOGLEVEL_Info, category, "Audio source Id %s does not have valid capability",
              QelStringCStr(&source->sourceId));
      continue;
    }
    QelAudioSourceConfiguration configuration;
    const QelUint values[4] = {best->samplingRate, best->packetInterval, best->channels, best->bitsPerSample};
    QelAudioSourceConfigurationConstruct(&configuration, values, source->word);
    (void)QelVector_QelAudioSourceConfigurationPushBack(out, &configuration);  // dropped without memory
    QEL_LOG(QEL_LOGLEVEL_Debug, category,
            "Selected config for audio source Id %s: SR: %u, Packet Interval: %u, Num Channels: %u, Bits per sample: "
            "%u.",
            QelStringCStr(&source->sourceId), values[0], values[1], values[2], values[3]);
  }
}

void QelVideoDecodeConstraintsAddConstraints(const QelResourceManagerConstraints* set,
                                             QelVideoDecodeConstraints* record) {
  const QelSharedPtr_QelConstraint* rate =
      QelResourceManagerConstraintListFind(&set->constraints, QEL_DECODE_PIXEL_RATE_CONSTRAINT, set);
  if (rate != nullptr) (void)QelVideoDecodeConstraintsAddConstraint(record, rate);
  const QelSharedPtr_QelConstraint* bitrate =
      QelResourceManagerConstraintListFind(&set->constraints, QEL_BITRATE_CONSTRAINT, set);
  if (bitrate != nullptr) (void)QelVideoDecodeConstraintsAddConstraint(record, bitrate);
  for (const QelVideoSinkConstraints* sink = set->videoSinks.begin; sink != set->videoSinks.end; ++sink) {
    (void)QelVideoDecodeConstraintsAddSink(record, sink);
  }
}

QelBool QelVideoDecodeConstraintsDistributePixelRate(const QelVideoDecodeConstraints* record,
                                                     QelVector_QelVideoSinkConfiguration* out) {
  QelUint64 decodeRate = 0;
  QelUint64 bitrateLimit = kSubproblemNoBitrate;
  for (const QelSharedPtr_QelConstraint* c = record->constraints.begin; c != record->constraints.end; ++c) {
    if (SubproblemIsClass(c, QEL_DECODE_PIXEL_RATE_CONSTRAINT)) decodeRate = QelConstraintPtrGetUint64Value(c);
    if (SubproblemIsClass(c, QEL_BITRATE_CONSTRAINT)) bitrateLimit = QelConstraintPtrGetUint64Value(c);
  }
  const QelVector_QelVideoSinkConstraints* sinks = &record->sinks;
  if (record->constraints.begin == record->constraints.end || decodeRate == 0 || sinks->begin == sinks->end) {
    return false;
  }
  const QelUint64 total = SinkDemandTotal(sinks);
  if (total == 0) return false;
  QelVector_QelVideoSinkConfiguration built;
  QelVector_QelVideoSinkConfigurationConstructDefault(&built, record->allocator);
  bool ok = true;
  for (const QelVideoSinkConstraints* sink = sinks->begin; sink != sinks->end && ok; ++sink) {
    const QelSharedPtr_QelConstraint* maxWidth = SubproblemFindLast(&sink->constraints, QEL_MAX_WIDTH_CONSTRAINT);
    const QelSharedPtr_QelConstraint* maxHeight = SubproblemFindLast(&sink->constraints, QEL_MAX_HEIGHT_CONSTRAINT);
    const QelSharedPtr_QelConstraint* minInterval =
        SubproblemFindLast(&sink->constraints, QEL_MIN_FRAME_INTERVAL_CONSTRAINT);
    const QelSharedPtr_QelConstraint* maxInterval =
        SubproblemFindLast(&sink->constraints, QEL_MAX_FRAME_INTERVAL_CONSTRAINT);
    const QelUint width = maxWidth != nullptr ? QelConstraintPtrGetUint32Value(maxWidth) : 0;
    const QelUint height = maxHeight != nullptr ? QelConstraintPtrGetUint32Value(maxHeight) : 0;
    const QelInt64 minI =
        minInterval != nullptr ? QelConstraintPtrGetInt64Value(minInterval) : std::numeric_limits<QelInt64>::max();
    const QelUint64 area = static_cast<QelUint64>(width) * height;
    const QelUint64 maxRate = SubproblemSaturate(static_cast<unsigned __int128>(area) * kSubproblemNsPerSecond /
                                                 static_cast<QelUint64>(minI > 0 ? minI : 1));
    const QelUint64 share = SubproblemSaturate(static_cast<unsigned __int128>(maxRate) * decodeRate / total);
    if (share == 0) {
      ok = false;
      break;
    }
    QelInt64 interval = minI;
    QelUint64 bitrate = kSubproblemNoBitrate;
    if (bitrateLimit != kSubproblemNoBitrate) {
      bitrate = SubproblemSaturate(static_cast<unsigned __int128>(maxRate) * bitrateLimit / total);
      const QelUint64 wanted =
          SubproblemSaturate(static_cast<unsigned __int128>(area) * kSubproblemNsPerSecond / share);
      interval = wanted > static_cast<QelUint64>(std::numeric_limits<QelInt64>::max())
                     ? std::numeric_limits<QelInt64>::max()
                     : static_cast<QelInt64>(wanted);
      // Only a sink that names a longest interval is held to one.
      if (interval < minI) {
        interval = minI;
      } else if (maxInterval != nullptr && interval > QelConstraintPtrGetInt64Value(maxInterval)) {
        interval = QelConstraintPtrGetInt64Value(maxInterval);
      }
    }
    QelVideoSinkConfiguration configuration;
    if (QelVideoSinkConfigurationConstruct(&configuration, &sink->handle, &sink->key, width, height, interval, share,
                                           bitrate, 0) == nullptr) {
      continue;  // dropped without memory
    }
    (void)QelVector_QelVideoSinkConfigurationPushBack(&built, &configuration);
    QelVideoSinkConfigurationDestruct(&configuration);
  }
  if (ok) ok = QelVector_QelVideoSinkConfigurationAssign(out, &built) != nullptr;
  QelVector_QelVideoSinkConfigurationDestruct(&built);
  return ok;
}

QelBool QelResourceManagerProcessVideoSinkConstraints(QelResourceManager* manager,
                                                      const QelResourceManagerConstraints* set,
                                                      const QelResourceManagerConfig*,
                                                      QelVector_QelVideoSinkConfiguration* out) {
  if (set->videoSinks.begin == set->videoSinks.end) return true;
  QelSharedPtr_QelVideoDecodeConstraints record;
  if (QelVideoDecodeConstraintsCreateShared(&record, manager != nullptr ? manager->alloc : set->allocator) == nullptr) {
    return false;
  }
  QelVideoDecodeConstraintsAddConstraints(set, QelVideoDecodeConstraintsGet(&record));
  const QelBool ok = QelVideoDecodeConstraintsDistributePixelRate(QelVideoDecodeConstraintsGet(&record), out);
  QelSharedPtr_QelVideoDecodeConstraintsDestruct(&record);
  return ok;
}

QelBool QelResourceManagerProcessNumVideoSinks(QelResourceManager* manager, const QelResourceManagerConstraints* set,
                                               const QelResourceManagerConfig* config, QelUint64 decodePixelRate,
                                               QelUint* count) {
  if (!QelBitSetIsSet(&set->setMask, QEL_CONSTRAINTS_MAX_SINK_COUNT_BIT) || set->maxSinkCount == 0) return false;
  const QelUint64 perSink = config->codec.word6;
  const QelUint max = set->maxSinkCount;
  QelUint64 raw64 = perSink != 0 ? decodePixelRate / perSink : max;
  if (raw64 == 0) raw64 = 1;
  const QelUint raw = raw64 < max ? static_cast<QelUint>(raw64) : max;
  const QelInt category = QelResourceManagerLogCategory_();
  QelMutexLock(&manager->lock);
  QelUint result;
  if (manager->sinkCountFirstSample) {
    manager->sinkCountFirstSample = false;
    for (QelUint& sample : manager->sinkCountSamples) sample = raw;
    manager->sinkCountAverage = raw;
    result = raw;
  } else {
    const QelInt old = QelResourceUpdateGetVideoSinkCount(&manager->currentUpdate);
    const QelUint oldCount = old < 0 ? 0 : static_cast<QelUint>(old);
    const QelUint index = manager->sinkCountSampleCounter % QEL_RESOURCE_MANAGER_SINK_COUNT_SAMPLES;
    manager->sinkCountSamples[index] = raw;
    if (index == 0) {
      QelUint64 sum = 0;
      for (QelUint sample : manager->sinkCountSamples) {
        QEL_LOG(QEL_LOGLEVEL_Debug, category, "Tile sample averged: %d", static_cast<QelInt>(sample));
        sum += sample;
      }
      const QelUint average = static_cast<QelUint>(sum / QEL_RESOURCE_MANAGER_SINK_COUNT_SAMPLES);
      if (average < oldCount) {
        result = (oldCount + average) / 2;
        if (result < 1) result = 1;
      } else if (average > oldCount) {
        result =
            static_cast<QelUint>((static_cast<QelUint64>(average) + 3 * (static_cast<QelUint64>(oldCount) + 1)) / 4);
        if (result > max) result = max;
      } else {
        result = oldCount;
      }
      manager->sinkCountAverage = average;
      QEL_LOG(QEL_LOGLEVEL_Debug, category, "Tile change update, raw: %d, old: %d, new: %d",
              static_cast<QelInt>(average), static_cast<QelInt>(oldCount), static_cast<QelInt>(result));
      ++manager->sinkCountSampleCounter;
    } else {
      QEL_LOG(QEL_LOGLEVEL_Debug, category, "Tile sample: %d", static_cast<QelInt>(raw));
      manager->sinkCountSampleCounter = (manager->sinkCountSampleCounter + 1) % QEL_RESOURCE_MANAGER_SINK_COUNT_SAMPLES;
      result = oldCount;
    }
  }
  QelMutexUnlock(&manager->lock);
  QEL_LOG(QEL_LOGLEVEL_Info, QelResourceManagerUpdatesLogCategory_(),
          "Calculated %u video sinks: decode pixel rate %llu, rate / sink %llu, max sinks %u", result,
          static_cast<unsigned long long>(decodePixelRate), static_cast<unsigned long long>(perSink), max);
  *count = result;
  return true;
}
