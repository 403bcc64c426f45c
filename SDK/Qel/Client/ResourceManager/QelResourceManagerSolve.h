// One solve of the resource manager: the pixel-rate and audio budgets from
// the CPU score, the CPU distribution and the bit-rate limits of a constraint
// set, the subproblems run within them, and a resource update filled with the
// parts the caller asked for.
#pragma once

#include "Client/ResourceManager/QelResourceManagerConfig.h"
#include "Client/ResourceManager/QelResourceManagerConstraints.h"
#include "Client/ResourceManager/QelResourceUpdate.h"

struct QelResourceManager;

// The parts of a solve a caller wants in its update.
enum QelResourceManagerSolveKind : QelUint {
  QEL_SOLVEKIND_Encode = 1u << 0,     // video source configurations
  QEL_SOLVEKIND_Decode = 1u << 1,     // video sink configurations and the decode pixel rate
  QEL_SOLVEKIND_SinkCount = 1u << 4,  // the number of video sinks
};

// The four budgets and what they are made of. Products are taken in 64 bits
// and saturate: 17 x a bit rate above 252 Mbit/s does not fit 32.
struct QelResourceManagerBudgets {
  QelUint score;
  QelUint encodeFactor;
  QelFloat32 videoEncodeShare;  // percent of the processor, after the CPU distribution
  QelUint64 cpuEncode;
  QelUint64 capEncode;
  QelUint64 encodePixelRate;
  QelUint64 cpuDecode;
  QelUint64 capDecode;
  QelUint64 decodePixelRate;
  QelUint64 audioDecodeRate;
};

void QelResourceManagerComputeBudgets(QelResourceManager* manager, const QelResourceManagerConstraints* set,
                                      const QelResourceManagerConfig* config, QelResourceManagerBudgets* budgets);
// The media session's average factors; 2970 and 8910 without a manager or
// when the session reports none.
QelUint QelResourceManagerGetEncodeFactor(QelResourceManager* manager);
QelUint QelResourceManagerGetDecodeFactor(QelResourceManager* manager);

// True when every requested part succeeded. The set's own decode-rate (and,
// when the manager says so, bit-rate) constraints are written on the way.
QelBool QelResourceManagerProcessConstraints(QelResourceManager* manager, QelResourceManagerConstraints* set,
                                             QelUint solveKinds, QelResourceUpdate* update);
// The encode part alone, without a manager; codec null for the defaults.
QelBool QelResourceManagerProcessConstraintsIdeal(const QelResourceManagerConstraints* set,
                                                  const QelResourceManagerCodecParameters* codec,
                                                  QelResourceUpdate* update);
// One budget of the manager's current set: CPU-derived or the bit-rate cap.
QelUint64 QelResourceManagerComputePixelRateCapacity(QelResourceManager* manager, QelBool encode, QelBool fromCpu);
// Tries a new dynamic maximum video send bit rate; the manager keeps its old
// limit when the solve fails.
QelBool QelResourceManagerProcessResourceConstraintsReconfigureCapability(QelResourceManager* manager,
                                                                          QelUint maxVideoSendBitrate);
void QelResourceManagerSetBitrateConstraintEnabled(QelResourceManager* manager, QelBool enabled);

QelBool QelResourceManagerHasVideoSources(QelResourceManager* manager);
QelBool QelResourceManagerHasVideoSinks(QelResourceManager* manager);
QelBool QelResourceManagerHasSourcesOrSinks(QelResourceManager* manager);
