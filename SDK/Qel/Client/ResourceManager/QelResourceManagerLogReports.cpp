#include "Client/ResourceManager/QelResourceManagerLogReports.h"

#include "Client/ResourceManager/Private/QelResourceManagerLog.h"
#include "Client/ResourceManager/QelResourceManager.h"
#include "Client/ResourceManager/QelResourceManagerApply.h"
#include "Os/QelLog.h"

namespace {

constexpr QelUint64 kLogReportNoBitrate = ~QelUint64{0};

#define QEL_RM_REPORT(category, ...) QEL_LOG(QEL_LOGLEVEL_Info, (category), __VA_ARGS__)

template <class T>
T LogReportLimit(bool present, T value) {
  return present ? value : T{};
}

}  // namespace

QelFloat32 QelResourceManagerFrameRateOf(QelInt64 frameInterval) {
  return frameInterval > 0 ? 1000000000.0f / static_cast<QelFloat32>(frameInterval) : 0.0f;
}

void QelResourceManagerLogResourceConstraints(const QelResourceManagerConstraints* set,
                                              const QelResourceManagerConfig* config) {
  const QelInt category = QelResourceManagerInputsLogCategory_();
  QEL_RM_REPORT(category, "video encoder cpu distribution: %d", static_cast<QelInt>(set->cpuShares[0]));
  QEL_RM_REPORT(category, "max video send bitrate static: %d",
                static_cast<QelInt>(QelResourceManagerConstraintsGetStaticMaxVideoSendBitrate(set)));
  QEL_RM_REPORT(category, "max video send bitrate dynamic: %d",
                static_cast<QelInt>(QelResourceManagerConstraintsGetDynamicMaxVideoSendBitrate(set)));
  QEL_RM_REPORT(category, "cpu distribution dynamic: %f",
                static_cast<double>(QelResourceManagerConstraintsGetDynamicCpuDistribution(set)));
  QEL_RM_REPORT(category, "cpu distribution static: %f",
                static_cast<double>(QelResourceManagerConstraintsGetStaticCpuDistribution(set)));
  QelResourceManagerLogVideoSourceConstraints(set, config);
}

void QelResourceManagerLogVideoSourceConstraints(const QelResourceManagerConstraints* set,
                                                 const QelResourceManagerConfig* config) {
  const QelInt category = QelResourceManagerInputsLogCategory_();
  if (!QelLogIsEnabled(QEL_LOGLEVEL_Info, category)) return;  // the expansion costs more than the records
  for (const QelVideoSourceConstraints* s = set->videoSources.begin; s != set->videoSources.end; ++s) {
    QEL_RM_REPORT(category, "source id: %s", QelStringCStr(&s->sourceId));
    if (QelVideoSourceConstraintsHasCapabilities(s)) {
      QelVector_QelOperatingPoint points;
      QelVector_QelOperatingPointConstructDefault(&points, set->allocator);
      QelVideoSourceConstraintsGetOperatingPoints(s, config->codec.frameRateStepNumerator,
                                                  config->codec.frameRateStepDenominator, &points);
      for (const QelOperatingPoint* p = points.begin; p != points.end; ++p) {
        QEL_RM_REPORT(category, "Capability: %ux%u @ %lld", p->width, p->height,
                      static_cast<long long>(p->frameInterval));
      }
      QelVector_QelOperatingPointDestruct(&points);
    } else {
      QEL_RM_REPORT(category, "No capabilities passed in.");
    }
    QEL_RM_REPORT(category, "temporal Spatial Tradeoff: %u",
                  LogReportLimit(QelVideoSourceConstraintsHasTemporalSpatialTradeoff(s),
                                 QelVideoSourceConstraintsGetTemporalSpatialTradeoff(s)));
    const bool aspect = QelVideoSourceConstraintsHasAspectWidth(s);
    QEL_RM_REPORT(category, "frame aspect (W:H): %u:%u",
                  LogReportLimit(aspect, QelVideoSourceConstraintsGetAspectWidth(s)),
                  LogReportLimit(aspect, QelVideoSourceConstraintsGetAspectHeight(s)));
    QEL_RM_REPORT(category, "min, max width: %u, %u",
                  LogReportLimit(QelVideoSourceConstraintsHasMinWidth(s), QelVideoSourceConstraintsGetMinWidth(s)),
                  LogReportLimit(QelVideoSourceConstraintsHasMaxWidth(s), QelVideoSourceConstraintsGetMaxWidth(s)));
    QEL_RM_REPORT(category, "min, max height: %u, %u",
                  LogReportLimit(QelVideoSourceConstraintsHasMinHeight(s), QelVideoSourceConstraintsGetMinHeight(s)),
                  LogReportLimit(QelVideoSourceConstraintsHasMaxHeight(s), QelVideoSourceConstraintsGetMaxHeight(s)));
    QEL_RM_REPORT(category, "min, max frame Interval: %lld , %lld",
                  static_cast<long long>(LogReportLimit(QelVideoSourceConstraintsHasMinFrameInterval(s),
                                                        QelVideoSourceConstraintsGetMinFrameInterval(s))),
                  static_cast<long long>(LogReportLimit(QelVideoSourceConstraintsHasMaxFrameInterval(s),
                                                        QelVideoSourceConstraintsGetMaxFrameInterval(s))));
    QEL_RM_REPORT(
        category, "min, max pixel rate: %u, %u",
        LogReportLimit(QelVideoSourceConstraintsHasMinPixelRate(s), QelVideoSourceConstraintsGetMinPixelRate(s)),
        LogReportLimit(QelVideoSourceConstraintsHasMaxPixelRate(s), QelVideoSourceConstraintsGetMaxPixelRate(s)));
    QEL_RM_REPORT(category, "preference: %u",
                  LogReportLimit(QelVideoSourceConstraintsHasPreference(s), QelVideoSourceConstraintsGetPreference(s)));
  }
}

void QelResourceManagerLogResourceUpdate(QelResourceManager* manager, QelInt reason) {
  const QelInt category = QelResourceManagerUpdatesLogCategory_();
  if (!QelLogIsEnabled(QEL_LOGLEVEL_Info, category)) return;
  QelMutexLock(&manager->lock);
  const QelUint cpuUsage = static_cast<QelUint>(manager->cpuUsage);
  const QelResourceManagerConstraints* set = &manager->constraints;
  const double distribution = QelResourceManagerConstraintsHasCpuDistribution(set)
                                  ? static_cast<double>(QelResourceManagerConstraintsGetCpuDistribution(set))
                                  : 0.0;
  const QelInt level = manager->sendBandwidthLevel;
  QelMutexUnlock(&manager->lock);
  QEL_RM_REPORT(category, "Entry point: %s, cpu usage: %u, cpu distribution: %f, send bandwidth usage level: %s",
                QelResourceUpdateReasonGetName(reason), cpuUsage, distribution,
                QelResourceManagerBandwidthLevelGetName(level));
  QelResourceManagerLogResourceUpdateVideoSourceConfigurations(manager);
  QelResourceManagerLogResourceUpdateVideoSinkConfigurations(manager);
}

void QelResourceManagerLogResourceUpdateVideoSourceConfigurations(QelResourceManager* manager) {
  const QelInt category = QelResourceManagerUpdatesLogCategory_();
  QelVector_QelVideoSourceConfiguration list;
  QelVector_QelVideoSourceConfigurationConstructDefault(&list, manager->alloc);
  QelMutexLock(&manager->lock);
  (void)QelVector_QelVideoSourceConfigurationAssign(&list, &manager->currentUpdate.videoSources);
  QelMutexUnlock(&manager->lock);
  for (const QelVideoSourceConfiguration* c = list.begin; c != list.end; ++c) {
    QelUint levels[3];
    QelResourceManagerGetModeLevels(&c->operatingMode, levels);
    QEL_RM_REPORT(category,
                  "Source Id: %s, Operating Pt: %ux%u @ %f, Operating Mode (c,s,b): (%u,%u,%u), Encoding Threads: %u",
                  QelStringCStr(&c->sourceId), c->operatingPoint.width, c->operatingPoint.height,
                  static_cast<double>(QelResourceManagerFrameRateOf(c->operatingPoint.frameInterval)), levels[0],
                  levels[1], levels[2], c->encoderThreads);
  }
  QelVector_QelVideoSourceConfigurationDestruct(&list);
}

void QelResourceManagerLogResourceUpdateVideoSinkConfigurations(QelResourceManager* manager) {
  const QelInt category = QelResourceManagerUpdatesLogCategory_();
  QelVector_QelVideoSinkConfiguration list;
  QelVector_QelVideoSinkConfigurationConstructDefault(&list, manager->alloc);
  QelMutexLock(&manager->lock);
  (void)QelVector_QelVideoSinkConfigurationAssign(&list, &manager->currentUpdate.videoSinks);
  QelMutexUnlock(&manager->lock);
  for (const QelVideoSinkConfiguration* c = list.begin; c != list.end; ++c) {
    const double rate = QelResourceManagerFrameRateOf(c->frameInterval);
    if (c->bitrate == kLogReportNoBitrate) {
      QEL_RM_REPORT(category, "Sink Id: %s, Operating Pt: %ux%u @ %.02f, %llu pps", QelStringCStr(&c->key.name),
                    c->width, c->height, rate, static_cast<unsigned long long>(c->pixelRate));
    } else {
      QEL_RM_REPORT(category, "Sink Id: %s, Operating Pt: %ux%u @ %.02f, %llu pps, %llu bps",
                    QelStringCStr(&c->key.name), c->width, c->height, rate,
                    static_cast<unsigned long long>(c->pixelRate), static_cast<unsigned long long>(c->bitrate));
    }
  }
  QelVector_QelVideoSinkConfigurationDestruct(&list);
}

#undef QEL_RM_REPORT
