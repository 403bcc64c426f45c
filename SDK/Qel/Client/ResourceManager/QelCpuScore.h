// The CPU score: how much video the local processor can encode and decode,
// roughly megahertz times logical cores scaled by a factor of the processor
// family. The solver multiplies it by pixel-rate factors into budgets.
#pragma once

#include "Os/QelProcessor.h"
#include "Types/QelTypes.h"

// The score used when the description gives none (1500 MHz times 4 cores).
constexpr QelUint QEL_CPU_SCORE_DEFAULT = 6000;

// Never 0; saturates at the largest uint32 instead of wrapping.
QelUint QelResourceManagerGetCpuScore(const QelProcessorInfo* info);
// The same for a given operating-system version (major and minor); the
// family generation of version 6.0 scales every factor by 4/5. This
// platform has no such version, so QelResourceManagerGetCpuScore passes 0.0.
QelUint QelResourceManagerGetCpuScoreForVersion(const QelProcessorInfo* info, QelUint majorVersion,
                                                QelUint minorVersion);
// factor x score, in 64 bits and saturated to 32: the pixel-rate budgets
// multiply scores of large machines by factors in the thousands.
QelUint QelResourceManagerScalePixelRate(QelUint score, QelUint factor);
