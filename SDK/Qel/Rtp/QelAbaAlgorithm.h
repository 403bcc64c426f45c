// QelAbaAlgorithm: one decision step of the automatic bandwidth adjustment.
// From the measured receive rate, the rate decided last time, the smoothed
// delay difference and arrival spacing, it decides whether the path is
// congested and lowers the rate by 5 to 25 %, or, while the delay difference
// stays quiet, raises it by probing in small steps or by recovering towards a
// long-term average. The receiver and the sender each keep their own state.
// Rates are bit/s; times and delays nanoseconds.
#pragma once

#include "Os/QelTime.h"

struct QelAbaAlgorithm {
  QelUint sampleCount;
  QelTime lastDecisionTime;
  QelBool lastDecisionQuiet;  // the last decision raised the rate
  QelTime congestionThreshold;
  QelTime upperQuietBound;
  QelTime lowerQuietBound;
  QelUint64 avgLongTermBandwidth;  // never below 250000
  QelUint work;                    // cleared by every decision
  QelUint probingBase;
  QelUint probingFactor;  // percent
  QelUint lastBandwidth;  // the previous rate at the last quiet sample
  QelUint maxBandwidth;
  QelBool probing;  // the raise rule of the last quiet decision
  QelTime lastAvgDelayDiff;
  QelTime lastSampleTime;
};

QelAbaAlgorithm* QelAbaAlgorithmConstruct(QelAbaAlgorithm* state);
// As constructed, keeping the thresholds and the last-decision flag.
void QelAbaAlgorithmReset(QelAbaAlgorithm* state);
void QelAbaAlgorithmClear(QelAbaAlgorithm* state);
QelUint64 QelAbaAlgorithmGetAvgLongTermBandwidth(const QelAbaAlgorithm* state);
QelUint QelAbaAlgorithmGetMaxBandwidth(const QelAbaAlgorithm* state);
QelUint QelAbaAlgorithmGetLastBandwidth(const QelAbaAlgorithm* state);
QelTime QelAbaAlgorithmGetAvgDelayDiff(const QelAbaAlgorithm* state);

// True when it decided; newRate is written only then (and by a congested
// sample that came too soon after the last decision). lossRate is a fraction
// of 2^32; prefix is "sender" on the sending side, null on the receiving side.
QelBool QelAbaAlgorithmCalculateBandwidth(QelAbaAlgorithm* state, QelUint measured, QelUint previous, const char* name,
                                          QelUint* newRate, const char* prefix, QelTime now, QelUint extra,
                                          QelTime avgDelayDiff, QelTime avgArrivalDiff, QelUint lossRate);
