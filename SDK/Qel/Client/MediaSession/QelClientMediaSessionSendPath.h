// The way every packet of a sender leaves: interactive audio goes out at
// once on the sender's connection; everything else waits in the shaper of
// its bandwidth category, which releases it at the category's rate or drops
// it. On the way each category's rates are counted and the sender learns
// which of its cached packets still wait in a queue, so that a NACK for one
// of them is not answered by a second copy.
#pragma once

#include "MediaSession/QelClientMediaSessionCore.h"

// The rate kinds counted per category in the bandwidth manager.
enum QelClientMediaSessionRateKind : QelUint {
  QEL_CLIENTMEDIASESSIONRATE_Received = 0,
  QEL_CLIENTMEDIASESSIONRATE_Sent = 1,
  QEL_CLIENTMEDIASESSIONRATE_Retransmitted = 2,
  QEL_CLIENTMEDIASESSIONRATE_Fec = 3,
  QEL_CLIENTMEDIASESSIONRATE_EncoderOutput = 5,
};
// The category that stands for all of them in rate queries.
constexpr QelUint QEL_CLIENTMEDIASESSION_ALL_CATEGORIES = 3;

// The bytes sent when the packet went out at once (0 on failure), or its
// size with 28 bytes of IP and UDP header when it went to a shaper (also
// when the shaper refused it). The caller holds a reference of the sender.
QelUint QelClientMediaSessionSendRtp(QelClientMediaSession* session, QelClientSender* sender,
                                     const QelClientSenderPacket* packet);
// The shaper's callbacks; `packet` is a QelMediaConnectionPacket the call
// frees. True when it was sent.
QelBool QelClientMediaSessionSendShaped(QelClientMediaSession* session, QelMediaConnectionPacket* packet, QelUint kind);
void QelClientMediaSessionDropShaped(QelClientMediaSession* session, QelMediaConnectionPacket* packet);
// A category's frame-count threshold was crossed: every ready encoder of
// the category's source type hears of it.
void QelClientMediaSessionOnShaperThreshold(QelClientMediaSession* session, QelUint category, QelUint value);
