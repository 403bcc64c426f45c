// QelNackTracker: for one remote RTP source, which recent sequence numbers
// arrived and which ones the receiver asked to have retransmitted. Every
// feedback opportunity turns the outstanding requests into generic NACK
// messages (one PID/BLP pair each) until the packet arrives, the request is
// withdrawn or its number leaves the window. The tracker detects no gaps by
// itself: the media engine asks for the packets it needs.
#pragma once

#include "Os/QelBasicVectors.h"
#include "Rtp/QelRtcpPacket.h"

// Window sizes a tracker accepts. Above half the sequence space the serial
// comparison of numbers could no longer tell old from new.
#define QEL_NACK_TRACKER_MAX_WINDOW 32768u

enum QelNackTrackerState : QelUint {
  QEL_NACKTRACKERSTATE_Unknown = 0,  // nothing known, or the request withdrawn
  QEL_NACKTRACKERSTATE_Received = 1,
  QEL_NACKTRACKERSTATE_Wanted = 2,  // a NACK is wanted and was not sent yet
  QEL_NACKTRACKERSTATE_Nacked = 3,  // sent at least once
};

struct QelNackTracker {
  QelVector_QelUint states;  // one QelNackTrackerState per number of the window
  QelUint needed;            // entries Wanted or Nacked
  QelUint received;          // entries Received
  QelUint nackedCount;       // requests sent for the first time since construction or reset
  QelUint16 earliest;        // first number of the span the loss fraction covers
  QelUint16 latest;          // highest number seen, arrived or asked for
  QelBool initialised;       // latest is valid
  QelBool earliestValid;
  // latest counted on across the wraps of the 16-bit number: the ring is
  // indexed by this count, so any window size keeps its neighbours in order.
  QelUint64 latestExtended;
};

// Null for a window of 0 or above QEL_NACK_TRACKER_MAX_WINDOW, or without memory.
QelNackTracker* QelNackTrackerConstruct(QelNackTracker* tracker, QelUint window, QelAllocator* allocator);
QelNackTracker* QelNackTrackerConstructCopy(QelNackTracker* tracker, const QelNackTracker* other);
// Null, the tracker unchanged, without memory.
QelNackTracker* QelNackTrackerAssign(QelNackTracker* tracker, const QelNackTracker* other);
void QelNackTrackerDestruct(QelNackTracker* tracker);
void QelNackTrackerReset(QelNackTracker* tracker);
// Keeps what is known of the most recent numbers that fit the new window.
// False, the tracker unchanged, for a window the constructor refuses or without memory.
QelBool QelNackTrackerResize(QelNackTracker* tracker, QelUint window);
// False for a number older than the window.
QelBool QelNackTrackerPacketReceived(QelNackTracker* tracker, QelUint16 sequence);
// Asks for a retransmission; false for a number older than the window.
QelBool QelNackTrackerSendNack(QelNackTracker* tracker, QelUint16 sequence);
QelBool QelNackTrackerClearNack(QelNackTracker* tracker, QelUint16 sequence);
// Withdraws the requests from first up to, not including, last.
QelBool QelNackTrackerClearNacks(QelNackTracker* tracker, QelUint16 first, QelUint16 last);
// Withdraws the requests from the window's start up to, not including, last.
QelBool QelNackTrackerClearNacksBefore(QelNackTracker* tracker, QelUint16 last);
QelBool QelNackTrackerIsNacked(const QelNackTracker* tracker, QelUint16 sequence);
// Appends one generic NACK subpacket per PID/BLP pair that covers the
// outstanding requests. False when a subpacket cannot be appended (those
// appended so far stay).
QelBool QelNackTrackerAppendNackPackets(QelNackTracker* tracker, QelUint senderSsrc, QelUint mediaSsrc,
                                        QelRtcpPacket* packets);
// The fraction of the numbers from earliest to latest that did not arrive,
// 2^32 standing for 1 (0xFFFFFFFF when nothing arrived); 0 before any arrival.
QelUint QelNackTrackerGetLossFraction(const QelNackTracker* tracker);
