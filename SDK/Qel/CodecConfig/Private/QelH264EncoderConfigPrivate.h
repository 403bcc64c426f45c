// What the encoder configuration's operations share: their log category, the
// layers a configuration really holds, and the rules that derive layer counts
// and temporal modes from levels.
#pragma once

#include "CodecConfig/QelH264EncoderConfigAuto.h"

namespace qel::codecconfig {

// "QelH264EncoderSettings"; registered on first use (registering a known name
// again only returns its index).
QelInt SettingsLog();

constexpr QelUint kProfileBaseline = 66;
constexpr QelUint kProfileMain = 77;
constexpr QelUint kProfileScalableBaseline = 83;
constexpr QelUint kProfileScalableHigh = 86;
constexpr QelUint kProfileExtended = 88;
constexpr QelUint kProfileHigh = 100;

// The counts stored in a configuration come from documents too: every walk
// stops at the entries the vectors hold.
QelUint DependencyLayersHeld(const QelH264EncoderConfig* config);
QelUint QualityLayersHeld(const QelVideoEncoderDependencyLayerConfig* layer);

// Entry index of a vector, or null beyond it.
QelVideoEncoderDependencyLayerConfig* DependencyLayerAt(QelH264EncoderConfig* config, QelUint d);
const QelVideoEncoderDependencyLayerConfig* DependencyLayerAt(const QelH264EncoderConfig* config, QelUint d);
QelVideoEncoderQualityLayerConfig* QualityLayerAt(QelVideoEncoderDependencyLayerConfig* layer, QelUint q);
QelVideoEncoderTemporalLayerConfig* TemporalLayerAt(QelVideoEncoderDependencyLayerConfig* layer, QelUint t);

// Levels beyond High count as High, so that no rule indexes past its tables.
QelUint ClampedLevel(QelUint level);
QelUint LayerCountOfLevels(QelUint bitrate, QelUint scalability);
QelVideoTemporalMode TemporalModeOfLevels(QelUint bitrate, QelUint scalability);

// Appends `count` default dependency layers made with the configuration's
// allocator, the first of a configuration "OneToOne", the others "OneToTwo"
// when `spatialModes` is set; a layer that cannot be built is left out.
void AppendDefaultDependencyLayers(QelVector_QelVideoEncoderDependencyLayerConfig* layers, QelUint count,
                                   QelAllocator* allocator, bool spatialModes);

}  // namespace qel::codecconfig
