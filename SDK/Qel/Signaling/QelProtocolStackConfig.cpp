#include "Signaling/QelProtocolStackConfig.h"

namespace {

constexpr QelTime kMillisecond = 1000000;
constexpr QelTime kSecond = 1000 * kMillisecond;

}  // namespace

QelProtocolStackConfig* QelProtocolStackConfigConstructReliable(QelProtocolStackConfig* config) {
  *config = QelProtocolStackConfig{};
  config->retransmissionWindow = 0;
  config->requestTimeout = 30 * kSecond;
  config->slowResponseThreshold = 5 * kSecond;
  config->initialRoundTripEstimate = 0;
  config->minRetransmissionTimeout = 0;
  config->maxRetransmissionTimeout = 0;
  config->maxRetransmissions = 0;
  config->applicationResponseTimeout = 29 * kSecond;
  config->slowProcessingThreshold = 5 * kSecond;
  config->responseRetention = 0;
  config->serializationFlags = 1;
  config->packetCoalescingDelay = 20 * kMillisecond;
  config->maxPacketSize = 0xFFFFFFFFu;
  config->maxTransactionsPerPacket = 16;
  return config;
}

QelProtocolStackConfig* QelProtocolStackConfigConstructUnreliable(QelProtocolStackConfig* config) {
  QelProtocolStackConfigConstructReliable(config);
  config->retransmissionWindow = 20 * kSecond;
  config->initialRoundTripEstimate = 2 * kSecond;
  config->minRetransmissionTimeout = 20 * kMillisecond;
  config->maxRetransmissionTimeout = 5 * kSecond;
  config->maxRetransmissions = 3;
  config->responseRetention = 30 * kSecond;
  config->maxPacketSize = 65536;
  return config;
}
