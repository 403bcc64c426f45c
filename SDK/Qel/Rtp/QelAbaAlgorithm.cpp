#include "Rtp/QelAbaAlgorithm.h"

#include "Rtp/Private/QelRateLog.h"

#include <algorithm>

namespace {

constexpr QelTime kMs = 1000000;
constexpr QelTime kSecond = 1000000000;
constexpr QelTime kShortestElapsed = 4882812;  // 20 s / 4096
constexpr QelUint64 kLongTermFloor = 250000;
constexpr QelUint kCongestedFloor = 50000;
constexpr QelTime kDecisionSpacing = 500 * kMs;
constexpr QelUint kStartMaxBandwidth = 20000000;

void Initialize(QelAbaAlgorithm* state) {
  state->sampleCount = 0;
  state->lastDecisionTime = 0;
  state->avgLongTermBandwidth = 0;
  state->work = 0;
  state->probingBase = 0;
  state->probingFactor = 110;
  state->lastBandwidth = 0;
  state->maxBandwidth = kStartMaxBandwidth;
  state->probing = true;
  state->lastAvgDelayDiff = 0;
  state->lastSampleTime = 0;
}

void UpdateLongTerm(QelAbaAlgorithm* state, QelUint measured, QelUint previous, QelTime elapsed) {
  if (state->sampleCount < 10) {
    state->avgLongTermBandwidth = (measured + state->avgLongTermBandwidth) / 2;
  } else {
    const QelUint64 n = elapsed < kShortestElapsed ? 4096 : std::max<QelUint64>(2, 20 * kSecond / elapsed);
    const QelUint64 x =
        state->lastDecisionQuiet ? std::min<QelUint64>(previous, QelUint64{measured} * 120 / 100) : QelUint64{measured};
    state->avgLongTermBandwidth = ((n - 1) * state->avgLongTermBandwidth + n / 2 + x) / n;
  }
  state->avgLongTermBandwidth = std::max(state->avgLongTermBandwidth, kLongTermFloor);
}

struct Loss {
  QelUint whole;
  QelUint millionths;
};

Loss LossOf(QelUint lossRate) {
  const QelUint64 millionths = QelUint64{lossRate} * 1000000 / 4294967296ull;
  return {static_cast<QelUint>(millionths / 1000000), static_cast<QelUint>(millionths % 1000000)};
}

}  // namespace

QelAbaAlgorithm* QelAbaAlgorithmConstruct(QelAbaAlgorithm* state) {
  Initialize(state);
  state->lastDecisionQuiet = false;
  state->congestionThreshold = 20 * kMs;
  state->upperQuietBound = 10 * kMs;
  state->lowerQuietBound = 10 * kMs;
  return state;
}

void QelAbaAlgorithmReset(QelAbaAlgorithm* state) { Initialize(state); }

void QelAbaAlgorithmClear(QelAbaAlgorithm* state) {
  state->sampleCount = 0;
  state->lastDecisionTime = 0;
  state->lastSampleTime = 0;
}

QelUint64 QelAbaAlgorithmGetAvgLongTermBandwidth(const QelAbaAlgorithm* state) { return state->avgLongTermBandwidth; }
QelUint QelAbaAlgorithmGetMaxBandwidth(const QelAbaAlgorithm* state) { return state->maxBandwidth; }
QelUint QelAbaAlgorithmGetLastBandwidth(const QelAbaAlgorithm* state) { return state->lastBandwidth; }
QelTime QelAbaAlgorithmGetAvgDelayDiff(const QelAbaAlgorithm* state) { return state->lastAvgDelayDiff; }

QelBool QelAbaAlgorithmCalculateBandwidth(QelAbaAlgorithm* state, QelUint measured, QelUint previous, const char* name,
                                          QelUint* newRate, const char* prefix, QelTime now, QelUint,
                                          QelTime avgDelayDiff, QelTime avgArrivalDiff, QelUint lossRate) {
  QelTime elapsed = now - state->lastSampleTime;
  if (elapsed <= 0) elapsed = kShortestElapsed;
  state->sampleCount++;
  UpdateLongTerm(state, measured, previous, elapsed);
  state->lastSampleTime = now;
  state->lastAvgDelayDiff = avgDelayDiff;
  avgArrivalDiff = std::min(avgArrivalDiff, kSecond);

  const bool sender = prefix != nullptr && prefix[0] != '\0';
  const QelInt level = sender ? QEL_LOGLEVEL_Info : QEL_LOGLEVEL_Debug;
  const char* blank = sender ? " " : "";
  const char* side = prefix != nullptr ? prefix : "";
  const Loss loss = LossOf(lossRate);
  const int delayMs = static_cast<int>(avgDelayDiff / kMs);
  const QelTime sinceDecision = now - state->lastDecisionTime;

  if (avgDelayDiff > state->congestionThreshold) {
    if (avgArrivalDiff == 0) {
      QEL_RATE_LOG(QEL_LOGLEVEL_Error, LogAbaAlgorithm,
                   "average_arrival_difference is zero!!! Error in the ABA feedback message.");
      avgArrivalDiff = kSecond;
    }
    const QelInt64 percent = std::clamp<QelInt64>(avgDelayDiff * 110 / avgArrivalDiff, 5, 25);
    state->maxBandwidth = std::min(state->maxBandwidth, previous);
    const QelUint base = std::min(measured, previous);
    *newRate = std::max<QelUint>(base - static_cast<QelUint>(QelUint64{base} * percent / 100), kCongestedFloor);
    state->work = 0;
    if (!state->lastDecisionQuiet && sinceDecision <= kDecisionSpacing) return false;
    QelLogPrintf(level, qel::rate::LogAbaAlgorithm(), __FILE_NAME__, __LINE__, "QelAbaAlgorithmCalculateBandwidth",
                 "[%s %s%s]: Congestion : sample %u, avgDD %d ms, measured BW %u bps, old BW %u bps, loss rate "
                 "%u.%06u: new BW %u bps, bw lowered by %d percent",
                 name, blank, side, state->sampleCount, delayMs, measured, previous, loss.whole, loss.millionths,
                 *newRate, static_cast<int>(percent));
    state->lastDecisionTime = now;
    state->lastDecisionQuiet = false;
    return true;
  }
  if (avgDelayDiff <= -state->lowerQuietBound || avgDelayDiff >= state->upperQuietBound) return false;

  state->avgLongTermBandwidth = std::max<QelUint64>(state->avgLongTermBandwidth, measured);
  state->lastBandwidth = previous;
  state->maxBandwidth = std::max(state->maxBandwidth, previous);
  if (sinceDecision <= kDecisionSpacing) return false;
  state->probing = state->avgLongTermBandwidth <= QelUint64{previous} + 10000;
  const QelUint64 floor = QelUint64{std::max(measured, previous)} + 10000;
  QelUint64 rate;
  if (state->probing) {
    state->probingBase = previous;
    const QelUint64 stepped =
        std::max(floor, std::min(QelUint64{measured} * 110 / 100, QelUint64{previous} * 110 / 100));
    const QelUint64 capped = std::max<QelUint64>(previous, (QelUint64{measured} * 120 + 50) / 100);
    rate = std::min({QelUint64{previous} + 200000, stepped, capped});
  } else {
    state->work = 0;
    rate = std::max(previous + (state->avgLongTermBandwidth - previous) / 4, floor);
  }
  // Rates live in 32 bits on the wire; a computed rate above that is capped there.
  *newRate = static_cast<QelUint>(std::min<QelUint64>(rate, 4294967295u));
  if (*newRate != previous) {
    QelLogPrintf(level, qel::rate::LogAbaAlgorithm(), __FILE_NAME__, __LINE__, "QelAbaAlgorithmCalculateBandwidth",
                 "[%s %s%s]: No congestion : sample %u, avgDD %d ms, measured BW %u bps, old BW %u bps, loss rate "
                 "%u.%06u: new BW %u bps, avgLongTermBandwidth %d bps, %s ",
                 name, blank, side, state->sampleCount, delayMs, measured, previous, loss.whole, loss.millionths,
                 *newRate, static_cast<int>(state->avgLongTermBandwidth), state->probing ? "probing" : "recovery");
  }
  state->lastDecisionTime = now;
  state->lastDecisionQuiet = true;
  return true;
}
