// Per-peer transaction counters and the round-trip estimator from which
// request retransmission time-outs are derived: a smoothed average and mean
// deviation (gains 1/8), doubled with a random share on every retransmission.
// The record has no lock: its owner serialises every access.
#pragma once

#include "Os/QelTime.h"
#include "Signaling/QelProtocolStackConfig.h"
#include "Types/QelTypes.h"

struct QelTransactionStatistics {
  QelUint connections;
  QelUint connectionFailures;
  QelUint requestsSent;
  QelUint requestsResent;
  QelUint requestResends;
  QelUint requestSendFailures;
  QelUint responsesReceived;
  QelUint requestsTimedOut;
  QelTime roundTripAverage;
  QelTime roundTripDeviation;
  QelBool estimatorStarted;
  QelUint requestsReceived;
  QelUint responsesSent;
  QelUint responsesResent;
  QelUint responseResends;
  QelUint responseSendFailures;
  QelUint responsesAcknowledged;
  QelUint responsesTimedOut;
  QelUint requestsIgnored;
  QelUint requestsUnanswered;
};

// The most the average grows to through retransmissions.
constexpr QelTime QEL_TRANSACTIONSTATISTICS_MAX_ESTIMATE = 60000000000LL;

void QelTransactionStatisticsConstruct(QelTransactionStatistics* statistics);
// Counts a response; with the sample flag feeds the round-trip time to the
// estimator.
void QelTransactionStatisticsResponseReceived(QelTransactionStatistics* statistics, QelBool sample,
                                              QelTime roundTripTime);
// The wait before the next retransmission of a request.
QelTime QelTransactionStatisticsGetRetransTimeout(QelTransactionStatistics* statistics,
                                                  const QelProtocolStackConfig* config, QelBool firstSend);
// As above with the random byte given, for callers that draw it themselves.
QelTime QelTransactionStatisticsGetRetransTimeoutWith(QelTransactionStatistics* statistics,
                                                      const QelProtocolStackConfig* config, QelBool firstSend,
                                                      QelUint8 randomByte);
