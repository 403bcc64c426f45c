// The RTCP side of one RTP session: member statistics from the RTP packets
// sent and received, regular compound reports on a randomised grid, received
// compounds, BYE, and the early-feedback machinery (FIR, layer intra
// requests, NACKs, SHOW and bandwidth-adjustment reports). Packets leave
// through the sendPacket callback; the session never touches sockets. One
// recursive mutex, the owner's, guards everything.
#pragma once

#include "Os/QelMutex.h"
#include "Os/QelTimer.h"
#include "Rtp/QelRtcpMemberData.h"
#include "Rtp/QelRtcpPacket.h"

struct QelRtcpSession;

typedef int (*QelRtcpSessionSendPacketCallback)(QelRtcpSession* session, const QelString* packet);
typedef void (*QelRtcpSessionSubpacketCallback)(QelRtcpSession* session, const QelRtcpSubpacket* subpacket);
typedef void (*QelRtcpSessionCompoundCallback)(QelRtcpSession* session, const QelRtcpPacket* packets, void* pass1,
                                               void* pass2);
typedef void (*QelRtcpSessionSsrcCallback)(QelRtcpSession* session, QelUint ssrc);

enum QelRtcpProfile : QelInt {
  QEL_RTCPPROFILE_Avp = 1,
  QEL_RTCPPROFILE_Avpf = 2,
};

struct QelRtcpSession {
  QelMutex* mutex;
  QelRtcpSessionSendPacketCallback sendPacket;
  QelRtcpSessionSubpacketCallback subpacketReceived;
  QelRtcpSessionCompoundCallback compoundReceived;  // optional
  QelRtcpSessionSsrcCallback abandonedFeedback;     // optional
  QelRtcpSessionSsrcCallback localMemberRemoved;
  QelRtcpSessionSsrcCallback remoteMemberRemoved;
  QelTimerManager* timerManager;
  void* userData;
  QelUint localReceiver;
  QelTimer regularTimer;
  QelTimer feedbackTimer;
  QelUint64 bandwidth;   // bits per second; 0 stops RTCP
  QelUint averageSize;   // bytes times 16, lower-layer overhead included
  QelTime minInterval;   // Tmin
  QelUint64 random;      // 48-bit LCG state
  QelTime previousTime;  // tp
  QelTime nextRegular;   // tn
  QelTime gridPoint;
  QelTime nextFeedback;
  QelRtcpPacket outgoing;
  QelRtcpPacket incoming;
  QelString buffer;
  QelUint overhead;  // lower-layer bytes per network packet
  QelRtcpPacket pendingFeedback;
  QelUnordered_QelUint__QelRtcpLocalMember localMembers;
  QelUnordered_QelUint__QelRtcpRemoteMember remoteMembers;
  QelInt profile;
  QelInt version;
  QelBool reducedSize;
  QelBool started;
  QelBool receiverChosen;
  QelBool skipNextRegular;
  QelUint firCount;
  QelUint nackCount;
  QelUint showCount;
  QelUint lirCount;
};

QelRtcpSession* QelRtcpSessionConstruct(QelRtcpSession* session, QelInt profile, QelInt version,
                                        QelRtcpSessionSendPacketCallback sendPacket,
                                        QelRtcpSessionSubpacketCallback subpacketReceived,
                                        QelRtcpSessionSsrcCallback localMemberRemoved,
                                        QelRtcpSessionSsrcCallback remoteMemberRemoved, QelTimerManager* timerManager,
                                        QelTime avpfMinInterval, QelBool reducedSize, QelUint64 bandwidth,
                                        void* userData, QelMutex* mutex, QelAllocator* allocator);
void QelRtcpSessionDestruct(QelRtcpSession* session);

QelBool QelRtcpSessionSetSessionBandwidth(QelRtcpSession* session, QelUint64 bandwidth);
QelBool QelRtcpSessionStartRtcp(QelRtcpSession* session);
QelBool QelRtcpSessionStopRtcp(QelRtcpSession* session);
void QelRtcpSessionRtpSent(QelRtcpSession* session, const QelRtpPacket* packet, const void* unused,
                           QelUint payloadOctets, QelTime captureTime, QelUint clockRate);
QelBool QelRtcpSessionRtpReceived(QelRtcpSession* session, const QelRtpPacket* packet, const void* unused,
                                  QelUint clockRate);
void QelRtcpSessionRtcpReceived(QelRtcpSession* session, const QelDataBuffer* received, void* pass1, void* pass2);
QelBool QelRtcpSessionSendPacketLists(QelRtcpSession* session, const QelVector_QelRtcpPacket* lists);

// Members.
QelBool QelRtcpSessionSetLocalMemberSdesItem(QelRtcpSession* session, QelUint ssrc, QelInt type, const char* text);
QelBool QelRtcpSessionGetLocalMemberSdesItem(QelRtcpSession* session, QelUint ssrc, QelInt type, QelString* out);
QelBool QelRtcpSessionGetRemoteMemberCname(QelRtcpSession* session, QelUint ssrc, QelString* out);
QelBool QelRtcpSessionSetLocalMemberTimestamps(QelRtcpSession* session, QelUint ssrc, QelUint rtpTimestamp,
                                               QelUint64 ntpTimestamp);
QelBool QelRtcpSessionSetLocalMemberExtension(QelRtcpSession* session, QelUint ssrc, const QelString* extension,
                                              QelBool append);
QelBool QelRtcpSessionSetLocalMemberExtensionData(QelRtcpSession* session, QelUint ssrc, const void* bytes,
                                                  QelSizeT length, QelBool append);
QelUint QelRtcpSessionGetLocalMemberClockRate(QelRtcpSession* session, QelUint ssrc);
QelUint QelRtcpSessionGetRemoteMemberClockRate(QelRtcpSession* session, QelUint ssrc);
// Lookups for callers that hold the mutex.
QelRtcpLocalMember* QelRtcpSessionFindLocalMember(QelRtcpSession* session, QelUint ssrc);
QelRtcpRemoteMember* QelRtcpSessionFindRemoteMember(QelRtcpSession* session, QelUint ssrc);
QelRtcpLocalMember* QelRtcpSessionGetOrAddLocalMember(QelRtcpSession* session, QelUint ssrc);
QelRtcpRemoteMember* QelRtcpSessionGetOrAddRemoteMember(QelRtcpSession* session, QelUint ssrc);
QelBool QelRtcpSessionSetLocalReceiver(QelRtcpSession* session, QelUint ssrc);
QelBool QelRtcpSessionGetLocalReceiver(QelRtcpSession* session, QelUint* ssrc);
QelUint QelRtcpSessionGetNumLocalMembers(QelRtcpSession* session);
QelBool QelRtcpSessionRemoveLocalMember(QelRtcpSession* session, QelUint ssrc, const char* reason);
QelBool QelRtcpSessionRemoveAllLocalMembers(QelRtcpSession* session, const char* reason);
QelBool QelRtcpSessionRemoveRemoteMember(QelRtcpSession* session, QelUint ssrc);

// Feedback (AVPF; false in profile 1 unless said otherwise).
QelBool QelRtcpSessionSendFir(QelRtcpSession* session, QelUint ssrc);
QelBool QelRtcpSessionClearFir(QelRtcpSession* session, QelUint ssrc);
QelBool QelRtcpSessionIsFirPending(QelRtcpSession* session, QelUint ssrc);
QelBool QelRtcpSessionSendLir(QelRtcpSession* session, QelUint ssrc, QelUint layerIndex, QelUint8 payloadType,
                              const QelString* data);
QelBool QelRtcpSessionClearLir(QelRtcpSession* session, QelUint ssrc, QelUint layerIndex);
QelBool QelRtcpSessionClearAllLir(QelRtcpSession* session, QelUint ssrc);
QelBool QelRtcpSessionIsLirPending(QelRtcpSession* session, QelUint ssrc, QelUint layerIndex);
QelBool QelRtcpSessionHasLirPending(QelRtcpSession* session, QelUint ssrc);
QelBool QelRtcpSessionSetNackHistory(QelRtcpSession* session, QelUint ssrc, QelUint length);
QelBool QelRtcpSessionSendNack(QelRtcpSession* session, QelUint ssrc, QelUint16 sequence);
QelBool QelRtcpSessionClearNack(QelRtcpSession* session, QelUint ssrc, QelUint16 sequence);
QelBool QelRtcpSessionClearNacks(QelRtcpSession* session, QelUint ssrc, QelUint16 first, QelUint16 end);
QelBool QelRtcpSessionClearNacksBefore(QelRtcpSession* session, QelUint ssrc, QelUint16 sequence);
QelBool QelRtcpSessionIsNackPending(QelRtcpSession* session, QelUint ssrc, QelUint16 sequence);
QelUint QelRtcpSessionGetNackCount(QelRtcpSession* session, QelUint ssrc);
QelUint QelRtcpSessionGetLossFraction(QelRtcpSession* session, QelUint ssrc);
QelBool QelRtcpSessionClearFeedback(QelRtcpSession* session, QelUint ssrc);
QelBool QelRtcpSessionSendShow(QelRtcpSession* session, QelUint ssrc, const QelVector_QelRtcpShowParameter* entries);
QelBool QelRtcpSessionSendAbaFeedback(QelRtcpSession* session, QelUint timestamp, QelUint delay, QelUint rate,
                                      QelUint loss, QelUint abaRate, QelInt averageDelayDifference,
                                      QelUint averageArrivalDifference);
QelBool QelRtcpSessionSendOldAbaFeedback(QelRtcpSession* session, QelUint timestamp, QelUint delay, QelUint rate,
                                         QelUint loss, QelUint abaRate);
QelBool QelRtcpSessionSendAvailableLinkBitrate(QelRtcpSession* session, QelUint bitrate);
QelBool QelRtcpSessionSendFeedbackPacket(QelRtcpSession* session, const QelRtcpSubpacket* packet);
