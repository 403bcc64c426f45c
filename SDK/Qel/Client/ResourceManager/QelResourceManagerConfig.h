// The resource manager's configuration: codec parameters (pixel-rate
// factors, the operating-point ladders), CPU sampling and the send and receive
// rate blocks. Words without a name here are fixed as defaults; their meaning
// lies with the solver that reads them.
#pragma once

#include "Types/QelTypes.h"

struct QelResourceManagerCodecParameters {
  QelUint pixelsPerBit;
  QelUint encodePixelRateFactor;
  QelUint decodePixelRateFactor;
  QelUint audioRatio;
  QelUint audioEncodeFactor;
  QelUint audioDecodeFactor;
  QelUint word6;
  QelUint word7;
  QelUint steadyStateTime;  // ms
  QelUint word9;
  QelUint word10;
  QelUint minLadderHeight;
  QelUint ladderHeightStep;
  QelUint maxLadderHeight;
  QelUint minFrameRate;
  QelUint firstFrameRateDivisor;
  QelUint maxFrameRate;
  QelUint aspectWidth;
  QelUint aspectHeight;
  QelUint frameRateStepNumerator;
  QelUint frameRateStepDenominator;
};

struct QelResourceManagerCpuSampling {
  QelUint threadPeriod;    // ms
  QelUint cpuSampleCount;  // at most QEL_RESOURCE_MANAGER_CPU_SAMPLE_SLOTS
  QelUint word2;
  QelUint silenceTime;        // ms
  QelUint overUseThreshold;   // percent
  QelUint underUseThreshold;  // percent
  QelUint word6;
  QelUint word7;
  QelUint cpuDistributionIncreaseStep;  // percentage points
  QelFloat32 minCpuDistribution;
  QelFloat32 cpuDistributionDecreaseFactor;
  QelFloat32 word11;
};

struct QelResourceManagerRateBlock {
  QelUint startupPeriod;  // ms
  QelUint steadyPeriod;
  QelUint startupWindow;
  QelUint steadyWindowA;
  QelUint steadyWindowB;
  QelUint startupHoldTime;
  QelUint steadyHoldTime;
  QelUint startupDuration;
  QelUint maxBitrate;  // bits per second
};

struct QelResourceManagerConfig {
  QelResourceManagerCodecParameters codec;
  QelUint unset;  // neither set nor copied
  QelResourceManagerCpuSampling cpu;
  QelResourceManagerRateBlock send;
  QelResourceManagerRateBlock receive;
};

QelResourceManagerConfig* QelResourceManagerConfigConstructDefault(QelResourceManagerConfig* config);
QelResourceManagerConfig* QelResourceManagerConfigConstructCopy(QelResourceManagerConfig* config,
                                                                const QelResourceManagerConfig* other);
QelResourceManagerCodecParameters* QelResourceManagerCodecParametersConstructDefault(
    QelResourceManagerCodecParameters* codec);
// The first eleven words given, the ladder and step words at their defaults.
QelResourceManagerCodecParameters* QelResourceManagerCodecParametersConstruct(QelResourceManagerCodecParameters* codec,
                                                                              const QelUint (&words)[11]);
QelResourceManagerCodecParameters* QelResourceManagerCodecParametersConstructCopy(
    QelResourceManagerCodecParameters* codec, const QelResourceManagerCodecParameters* other);
QelResourceManagerRateBlock* QelResourceManagerRateBlockConstructDefault(QelResourceManagerRateBlock* block);
QelResourceManagerRateBlock* QelResourceManagerRateBlockConstructCopy(QelResourceManagerRateBlock* block,
                                                                      const QelResourceManagerRateBlock* other);

// Most points one operating-point ladder may hold.
constexpr QelUint QEL_RESOURCE_MANAGER_MAX_LADDER_POINTS = 65536;
// Whether a ladder can be built from these words: a height step and a minimum
// frame rate above 0, heights in order, frame-rate divisors that stay within
// the maximum frame rate, no rung faster than one frame a nanosecond, an
// aspect height above 0 and a bounded size.
QelBool QelResourceManagerCodecParametersLadderIsValid(const QelResourceManagerCodecParameters* codec);
// Sets the ladder words; false, with nothing changed, when they are not valid.
QelBool QelResourceManagerConfigSetLadder(QelResourceManagerConfig* config, QelUint minHeight, QelUint heightStep,
                                          QelUint maxHeight, QelUint minFrameRate, QelUint firstFrameRateDivisor,
                                          QelUint maxFrameRate);
