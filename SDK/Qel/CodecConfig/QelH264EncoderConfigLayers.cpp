// The layer set-up of an encoder configuration: layer structures, the
// profiles of the spatial layers and their check, and the layers' records.
#include "CodecConfig/Private/QelH264EncoderConfigPrivate.h"
#include "CodecConfig/QelH264EncoderConfig.h"
#include "CodecConfig/QelH264EncoderConfigDefaults.h"
#include "Os/QelLog.h"

#include <algorithm>

namespace qel::codecconfig {

QelInt SettingsLog() { return QelLogRegisterCategory("QelH264EncoderSettings", "Encoder settings related log"); }

QelUint DependencyLayersHeld(const QelH264EncoderConfig* config) {
  const QelUint16* count = QelH264EncoderConfigGetNumDependencyLayers(config);
  const QelVector_QelVideoEncoderDependencyLayerConfig* layers = QelH264EncoderConfigGetDependencyLayerConfigs(config);
  if (count == nullptr || layers == nullptr) return 0;
  return std::min<QelUint>(*count, static_cast<QelUint>(layers->end - layers->begin));
}

QelUint QualityLayersHeld(const QelVideoEncoderDependencyLayerConfig* layer) {
  const QelUint16* count = QelVideoEncoderDependencyLayerConfigGetNumQualityLayers(layer);
  const QelVector_QelVideoEncoderQualityLayerConfig* qualities =
      QelVideoEncoderDependencyLayerConfigGetQualityLayerConfigs(layer);
  if (count == nullptr || qualities == nullptr) return 0;
  return std::min<QelUint>(*count, static_cast<QelUint>(qualities->end - qualities->begin));
}

QelVideoEncoderDependencyLayerConfig* DependencyLayerAt(QelH264EncoderConfig* config, QelUint d) {
  QelVector_QelVideoEncoderDependencyLayerConfig* layers =
      QelH264EncoderConfigGetWritableDependencyLayerConfigs(config);
  if (layers == nullptr || d >= static_cast<QelUint>(layers->end - layers->begin)) return nullptr;
  return layers->begin + d;
}

const QelVideoEncoderDependencyLayerConfig* DependencyLayerAt(const QelH264EncoderConfig* config, QelUint d) {
  const QelVector_QelVideoEncoderDependencyLayerConfig* layers = QelH264EncoderConfigGetDependencyLayerConfigs(config);
  if (layers == nullptr || d >= static_cast<QelUint>(layers->end - layers->begin)) return nullptr;
  return layers->begin + d;
}

QelVideoEncoderQualityLayerConfig* QualityLayerAt(QelVideoEncoderDependencyLayerConfig* layer, QelUint q) {
  QelVector_QelVideoEncoderQualityLayerConfig* qualities =
      QelVideoEncoderDependencyLayerConfigGetWritableQualityLayerConfigs(layer);
  if (qualities == nullptr || q >= static_cast<QelUint>(qualities->end - qualities->begin)) return nullptr;
  return qualities->begin + q;
}

QelVideoEncoderTemporalLayerConfig* TemporalLayerAt(QelVideoEncoderDependencyLayerConfig* layer, QelUint t) {
  QelVector_QelVideoEncoderTemporalLayerConfig* temporals =
      QelVideoEncoderDependencyLayerConfigGetWritableTemporalLayerConfigs(layer);
  if (temporals == nullptr || t >= static_cast<QelUint>(temporals->end - temporals->begin)) return nullptr;
  return temporals->begin + t;
}

QelUint ClampedLevel(QelUint level) { return std::min<QelUint>(level, QEL_VIDEOOPERATINGMODELEVEL_High); }

QelUint LayerCountOfLevels(QelUint bitrate, QelUint scalability) {
  if (bitrate != QEL_VIDEOOPERATINGMODELEVEL_Low) return scalability + 1;
  return scalability == 0 ? 1 : scalability;
}

QelVideoTemporalMode TemporalModeOfLevels(QelUint bitrate, QelUint scalability) {
  const bool low = bitrate == QEL_VIDEOOPERATINGMODELEVEL_Low && scalability == QEL_VIDEOOPERATINGMODELEVEL_Low;
  return low ? QEL_VIDEOTEMPORALMODE_2 : QEL_VIDEOTEMPORALMODE_4;
}

void AppendDefaultDependencyLayers(QelVector_QelVideoEncoderDependencyLayerConfig* layers, QelUint count,
                                   QelAllocator* allocator, bool spatialModes) {
  for (QelUint i = 0; i < count; ++i) {
    QelVideoEncoderDependencyLayerConfig layer;
    if (QelH264EncoderConfigDefaultDependencyLayer(&layer, allocator) == nullptr) continue;
    const bool first = layers->begin == layers->end;
    const bool moded =
        !spatialModes || QelVideoEncoderDependencyLayerConfigSetSpatialMode(
                             &layer, first ? QEL_VIDEOSPATIALMODE_OneToOne : QEL_VIDEOSPATIALMODE_OneToTwo) != nullptr;
    if (moded) QelVector_QelVideoEncoderDependencyLayerConfigPushBack(layers, &layer);
    QelVideoEncoderDependencyLayerConfigDestruct(&layer);
  }
}

}  // namespace qel::codecconfig

using namespace qel::codecconfig;

namespace {

constexpr QelUint kLayersStatusInvalidValue = 2;
constexpr QelUint kLayersStructureCount = 9;
constexpr QelVideoTemporalMode kLayersTemporalModes[] = {QEL_VIDEOTEMPORALMODE_IPPP, QEL_VIDEOTEMPORALMODE_2,
                                                         QEL_VIDEOTEMPORALMODE_4};

QelUint LayersWantedProfile(QelUint d, const QelVideoEncoderQualityLayerConfig* quality) {
  if (d > 0) return kProfileScalableBaseline;
  if (*QelVideoEncoderQualityLayerConfigGetTransformSelection(quality) != QEL_VIDEOTRANSFORMSELECTION_4x4Only) {
    return kProfileHigh;
  }
  return *QelVideoEncoderQualityLayerConfigGetEntropyCodingMode(quality) == QEL_VIDEOENTROPYCODINGMODE_Cabac
             ? kProfileMain
             : kProfileBaseline;
}

// The base layer's tools against its own profile.
bool LayersBaseFits(const QelVideoEncoderQualityLayerConfig* quality, QelUint base) {
  const bool cabac =
      *QelVideoEncoderQualityLayerConfigGetEntropyCodingMode(quality) == QEL_VIDEOENTROPYCODINGMODE_Cabac;
  if (cabac && (base == kProfileBaseline || base == kProfileExtended)) {
    QEL_LOG(QEL_LOGLEVEL_Error, SettingsLog(), "Cabac entropy coding mode is not allowed in profile %d",
            static_cast<int>(base));
    return false;
  }
  const bool transform8x8 =
      *QelVideoEncoderQualityLayerConfigGetTransformSelection(quality) != QEL_VIDEOTRANSFORMSELECTION_4x4Only;
  if (transform8x8 && (base == kProfileBaseline || base == kProfileMain || base == kProfileExtended)) {
    QEL_LOG(QEL_LOGLEVEL_Error, SettingsLog(), "8x8 transform is not allowed in profile %d", static_cast<int>(base));
    return false;
  }
  return true;
}

// An enhancement layer's profile against the base layer's.
bool LayersEnhancementFits(QelUint profile, QelUint base, QelUint d) {
  if (profile == kProfileScalableBaseline && base == kProfileBaseline) return true;
  if (profile == kProfileScalableHigh && (base == kProfileBaseline || base == kProfileHigh)) return true;
  if (profile == kProfileScalableBaseline || profile == kProfileScalableHigh) {
    QEL_LOG(QEL_LOGLEVEL_Error, SettingsLog(),
            "Profile value of if enhancement layer %d with base layer profile %d is not correct",
            static_cast<int>(profile), static_cast<int>(base));
  } else {
    QEL_LOG(QEL_LOGLEVEL_Error, SettingsLog(), "Profile value of %d for spatial layer %d is not correct.",
            static_cast<int>(profile), static_cast<int>(d));
  }
  return false;
}

}  // namespace

QelUint QelH264EncoderConfigLayerStructureOfOperatingMode(const QelVideoOperatingMode* mode) {
  const QelUint layers = QelH264EncoderConfigLayerCount(mode);
  if (layers < 1 || layers > 3) return 5;
  const QelVideoTemporalMode temporal = QelH264EncoderConfigTemporalMode(mode);
  const QelUint k = temporal == QEL_VIDEOTEMPORALMODE_IPPP ? 0 : temporal == QEL_VIDEOTEMPORALMODE_2 ? 1 : 2;
  return 3 * (layers - 1) + k;
}

QelUint QelH264EncoderConfigSetLayerStructure(QelH264EncoderConfig* config, QelUint structure) {
  if (structure >= kLayersStructureCount) return kLayersStatusInvalidValue;
  const QelUint wanted = structure / 3 + 1;
  const QelUint16* held = QelH264EncoderConfigGetNumDependencyLayers(config);
  if (held == nullptr) return kLayersStatusInvalidValue;
  if (*held < wanted) {
    QelVector_QelVideoEncoderDependencyLayerConfig* layers =
        QelH264EncoderConfigGetWritableDependencyLayerConfigs(config);
    if (layers != nullptr) {
      AppendDefaultDependencyLayers(layers, wanted - *QelH264EncoderConfigGetNumDependencyLayers(config),
                                    QelH264EncoderConfigGetAllocator(config), false);
    }
  }
  for (QelUint d = 0; d < wanted; ++d) {
    QelVideoEncoderDependencyLayerConfig* layer = DependencyLayerAt(config, d);
    if (layer == nullptr) break;
    QelVideoEncoderDependencyLayerConfigSetSpatialMode(
        layer, d == 0 ? QEL_VIDEOSPATIALMODE_OneToOne : QEL_VIDEOSPATIALMODE_OneToTwo);
    QelVideoEncoderDependencyLayerConfigSetNumQualityLayers(layer, 1);
  }
  QelH264EncoderConfigSetTemporalMode(config, kLayersTemporalModes[structure % 3]);
  QelH264EncoderConfigSetNumDependencyLayers(config, static_cast<QelUint16>(wanted));
  QelH264EncoderConfigUpdateProfiles(config);
  return 0;
}

QelBool QelH264EncoderConfigUpdateProfiles(QelH264EncoderConfig* config) {
  bool changed = false;
  const QelUint layers = DependencyLayersHeld(config);
  for (QelUint d = 0; d < layers; ++d) {
    QelVideoEncoderDependencyLayerConfig* layer = DependencyLayerAt(config, d);
    QelVideoEncoderQualityLayerConfig* quality = layer != nullptr ? QualityLayerAt(layer, 0) : nullptr;
    if (quality == nullptr) continue;
    const QelUint wanted = LayersWantedProfile(d, quality);
    if (*QelVideoEncoderQualityLayerConfigGetProfileIdc(quality) == wanted) continue;
    changed = QelVideoEncoderQualityLayerConfigSetProfileIdc(quality, wanted) != nullptr || changed;
  }
  return changed;
}

QelBool QelH264EncoderConfigCheckProfileSettings(const QelH264EncoderConfig* config) {
  QelUint base = 0;
  const QelUint layers = DependencyLayersHeld(config);
  for (QelUint d = 0; d < layers; ++d) {
    const QelVideoEncoderDependencyLayerConfig* layer = DependencyLayerAt(config, d);
    const QelVector_QelVideoEncoderQualityLayerConfig* qualities =
        QelVideoEncoderDependencyLayerConfigGetQualityLayerConfigs(layer);
    const QelUint held = QualityLayersHeld(layer);
    for (QelUint q = 0; q < held; ++q) {
      const QelVideoEncoderQualityLayerConfig* quality = qualities->begin + q;
      const QelUint profile = *QelVideoEncoderQualityLayerConfigGetProfileIdc(quality);
      if (d == 0) {
        base = profile;
        if (!LayersBaseFits(quality, base)) return false;
      } else if (!LayersEnhancementFits(profile, base, d)) {
        return false;
      }
    }
  }
  return true;
}

namespace {

// The temporal layer as held, without making anything unique: the encoder
// reads its records under its own configuration lock.
const QelVideoEncoderTemporalLayerConfig* LayersTemporalHeld(const QelH264EncoderConfig* config, QelUint d, QelUint t) {
  const QelVideoEncoderDependencyLayerConfig* layer = DependencyLayerAt(config, d);
  const QelVector_QelVideoEncoderTemporalLayerConfig* temporals =
      layer != nullptr ? QelVideoEncoderDependencyLayerConfigGetTemporalLayerConfigs(layer) : nullptr;
  if (temporals == nullptr || t >= static_cast<QelUint>(temporals->end - temporals->begin)) return nullptr;
  return temporals->begin + t;
}

}  // namespace

QelVideoMeConfig* QelH264EncoderConfigGetMeConfig(QelH264EncoderConfig* config, QelUint d, QelUint t) {
  const QelVideoEncoderTemporalLayerConfig* temporal = LayersTemporalHeld(config, d, t);
  return temporal != nullptr ? const_cast<QelVideoMeConfig*>(QelVideoEncoderTemporalLayerConfigGetMeConfig(temporal))
                             : nullptr;
}

QelVideoHierarchicalMeConfig* QelH264EncoderConfigGetHierarchicalMeConfig(QelH264EncoderConfig* config, QelUint d,
                                                                          QelUint t) {
  const QelVideoEncoderTemporalLayerConfig* temporal = LayersTemporalHeld(config, d, t);
  return temporal != nullptr ? const_cast<QelVideoHierarchicalMeConfig*>(
                                   QelVideoEncoderTemporalLayerConfigGetHierarchicalMeConfig(temporal))
                             : nullptr;
}

QelUint QelH264EncoderConfigGetMacroblockAlignmentMask(const QelH264EncoderConfig* config, QelUint n) {
  QelUint dyadic = 0;
  for (QelUint d = 1; d < n; ++d) {
    const QelVideoEncoderDependencyLayerConfig* layer = DependencyLayerAt(config, d);
    if (layer == nullptr) break;
    if (*QelVideoEncoderDependencyLayerConfigGetSpatialMode(layer) == QEL_VIDEOSPATIALMODE_OneToTwo) ++dyadic;
  }
  return dyadic >= 32 ? ~0u : (1u << dyadic) - 1;
}
