// The time-outs and limits of the transaction layer, one record per transport
// registration or tunnel: a set for reliable (stream) transports, which never
// retransmit, and one for unreliable (datagram) transports.
#pragma once

#include "Os/QelTime.h"
#include "Types/QelTypes.h"

struct QelProtocolStackConfig {
  QelTime retransmissionWindow;        // no retransmission scheduled later than this after the first send
  QelTime requestTimeout;              // from a request's creation
  QelTime slowResponseThreshold;       // round-trip times above it are logged
  QelTime initialRoundTripEstimate;    // the estimator's starting value
  QelTime minRetransmissionTimeout;    // lower clamp
  QelTime maxRetransmissionTimeout;    // upper clamp
  QelUint maxRetransmissions;          // 0 also means responses are not acknowledged
  QelTime applicationResponseTimeout;  // a received request unanswered this long is dropped
  QelTime slowProcessingThreshold;     // responses first sent later than this are logged
  QelTime responseRetention;           // from a response's creation; 0 forgets it once sent
  QelUint8 serializationFlags;         // for the writer of acknowledgements
  QelTime packetCoalescingDelay;       // 0 sends every packet at once
  QelUint maxPacketSize;               // header, messages and trailer of one packet
  QelUint maxTransactionsPerPacket;
};

QelProtocolStackConfig* QelProtocolStackConfigConstructReliable(QelProtocolStackConfig* config);
QelProtocolStackConfig* QelProtocolStackConfigConstructUnreliable(QelProtocolStackConfig* config);
