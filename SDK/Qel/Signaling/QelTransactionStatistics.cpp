#include "Signaling/QelTransactionStatistics.h"

#include "Os/QelLog.h"
#include "Os/QelRandom.h"
#include "Signaling/Private/QelSignalingLog.h"

namespace {

constexpr QelTime kTransactionStatisticsMillisecond = 1000000;

int TransactionStatisticsMs(QelTime time) { return static_cast<int>(time / kTransactionStatisticsMillisecond); }

}  // namespace

void QelTransactionStatisticsConstruct(QelTransactionStatistics* statistics) {
  *statistics = QelTransactionStatistics{};
}

void QelTransactionStatisticsResponseReceived(QelTransactionStatistics* statistics, QelBool sample,
                                              QelTime roundTripTime) {
  ++statistics->responsesReceived;
  if (!sample) return;
  if (!statistics->estimatorStarted) {
    statistics->roundTripAverage = roundTripTime;
    statistics->roundTripDeviation = roundTripTime / 2;
    statistics->estimatorStarted = true;
  } else {
    statistics->roundTripAverage = (7 * statistics->roundTripAverage + roundTripTime) / 8;
    const QelTime difference = statistics->roundTripAverage - roundTripTime;
    statistics->roundTripDeviation =
        (7 * statistics->roundTripDeviation + (difference < 0 ? -difference : difference)) / 8;
  }
  QEL_LOG(QEL_LOGLEVEL_Info, qel::signaling::RttCategory(), "Round-trip time %d ms. avg=%d, dev=%d",
          TransactionStatisticsMs(roundTripTime), TransactionStatisticsMs(statistics->roundTripAverage),
          TransactionStatisticsMs(statistics->roundTripDeviation));
}

QelTime QelTransactionStatisticsGetRetransTimeoutWith(QelTransactionStatistics* statistics,
                                                      const QelProtocolStackConfig* config, QelBool firstSend,
                                                      QelUint8 randomByte) {
  const QelInt category = qel::signaling::RttCategory();
  if (statistics->roundTripAverage == 0) {
    statistics->roundTripAverage = config->initialRoundTripEstimate;
    QEL_LOG(QEL_LOGLEVEL_Info, category, "RTT estimate initialized to %d ms",
            TransactionStatisticsMs(statistics->roundTripAverage));
  }
  QelTime base = statistics->roundTripAverage;
  if (!firstSend) {
    const QelTime old = statistics->roundTripAverage;
    QelTime doubled = old * 2;
    if (doubled > QEL_TRANSACTIONSTATISTICS_MAX_ESTIMATE) doubled = QEL_TRANSACTIONSTATISTICS_MAX_ESTIMATE;
    statistics->roundTripAverage = doubled;
    QEL_LOG(QEL_LOGLEVEL_Info, category, "Retrans timeout expired. Bumping RTT estimate to %d ms",
            TransactionStatisticsMs(doubled));
    base = old + (doubled - old) * randomByte / 255;
  }
  QelTime timeout = base + 4 * statistics->roundTripDeviation;
  if (timeout > config->maxRetransmissionTimeout) {
    timeout = config->maxRetransmissionTimeout;
  } else if (timeout < config->minRetransmissionTimeout) {
    timeout = config->minRetransmissionTimeout;
  }
  QEL_LOG(QEL_LOGLEVEL_Info, category, "Retrans timeout = %d ms", TransactionStatisticsMs(timeout));
  return timeout;
}

QelTime QelTransactionStatisticsGetRetransTimeout(QelTransactionStatistics* statistics,
                                                  const QelProtocolStackConfig* config, QelBool firstSend) {
  QelUint8 randomByte = 0;
  if (!firstSend && !QelRandomGetBytes(&randomByte, 1)) randomByte = 0;
  return QelTransactionStatisticsGetRetransTimeoutWith(statistics, config, firstSend, randomByte);
}
