// The H.264 encoder's default sub-configurations, the layer count and
// temporal mode an operating mode asks for, and the checked store of a
// quantiser range. The encoder module knows the same operations as
// QelH264EncoderLayerCountOfOperatingMode, QelH264EncoderTemporalModeOfOperatingMode,
// QelH264EncoderTemporalLayerCount, QelH264EncoderDefaultGracefulDegradation,
// QelH264EncoderDefaultAdaptiveFrameRate, QelH264EncoderDefaultBackgroundRefresh,
// QelH264EncoderDefaultDependencyLayer and QelH264EncoderSetQpRange.
#pragma once

#include "CodecConfig/QelVideoCodecCommonConfigAuto.h"

// Dependency layers: the scalability level + 1, one less at a Low bitrate
// level when more than one would result (1 to 3).
QelUint QelH264EncoderConfigLayerCount(const QelVideoOperatingMode* mode);
// "4" when the bitrate or the scalability level is not Low, else "2".
QelVideoTemporalMode QelH264EncoderConfigTemporalMode(const QelVideoOperatingMode* mode);
// Temporal layers of a temporal mode: 1 to 4 for "IPPP" to "4", else 0.
QelUint QelH264EncoderConfigCheckTemporalMode(QelVideoTemporalMode mode);

// Each builds its record with the encoder's default values from the given
// allocator; null when an allocation fails.
QelVideoGracefulDegradationConfig* QelH264EncoderConfigDefaultGd(QelVideoGracefulDegradationConfig* config,
                                                                 QelAllocator* allocator);
QelVideoAdaptiveFrameRateConfig* QelH264EncoderConfigDefaultAfr(QelVideoAdaptiveFrameRateConfig* config,
                                                                QelAllocator* allocator);
QelVideoRateController* QelH264EncoderConfigDefaultRateController(QelVideoRateController* config,
                                                                  QelAllocator* allocator);
QelVideoBackgroundRefresh* QelH264EncoderConfigDefaultBackgroundRefinement(QelVideoBackgroundRefresh* config,
                                                                           QelAllocator* allocator);
QelVideoNewBlockQualityEnhancer* QelH264EncoderConfigDefaultNewBlockEnhancer(QelVideoNewBlockQualityEnhancer* config,
                                                                             QelAllocator* allocator);
QelVideoUncoveredRegionHandler* QelH264EncoderConfigDefaultUncoveredRegion(QelVideoUncoveredRegionHandler* config,
                                                                           QelAllocator* allocator);
QelVideoMeConfig* QelH264EncoderConfigDefaultMe(QelVideoMeConfig* config, QelAllocator* allocator);
QelVideoHierarchicalMeConfig* QelH264EncoderConfigDefaultHierarchicalMe(QelVideoHierarchicalMeConfig* config,
                                                                        QelAllocator* allocator);
QelVideoEncoderTemporalLayerConfig* QelH264EncoderConfigDefaultTemporalLayer(QelVideoEncoderTemporalLayerConfig* config,
                                                                             QelAllocator* allocator);
QelVideoEncoderQualityLayerConfig* QelH264EncoderConfigDefaultQualityLayer(QelVideoEncoderQualityLayerConfig* config,
                                                                           QelAllocator* allocator);
// One default quality layer and four temporal layers tuned per level.
QelVideoEncoderDependencyLayerConfig* QelH264EncoderConfigDefaultDependencyLayer(
    QelVideoEncoderDependencyLayerConfig* config, QelAllocator* allocator);

// Stores the three quantisers (copy on write) and returns 0; 3 with nothing
// stored when one exceeds the controller's codecMaxQp, qpMin exceeds qpMax or
// the handle holds no record.
QelUint QelH264EncoderConfigSetRcQps(QelVideoRateController* controller, QelUint qpInit, QelUint qpMin, QelUint qpMax);
