// Building an encoder configuration for an operating mode and switching it to
// another: the layer count and temporal mode, one of three presets by
// complexity and bitrate, then the rules of a Low bitrate and of each layer.
#include "CodecConfig/Private/QelH264EncoderConfigPrivate.h"
#include "CodecConfig/QelH264EncoderConfig.h"
#include "CodecConfig/QelH264EncoderConfigDefaults.h"
#include "CodecConfig/QelVideoPreFilterConfig.h"
#include "Os/QelLog.h"

#include <algorithm>
#include <initializer_list>

using namespace qel::codecconfig;

namespace {

constexpr QelUint kModeLow = QEL_VIDEOOPERATINGMODELEVEL_Low;
constexpr QelUint kModeMed = QEL_VIDEOOPERATINGMODELEVEL_Med;
constexpr QelUint kModeHigh = QEL_VIDEOOPERATINGMODELEVEL_High;

// The levels, each clamped to High so that every rule stays in its tables.
struct ModeLevels {
  QelUint complexity, bitrate, scalability;
};

ModeLevels ModeLevelsOf(const QelVideoOperatingMode* mode) {
  return {ClampedLevel(*QelVideoOperatingModeGetComplexity(mode)), ClampedLevel(*QelVideoOperatingModeGetBitrate(mode)),
          ClampedLevel(*QelVideoOperatingModeGetScalability(mode))};
}

const char* ModeLevelName(QelUint level) { return level <= kModeHigh ? QelVideoOperatingModeLevelToCStr(level) : "??"; }

// One temporal-layer entry of a preset.
struct ModePresetEntry {
  QelVideoIntraSkipMode intraSkipMode;
  QelVideoIntraCodingMode intraCodingMode;
  QelVideoMeAccuracyMode accuracyMode;
  QelUint searchRange;
  QelBool earlySkip, coefficientZeroing, try16x16Me, try8x8Me, try4x4Me;
  QelUint hierarchicalSearchRange;
};

// Preset by 3 x complexity + bitrate.
constexpr QelUint kModePresetOf[9] = {1, 0, 0, 2, 1, 1, 2, 2, 2};
constexpr QelUint kModePresetLayers = 3;
constexpr QelUint kModePresetQualityLayers = 2;
constexpr QelUint kModePresetEntries = 4;

bool ModePresetPreprocess(QelUint preset) { return preset != 0; }

QelVideoEntropyCodingMode ModePresetEntropy(QelUint preset, QelUint d, QelUint q) {
  const bool cabac = preset == 2 && (d > 0 || q == 1);
  return cabac ? QEL_VIDEOENTROPYCODINGMODE_Cabac : QEL_VIDEOENTROPYCODINGMODE_Cavlc;
}

ModePresetEntry ModePresetEntryOf(QelUint preset, QelUint d, QelUint e) {
  ModePresetEntry entry{};
  const bool zeroing = e >= 2;
  const bool base = d == 0;
  switch (preset) {
    case 0:
      entry = {e < 2 ? QEL_VIDEOINTRASKIPMODE_Average : QEL_VIDEOINTRASKIPMODE_Fast,
               QEL_VIDEOINTRACODINGMODE_Fast,
               e < 2 ? QEL_VIDEOMEACCURACYMODE_QtrPel : QEL_VIDEOMEACCURACYMODE_IntPel,
               e < 2 ? 16u : 1u,
               true,
               zeroing,
               base,
               e < 2,
               false,
               4};
      break;
    case 1:
      entry = {e < 2 ? QEL_VIDEOINTRASKIPMODE_Slowest : QEL_VIDEOINTRASKIPMODE_Average,
               QEL_VIDEOINTRACODINGMODE_Fast,
               e < 3 ? QEL_VIDEOMEACCURACYMODE_QtrPel : QEL_VIDEOMEACCURACYMODE_HalPel,
               e < 2 ? 16u : 8u,
               true,
               zeroing,
               base,
               true,
               false,
               4};
      break;
    default:
      entry = {QEL_VIDEOINTRASKIPMODE_Slowest,
               QEL_VIDEOINTRACODINGMODE_Full,
               QEL_VIDEOMEACCURACYMODE_QtrPel,
               e < 2 ? 16u : 8u,
               false,
               zeroing,
               true,
               true,
               base,
               8};
      break;
  }
  return entry;
}

// The preset's motion search on one temporal layer; the members the preset
// does not name keep their values.
void ModeApplyEntry(QelVideoEncoderTemporalLayerConfig* temporal, const ModePresetEntry& entry) {
  QelVideoEncoderTemporalLayerConfigSetIntraSkipMode(temporal, entry.intraSkipMode);
  QelVideoEncoderTemporalLayerConfigSetIntraCodingMode(temporal, entry.intraCodingMode);
  QelVideoMeConfig* me = QelVideoEncoderTemporalLayerConfigGetWritableMeConfig(temporal);
  if (me != nullptr) {
    QelVideoMeConfigSetMethod(me, QEL_VIDEOMEMETHOD_Hierarchical);
    QelVideoMeConfigSetAccuracyMode(me, entry.accuracyMode);
    QelVideoMeConfigSetSearchRangeX(me, entry.searchRange);
    QelVideoMeConfigSetSearchRangeY(me, entry.searchRange);
    QelVideoMeConfigSetEarlyExit(me, false);
    QelVideoMeConfigSetNonSquareBlockMode(me, QEL_VIDEOMENONSQUAREBLOCKMODE_None);
    QelVideoMeConfigSetEarlySkip(me, entry.earlySkip);
    QelVideoMeConfigSetBackgroundMe(me, false);
    QelVideoMeConfigSetCoefficientZeroing(me, entry.coefficientZeroing);
    QelVideoMeConfigSetTry16x16Me(me, entry.try16x16Me);
    QelVideoMeConfigSetTry8x8Me(me, entry.try8x8Me);
    QelVideoMeConfigSetTry4x4Me(me, entry.try4x4Me);
    QelVideoMeConfigSetMaxNumberOfReferenceFrames(me, 1);
    QelVideoMeConfigSetSingleSubpelSearch(me, true);
  }
  QelVideoHierarchicalMeConfig* hierarchical =
      QelVideoEncoderTemporalLayerConfigGetWritableHierarchicalMeConfig(temporal);
  if (hierarchical != nullptr) {
    QelVideoHierarchicalMeConfigSetSparseX(hierarchical, 2);
    QelVideoHierarchicalMeConfigSetSparseY(hierarchical, 2);
    QelVideoHierarchicalMeConfigSetSrX(hierarchical, entry.hierarchicalSearchRange);
    QelVideoHierarchicalMeConfigSetSrY(hierarchical, entry.hierarchicalSearchRange);
    QelVideoHierarchicalMeConfigSetNumLayers(hierarchical, 2);
    QelVideoHierarchicalMeConfigSetBlkSize(hierarchical, 4);
  }
}

// The highest temporal layers always take the highest entries.
QelUint ModeEntryOfTemporalLayer(QelUint t, QelUint temporalLayers) {
  return t == 0 ? 0 : t + kModePresetEntries - temporalLayers;
}

void ModeApplyPreset(QelH264EncoderConfig* config, QelUint preset) {
  const QelUint temporalLayers = QelH264EncoderConfigCheckTemporalMode(*QelH264EncoderConfigGetTemporalMode(config));
  QelH264EncoderConfigSetAgeBasedEncodingMode(config, QEL_VIDEOAGEBASEDENCODINGMODE_DropFrames);
  QelH264EncoderConfigSetPreprocess(config, ModePresetPreprocess(preset));
  const QelUint layers = std::min(DependencyLayersHeld(config), kModePresetLayers);
  for (QelUint d = 0; d < layers; ++d) {
    // A copy that cannot be made leaves that layer as it was.
    QelVideoEncoderDependencyLayerConfig* layer = DependencyLayerAt(config, d);
    if (layer == nullptr) continue;
    const QelUint qualities = std::min(QualityLayersHeld(layer), kModePresetQualityLayers);
    for (QelUint q = 0; q < qualities; ++q) {
      QelVideoEncoderQualityLayerConfig* quality = QualityLayerAt(layer, q);
      if (quality != nullptr)
        QelVideoEncoderQualityLayerConfigSetEntropyCodingMode(quality, ModePresetEntropy(preset, d, q));
    }
    for (QelUint t = 0; t < temporalLayers; ++t) {
      QelVideoEncoderTemporalLayerConfig* temporal = TemporalLayerAt(layer, t);
      if (temporal == nullptr) break;
      ModeApplyEntry(temporal, ModePresetEntryOf(preset, d, ModeEntryOfTemporalLayer(t, temporalLayers)));
    }
  }
  QelH264EncoderConfigUpdateProfiles(config);
}

// The rules of the first quality layer of dependency layer d.
void ModeApplyQualityRules(QelVideoEncoderDependencyLayerConfig* layer, QelUint d, QelUint layers,
                           QelUint temporalLayers, const ModeLevels& m) {
  if (layer == nullptr) return;
  const bool lowRate = m.bitrate == kModeLow;
  QelVideoEncoderQualityLayerConfig* quality = QualityLayerAt(layer, 0);
  if (quality != nullptr) {
    const bool cabac = d == 0 ? m.complexity != kModeLow && lowRate && m.scalability != kModeHigh
                              : m.complexity == kModeHigh && m.scalability != kModeLow;
    QelVideoEncoderQualityLayerConfigSetEntropyCodingMode(
        quality, cabac ? QEL_VIDEOENTROPYCODINGMODE_Cabac : QEL_VIDEOENTROPYCODINGMODE_Cavlc);
    const bool transform8x8 = (d + 1 == layers && m.scalability != kModeLow) || (lowRate && m.scalability != kModeHigh);
    QelVideoEncoderQualityLayerConfigSetTransformSelection(
        quality, transform8x8 ? QEL_VIDEOTRANSFORMSELECTION_8x8Only : QEL_VIDEOTRANSFORMSELECTION_4x4Only);
    QelVideoRateController* controller = QelVideoEncoderQualityLayerConfigGetWritableRateController(quality);
    if (controller != nullptr) {
      constexpr QelUint kLowRateQpMax[] = {44, 43, 42};
      // A range the controller refuses leaves its quantisers as they were.
      QelH264EncoderConfigSetRcQps(controller, *QelVideoRateControllerGetQpInit(controller), lowRate ? 20 : 15,
                                   lowRate ? kLowRateQpMax[m.complexity] : 37);
    }
    QelVideoNewBlockQualityEnhancer* enhancer =
        QelVideoEncoderQualityLayerConfigGetWritableNewBlockQualityEnhancer(quality);
    if (enhancer != nullptr) {
      QelVideoNewBlockQualityEnhancerSetQpDelta(enhancer, lowRate ? 0 : 100);
      QelVideoNewBlockQualityEnhancerSetThresh(enhancer, lowRate ? 0 : 16);
      QelVideoNewBlockQualityEnhancerSetEnable(enhancer, !lowRate);
    }
  }
  const bool backgroundMe = m.complexity == kModeHigh && lowRate;
  for (QelUint t = 0; t < temporalLayers; ++t) {
    QelVideoEncoderTemporalLayerConfig* temporal = TemporalLayerAt(layer, t);
    QelVideoMeConfig* me =
        temporal != nullptr ? QelVideoEncoderTemporalLayerConfigGetWritableMeConfig(temporal) : nullptr;
    if (me == nullptr) break;
    QelVideoMeConfigSetBackgroundMe(me, backgroundMe);
    QelVideoMeConfigSetEarlySkip(me, !backgroundMe);
    QelVideoMeConfigSetCoefficientZeroing(me, t > 1 || (lowRate && m.scalability == kModeLow));
  }
}

bool ModeSetTable(QelVector_QelUint* table, std::initializer_list<QelUint> values) {
  if (table == nullptr) return false;
  QelVector_QelUintClear(table);
  for (QelUint value : values) {
    if (!QelVector_QelUintPushBack(table, &value)) return false;
  }
  return true;
}

// The encoder-wide rules: filters, decoding loop, deblocking, background
// refresh and graceful degradation.
void ModeApplyEncoderRules(QelH264EncoderConfig* config, QelUint layers, const ModeLevels& m) {
  const bool lowRate = m.bitrate == kModeLow;
  QelH264EncoderConfigSetSpatialFilter(config, lowRate ? QEL_SPATIALFILTER_Level1 : QEL_SPATIALFILTER_None);
  QelH264EncoderConfigSetDecodingLoopMode(
      config, lowRate || layers == 1 ? QEL_VIDEODECODINGLOOPMODE_AllDouble : QEL_VIDEODECODINGLOOPMODE_NonRSingle);
  QelH264EncoderConfigSetDeblocking(config, m.complexity == kModeHigh && lowRate
                                                ? QEL_VIDEODEBLOCKING_Always3
                                                : QEL_VIDEODEBLOCKING_NormalWithMismatchOnNonTl0);
  QelVideoBackgroundRefresh* refresh = QelH264EncoderConfigGetWritableBackgroundRefresh(config);
  if (refresh != nullptr) {
    QelVideoBackgroundRefreshSetFlatBackgroundCleanup(refresh, true);
    QelVideoBackgroundRefreshSetQpStep(refresh, lowRate ? 0 : 1);
  }
  QelDynamicRange* range = QelH264EncoderConfigGetWritableDynamicRange(config);
  if (range != nullptr) {
    QelDynamicRangeSetOffsetY(range, 0);
    QelDynamicRangeSetBase128SlopeY(range, lowRate ? 115 : 0);
    QelDynamicRangeSetMinY(range, 0);
    QelDynamicRangeSetMaxY(range, lowRate ? 255 : 0);
  }
  QelTemporalFilter* filter = QelH264EncoderConfigGetWritableTemporalFilter(config);
  if (filter != nullptr) {
    QelTemporalFilterSetLumaThresholdNonBackground(filter, lowRate ? 5 : 2);
    QelTemporalFilterSetChromaThresholdNonBackground(filter, lowRate ? 5 : 2);
  }
  QelVideoGracefulDegradationConfig* degradation = QelH264EncoderConfigGetWritableGracefulDegradation(config);
  if (degradation != nullptr) {
    QelVideoGracefulDegradationConfigSetLowestTemporalLevel(degradation, m.bitrate == kModeMed ? 3 : 2);
    if (lowRate) {
      ModeSetTable(QelVideoGracefulDegradationConfigGetWritableTblDropOneLevelQpThreshold(degradation),
                   {42, 42, 43, 44});
      ModeSetTable(QelVideoGracefulDegradationConfigGetWritableTblDropTwoLevelsQpThreshold(degradation),
                   {45, 45, 47, 49});
      ModeSetTable(QelVideoGracefulDegradationConfigGetWritableTblQpLowerThreshold(degradation), {34, 34, 34, 34});
    } else {
      ModeSetTable(QelVideoGracefulDegradationConfigGetWritableTblDropOneLevelQpThreshold(degradation),
                   {37, 37, 39, 40});
      ModeSetTable(QelVideoGracefulDegradationConfigGetWritableTblDropTwoLevelsQpThreshold(degradation),
                   {44, 44, 46, 48});
      ModeSetTable(QelVideoGracefulDegradationConfigGetWritableTblQpLowerThreshold(degradation), {30, 30, 30, 30});
    }
  }
}

// The sub-records of a new configuration, released when it is built.
struct ModeParts {
  QelTemporalFilter filter{};
  QelDynamicRange range{};
  QelVideoBackgroundRefresh refresh{};
  QelVideoGracefulDegradationConfig degradation{};
  QelVideoAdaptiveFrameRateConfig adaptive{};
  QelVector_QelVideoEncoderDependencyLayerConfig layers{};

  ~ModeParts() {
    QelTemporalFilterDestruct(&filter);
    QelDynamicRangeDestruct(&range);
    QelVideoBackgroundRefreshDestruct(&refresh);
    QelVideoGracefulDegradationConfigDestruct(&degradation);
    QelVideoAdaptiveFrameRateConfigDestruct(&adaptive);
    if (layers.allocator != nullptr) QelVector_QelVideoEncoderDependencyLayerConfigDestruct(&layers);
  }

  bool Build(QelUint layerCount, QelAllocator* allocator) {
    if (QelTemporalFilterConstructStandard(&filter, allocator) == nullptr ||
        QelDynamicRangeConstructStandard(&range, allocator) == nullptr ||
        QelH264EncoderConfigDefaultBackgroundRefinement(&refresh, allocator) == nullptr ||
        QelH264EncoderConfigDefaultGd(&degradation, allocator) == nullptr ||
        QelH264EncoderConfigDefaultAfr(&adaptive, allocator) == nullptr) {
      return false;
    }
    QelVector_QelVideoEncoderDependencyLayerConfigConstructDefault(&layers, allocator);
    AppendDefaultDependencyLayers(&layers, layerCount, allocator, true);
    return QelVector_QelVideoEncoderDependencyLayerConfigSize(&layers) == layerCount;
  }
};

QelH264EncoderConfig* ModeConstructWithLevels(QelH264EncoderConfig* config, QelUint complexity, QelUint bitrate,
                                              QelUint scalability, QelAllocator* allocator) {
  QelVideoOperatingMode mode;
  if (QelVideoOperatingModeConstruct(&mode, complexity, bitrate, scalability, allocator) == nullptr) return nullptr;
  QelH264EncoderConfig* built = QelH264EncoderConfigConstructFromOperatingMode(config, &mode, allocator);
  QelVideoOperatingModeDestruct(&mode);
  return built;
}

}  // namespace

QelH264EncoderConfig* QelH264EncoderConfigConstructFromOperatingMode(QelH264EncoderConfig* config,
                                                                     const QelVideoOperatingMode* mode,
                                                                     QelAllocator* allocator) {
  if (config == nullptr || mode == nullptr || QelVideoOperatingModeGetComplexity(mode) == nullptr) return nullptr;
  const ModeLevels m = ModeLevelsOf(mode);
  const QelUint layers = LayerCountOfLevels(m.bitrate, m.scalability);
  ModeParts parts;
  if (!parts.Build(layers, allocator)) return nullptr;
  if (QelH264EncoderConfigConstruct(
          config, mode, true, 1, 352, 288, 1, 1, false, true, QEL_VIDEODECODINGLOOPMODE_AllSingle, false, false, false,
          1, 2, QEL_VIDEODEBLOCKING_NormalWithMismatchOnNonTl0, &parts.filter, &parts.refresh, true,
          QEL_VIDEOAGEBASEDENCODINGMODE_DropFrames, 4, 0, false, QEL_SPATIALFILTER_Adaptive, &parts.range,
          QEL_VIDEOEFFICIENTENHANCEMENTLAYERENCODINGMETHOD_Off, false, &parts.degradation, &parts.adaptive,
          QEL_VIDEOTEMPORALMODE_4, static_cast<QelUint16>(layers), &parts.layers, false, allocator) == nullptr) {
    return nullptr;
  }
  QelH264EncoderConfigSetOperatingMode(config, mode);
  return config;
}

QelH264EncoderConfig* QelH264EncoderConfigConstructDefault(QelH264EncoderConfig* config, QelAllocator* allocator) {
  return ModeConstructWithLevels(config, kModeMed, kModeMed, kModeMed, allocator);
}

QelH264EncoderConfig* QelH264EncoderConfigConstructForScalability(QelH264EncoderConfig* config, QelUint selection,
                                                                  QelAllocator* allocator) {
  const QelUint scalability = selection == 1 ? kModeLow : selection == 3 ? kModeHigh : kModeMed;
  return ModeConstructWithLevels(config, kModeMed, kModeMed, scalability, allocator);
}

QelBool QelH264EncoderConfigSetOperatingMode(QelH264EncoderConfig* config, const QelVideoOperatingMode* mode) {
  if (config == nullptr || mode == nullptr || QelVideoOperatingModeGetComplexity(mode) == nullptr ||
      QelH264EncoderConfigGetNumDependencyLayers(config) == nullptr) {
    return true;
  }
  const ModeLevels m = ModeLevelsOf(mode);
  const QelUint layers = LayerCountOfLevels(m.bitrate, m.scalability);
  const QelVideoTemporalMode temporalMode = TemporalModeOfLevels(m.bitrate, m.scalability);
  const QelUint temporalLayers = QelH264EncoderConfigCheckTemporalMode(temporalMode);
  QEL_LOG(QEL_LOGLEVEL_Info, SettingsLog(), "Changing the operating mode to : %s complexity %s rate %s scalability",
          ModeLevelName(*QelVideoOperatingModeGetComplexity(mode)),
          ModeLevelName(*QelVideoOperatingModeGetBitrate(mode)),
          ModeLevelName(*QelVideoOperatingModeGetScalability(mode)));
  const QelUint preset = kModePresetOf[3 * m.complexity + m.bitrate];
  if (*QelH264EncoderConfigGetNumDependencyLayers(config) != layers) {
    QelVector_QelVideoEncoderDependencyLayerConfig* held =
        QelH264EncoderConfigGetWritableDependencyLayerConfigs(config);
    if (held != nullptr) {
      QelVector_QelVideoEncoderDependencyLayerConfigClear(held);
      AppendDefaultDependencyLayers(held, layers, QelH264EncoderConfigGetAllocator(config), true);
    }
  }
  QelH264EncoderConfigSetNumDependencyLayers(config, static_cast<QelUint16>(layers));
  QelH264EncoderConfigSetTemporalMode(config, temporalMode);
  ModeApplyPreset(config, preset);
  const QelUint held = DependencyLayersHeld(config);
  for (QelUint d = 0; d < held; ++d) {
    ModeApplyQualityRules(DependencyLayerAt(config, d), d, layers, temporalLayers, m);
  }
  ModeApplyEncoderRules(config, layers, m);
  QelH264EncoderConfigUpdateProfiles(config);
  QelH264EncoderConfigSetCurrentOperatingMode(config, mode);
  return true;
}
