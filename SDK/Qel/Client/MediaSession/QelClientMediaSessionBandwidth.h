// Dividing the send bandwidth: every 100 ms, and at once when a sender is
// enabled or disabled, the maximum changes or the far end reports, the
// session splits the least of its maximum, the far end's limit and the
// bandwidth adjuster's estimate among audio, interactive and non-interactive
// video, sets each shaper's rate and each category's target, and divides a
// category's target among its enabled senders, pausing the encoders that
// cannot get their minimum and resuming them when they can.
#pragma once

#include "MediaSession/QelClientMediaSessionCore.h"

// The adjuster has no estimate.
constexpr QelUint QEL_CLIENTMEDIASESSION_BANDWIDTH_UNKNOWN = 0xFFFFFFFFu;

// The piecewise-linear map from a queue delay to the percentage of the
// allocation it takes away: 5 up to 19, 100 from 1000 on.
QelUint QelClientMediaSessionDelayPercent(QelUint delay);

void QelClientMediaSessionReallocateBandwidth(QelClientMediaSession* session);
void QelClientMediaSessionSetTargetEncodeBitRate(QelClientMediaSession* session, QelUint category, QelUint bps);
void QelClientMediaSessionSetMaxSendBandwidth(QelClientMediaSession* session, QelUint bps);
QelUint QelClientMediaSessionGetMaxSendBandwidth(QelClientMediaSession* session);
void QelClientMediaSessionSetRemoteMaxBandwidth(QelClientMediaSession* session, QelUint bps);
QelUint QelClientMediaSessionGetRemoteMaxBandwidth(QelClientMediaSession* session);
// The adjuster's send (receive) estimate, -1 when it has none.
QelInt QelClientMediaSessionGetAvailableBandwidth(QelClientMediaSession* session);
QelInt QelClientMediaSessionGetReceiveBandwidth(QelClientMediaSession* session);
// Stores an estimate only while the adjuster has none; false otherwise.
QelBool QelClientMediaSessionSetAvailableBandwidth(QelClientMediaSession* session, QelUint bps);
// Appends the advice on the uplink to the text; false without memory.
QelBool QelClientMediaSessionAppendBandwidthAdvice(QelClientMediaSession* session, QelString* text);

// Rates now, from the bandwidth manager.
QelUint QelClientMediaSessionGetCategoryRate(QelClientMediaSession* session, QelSourceType type);
QelUint QelClientMediaSessionGetTotalRate(QelClientMediaSession* session);
QelUint QelClientMediaSessionGetCategoryReceiveRate(QelClientMediaSession* session, QelSourceType type);
QelUint QelClientMediaSessionGetReceiveRate(QelClientMediaSession* session);

// Sends the adjuster's feedback on the connection that carries video (else
// audio, else application) in the form the far end asked for.
void QelClientMediaSessionSendAbaFeedback(QelClientMediaSession* session, QelUint timestamp, QelUint receiveRate,
                                          QelUint lossRate, QelUint abaRate, QelInt delayDiff, QelUint arrivalDiff);
// A bandwidth report of the far end (older form, application feedback kinds
// 1 and 2) reached the session.
void QelClientMediaSessionOnBandwidthReport(QelClientMediaSession* session, QelMediaConnectionImpl* connection,
                                            const QelRtcpSubpacket* report);
