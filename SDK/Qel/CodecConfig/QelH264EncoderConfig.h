// What the H.264 encoder's configuration is set to: a complete configuration
// for an operating mode, the switch to another operating mode (layers, tools,
// quantiser ranges, motion search, filters, graceful degradation), the layer
// structures, the profile of every spatial layer and their check, and the few
// settings the encoder plug-in and the encoder read or change. Every change
// goes through copy on write: other handles of the same records keep theirs.
// Counts read from a configuration are held to the vectors they count.
#pragma once

#include "CodecConfig/QelH264EncoderConfigAuto.h"

// A configuration for the operating mode: null when config is null or memory
// runs out.
QelH264EncoderConfig* QelH264EncoderConfigConstructFromOperatingMode(QelH264EncoderConfig* config,
                                                                     const QelVideoOperatingMode* mode,
                                                                     QelAllocator* allocator);
// Med, Med, Med.
QelH264EncoderConfig* QelH264EncoderConfigConstructDefault(QelH264EncoderConfig* config, QelAllocator* allocator);
// Med, Med and a scalability of Low for selection 1, High for 3, Med otherwise.
QelH264EncoderConfig* QelH264EncoderConfigConstructForScalability(QelH264EncoderConfig* config, QelUint selection,
                                                                  QelAllocator* allocator);

// Rewrites the configuration for the operating mode; true.
QelBool QelH264EncoderConfigSetOperatingMode(QelH264EncoderConfig* config, const QelVideoOperatingMode* mode);
// 3 x (spatial layers - 1) + 0, 1 or 2 for the temporal modes "IPPP", "2" and
// "4"; 5 for a layer count outside 1 to 3.
QelUint QelH264EncoderConfigLayerStructureOfOperatingMode(const QelVideoOperatingMode* mode);
// Applies structure 0 to 8 and returns 0; 2, changing nothing, above 8.
QelUint QelH264EncoderConfigSetLayerStructure(QelH264EncoderConfig* config, QelUint structure);

// Each spatial layer's profile from its first quality layer's tools; true
// when one changed.
QelBool QelH264EncoderConfigUpdateProfiles(QelH264EncoderConfig* config);
// False, after logging the first violation, when a layer's tools or profile
// do not fit its base layer's profile.
QelBool QelH264EncoderConfigCheckProfileSettings(const QelH264EncoderConfig* config);

// A zero side is stored as 16 and answered with 2; 0 otherwise, 3 without a
// configuration.
QelUint QelH264EncoderConfigSetResolution(QelH264EncoderConfig* config, QelUint width, QelUint height);
// 3, storing nothing, without a configuration or for a zero side; else 0.
QelUint QelH264EncoderConfigSetSampleAspectRatio(QelH264EncoderConfig* config, QelUint16 width, QelUint16 height);
// 1 by 1 without a configuration.
void QelH264EncoderConfigGetSampleAspectRatio(const QelH264EncoderConfig* config, QelUint16* width, QelUint16* height);
// 3 without a configuration, else 0.
QelUint QelH264EncoderConfigSetAutomaticParameterControl(QelH264EncoderConfig* config, QelBool on);
// The temporal filter's block and per-block thresholds; 0.
QelUint QelH264EncoderConfigSetTemporalFilterThresholds(QelH264EncoderConfig* config, QelUint16 lumaBlock,
                                                        QelUint16 chromaBlock, QelUint8 lumaBackground,
                                                        QelUint8 chromaBackground, QelUint8 lumaNonBackground,
                                                        QelUint8 chromaNonBackground);
// The temporal filter's background criteria; 0.
QelUint QelH264EncoderConfigSetBackgroundDetection(QelH264EncoderConfig* config, QelUint16 sadAllowed,
                                                   QelUint16 maxNonBackgroundY, QelUint16 maxNonBackgroundCb,
                                                   QelUint16 maxNonBackgroundCr);

// The motion-search records of temporal layer t of dependency layer d, as
// held (no copy); null when either index is beyond the layers held.
QelVideoMeConfig* QelH264EncoderConfigGetMeConfig(QelH264EncoderConfig* config, QelUint d, QelUint t);
QelVideoHierarchicalMeConfig* QelH264EncoderConfigGetHierarchicalMeConfig(QelH264EncoderConfig* config, QelUint d,
                                                                          QelUint t);
// 2^k - 1 for the k dyadic ("OneToTwo") layers among layers 1 to n - 1; the
// top layer's size in macroblocks is aligned to it.
QelUint QelH264EncoderConfigGetMacroblockAlignmentMask(const QelH264EncoderConfig* config, QelUint n);
