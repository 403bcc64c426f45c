// What the session says about RTP packets whose SSRC belongs to no remote
// source. Any peer can send such packets at line rate, so each is not worth a
// warning: the first packet of an SSRC is (up to a few new SSRCs per
// interval, so that a spray of random SSRCs cannot flood the log either), and
// the rest are counted and summed up at most once per interval.
#pragma once

#include "Os/QelMutex.h"
#include "Os/QelTime.h"

constexpr QelUint QEL_UNKNOWNSOURCES_TRACKED = 32;
constexpr QelUint QEL_UNKNOWNSOURCES_WARNINGS_PER_INTERVAL = 8;
constexpr QelTime QEL_UNKNOWNSOURCES_INTERVAL = 10000000000;  // 10 s

enum QelUnknownSourceReport : QelInt {
  QEL_UNKNOWNSOURCEREPORT_Counted = 0,  // nothing logged
  QEL_UNKNOWNSOURCEREPORT_Warned = 1,   // the SSRC's first packet was logged
  QEL_UNKNOWNSOURCEREPORT_Summed = 2,   // the packets counted so far were logged as one line
};

struct QelClientMediaSessionUnknownSources {
  QelMutex lock;
  QelUint ssrcs[QEL_UNKNOWNSOURCES_TRACKED];  // warned about; the oldest is forgotten first
  QelUint tracked;
  QelUint next;
  QelUint warningsInInterval;
  QelTime intervalStart;  // QEL_TIME_INFINITE before the first packet
  QelUint64 counted;      // packets not logged since the last summary
};

QelClientMediaSessionUnknownSources* QelClientMediaSessionUnknownSourcesConstruct(
    QelClientMediaSessionUnknownSources* sources);
void QelClientMediaSessionUnknownSourcesDestruct(QelClientMediaSessionUnknownSources* sources);
// Notes one packet of an unknown SSRC at `now` (monotonic ns) and logs what
// is due in category "QelClient".
QelUnknownSourceReport QelClientMediaSessionUnknownSourcesNote(QelClientMediaSessionUnknownSources* sources,
                                                               QelUint ssrc, QelTime now);
