#include "MediaSession/QelClientMediaSessionUnknownSources.h"

#include "MediaSession/QelClientModule.h"
#include "Os/QelLog.h"

namespace {

bool UnknownSourcesIsTracked(const QelClientMediaSessionUnknownSources* sources, QelUint ssrc) {
  for (QelUint i = 0; i < sources->tracked; ++i) {
    if (sources->ssrcs[i] == ssrc) return true;
  }
  return false;
}

void UnknownSourcesTrack(QelClientMediaSessionUnknownSources* sources, QelUint ssrc) {
  sources->ssrcs[sources->next] = ssrc;
  sources->next = (sources->next + 1) % QEL_UNKNOWNSOURCES_TRACKED;
  if (sources->tracked < QEL_UNKNOWNSOURCES_TRACKED) ++sources->tracked;
}

}  // namespace

QelClientMediaSessionUnknownSources* QelClientMediaSessionUnknownSourcesConstruct(
    QelClientMediaSessionUnknownSources* sources) {
  QelMutexConstruct(&sources->lock);
  sources->tracked = 0;
  sources->next = 0;
  sources->warningsInInterval = 0;
  sources->intervalStart = QEL_TIME_INFINITE;
  sources->counted = 0;
  return sources;
}

void QelClientMediaSessionUnknownSourcesDestruct(QelClientMediaSessionUnknownSources* sources) {
  QelMutexDestruct(&sources->lock);
}

QelUnknownSourceReport QelClientMediaSessionUnknownSourcesNote(QelClientMediaSessionUnknownSources* sources,
                                                               QelUint ssrc, QelTime now) {
  QelUnknownSourceReport report = QEL_UNKNOWNSOURCEREPORT_Counted;
  QelUint64 summed = 0;
  {
    qel::MutexLock lock(&sources->lock);
    const bool intervalOver =
        sources->intervalStart == QEL_TIME_INFINITE || now - sources->intervalStart >= QEL_UNKNOWNSOURCES_INTERVAL;
    if (intervalOver) {
      sources->intervalStart = now;
      sources->warningsInInterval = 0;
    }
    if (!UnknownSourcesIsTracked(sources, ssrc) &&
        sources->warningsInInterval < QEL_UNKNOWNSOURCES_WARNINGS_PER_INTERVAL) {
      UnknownSourcesTrack(sources, ssrc);
      ++sources->warningsInInterval;
      report = QEL_UNKNOWNSOURCEREPORT_Warned;
    } else {
      ++sources->counted;
      if (intervalOver) {
        summed = sources->counted;
        sources->counted = 0;
        report = QEL_UNKNOWNSOURCEREPORT_Summed;
      }
    }
  }
  if (report == QEL_UNKNOWNSOURCEREPORT_Warned) {
    QEL_CLIENT_LOG(QEL_CLIENTLOG_Client, QEL_LOGLEVEL_Warning, "Packet received for unknown source ID %u", ssrc);
  } else if (report == QEL_UNKNOWNSOURCEREPORT_Summed) {
    QEL_CLIENT_LOG(QEL_CLIENTLOG_Client, QEL_LOGLEVEL_Warning,
                   "%llu packets received for unknown source IDs since the last report (last ID %u)",
                   static_cast<unsigned long long>(summed), ssrc);
  }
  return report;
}
