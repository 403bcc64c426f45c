// QelAba: the automatic bandwidth adjustment of one media session. On the
// receiving side every packet's TFRC element (round-trip time, send
// timestamp) and session sequence number feed a delay-difference tracker, a
// loss-event tracker and the interarrival jitter; about once per round trip
// the bandwidth calculation runs and a feedback report goes to the media
// session through the callback. On the sending side received reports yield
// the round-trip time and, through the calculation, the sender rate.
// Rates are bit/s, times nanoseconds unless µs are stated.
#pragma once

#include "Os/QelMutex.h"
#include "Os/QelString.h"
#include "Rtp/QelAbaAlgorithm.h"
#include "Rtp/QelDelayDiffTracker.h"
#include "Rtp/QelLossEventTracker.h"
#include "Rtp/QelRtcpSubpacket.h"

// Read as 100000000.
constexpr QelUint QEL_ABA_RATE_NOT_SET = 4294967295u;

// (context, timestamp to echo (µs), 0, receive rate, loss rate, ABA rate,
// delay difference (µs), arrival difference (µs), report version).
typedef void (*QelAbaFeedbackCallback)(void* context, QelUint timestamp, QelUint zero, QelUint receiveRate,
                                       QelUint lossRate, QelUint abaRate, QelInt delayDiff, QelUint arrivalDiff,
                                       QelUint version);

// The two values of a packet's TFRC header-extension element.
struct QelAbaTfrc {
  QelUint rtt;        // µs, 24 bits
  QelUint timestamp;  // µs, the send time
};

struct QelAba {
  QelAllocator* allocator;
  QelMutex mutex;
  QelUint senderRate;
  QelUint receiverRate;
  QelBool senderEnabled;    // read by the media session
  QelBool receiverEnabled;  // gates the receiving side
  QelTime lastFeedbackTime;
  QelUint lastLossRate;  // of the last report received
  QelInt lastDelayDiff;  // µs, of the last report received
  QelDelayDiffTracker delayDiffTracker;
  QelAbaAlgorithm receiverState;
  QelAbaAlgorithm senderState;
  QelUint rtt;  // µs, from the last report
  QelUint work;
  QelBool receiverComputed;
  QelBool senderComputed;
  QelLossEventTracker lossEventTracker;
  QelInt lastTransit;  // µs
  QelUint jitter16;    // µs × 16
  QelTime startTime;
  QelBool startingUp;  // until one second after the first packet
  QelUint feedbackVersion;
  QelBool followReceiver;
  QelString name;
  QelAbaFeedbackCallback callback;
  void* context;
  QelUint sessionSequence;  // 24 bits, the last value stamped on a sent packet
};

QelAba* QelAbaConstruct(QelAba* aba, QelAbaFeedbackCallback callback, const char* name, void* context,
                        QelAllocator* allocator);
void QelAbaDestruct(QelAba* aba);
QelBool QelAbaReset(QelAba* aba);
// sessionSequence may be null; receiveTime is the socket's receive time of the
// packet (null when unknown); kind 0 to 2.
void QelAbaRtpPacketReceived(QelAba* aba, const QelAbaTfrc* tfrc, const QelUint* sessionSequence, QelTime now,
                             QelUint receiveRate, const QelTime* receiveTime, QelUint extra, QelUint kind);
// report holds a QelRtcpPsfbAfbAbafb (the current form) or a
// QelRtcpRtpfbOldAbafb (the older form). The "At" forms take the time.
QelBool QelAbaFeedbackReceived(QelAba* aba, const QelRtcpSubpacket* report);
QelBool QelAbaFeedbackReceivedAt(QelAba* aba, const QelRtcpSubpacket* report, QelTime now);
QelBool QelAbaOldFeedbackReceived(QelAba* aba, const QelRtcpSubpacket* oldReport);
QelBool QelAbaOldFeedbackReceivedAt(QelAba* aba, const QelRtcpSubpacket* oldReport, QelTime now);

QelUint QelAbaGetSenderRate(QelAba* aba);
QelUint QelAbaGetReceiverRate(QelAba* aba);
QelUint QelAbaGetRoundTripTime(QelAba* aba);
// Advances the session sequence stamped on every packet the media session
// sends and returns the new value: 24 bits, 0 after 0xFFFFFF.
QelUint QelAbaNextSessionSequence(QelAba* aba);
QelUint QelAbaGetJitter(QelAba* aba);  // µs
QelTime QelAbaGetAvgDelayDiff(QelAba* aba);
QelTime QelAbaGetAvgArrivalDiff(QelAba* aba);
void QelAbaSetFollowReceiver(QelAba* aba, QelBool follow);
void QelAbaSetEnabled(QelAba* aba, QelBool sender, QelBool receiver);
