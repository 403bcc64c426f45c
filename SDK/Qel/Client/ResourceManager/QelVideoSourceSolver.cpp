#include "Client/ResourceManager/QelVideoSourceSolver.h"

#include "Client/ResourceManager/Private/QelResourceManagerLog.h"
#include "Client/ResourceManager/QelCpuScore.h"
#include "Client/ResourceManager/QelResourceManager.h"
#include "Client/ResourceManager/QelResourceManagerMath.h"
#include "CodecConfig/QelVideoCodecCommonConfigAuto.h"
#include "Os/QelLog.h"

namespace {

constexpr QelInt64 kSolverNsPerSecond = 1000000000;
constexpr QelInt64 kSolverNsPerHundredth = 100000000000;  // ns x frames per second x 100
constexpr QelUint kSolverMaxThreads = 8;

QelUint64 SolverSaturate64(unsigned __int128 value) {
  return value > ~QelUint64{0} ? ~QelUint64{0} : static_cast<QelUint64>(value);
}

QelUint SolverSaturate32(QelUint64 value) { return value > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<QelUint>(value); }

// Frames per second x 100 of an interval; 0 for an interval too long to give a hundredth.
QelUint SolverFps100(QelInt64 interval) {
  if (interval <= 0) return 0;
  return SolverSaturate32(static_cast<QelUint64>(kSolverNsPerHundredth / interval));
}

struct SolverTradeoff {
  QelUint level = 0;
  QelUint half = 1;
  bool favourFrameRate = false;
};

// A level count under 2 has no level to move to; counts above 32 would make
// the step 0, so the step never drops below 1.
SolverTradeoff SolverGetTradeoff(const QelVideoSourceConstraints* source) {
  SolverTradeoff result;
  if (!QelVideoSourceConstraintsHasTemporalSpatialTradeoff(source)) return result;
  const QelUint n = QelVideoSourceConstraintsGetTradeoffLevels(source);
  const QelInt t = static_cast<QelInt>(QelVideoSourceConstraintsGetTemporalSpatialTradeoff(source));
  if (n < 2) return result;
  QelUint step = 32 / n;
  QelInt a = t > 16 ? t - 16 : 16 - t;
  result.half = n / 2;
  result.favourFrameRate = t < 16;
  if (n % 2 == 1) {
    const QelInt hs = static_cast<QelInt>(step / 2);
    a = a - hs > 0 ? a - hs : 0;
    step = (32 - static_cast<QelUint>(hs)) / (n - 1);
  }
  if (step == 0) step = 1;
  QelUint level = (static_cast<QelUint>(a) + step - 1) / step;
  result.level = level > result.half ? result.half : level;
  return result;
}

}  // namespace

QelUint QelResourceManagerComputeHeightLimit(QelUint64 allocation, const QelResourceManagerCodecParameters* codec) {
  for (QelUint h = codec->maxLadderHeight; h >= codec->minLadderHeight && h > 0; --h) {
    const QelUint64 w = static_cast<QelUint64>(codec->aspectWidth) * h / codec->aspectHeight;
    if (w * h * codec->minFrameRate <= allocation) return h;
  }
  return codec->maxLadderHeight;
}

void QelResourceManagerComputeTradeoff(const QelVideoSourceConstraints* source, QelUint* level, QelUint* half,
                                       QelBool* favourFrameRate) {
  const SolverTradeoff tradeoff = SolverGetTradeoff(source);
  *level = tradeoff.level;
  *half = tradeoff.half;
  *favourFrameRate = tradeoff.favourFrameRate;
}

namespace {

QelUint64 SolverArea(const QelResourceManagerCodecParameters* codec, QelUint64 height) {
  return static_cast<QelUint64>(codec->aspectWidth) * height / codec->aspectHeight * height;
}

struct SolverCandidateCheck {
  QelUint croppedWidth;
  QelUint croppedHeight;
};

// The aspect crop; an aspect with a zero term cannot crop and is ignored.
SolverCandidateCheck SolverCrop(const QelVideoSourceConstraints* source, QelUint w, QelUint h) {
  if (!QelVideoSourceConstraintsHasAspectWidth(source)) return {w, h};
  const QelUint64 aw = QelVideoSourceConstraintsGetAspectWidth(source);
  const QelUint64 ah = QelVideoSourceConstraintsGetAspectHeight(source);
  if (aw == 0 || ah == 0) return {w, h};
  if (aw * h > ah * w) return {w, SolverSaturate32(ah * w / aw) & ~1u};
  return {SolverSaturate32(aw * h / ah) & ~1u, h};
}

// Whether a candidate passes the source's limits (tests 1 to 8), with its crop.
bool SolverPassesLimits(const QelVideoSourceConstraints* source, const QelOperatingPoint* point, QelUint fps100,
                        SolverCandidateCheck* crop) {
  const QelInt category = QelResourceManagerLogCategory_();
  const QelInt64 interval = point->frameInterval;
  if (fps100 == 0) {
    QEL_LOG(QEL_LOGLEVEL_Debug, category, "Invalid frame rate: %u. Ignoring.", 0u);
    return false;
  }
  if (QelVideoSourceConstraintsHasMaxFrameInterval(source) &&
      interval > QelVideoSourceConstraintsGetMaxFrameInterval(source)) {
    const QelInt64 limit = QelVideoSourceConstraintsGetMaxFrameInterval(source);
    QEL_LOG(QEL_LOGLEVEL_Debug, category, "Frame rate (%u) < Min frame rate(%u). Ignoring.",
            static_cast<QelUint>(kSolverNsPerSecond / interval),
            limit > 0 ? static_cast<QelUint>(kSolverNsPerSecond / limit) : 0u);
    return false;
  }
  if (QelVideoSourceConstraintsHasMinFrameInterval(source) &&
      interval < QelVideoSourceConstraintsGetMinFrameInterval(source)) {
    const QelInt64 limit = QelVideoSourceConstraintsGetMinFrameInterval(source);
    QEL_LOG(QEL_LOGLEVEL_Debug, category, "Frame rate (%u) > Max frame rate(%u). Ignoring.",
            static_cast<QelUint>(kSolverNsPerSecond / interval),
            limit > 0 ? static_cast<QelUint>(kSolverNsPerSecond / limit) : 0u);
    return false;
  }
  *crop = SolverCrop(source, point->width, point->height);
  if (crop->croppedWidth == 0 || crop->croppedHeight == 0) {
    QEL_LOG(QEL_LOGLEVEL_Debug, category, "Resolution: %ux%u not supported. Ignoring.", point->width, point->height);
    return false;
  }
  return true;
}

bool SolverPassesSizeAndRate(const QelVideoSourceConstraints* source, QelUint64 pr100,
                             const SolverCandidateCheck* crop) {
  const QelInt category = QelResourceManagerLogCategory_();
  if (QelVideoSourceConstraintsHasMinPixelRate(source) &&
      pr100 < static_cast<QelUint64>(QelVideoSourceConstraintsGetMinPixelRate(source)) * 100) {
    QEL_LOG(QEL_LOGLEVEL_Debug, category, "Pixel rate (%u) < Min pixel rate (%u). Ignoring.",
            SolverSaturate32(pr100 / 100), QelVideoSourceConstraintsGetMinPixelRate(source));
    return false;
  }
  if (QelVideoSourceConstraintsHasMaxPixelRate(source) &&
      pr100 > static_cast<QelUint64>(QelVideoSourceConstraintsGetMaxPixelRate(source)) * 100) {
    QEL_LOG(QEL_LOGLEVEL_Debug, category, "Pixel rate (%u) > Max pixel rate (%u). Ignoring.",
            SolverSaturate32(pr100 / 100), QelVideoSourceConstraintsGetMaxPixelRate(source));
    return false;
  }
  const struct {
    bool present;
    bool failed;
    const char* message;
    QelUint value;
    QelUint limit;
  } tests[] = {
      {QelVideoSourceConstraintsHasMinWidth(source), crop->croppedWidth < QelVideoSourceConstraintsGetMinWidth(source),
       "Width (%u) < Min width (%u). Ignoring.", crop->croppedWidth, QelVideoSourceConstraintsGetMinWidth(source)},
      {QelVideoSourceConstraintsHasMaxWidth(source), crop->croppedWidth > QelVideoSourceConstraintsGetMaxWidth(source),
       "Width (%u) > Max width (%u). Ignoring.", crop->croppedWidth, QelVideoSourceConstraintsGetMaxWidth(source)},
      {QelVideoSourceConstraintsHasMinHeight(source),
       crop->croppedHeight < QelVideoSourceConstraintsGetMinHeight(source), "Height (%u) < Min height (%u). Ignoring.",
       crop->croppedHeight, QelVideoSourceConstraintsGetMinHeight(source)},
      {QelVideoSourceConstraintsHasMaxHeight(source),
       crop->croppedHeight > QelVideoSourceConstraintsGetMaxHeight(source), "Height (%u) > Max height(%u). Ignoring.",
       crop->croppedHeight, QelVideoSourceConstraintsGetMaxHeight(source)},
  };
  for (const auto& test : tests) {
    if (test.present && test.failed) {
      QEL_LOG(QEL_LOGLEVEL_Debug, category, test.message, test.value, test.limit);
      return false;
    }
  }
  return true;
}

struct SolverChoice {
  const QelOperatingPoint* best = nullptr;
  QelInt bestScore[5] = {0, 0, 0, 0, 0};
  const QelOperatingPoint* fallback = nullptr;
};

struct SolverTarget {
  QelUint hTarget;
  QelUint fTarget;
  QelUint heightLimit;
  bool favourFrameRate;
};

void SolverScoreCandidates(const QelVector_QelOperatingPoint* candidates, const QelVideoSourceConstraints* source,
                           const QelResourceManagerCodecParameters* codec, QelUint64 allocation,
                           const SolverTarget* target, SolverChoice* choice) {
  const QelInt category = QelResourceManagerLogCategory_();
  const QelUint minFps100 = codec->minFrameRate * 100;
  const QelUint maxFps100 = codec->maxFrameRate * 100;
  for (const QelOperatingPoint* point = candidates->begin; point != candidates->end; ++point) {
    const QelUint fps100 = SolverFps100(point->frameInterval);
    SolverCandidateCheck crop;
    if (!SolverPassesLimits(source, point, fps100, &crop)) continue;
    if (choice->fallback == nullptr) choice->fallback = point;
    const QelUint64 area = static_cast<QelUint64>(crop.croppedWidth) * crop.croppedHeight;
    const QelUint64 areaPercent = area * 100 / (static_cast<QelUint64>(point->width) * point->height);
    const QelUint64 pr100 = static_cast<QelUint64>(fps100) * area;
    if (!SolverPassesSizeAndRate(source, pr100, &crop)) continue;
    const QelUint64 maxPossible100 = SolverSaturate64(static_cast<unsigned __int128>(allocation) * 100 / area);
    if (maxPossible100 == 0) {
      QEL_LOG(QEL_LOGLEVEL_Debug, category, "Invalid max possible frame rate %llu for resolution %ux%u. Ignoring.",
              0ull, point->width, point->height);
      continue;
    }
    if (maxPossible100 < fps100) {
      QEL_LOG(QEL_LOGLEVEL_Debug, category,
              "Max possible frame rate (%llu) < sampling rate (%u) for resolution %ux%u. Ignoring.",
              static_cast<unsigned long long>(maxPossible100 / 100), fps100 / 100, point->width, point->height);
      continue;
    }
    const QelUint hPos = QelResourceManagerPosition(codec->minLadderHeight, target->heightLimit, crop.croppedHeight);
    const QelUint fPos = QelResourceManagerPosition(minFps100, maxFps100, fps100);
    const QelInt64 hDistance = static_cast<QelInt64>(target->hTarget) - hPos;
    const QelInt64 fDistance = static_cast<QelInt64>(target->fTarget) - fPos;
    const QelInt64 closeness =
        200 - (hDistance < 0 ? -hDistance : hDistance) - (fDistance < 0 ? -fDistance : fDistance);
    const QelInt score[5] = {
        areaPercent >= 65 ? 1 : 0,
        static_cast<QelInt>(target->favourFrameRate ? fps100 : area),
        static_cast<QelInt>(target->favourFrameRate ? area : fps100),
        static_cast<QelInt>(closeness < INT32_MIN ? INT32_MIN : closeness),
        static_cast<QelInt>(areaPercent),
    };
    QEL_LOG(QEL_LOGLEVEL_Debug, category, "Score for capability(%ux%u @ %u.%u)= {%d, %d, %d, %d, %d}", point->width,
            point->height, fps100 / 100, fps100 % 100, score[0], score[1], score[2], score[3], score[4]);
    if (choice->best == nullptr || QelResourceManagerLexicographicLessInt(choice->bestScore, score, 5)) {
      choice->best = point;
      for (int i = 0; i < 5; ++i) choice->bestScore[i] = score[i];
    }
  }
}

bool SolverIsCamera(QelResourceManager* manager, const QelString* sourceId) {
  return manager == nullptr || QelResourceManagerGetSourceType(manager, sourceId) == QEL_SOURCETYPE_InteractiveVideo;
}

struct SolverEncoding {
  QelUint64 budget;  // the encoder's share of the processor, pixels per second
  QelUint cores;
  const QelResourceManagerCodecParameters* codec;
  const QelResourceManagerConstraints* set;
};

bool SolverBuildMode(const QelVideoSourceConstraints* source, const QelResourceManagerConstraints* set,
                     QelVideoOperatingMode* mode, QelAllocator* allocator) {
  if (QelVideoSourceConstraintsHasOperatingMode(source)) {
    QelVideoOperatingModeConstructCopy(mode, &source->operatingMode);
    return true;
  }
  const QelProcessorInfo* info = set->processorInfo;
  const QelUint complexity = info != nullptr && info->architecture == QEL_PROCESSORARCHITECTURE_Arm ? 0 : 2;
  const QelUint scalability = set->defaultModeFlag != 0 ? 0 : 2;
  return QelVideoOperatingModeConstruct(mode, complexity, 1, scalability, allocator) != nullptr;
}

void SolverAppend(QelVector_QelVideoSourceConfiguration* out, const QelVideoSourceConstraints* source,
                  const QelOperatingPoint* point, const QelVideoOperatingMode* mode, QelUint threads, QelUint bitrate,
                  bool active) {
  QelVideoSourceConfiguration configuration;
  const QelUint values[5] = {threads, bitrate, 0, active ? 1u : 0u, source->sourceTag};
  if (QelVideoSourceConfigurationConstruct(&configuration, &source->sourceId, point, mode, values) == nullptr) return;
  (void)QelVector_QelVideoSourceConfigurationPushBack(out, &configuration);  // dropped without memory
  QelVideoSourceConfigurationDestruct(&configuration);
}

void SolverAppendInvalid(QelVector_QelVideoSourceConfiguration* out, const QelVideoSourceConstraints* source) {
  QelVideoOperatingMode mode;
  if (QelVideoOperatingModeConstruct(&mode, 0, 0, 0, source->sourceId.allocator) == nullptr) return;
  const QelOperatingPoint point{0, 0, QEL_INVALID_FRAME_INTERVAL};
  SolverAppend(out, source, &point, &mode, 1, 0, false);
  QelVideoOperatingModeDestruct(&mode);
  QEL_LOG(QEL_LOGLEVEL_Info, QelResourceManagerLogCategory_(), "Video source Id %s does not have valid capability",
          QelStringCStr(&source->sourceId));
}

void SolverAppendChosen(QelVector_QelVideoSourceConfiguration* out, const QelVideoSourceConstraints* source,
                        const QelOperatingPoint* point, const SolverEncoding* encoding, bool limitToCores) {
  const QelUint64 fps = SolverFps100(point->frameInterval) / 100;
  const QelUint64 pixelRate = fps * point->height * point->width;
  QelUint threads = QelResourceManagerComputeEncoderThreads(pixelRate, encoding->budget, encoding->cores);
  if (limitToCores && threads > encoding->cores && encoding->cores > 0) threads = encoding->cores;
  const QelUint pixelsPerBit = encoding->codec->pixelsPerBit != 0 ? encoding->codec->pixelsPerBit : 1;
  const QelUint bitrate = SolverSaturate32(pixelRate / pixelsPerBit);
  QelVideoOperatingMode mode;
  if (!SolverBuildMode(source, encoding->set, &mode, source->sourceId.allocator)) return;
  SolverAppend(out, source, point, &mode, threads, bitrate, true);
  QelVideoOperatingModeDestruct(&mode);
  QEL_LOG(QEL_LOGLEVEL_Debug, QelResourceManagerLogCategory_(),
          "Selected config for video source Id %s: Resolution: %ux%u @ %u. Num enc threads: %u",
          QelStringCStr(&source->sourceId), point->width, point->height,
          static_cast<QelUint>(kSolverNsPerSecond / point->frameInterval), threads);
}

// Non-camera sources keep their first usable size and run as fast as their
// allocation allows, within their limit and the ladder's fastest rate.
bool SolverChooseFallback(QelVector_QelVideoSourceConfiguration* out, const QelVideoSourceConstraints* source,
                          const QelVector_QelOperatingPoint* candidates, const QelOperatingPoint* fallback,
                          QelUint64 allocation, const SolverEncoding* encoding) {
  if (fallback == nullptr || allocation == 0) return false;
  const unsigned __int128 product =
      static_cast<unsigned __int128>(fallback->width) * fallback->height * kSolverNsPerSecond / allocation;
  QelInt64 interval = product > static_cast<unsigned __int128>(QEL_INVALID_FRAME_INTERVAL - 1)
                          ? QEL_INVALID_FRAME_INTERVAL - 1
                          : static_cast<QelInt64>(product);
  if (QelVideoSourceConstraintsHasMinFrameInterval(source) &&
      interval < QelVideoSourceConstraintsGetMinFrameInterval(source)) {
    interval = QelVideoSourceConstraintsGetMinFrameInterval(source);
  }
  const QelUint maxRate = encoding->codec->maxFrameRate != 0 ? encoding->codec->maxFrameRate : 1;
  if (interval < kSolverNsPerSecond / maxRate) interval = kSolverNsPerSecond / maxRate;
  // Never faster than the source delivers at that size: a screen offering 10
  // frames a second is not asked for 30.
  QelInt64 shortest = QEL_INVALID_FRAME_INTERVAL;
  for (const QelOperatingPoint* p = candidates->begin; p != candidates->end; ++p) {
    if (p->width == fallback->width && p->height == fallback->height && p->frameInterval > 0 &&
        p->frameInterval < shortest) {
      shortest = p->frameInterval;
    }
  }
  if (interval < shortest) interval = shortest;
  const QelOperatingPoint point{fallback->width, fallback->height, interval};
  SolverAppendChosen(out, source, &point, encoding, true);
  return true;
}

}  // namespace

QelUint QelResourceManagerComputeEncoderThreads(QelUint64 pixelRate, QelUint64 encodeBudget, QelUint cores) {
  const QelUint64 perCore = cores != 0 ? encodeBudget / cores : encodeBudget;
  if (perCore == 0) return kSolverMaxThreads;  // no measure of a core: every thread allowed
  const float threads = static_cast<float>(pixelRate) * 0.8f / static_cast<float>(perCore) + 1.0f;
  return threads >= kSolverMaxThreads ? kSolverMaxThreads : static_cast<QelUint>(threads);
}

void QelResourceManagerGetSourceCandidates(const QelResourceManagerConstraints* set,
                                           const QelResourceManagerConfig* config,
                                           const QelVideoSourceConstraints* source, QelVector_QelOperatingPoint* out) {
  if (QelVideoSourceConstraintsHasCapabilities(source)) {
    QelVideoSourceConstraintsGetOperatingPoints(source, config->codec.frameRateStepNumerator,
                                                config->codec.frameRateStepDenominator, out);
    return;
  }
  const bool hasAspect = QelVideoSourceConstraintsHasAspectWidth(source);
  (void)QelResourceManagerConstraintsGetLadder(set, hasAspect ? QelVideoSourceConstraintsGetAspectWidth(source) : 0,
                                               hasAspect ? QelVideoSourceConstraintsGetAspectHeight(source) : 0, out);
}

QelBool QelVideoSourceConstraintsAdmits(const QelVideoSourceConstraints* s, const QelOperatingPoint* p) {
  return !((QelVideoSourceConstraintsHasMaxWidth(s) && p->width > QelVideoSourceConstraintsGetMaxWidth(s)) ||
           (QelVideoSourceConstraintsHasMinWidth(s) && p->width < QelVideoSourceConstraintsGetMinWidth(s)) ||
           (QelVideoSourceConstraintsHasMaxHeight(s) && p->height > QelVideoSourceConstraintsGetMaxHeight(s)) ||
           (QelVideoSourceConstraintsHasMinHeight(s) && p->height < QelVideoSourceConstraintsGetMinHeight(s)) ||
           (QelVideoSourceConstraintsHasMinFrameInterval(s) &&
            p->frameInterval < QelVideoSourceConstraintsGetMinFrameInterval(s)) ||
           (QelVideoSourceConstraintsHasMaxFrameInterval(s) &&
            p->frameInterval > QelVideoSourceConstraintsGetMaxFrameInterval(s)));
}

QelUint QelResourceManagerGetSharePreference(const QelVideoSourceConstraints* source) {
  const QelUint preference = QelVideoSourceConstraintsGetPreference(source);
  return preference == 0 || preference > 10 ? 5 : preference;
}

void QelResourceManagerComputeTargetOperatingPoint(QelUint64 allocation, QelUint minLadderHeight, QelUint heightLimit,
                                                   QelBool favourFrameRate, QelUint level, QelUint half,
                                                   const QelResourceManagerConfig* config, QelUint* width,
                                                   QelUint* height, QelInt64* frameInterval) {
  const QelResourceManagerCodecParameters* codec = &config->codec;
  const QelUint64 budget100 = SolverSaturate64(static_cast<unsigned __int128>(allocation) * 100);
  const QelUint minFps100 = codec->minFrameRate * 100;
  const QelUint maxFps100 = codec->maxFrameRate * 100;
  QelUint64 f = minFps100;
  QelUint64 h = minLadderHeight;
  for (QelUint g = minFps100; g <= maxFps100; ++g) {
    QelUint64 hg = minLadderHeight;
    if (heightLimit != minLadderHeight) {
      hg = minLadderHeight + static_cast<QelUint64>(heightLimit - minLadderHeight) *
                                 QelResourceManagerPosition(minFps100, maxFps100, g) * 100 / 10000;
    }
    if (SolverArea(codec, hg) * g > budget100) break;
    f = g;
    h = hg;
  }
  QelUint64 targetF = f;
  QelUint64 targetH = h;
  if (level != 0 && half != 0) {
    const QelUint64 step = codec->ladderHeightStep != 0 ? codec->ladderHeightStep : 1;
    if (favourFrameRate) {
      const QelUint64 f2 = f + (maxFps100 - f) * level / half;
      for (QelInt64 hh = static_cast<QelInt64>(h); hh >= static_cast<QelInt64>(minLadderHeight);
           hh -= static_cast<QelInt64>(step)) {
        if (SolverArea(codec, static_cast<QelUint64>(hh)) * f2 < budget100) {
          targetF = f2;
          targetH = static_cast<QelUint64>(hh);
          break;
        }
      }
    } else {
      const QelUint64 f2 = f - (f - minFps100) * level / half;
      for (QelUint64 hh = h; hh <= heightLimit; hh += step) {
        if (SolverArea(codec, hh) * f2 > budget100) break;
        targetF = f2;
        targetH = hh;
      }
    }
  }
  *width = SolverSaturate32(static_cast<QelUint64>(codec->aspectWidth) * targetH / codec->aspectHeight);
  *height = SolverSaturate32(targetH);
  *frameInterval = kSolverNsPerHundredth / static_cast<QelInt64>(targetF == 0 ? 1 : targetF);
}

QelBool QelResourceManagerProcessVideoSourceConstraints(QelResourceManager* manager,
                                                        const QelResourceManagerConstraints* set,
                                                        const QelResourceManagerConfig* config,
                                                        QelUint64 encodePixelRate,
                                                        QelVector_QelVideoSourceConfiguration* out) {
  const QelVector_QelVideoSourceConstraints* sources = &set->videoSources;
  if (sources->begin == sources->end) return true;
  QelUint64 sumPreference = 0;
  for (const QelVideoSourceConstraints* s = sources->begin; s != sources->end; ++s) {
    sumPreference += QelResourceManagerGetSharePreference(s);
  }
  const QelResourceManagerCodecParameters* codec = &config->codec;
  const QelUint score =
      set->processorInfo != nullptr ? QelResourceManagerGetCpuScore(set->processorInfo) : QEL_CPU_SCORE_DEFAULT;
  const QelUint64 encoderShare = QelResourceManagerConstraintsHasCpuShares(set) ? set->cpuShares[0] : 45;
  const SolverEncoding encoding{
      SolverSaturate64(static_cast<unsigned __int128>(score) * codec->encodePixelRateFactor * encoderShare / 100),
      set->processorInfo != nullptr ? set->processorInfo->logicalCores : 1, codec, set};
  bool allUsable = true;
  for (const QelVideoSourceConstraints* source = sources->begin; source != sources->end; ++source) {
    QelVector_QelOperatingPoint candidates;
    QelVector_QelOperatingPointConstructDefault(&candidates, set->allocator);
    QelResourceManagerGetSourceCandidates(set, config, source, &candidates);
    const QelUint64 allocation = SolverSaturate64(static_cast<unsigned __int128>(encodePixelRate) *
                                                  QelResourceManagerGetSharePreference(source) / sumPreference);
    QEL_LOG(QEL_LOGLEVEL_Debug, QelResourceManagerLogCategory_(), "Pixel rate allocation for source %s: %llu",
            QelStringCStr(&source->sourceId), static_cast<unsigned long long>(allocation));
    const SolverTradeoff tradeoff = SolverGetTradeoff(source);
    const QelUint heightLimit = QelResourceManagerComputeHeightLimit(allocation, codec);
    QelUint targetWidth = 0;
    QelUint targetHeight = 0;
    QelInt64 targetInterval = 0;
    QelResourceManagerComputeTargetOperatingPoint(allocation, codec->minLadderHeight, heightLimit,
                                                  tradeoff.favourFrameRate, tradeoff.level, tradeoff.half, config,
                                                  &targetWidth, &targetHeight, &targetInterval);
    const SolverTarget target{
        QelResourceManagerPosition(codec->minLadderHeight, heightLimit, targetHeight),
        QelResourceManagerPosition(codec->minFrameRate * 100, codec->maxFrameRate * 100, SolverFps100(targetInterval)),
        heightLimit, tradeoff.favourFrameRate};
    SolverChoice choice;
    SolverScoreCandidates(&candidates, source, codec, allocation, &target, &choice);
    bool usable;
    if (!SolverIsCamera(manager, &source->sourceId)) {
      usable = SolverChooseFallback(out, source, &candidates, choice.fallback, allocation, &encoding);
    } else {
      usable = choice.best != nullptr;
      if (usable) SolverAppendChosen(out, source, choice.best, &encoding, false);
    }
    if (!usable) {
      SolverAppendInvalid(out, source);
      allUsable = false;
    }
    QelVector_QelOperatingPointDestruct(&candidates);
  }
  return allUsable;
}
