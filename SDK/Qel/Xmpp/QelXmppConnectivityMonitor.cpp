#include "Xmpp/QelXmppConnectivityMonitor.h"

#include "Os/QelLog.h"
#include "Xmpp/Private/QelXmppLog.h"

#include <algorithm>

namespace {

using qel::xmpp::SignalingCategory;

void MonitorLogSendFailure(QelXmppConnectivityMonitor* monitor) {
  QelString bound, domain;
  QelStringConstructDefault(&bound, monitor->target.allocator);
  QelStringConstructDefault(&domain, monitor->target.allocator);
  monitor->channel.ops->getAddresses(monitor->channel.channel, &bound, &domain);
  QEL_LOG(QEL_LOGLEVEL_Error, SignalingCategory(),
          "Sending ping message from client/component: %s to server: %s failed.", QelStringCStr(&bound),
          QelStringCStr(&domain));
  QelStringDestruct(&domain);
  QelStringDestruct(&bound);
}

void MonitorOnPingResponse(void* data, QelBool answered, QelBool isError) {
  auto* monitor = static_cast<QelXmppConnectivityMonitor*>(data);
  const bool failed = !answered || isError;
  bool changed = false;
  QelInt availability;
  QelTime period;
  {
    qel::MutexLock hold(&monitor->lock);
    if (failed && monitor->availability == QEL_XMPPAVAILABILITY_Available) {
      monitor->currentPeriod = monitor->retryPeriod;
      monitor->availability = QEL_XMPPAVAILABILITY_Unavailable;
      monitor->errorCount = 0;
      changed = true;
    } else if (!failed && monitor->availability == QEL_XMPPAVAILABILITY_Unavailable) {
      monitor->availability = QEL_XMPPAVAILABILITY_Available;
      changed = true;
    }
    availability = monitor->availability;
  }
  if (changed) {
    QelString bound, domain;
    QelStringConstructDefault(&bound, monitor->target.allocator);
    QelStringConstructDefault(&domain, monitor->target.allocator);
    monitor->channel.ops->getAddresses(monitor->channel.channel, &bound, &domain);
    QEL_LOG(QEL_LOGLEVEL_Info, SignalingCategory(), "Ping %s from component %s to component %s (marking %s)",
            failed ? "failed" : "success", QelStringCStr(&bound), QelStringCStr(&monitor->target),
            QelXmppAvailabilityName(availability));
    QelStringDestruct(&domain);
    QelStringDestruct(&bound);
    monitor->callback(monitor, monitor->callbackData, availability);
  }
  {
    qel::MutexLock hold(&monitor->lock);
    monitor->pingOutstanding = false;
    // Doubling stops at the steady period; the overflow guard keeps huge
    // periods from wrapping.
    monitor->currentPeriod = monitor->currentPeriod > monitor->steadyPeriod / 2
                                 ? monitor->steadyPeriod
                                 : std::min(monitor->currentPeriod * 2, monitor->steadyPeriod);
    period = monitor->currentPeriod;
  }
  QelTimerStart(&monitor->pingTimer, period);
}

void MonitorOnPingTimer(QelTimer*, void* data) {
  auto* monitor = static_cast<QelXmppConnectivityMonitor*>(data);
  {
    qel::MutexLock hold(&monitor->lock);
    if (monitor->pingOutstanding) {
      QEL_LOG(QEL_LOGLEVEL_Debug, SignalingCategory(), "OnPingTimer: outstanding ping to %s",
              QelStringCStr(&monitor->target));
      return;
    }
    monitor->pingOutstanding = true;
  }
  if (monitor->channel.ops->sendPing(monitor->channel.channel, &monitor->target, &MonitorOnPingResponse, monitor)) {
    return;
  }
  MonitorLogSendFailure(monitor);
  // The owner's next update restarts the pings.
  qel::MutexLock hold(&monitor->lock);
  monitor->pingOutstanding = false;
}

void MonitorProcessError(QelXmppConnectivityMonitor* monitor) {
  bool marked = false;
  QelTime period = 0;
  {
    qel::MutexLock hold(&monitor->lock);
    ++monitor->errorCount;
    if (monitor->started && monitor->errorCount >= 2 && monitor->availability == QEL_XMPPAVAILABILITY_Available) {
      monitor->currentPeriod = monitor->retryPeriod;
      monitor->availability = QEL_XMPPAVAILABILITY_Unavailable;
      period = monitor->currentPeriod;
      marked = true;
    }
  }
  if (!marked) return;
  QEL_LOG(QEL_LOGLEVEL_Info, SignalingCategory(), "Too many errors from component %s (marking unavailable)",
          QelStringCStr(&monitor->target));
  monitor->callback(monitor, monitor->callbackData, QEL_XMPPAVAILABILITY_Unavailable);
  QelTimerStart(&monitor->pingTimer, period);
}

void MonitorProcessSuccess(QelXmppConnectivityMonitor* monitor) {
  bool marked = false;
  QelTime period;
  {
    qel::MutexLock hold(&monitor->lock);
    // Before a start there are no periods: a timer armed with 0 would ping
    // without pause.
    if (!monitor->started) return;
    monitor->currentPeriod = monitor->steadyPeriod;
    monitor->errorCount = 0;
    if (monitor->availability == QEL_XMPPAVAILABILITY_Unavailable) {
      monitor->availability = QEL_XMPPAVAILABILITY_Available;
      marked = true;
    }
    period = monitor->currentPeriod;
  }
  if (marked) {
    QEL_LOG(QEL_LOGLEVEL_Info, SignalingCategory(), "Traffic success from component %s (marking available)",
            QelStringCStr(&monitor->target));
    monitor->callback(monitor, monitor->callbackData, QEL_XMPPAVAILABILITY_Available);
  }
  QelTimerStart(&monitor->pingTimer, period);
}

}  // namespace

const char* QelXmppAvailabilityName(QelInt availability) {
  switch (availability) {
    case QEL_XMPPAVAILABILITY_Available: return "available";
    case QEL_XMPPAVAILABILITY_Unavailable: return "unavailable";
    default: return "unknown";
  }
}

QelXmppConnectivityMonitor* QelXmppConnectivityMonitorConstruct(QelXmppConnectivityMonitor* monitor, const char* target,
                                                                QelXmppPingChannel channel,
                                                                QelTimerManager* timerManager,
                                                                QelXmppAvailabilityCallback callback,
                                                                void* callbackData, QelAllocator* allocator) {
  if (QelStringConstructCStr(&monitor->target, target, allocator) == nullptr) return nullptr;
  if (QelMutexConstruct(&monitor->lock) == nullptr) {
    QelStringDestruct(&monitor->target);
    return nullptr;
  }
  if (QelTimerConstruct(&monitor->pingTimer, &MonitorOnPingTimer, monitor, timerManager) == nullptr) {
    QelMutexDestruct(&monitor->lock);
    QelStringDestruct(&monitor->target);
    return nullptr;
  }
  monitor->steadyPeriod = 0;
  monitor->retryPeriod = 0;
  monitor->currentPeriod = 0;
  monitor->pingOutstanding = false;
  monitor->errorCount = 0;
  monitor->channel = channel;
  monitor->availability = QEL_XMPPAVAILABILITY_Available;
  monitor->callback = callback;
  monitor->started = false;
  monitor->callbackData = callbackData;
  return monitor;
}

void QelXmppConnectivityMonitorDestruct(QelXmppConnectivityMonitor* monitor) {
  QelTimerDestruct(&monitor->pingTimer);
  QelMutexDestruct(&monitor->lock);
  QelStringDestruct(&monitor->target);
}

QelBool QelXmppConnectivityMonitorStart(QelXmppConnectivityMonitor* monitor, QelTime retryPeriod,
                                        QelTime steadyPeriod) {
  bool wasStarted;
  {
    qel::MutexLock hold(&monitor->lock);
    wasStarted = monitor->started;
  }
  QEL_LOG(QEL_LOGLEVEL_Info, SignalingCategory(), "Start monitoring %s (%lld ns %lld ns), already started=%d",
          QelStringCStr(&monitor->target), static_cast<long long>(retryPeriod), static_cast<long long>(steadyPeriod),
          wasStarted ? 1 : 0);
  if (steadyPeriod <= 30) return false;
  {
    qel::MutexLock hold(&monitor->lock);
    wasStarted = monitor->started;
    monitor->started = true;
    if (!wasStarted) {
      monitor->retryPeriod = retryPeriod;
      monitor->steadyPeriod = steadyPeriod;
      monitor->currentPeriod = steadyPeriod;
    }
  }
  if (!wasStarted) QelTimerStart(&monitor->pingTimer, steadyPeriod);
  return true;
}

void QelXmppConnectivityMonitorStop(QelXmppConnectivityMonitor* monitor) { QelTimerStop(&monitor->pingTimer); }

QelBool QelXmppConnectivityMonitorUpdate(QelXmppConnectivityMonitor* monitor, QelInt status) {
  switch (status) {
    case QEL_XMPPCONNECTIVITY_Success: MonitorProcessSuccess(monitor); break;
    case QEL_XMPPCONNECTIVITY_Error: MonitorProcessError(monitor); break;
    default: QEL_LOG(QEL_LOGLEVEL_Error, SignalingCategory(), "Unknown connectivity status update: %d", status); break;
  }
  return true;
}
