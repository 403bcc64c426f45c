#include "CodecConfig/QelH264EncoderConfigDefaults.h"

#include "CodecConfig/Private/QelH264EncoderConfigPrivate.h"

#include <initializer_list>

namespace {

// A vector of the given numbers, or false (and nothing to release) when
// memory runs out.
bool DefaultsUints(QelVector_QelUint* vector, std::initializer_list<QelUint> values, QelAllocator* allocator) {
  QelVector_QelUintConstructDefault(vector, allocator);
  for (QelUint value : values) {
    if (!QelVector_QelUintPushBack(vector, &value)) {
      QelVector_QelUintDestruct(vector);
      return false;
    }
  }
  return true;
}

// The four temporal layers of the default dependency layer, by level.
struct DefaultsTemporalLevel {
  QelVideoIntraSkipMode intraSkipMode;
  QelVideoMeAccuracyMode accuracyMode;
  QelUint searchRange;
};

constexpr DefaultsTemporalLevel kDefaultsTemporalLevels[] = {
    {QEL_VIDEOINTRASKIPMODE_Slow, QEL_VIDEOMEACCURACYMODE_QtrPel, 16},
    {QEL_VIDEOINTRASKIPMODE_Slow, QEL_VIDEOMEACCURACYMODE_QtrPel, 16},
    {QEL_VIDEOINTRASKIPMODE_Average, QEL_VIDEOMEACCURACYMODE_QtrPel, 8},
    {QEL_VIDEOINTRASKIPMODE_Average, QEL_VIDEOMEACCURACYMODE_HalPel, 8},
};
constexpr QelUint kDefaultsHierarchicalSearchRange = 4;

// One temporal layer of the default dependency layer, tuned for its level;
// false when memory runs out.
bool DefaultsTemporalLayerAt(QelVideoEncoderTemporalLayerConfig* layer, const DefaultsTemporalLevel& level,
                             QelAllocator* allocator) {
  QelVideoMeConfig me;
  QelVideoHierarchicalMeConfig hierarchical;
  if (QelH264EncoderConfigDefaultMe(&me, allocator) == nullptr) return false;
  bool built = QelH264EncoderConfigDefaultHierarchicalMe(&hierarchical, allocator) != nullptr;
  if (built) {
    built = QelVideoMeConfigSetAccuracyMode(&me, level.accuracyMode) != nullptr &&
            QelVideoMeConfigSetSearchRangeX(&me, level.searchRange) != nullptr &&
            QelVideoMeConfigSetSearchRangeY(&me, level.searchRange) != nullptr &&
            QelVideoHierarchicalMeConfigSetSrX(&hierarchical, kDefaultsHierarchicalSearchRange) != nullptr &&
            QelVideoHierarchicalMeConfigSetSrY(&hierarchical, kDefaultsHierarchicalSearchRange) != nullptr &&
            QelVideoEncoderTemporalLayerConfigConstruct(layer, 0, level.intraSkipMode, QEL_VIDEOINTRACODINGMODE_Fast,
                                                        QEL_VIDEOEARLYSKIPTHRESHOLDMODE_Slowest, &me, &hierarchical,
                                                        allocator) != nullptr;
    QelVideoHierarchicalMeConfigDestruct(&hierarchical);
  }
  QelVideoMeConfigDestruct(&me);
  return built;
}

}  // namespace

QelUint QelH264EncoderConfigLayerCount(const QelVideoOperatingMode* mode) {
  return qel::codecconfig::LayerCountOfLevels(*QelVideoOperatingModeGetBitrate(mode),
                                              *QelVideoOperatingModeGetScalability(mode));
}

QelVideoTemporalMode QelH264EncoderConfigTemporalMode(const QelVideoOperatingMode* mode) {
  return qel::codecconfig::TemporalModeOfLevels(*QelVideoOperatingModeGetBitrate(mode),
                                                *QelVideoOperatingModeGetScalability(mode));
}

QelUint QelH264EncoderConfigCheckTemporalMode(QelVideoTemporalMode mode) {
  return mode >= QEL_VIDEOTEMPORALMODE_IPPP && mode <= QEL_VIDEOTEMPORALMODE_4 ? mode : 0;
}

QelVideoGracefulDegradationConfig* QelH264EncoderConfigDefaultGd(QelVideoGracefulDegradationConfig* config,
                                                                 QelAllocator* allocator) {
  QelVector_QelUint dropOne, dropTwo, lower;
  if (!DefaultsUints(&dropOne, {37, 37, 39, 40}, allocator)) return nullptr;
  QelVideoGracefulDegradationConfig* built = nullptr;
  if (DefaultsUints(&dropTwo, {44, 44, 46, 48}, allocator)) {
    if (DefaultsUints(&lower, {30, 30, 30, 30}, allocator)) {
      built = QelVideoGracefulDegradationConfigConstruct(config, true, true, 3, &dropOne, &dropTwo, &lower,
                                                         QEL_VIDEOFRAMERATEPREFERENCE_Default, allocator);
      QelVector_QelUintDestruct(&lower);
    }
    QelVector_QelUintDestruct(&dropTwo);
  }
  QelVector_QelUintDestruct(&dropOne);
  return built;
}

QelVideoAdaptiveFrameRateConfig* QelH264EncoderConfigDefaultAfr(QelVideoAdaptiveFrameRateConfig* config,
                                                                QelAllocator* allocator) {
  return QelVideoAdaptiveFrameRateConfigConstruct(config, true, 30, allocator);
}

QelVideoRateController* QelH264EncoderConfigDefaultRateController(QelVideoRateController* config,
                                                                  QelAllocator* allocator) {
  QelVector_QelUint ratios;
  if (!DefaultsUints(&ratios, {60, 60, 20, 10}, allocator)) return nullptr;
  QelVideoRateController* built = QelVideoRateControllerConstruct(
      config, QEL_VIDEORATECONTROLLERMETHOD_FrameBased1, 40, 15, 37, false, true, &ratios, 60, 0, 51, 0, allocator);
  QelVector_QelUintDestruct(&ratios);
  return built;
}

QelVideoBackgroundRefresh* QelH264EncoderConfigDefaultBackgroundRefinement(QelVideoBackgroundRefresh* config,
                                                                           QelAllocator* allocator) {
  return QelVideoBackgroundRefreshConstruct(config, 1, 25, true, allocator);
}

QelVideoNewBlockQualityEnhancer* QelH264EncoderConfigDefaultNewBlockEnhancer(QelVideoNewBlockQualityEnhancer* config,
                                                                             QelAllocator* allocator) {
  return QelVideoNewBlockQualityEnhancerConstruct(config, 100, 16, true, false, allocator);
}

QelVideoUncoveredRegionHandler* QelH264EncoderConfigDefaultUncoveredRegion(QelVideoUncoveredRegionHandler* config,
                                                                           QelAllocator* allocator) {
  return QelVideoUncoveredRegionHandlerConstruct(config, 4, 4, true, true, allocator);
}

QelVideoMeConfig* QelH264EncoderConfigDefaultMe(QelVideoMeConfig* config, QelAllocator* allocator) {
  return QelVideoMeConfigConstruct(config, QEL_VIDEOMEMETHOD_Hierarchical, QEL_VIDEOMEACCURACYMODE_QtrPel, 8, 8, false,
                                   true, false, false, QEL_VIDEOMENONSQUAREBLOCKMODE_BiggerThan8x8, false, false, true,
                                   true, false, false, 1, true, allocator);
}

QelVideoHierarchicalMeConfig* QelH264EncoderConfigDefaultHierarchicalMe(QelVideoHierarchicalMeConfig* config,
                                                                        QelAllocator* allocator) {
  return QelVideoHierarchicalMeConfigConstruct(config, 2, 2, 8, 8, 2, 4, allocator);
}

QelVideoEncoderTemporalLayerConfig* QelH264EncoderConfigDefaultTemporalLayer(QelVideoEncoderTemporalLayerConfig* config,
                                                                             QelAllocator* allocator) {
  QelVideoMeConfig me;
  QelVideoHierarchicalMeConfig hierarchical;
  if (QelH264EncoderConfigDefaultMe(&me, allocator) == nullptr) return nullptr;
  QelVideoEncoderTemporalLayerConfig* built = nullptr;
  if (QelH264EncoderConfigDefaultHierarchicalMe(&hierarchical, allocator) != nullptr) {
    built = QelVideoEncoderTemporalLayerConfigConstruct(
        config, 0, QEL_VIDEOINTRASKIPMODE_Average, QEL_VIDEOINTRACODINGMODE_Fast,
        QEL_VIDEOEARLYSKIPTHRESHOLDMODE_Slowest, &me, &hierarchical, allocator);
    QelVideoHierarchicalMeConfigDestruct(&hierarchical);
  }
  QelVideoMeConfigDestruct(&me);
  return built;
}

QelVideoEncoderQualityLayerConfig* QelH264EncoderConfigDefaultQualityLayer(QelVideoEncoderQualityLayerConfig* config,
                                                                           QelAllocator* allocator) {
  QelVideoRateController controller;
  QelVideoNewBlockQualityEnhancer enhancer;
  QelVideoUncoveredRegionHandler handler;
  if (QelH264EncoderConfigDefaultRateController(&controller, allocator) == nullptr) return nullptr;
  QelVideoEncoderQualityLayerConfig* built = nullptr;
  if (QelH264EncoderConfigDefaultNewBlockEnhancer(&enhancer, allocator) != nullptr) {
    if (QelH264EncoderConfigDefaultUncoveredRegion(&handler, allocator) != nullptr) {
      built = QelVideoEncoderQualityLayerConfigConstruct(config, QEL_VIDEOENTROPYCODINGMODE_Cavlc,
                                                         QEL_VIDEOTRANSFORMSELECTION_4x4Only, &controller, &enhancer,
                                                         &handler, true, 66, false, allocator);
      QelVideoUncoveredRegionHandlerDestruct(&handler);
    }
    QelVideoNewBlockQualityEnhancerDestruct(&enhancer);
  }
  QelVideoRateControllerDestruct(&controller);
  return built;
}

QelVideoEncoderDependencyLayerConfig* QelH264EncoderConfigDefaultDependencyLayer(
    QelVideoEncoderDependencyLayerConfig* config, QelAllocator* allocator) {
  QelVector_QelVideoEncoderQualityLayerConfig qualities;
  QelVector_QelVideoEncoderTemporalLayerConfig temporals;
  QelVector_QelVideoEncoderQualityLayerConfigConstructDefault(&qualities, allocator);
  QelVector_QelVideoEncoderTemporalLayerConfigConstructDefault(&temporals, allocator);
  bool built = false;
  QelVideoEncoderQualityLayerConfig quality;
  if (QelH264EncoderConfigDefaultQualityLayer(&quality, allocator) != nullptr) {
    built = QelVector_QelVideoEncoderQualityLayerConfigPushBack(&qualities, &quality);
    QelVideoEncoderQualityLayerConfigDestruct(&quality);
  }
  for (const DefaultsTemporalLevel& level : kDefaultsTemporalLevels) {
    QelVideoEncoderTemporalLayerConfig temporal;
    if (!built || !DefaultsTemporalLayerAt(&temporal, level, allocator)) {
      built = false;
      break;
    }
    built = QelVector_QelVideoEncoderTemporalLayerConfigPushBack(&temporals, &temporal);
    QelVideoEncoderTemporalLayerConfigDestruct(&temporal);
  }
  QelVideoEncoderDependencyLayerConfig* result =
      built ? QelVideoEncoderDependencyLayerConfigConstruct(config, QEL_VIDEOSPATIALMODE_Empty, 1, &qualities,
                                                            &temporals, 0, 0, allocator)
            : nullptr;
  QelVector_QelVideoEncoderTemporalLayerConfigDestruct(&temporals);
  QelVector_QelVideoEncoderQualityLayerConfigDestruct(&qualities);
  return result;
}

QelUint QelH264EncoderConfigSetRcQps(QelVideoRateController* controller, QelUint qpInit, QelUint qpMin, QelUint qpMax) {
  constexpr QelUint kRefused = 3;
  const QelUint* codecMaxQp = QelVideoRateControllerGetCodecMaxQp(controller);
  if (codecMaxQp == nullptr || qpInit > *codecMaxQp || qpMin > *codecMaxQp || qpMax > *codecMaxQp || qpMin > qpMax) {
    return kRefused;
  }
  // The first store gives the controller records of its own; the next two
  // cannot fail after it.
  if (QelVideoRateControllerSetQpInit(controller, qpInit) == nullptr) return kRefused;
  QelVideoRateControllerSetQpMin(controller, qpMin);
  QelVideoRateControllerSetQpMax(controller, qpMax);
  return 0;
}
