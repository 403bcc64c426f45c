// What the RTCP session's sources share: scheduling, compound building and
// sending, and the feedback bookkeeping. All run with the session mutex held.
#pragma once

#include "Os/QelBasicVectors.h"
#include "Rtp/QelRtcpSession.h"

namespace qel::rtp {

constexpr QelTime kFeedbackDelay = 5000000;   // early feedback waits 5 ms for company
constexpr QelSizeT kMaxNetworkPacket = 1300;  // RTCP bytes plus lower-layer overhead
constexpr QelSizeT kMaxSdesPacket = 1292;
constexpr QelSizeT kMaxChunksPerPacket = 15;
constexpr QelSizeT kMaxBlocksPerReport = 15;
constexpr QelSizeT kMaxSourcesPerBye = 15;
constexpr QelSizeT kAllChunksMemberLimit = 64;
constexpr QelSizeT kStuckFeedbackWarning = 100;

inline QelAllocator* AllocatorOf(const QelRtcpSession* session) { return session->buffer.allocator; }

// Timer callbacks.
void SendRegularRtcp(QelTimer* timer, void* data);
void SendRtcpFeedback(QelTimer* timer, void* data);

// Scheduling.
QelTime GetRtcpInterval(QelRtcpSession* session);
QelTime RandomStep(QelRtcpSession* session, QelTime length);
void CalcNextRegularRtcpTime(QelRtcpSession* session);
void CalcNextFeedbackTime(QelRtcpSession* session);
QelBool ScheduleEarlyFeedback(QelRtcpSession* session);
// Starts the feedback timer when something is outstanding, the timer is idle
// and the opportunity comes before the next regular report.
QelBool ArmFeedbackIfDue(QelRtcpSession* session);
QelBool SomethingOutstanding(const QelRtcpSession* session);
// Clears the schedule and the remote members, releases the mutex, stops both timers.
void StopRtcpAndUnlock(QelRtcpSession* session);

// Compounds.
QelRtcpLocalMember* GetLocalReceiver(QelRtcpSession* session);
QelBool BuildRegularRtcpPacket(QelRtcpSession* session, QelVector_QelUint* abandoned);
QelBool BuildByePacket(QelRtcpSession* session);
QelBool SendRtcpPacket(QelRtcpSession* session, const QelRtcpPacket* packets);
void ConstructEmptyRr(QelRtcpSubpacket* subpacket, QelUint ssrc, QelAllocator* allocator);
void ConstructEmptySr(QelRtcpSubpacket* subpacket, QelAllocator* allocator);
void ConstructEmptySdes(QelRtcpSubpacket* subpacket, QelAllocator* allocator);
QelBool ConstructMinimalSdes(QelRtcpSession* session, QelRtcpSubpacket* sdes);

// Feedback bookkeeping.
QelBool DoSendFeedbackPacket(QelRtcpSession* session, const QelRtcpSubpacket* packet);
QelBool AddOutstandingFeedback(QelRtcpSession* session);
// Drops a silent member's FIR, NACK and LIR state; true when anything went.
QelBool AbandonFeedback(QelRtcpSession* session, QelRtcpRemoteMember* member, QelBool logFir);
// Takes a leaving member's contributions out of the four counters.
void TakeBackFeedbackCounts(QelRtcpSession* session, const QelRtcpRemoteMember* member);
void HandleShow(QelRtcpSession* session, const QelRtcpSubpacket* show);
void HandleShowAck(QelRtcpSession* session, const QelRtcpSubpacket* ack);

inline long long Seconds(QelTime t) { return static_cast<long long>(t / 1000000000); }
inline long Nanos(QelTime t) { return static_cast<long>(t % 1000000000); }

}  // namespace qel::rtp
