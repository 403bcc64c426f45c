#include "Client/ResourceManager/QelResourceManagerSolve.h"

#include "Client/ResourceManager/Private/QelResourceManagerLog.h"
#include "Client/ResourceManager/QelConstraintClassRegistry.h"
#include "Client/ResourceManager/QelCpuScore.h"
#include "Client/ResourceManager/QelResourceManager.h"
#include "Client/ResourceManager/QelResourceManagerApply.h"
#include "Client/ResourceManager/QelResourceManagerLogReports.h"
#include "Client/ResourceManager/QelResourceManagerSubproblems.h"
#include "Client/ResourceManager/QelVideoSourceSolver.h"
#include "Os/QelLog.h"

namespace {

constexpr QelUint kSolveDefaultEncodeFactor = 2970;
constexpr QelUint kSolveDefaultDecodeFactor = 8910;
constexpr QelUint kSolveDefaultBitrate = 10000000;
constexpr QelUint kSolveDefaultShares[4] = {45, 45, 5, 5};

QelUint64 SolveSaturatingProduct(QelUint64 a, QelUint64 b) {
  const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
  return product > ~QelUint64{0} ? ~QelUint64{0} : static_cast<QelUint64>(product);
}

// A float budget converted without the undefined conversion of values past
// the largest uint64 (or of a NaN).
QelUint64 SolveFloatToRate(float value) {
  if (!(value > 0)) return 0;
  if (value >= 18446744073709551615.0f) return ~QelUint64{0};
  return static_cast<QelUint64>(value);
}

QelUint SolveLimitOr(bool present, QelUint value) { return present ? value : kSolveDefaultBitrate; }

// Sets (creating when missing) the set's own constraint of a class.
void SolveWriteOwnConstraint(QelResourceManagerConstraints* set, const char* className, QelUint64 value) {
  const QelSharedPtr_QelConstraint* found = QelResourceManagerConstraintListFind(&set->constraints, className, set);
  if (found != nullptr) {
    found->object->value.uint64 = value;
    return;
  }
  QelConstraintClassRegistry* registry = QelConstraintClassRegistryGet();
  if (registry == nullptr) return;
  QelSharedPtr_QelConstraint* holder = QelConstraintClassRegistryCreateConstraint(registry, className, set);
  if (holder == nullptr) return;  // the decode part then fails for want of a rate
  holder->object->value.uint64 = value;
  (void)QelVector_QelSharedPtr_QelConstraintPushBack(&set->constraints, holder);
  QelConstraintClassRegistryDestroyConstraint(registry, holder);
}

}  // namespace

QelUint QelResourceManagerGetEncodeFactor(QelResourceManager* manager) {
  if (manager == nullptr || manager->sessionFunctions == nullptr ||
      manager->sessionFunctions->getEncodeFactor == nullptr) {
    return kSolveDefaultEncodeFactor;
  }
  QelMutexLock(&manager->lock);
  const QelUint factor = manager->sessionFunctions->getEncodeFactor(manager->session);
  QelMutexUnlock(&manager->lock);
  return factor != 0 ? factor : kSolveDefaultEncodeFactor;
}

QelUint QelResourceManagerGetDecodeFactor(QelResourceManager* manager) {
  if (manager == nullptr || manager->sessionFunctions == nullptr ||
      manager->sessionFunctions->getDecodeFactor == nullptr) {
    return kSolveDefaultDecodeFactor;
  }
  QelMutexLock(&manager->lock);
  const QelUint factor = manager->sessionFunctions->getDecodeFactor(manager->session);
  QelMutexUnlock(&manager->lock);
  return factor != 0 ? factor : kSolveDefaultDecodeFactor;
}

void QelResourceManagerComputeBudgets(QelResourceManager* manager, const QelResourceManagerConstraints* set,
                                      const QelResourceManagerConfig* config, QelResourceManagerBudgets* budgets) {
  const QelUint(&shares)[4] = QelResourceManagerConstraintsHasCpuShares(set) ? set->cpuShares : kSolveDefaultShares;
  const float sum = static_cast<float>(static_cast<QelUint64>(shares[0]) + shares[1] + shares[2] + shares[3]);
  const float distribution = QelResourceManagerConstraintsHasCpuDistribution(set)
                                 ? QelResourceManagerConstraintsGetCpuDistribution(set)
                                 : 100.0f;
  // No share given to anything leaves nothing to share (rather than a NaN).
  auto effective = [&](QelUint share) {
    return sum > 0 ? static_cast<float>(share) * 100 / sum * distribution / 100 : 0.0f;
  };
  const QelUint encodeFactor = QelResourceManagerGetEncodeFactor(manager);
  const QelUint decodeFactor = QelResourceManagerGetDecodeFactor(manager);
  const QelUint score =
      set->processorInfo != nullptr ? QelResourceManagerGetCpuScore(set->processorInfo) : QEL_CPU_SCORE_DEFAULT;
  const QelResourceManagerCodecParameters* codec = &config->codec;
  budgets->score = score;
  budgets->encodeFactor = encodeFactor;
  budgets->videoEncodeShare = effective(shares[0]);
  budgets->cpuEncode = SolveFloatToRate(static_cast<float>(static_cast<QelUint64>(score) * encodeFactor) / 100 *
                                        budgets->videoEncodeShare);
  budgets->capEncode = SolveSaturatingProduct(codec->pixelsPerBit,
                                              SolveLimitOr(QelResourceManagerConstraintsHasMaxVideoSendBitrate(set),
                                                           QelResourceManagerConstraintsGetMaxVideoSendBitrate(set)));
  budgets->encodePixelRate = budgets->cpuEncode < budgets->capEncode ? budgets->cpuEncode : budgets->capEncode;
  budgets->cpuDecode =
      SolveFloatToRate(static_cast<float>(static_cast<QelUint64>(score) * decodeFactor) / 100 * effective(shares[1]));
  budgets->capDecode = SolveSaturatingProduct(
      codec->pixelsPerBit, SolveLimitOr(QelResourceManagerConstraintsHasMaxVideoReceiveBitrate(set),
                                        QelResourceManagerConstraintsGetMaxVideoReceiveBitrate(set)));
  budgets->decodePixelRate = budgets->cpuDecode < budgets->capDecode ? budgets->cpuDecode : budgets->capDecode;
  const QelUint64 audioCpu =
      SolveFloatToRate(static_cast<float>(static_cast<QelUint64>(score) * codec->audioDecodeFactor) / 100 *
                       static_cast<float>(static_cast<QelUint>(effective(shares[3]))));
  const QelUint64 audioCap = SolveSaturatingProduct(
      codec->audioRatio, SolveLimitOr(QelResourceManagerConstraintsHasMaxAudioReceiveBitrate(set),
                                      QelResourceManagerConstraintsGetMaxAudioReceiveBitrate(set)));
  budgets->audioDecodeRate = audioCpu < audioCap ? audioCpu : audioCap;
}

QelBool QelResourceManagerProcessConstraints(QelResourceManager* manager, QelResourceManagerConstraints* set,
                                             QelUint solveKinds, QelResourceUpdate* update) {
  const QelResourceManagerConfig* config = manager != nullptr ? &manager->config : nullptr;
  QelResourceManagerConfig defaults;
  if (config == nullptr) config = QelResourceManagerConfigConstructDefault(&defaults);
  QelResourceManagerBudgets budgets;
  QelResourceManagerComputeBudgets(manager, set, config, &budgets);
  QEL_LOG(QEL_LOGLEVEL_Debug, QelResourceManagerLogCategory_(),
          "Video Encoding Rate: %d, cpu encode pps factor: %d, cpu distribution: %f",
          static_cast<QelInt>(QelResourceManagerScalePixelRate(budgets.score, budgets.encodeFactor)),
          static_cast<QelInt>(budgets.encodeFactor), static_cast<double>(budgets.videoEncodeShare));
  QEL_LOG(QEL_LOGLEVEL_Info, QelResourceManagerUpdatesLogCategory_(),
          "Enc Pixel Rate: %llu (%llu, %llu); Dec Pixel Rate: %llu (%u, %u, %u)",
          static_cast<unsigned long long>(budgets.encodePixelRate), static_cast<unsigned long long>(budgets.cpuEncode),
          static_cast<unsigned long long>(budgets.capEncode), static_cast<unsigned long long>(budgets.decodePixelRate),
          (solveKinds & QEL_SOLVEKIND_Encode) != 0 ? 1u : 0u, (solveKinds & QEL_SOLVEKIND_Decode) != 0 ? 1u : 0u,
          (solveKinds & QEL_SOLVEKIND_SinkCount) != 0 ? 1u : 0u);
  QelAllocator* allocator = manager != nullptr ? manager->alloc : set->allocator;
  QelVector_QelVideoSourceConfiguration sources;
  QelVector_QelAudioSourceConfiguration audio;
  QelVector_QelVideoSinkConfiguration sinks;
  QelVector_QelVideoSourceConfigurationConstructDefault(&sources, allocator);
  QelVector_QelAudioSourceConfigurationConstructDefault(&audio, allocator);
  QelVector_QelVideoSinkConfigurationConstructDefault(&sinks, allocator);
  bool encodeOk =
      QelResourceManagerProcessVideoSourceConstraints(manager, set, config, budgets.encodePixelRate, &sources);
  QelResourceManagerProcessAudioSourceConstraints(set, &audio);
  SolveWriteOwnConstraint(set, QEL_DECODE_PIXEL_RATE_CONSTRAINT, budgets.decodePixelRate);
  if (manager != nullptr && manager->bitrateConstraintEnabled) {
    SolveWriteOwnConstraint(set, QEL_BITRATE_CONSTRAINT,
                            SolveLimitOr(QelResourceManagerConstraintsHasMaxVideoReceiveBitrate(set),
                                         QelResourceManagerConstraintsGetMaxVideoReceiveBitrate(set)));
  }
  bool decodeOk = QelResourceManagerProcessVideoSinkConstraints(manager, set, config, &sinks);
  QelResourceUpdateSetAudioDecodeRate(update, budgets.audioDecodeRate);
  (void)QelResourceUpdateSetAudioSources(update, &audio);
  if ((solveKinds & QEL_SOLVEKIND_Decode) != 0) {
    QEL_LOG(QEL_LOGLEVEL_Info, QelResourceManagerLogCategory_(),
            "Resource Manager subproblem type decode, likely updating sink configuration and number of sinks.");
    (void)QelResourceUpdateSetVideoSinks(update, &sinks);
    QelResourceUpdateSetDecodePixelRate(update, budgets.decodePixelRate);
  } else {
    decodeOk = true;
  }
  if ((solveKinds & QEL_SOLVEKIND_Encode) != 0) {
    (void)QelResourceUpdateSetVideoSources(update, &sources);
    QEL_LOG(QEL_LOGLEVEL_Info, QelResourceManagerLogCategory_(),
            "Resource Manager subproblem type encode, likely updating source configuration.");
  } else {
    encodeOk = true;
  }
  bool sinksOk = true;
  if ((solveKinds & QEL_SOLVEKIND_SinkCount) != 0) {
    QelUint count = 0;
    sinksOk = manager != nullptr &&
              QelResourceManagerProcessNumVideoSinks(manager, set, config, budgets.decodePixelRate, &count);
    if (sinksOk) QelResourceUpdateSetVideoSinkCount(update, static_cast<QelInt>(count));
  }
  QelVector_QelVideoSinkConfigurationDestruct(&sinks);
  QelVector_QelAudioSourceConfigurationDestruct(&audio);
  QelVector_QelVideoSourceConfigurationDestruct(&sources);
  return encodeOk && decodeOk && sinksOk;
}

QelBool QelResourceManagerProcessConstraintsIdeal(const QelResourceManagerConstraints* set,
                                                  const QelResourceManagerCodecParameters* codec,
                                                  QelResourceUpdate* update) {
  QelResourceManagerConfig config;
  QelResourceManagerConfigConstructDefault(&config);
  if (codec != nullptr) QelResourceManagerCodecParametersConstructCopy(&config.codec, codec);
  QelResourceManagerBudgets budgets;
  QelResourceManagerComputeBudgets(nullptr, set, &config, &budgets);
  // Whatever the codec parameters say, the ideal solve prices encoding as the default encoder does.
  const QelUint64 encodePixelRate =
      SolveFloatToRate(static_cast<float>(static_cast<QelUint64>(budgets.score) * kSolveDefaultEncodeFactor) / 100 *
                       static_cast<float>(static_cast<QelUint>(budgets.videoEncodeShare)));
  QEL_LOG(QEL_LOGLEVEL_Info, QelResourceManagerUpdatesLogCategory_(), "Encode Pixel Rate: %llu",
          static_cast<unsigned long long>(encodePixelRate));
  QelVector_QelVideoSourceConfiguration sources;
  QelVector_QelVideoSourceConfigurationConstructDefault(&sources, set->allocator);
  const QelBool ok = QelResourceManagerProcessVideoSourceConstraints(nullptr, set, &config, encodePixelRate, &sources);
  (void)QelResourceUpdateSetVideoSources(update, &sources);
  QelVector_QelVideoSourceConfigurationDestruct(&sources);
  return ok;
}

QelUint64 QelResourceManagerComputePixelRateCapacity(QelResourceManager* manager, QelBool encode, QelBool fromCpu) {
  QelMutexLock(&manager->lock);
  QelResourceManagerConstraints set;
  const bool copied = QelResourceManagerConstraintsConstructCopy(&set, &manager->constraints) != nullptr;
  QelResourceManagerConfig config;
  QelResourceManagerConfigConstructCopy(&config, &manager->config);
  QelResourceManagerBudgets budgets{};
  if (copied) QelResourceManagerComputeBudgets(manager, &set, &config, &budgets);
  QelMutexUnlock(&manager->lock);
  if (copied) QelResourceManagerConstraintsDestruct(&set);
  if (fromCpu) return encode ? budgets.cpuEncode : budgets.cpuDecode;
  return encode ? budgets.capEncode : budgets.capDecode;
}

QelBool QelResourceManagerProcessResourceConstraintsReconfigureCapability(QelResourceManager* manager,
                                                                          QelUint maxVideoSendBitrate) {
  QelMutexLock(&manager->lock);
  QelResourceManagerConstraints copy;
  const bool copied = QelResourceManagerConstraintsConstructCopy(&copy, &manager->constraints) != nullptr;
  QelMutexUnlock(&manager->lock);
  if (!copied) return false;
  QelResourceManagerConstraintsSetMaxVideoSendBitrate(&copy, maxVideoSendBitrate, false);
  QelResourceUpdate update;
  QelResourceUpdateConstruct(&update, manager->alloc);
  QelResourceManagerLogResourceConstraints(&copy, &manager->config);
  const QelBool ok = QelResourceManagerProcessConstraints(manager, &copy, QEL_SOLVEKIND_Encode, &update);
  QelResourceManagerUpdateSourceActivity(manager, &manager->currentUpdate, &update);
  if (ok) {
    QelMutexLock(&manager->lock);
    QelResourceManagerConstraintsSetMaxVideoSendBitrate(&manager->constraints, maxVideoSendBitrate, false);
    QelMutexUnlock(&manager->lock);
    QelResourceManagerSetUpdateReason(manager, QEL_RESOURCEUPDATEREASON_SteadyStateBandwidth);
    (void)QelResourceManagerUpdateSourceConfiguration(manager, &manager->currentUpdate, &update, false, true);
    QelResourceManagerRequestPaceUpdate(manager, &manager->currentUpdate, &update);
  } else {
    const bool notified = QelResourceManagerNotifySourceFail(manager, &manager->currentUpdate, &update);
    QEL_LOG(QEL_LOGLEVEL_Error, QelResourceManagerLogCategory_(), "Unable to satisfy constraints.");
    if (notified && manager->callbacks.update != nullptr)
      manager->callbacks.update(manager, manager->callbacks.updateContext);
  }
  QelResourceUpdateDestruct(&update);
  QelResourceManagerConstraintsDestruct(&copy);
  return ok;
}

void QelResourceManagerSetBitrateConstraintEnabled(QelResourceManager* manager, QelBool enabled) {
  QelMutexLock(&manager->lock);
  manager->bitrateConstraintEnabled = enabled;
  QelMutexUnlock(&manager->lock);
}

QelBool QelResourceManagerHasVideoSources(QelResourceManager* manager) {
  QelMutexLock(&manager->lock);
  const bool has = !QelVector_QelVideoSourceConstraintsIsEmpty(&manager->constraints.videoSources);
  QelMutexUnlock(&manager->lock);
  return has;
}

QelBool QelResourceManagerHasVideoSinks(QelResourceManager* manager) {
  QelMutexLock(&manager->lock);
  const bool has = !QelVector_QelVideoSinkConstraintsIsEmpty(&manager->constraints.videoSinks) ||
                   QelBitSetIsSet(&manager->constraints.setMask, QEL_CONSTRAINTS_MAX_SINK_COUNT_BIT);
  QelMutexUnlock(&manager->lock);
  return has;
}

QelBool QelResourceManagerHasSourcesOrSinks(QelResourceManager* manager) {
  return QelResourceManagerHasVideoSources(manager) || QelResourceManagerHasVideoSinks(manager);
}
