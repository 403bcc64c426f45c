// What an RTCP session knows about each synchronisation source: a local
// member for every source this endpoint sends, a remote member for every
// source heard. The records belong to the session's two member maps and are
// used under the session's lock; they do no locking of their own.
#pragma once

#include "Os/QelList.h"
#include "Os/QelPair.h"
#include "Os/QelString.h"
#include "Os/QelTime.h"
#include "Os/QelUnordered.h"
#include "Rtp/QelNackTracker.h"
#include "Rtp/QelRtcpSubpacket.h"
#include "Rtp/QelRtpPacket.h"

// Seconds from 1900 (NTP) to 1970 (wall clock).
constexpr QelUint64 QEL_RTCP_NTP_UNIX_OFFSET = 2208988800u;

struct QelRtcpLocalMember {
  QelUint ssrc;
  QelUint clockRate;  // of the last packet sent; 0 until known
  QelUint packetCount;
  QelUint octetCount;
  QelUint64 recentNtp;  // the latest NTP/RTP timestamp association
  QelUint recentRtpTimestamp;
  QelTime recentTime;                   // monotonic; QEL_TIME_INFINITE when never associated
  QelVector_QelRtcpSdesItem sdesItems;  // at most one per type
  QelString byeReason;
  QelString extension;  // pending profile-specific extension, a multiple of 4 bytes
  QelBool sentSinceReport;
  QelBool byePending;
};

struct QelRtcpLirRequest {
  QelUint layerIndex;
  QelUint8 requestSeq;
  QelUint8 payloadType;  // below 128 to be sendable
  QelString data;
};

QEL_PAIR_DECLARE(QelUint, QelRtcpLirRequest)
QEL_LIST_DECLARE(QelPair_QelUint__QelRtcpLirRequest)
QEL_UNORDERED_DECLARE(QelUint, QelRtcpLirRequest)

struct QelRtcpRemoteMember {
  QelUint ssrc;
  QelUint clockRate;  // used for jitter
  QelUint64 lastSrNtp;
  QelTime lastSrTime;   // monotonic arrival of the last SR; infinite without one
  QelTime createdTime;  // origin of the arrival times used for jitter
  QelTime rttEstimate;  // smoothed round-trip time times 8; infinite before a sample
  QelUint cycles;       // sequence wraps times 65536
  QelUint baseSeq;
  QelUint badSeq;  // 65537: no candidate
  QelUint received;
  QelUint expectedPrior;
  QelUint receivedPrior;
  QelInt transit;
  QelUint jitter;  // times 16
  QelUint16 maxSeq;
  QelString cname;
  QelNackTracker nackTracker;  // constructed only while nackTracking
  QelBool nackTracking;
  QelBool newSinceReport;
  QelBool firPending;
  QelUint8 requestSeq;  // of the latest FIR or layer intra request
  QelBool showPending;
  QelUint8 showSeq;
  QelVector_QelRtcpShowParameter showData;
  QelUnordered_QelUint__QelRtcpLirRequest lirRequests;
  QelUint lossFraction;  // of the last report interval, 32 fractional bits
};

QEL_PAIR_DECLARE(QelUint, QelRtcpLocalMember)
QEL_LIST_DECLARE(QelPair_QelUint__QelRtcpLocalMember)
QEL_UNORDERED_DECLARE(QelUint, QelRtcpLocalMember)
QEL_PAIR_DECLARE(QelUint, QelRtcpRemoteMember)
QEL_LIST_DECLARE(QelPair_QelUint__QelRtcpRemoteMember)
QEL_UNORDERED_DECLARE(QelUint, QelRtcpRemoteMember)

// The identity hash by which the member maps find an SSRC.
QelUint QelRtcpSsrcHash(const QelUint* ssrc);

QelRtcpLirRequest* QelRtcpLirRequestConstructCopy(QelRtcpLirRequest* request, const QelRtcpLirRequest* other);
QelRtcpLirRequest* QelRtcpLirRequestAssign(QelRtcpLirRequest* request, const QelRtcpLirRequest* other);
void QelRtcpLirRequestDestruct(QelRtcpLirRequest* request);

// Local member.
QelRtcpLocalMember* QelRtcpLocalMemberConstruct(QelRtcpLocalMember* member, QelUint ssrc, QelAllocator* allocator);
QelRtcpLocalMember* QelRtcpLocalMemberConstructCopy(QelRtcpLocalMember* member, const QelRtcpLocalMember* other);
QelRtcpLocalMember* QelRtcpLocalMemberAssign(QelRtcpLocalMember* member, const QelRtcpLocalMember* other);
void QelRtcpLocalMemberDestruct(QelRtcpLocalMember* member);
void QelRtcpLocalMemberUpdateFromRtp(QelRtcpLocalMember* member, const QelRtpPacket* packet, QelUint payloadOctets,
                                     QelTime captureTime, QelUint clockRate);
void QelRtcpLocalMemberSetTimestamps(QelRtcpLocalMember* member, QelUint rtpTimestamp, QelUint64 ntpTimestamp);
QelBool QelRtcpLocalMemberPopulateSr(QelRtcpLocalMember* member, QelRtcpSr* sr);
QelBool QelRtcpLocalMemberPopulateRr(QelRtcpLocalMember* member, QelRtcpRr* rr);
const QelString* QelRtcpLocalMemberGetSdesItem(const QelRtcpLocalMember* member, QelInt type);
QelBool QelRtcpLocalMemberSetSdesItem(QelRtcpLocalMember* member, QelInt type, const char* text, QelBool* changed);
QelBool QelRtcpLocalMemberPopulateSdesChunk(const QelRtcpLocalMember* member, QelRtcpSdesChunk* chunk);
QelBool QelRtcpLocalMemberPopulateCnameChunk(const QelRtcpLocalMember* member, QelRtcpSdesChunk* chunk);
QelBool QelRtcpLocalMemberSetProfileExtension(QelRtcpLocalMember* member, const QelString* extension, QelBool append);
QelBool QelRtcpLocalMemberSetProfileExtensionData(QelRtcpLocalMember* member, const void* bytes, QelSizeT length,
                                                  QelBool append);
QelBool QelRtcpLocalMemberSetBye(QelRtcpLocalMember* member, const char* reason);
QelBool QelRtcpLocalMemberGetByeReason(const QelRtcpLocalMember* member, const QelString** reason);
QelTime QelRtcpLocalMemberCalculateRoundTripTime(const QelRtcpLocalMember* member, QelUint lsr, QelUint dlsr);

// Remote member.
QelRtcpRemoteMember* QelRtcpRemoteMemberConstruct(QelRtcpRemoteMember* member, QelUint ssrc, QelUint clockRate,
                                                  QelAllocator* allocator);
QelRtcpRemoteMember* QelRtcpRemoteMemberConstructCopy(QelRtcpRemoteMember* member, const QelRtcpRemoteMember* other);
QelRtcpRemoteMember* QelRtcpRemoteMemberAssign(QelRtcpRemoteMember* member, const QelRtcpRemoteMember* other);
void QelRtcpRemoteMemberDestruct(QelRtcpRemoteMember* member);
QelBool QelRtcpRemoteMemberUpdateFromRtp(QelRtcpRemoteMember* member, const QelRtpPacket* packet, QelUint clockRate);
QelBool QelRtcpRemoteMemberPopulateReportBlock(QelRtcpRemoteMember* member, QelRtcpReportBlock* block);
void QelRtcpRemoteMemberUpdateRoundTripTime(QelRtcpRemoteMember* member, QelTime roundTripTime);
QelBool QelRtcpRemoteMemberSetCname(QelRtcpRemoteMember* member, const char* text, QelBool* changed,
                                    QelString* oldCname);
QelBool QelRtcpRemoteMemberAddLir(QelRtcpRemoteMember* member, QelUint layerIndex, QelUint8 payloadType,
                                  const QelString* data);
QelBool QelRtcpRemoteMemberSetNackHistory(QelRtcpRemoteMember* member, QelUint length);
QelBool QelRtcpRemoteMemberAppendNackPackets(QelRtcpRemoteMember* member, QelUint senderSsrc, QelRtcpPacket* packets);
QelBool QelRtcpRemoteMemberSendNack(QelRtcpRemoteMember* member, QelUint16 sequence);
QelBool QelRtcpRemoteMemberClearNack(QelRtcpRemoteMember* member, QelUint16 sequence);
QelBool QelRtcpRemoteMemberClearNacks(QelRtcpRemoteMember* member, QelUint16 first, QelUint16 end);
QelBool QelRtcpRemoteMemberClearNacksBefore(QelRtcpRemoteMember* member, QelUint16 sequence);
QelBool QelRtcpRemoteMemberIsNacking(const QelRtcpRemoteMember* member, QelUint16 sequence);
QelBool QelRtcpRemoteMemberNacksActive(const QelRtcpRemoteMember* member);
QelUint QelRtcpRemoteMemberGetLossFraction(const QelRtcpRemoteMember* member);
// 8-bit serial order: a is older than b when bit 7 of (a - b) is set.
QelBool QelRtcpSerial8Older(QelUint8 a, QelUint8 b);
