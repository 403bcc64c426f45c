// The system's own feedback messages: the older bandwidth-adjustment feedback
// (transport-layer type 30) and the application-layer messages (payload-
// specific type 15, opening with "Qx" and a 16-bit kind): bandwidth-adjustment
// feedback, available link bitrate, SHOW, SHOW acknowledgement and layer
// intra request. Messages without the letters or of another kind are kept raw.
#pragma once

#include "Os/QelTime.h"
#include "Rtp/QelRtcpRecords.h"

// A delay in microseconds, or the time from which it is computed when read or written.
union QelRtcpFeedbackDelay {
  QelUint64 delay;
  QelTime referenceTime;
};

struct QelRtcpRtpfbOldAbafb {
  QelUint type, fmt, senderSsrc, mediaSsrc;  // 205, 30
  QelUint timestamp;
  QelRtcpFeedbackDelay delay;
  QelUint rate;
  QelUint loss;
  QelUint extra;
  QelBool delayIsTime;
};

enum QelRtcpPsfbAfbKind : QelUint {
  QEL_RTCPPSFBAFBKIND_Unknown = 0,
  QEL_RTCPPSFBAFBKIND_Abafb = 1,
  QEL_RTCPPSFBAFBKIND_Albr = 2,
  QEL_RTCPPSFBAFBKIND_Show = 3,
  QEL_RTCPPSFBAFBKIND_ShowAck = 4,
  QEL_RTCPPSFBAFBKIND_Lir = 5,
};

struct QelRtcpPsfbAfbUnknown {
  QelUint type, fmt, senderSsrc, mediaSsrc;  // 206, 15
  QelUint afbKind;                           // 0
  QelString data;                            // everything after the two SSRCs
};

struct QelRtcpPsfbAfbAbafb {
  QelUint type, fmt, senderSsrc, mediaSsrc, afbKind;  // 206, 15, -, 0, 1
  QelUint timestamp;
  QelRtcpFeedbackDelay delay;
  QelUint rate;
  QelUint loss;
  QelUint abaRate;
  QelInt averageDelayDifference;
  QelBool delayIsTime;
  QelUint averageArrivalDifference;
};

struct QelRtcpPsfbAfbAlbr {
  QelUint type, fmt, senderSsrc, mediaSsrc, afbKind;  // 2
  QelUint bitrate;
};

struct QelRtcpShowParameter {
  QelInt type;  // 1 to 13 except 7
  QelUint64 value;
};
QEL_VECTOR_DECLARE_PLAIN(QelRtcpShowParameter)

struct QelRtcpPsfbAfbShow {
  QelUint type, fmt, senderSsrc, mediaSsrc, afbKind;  // 3
  QelUint8 sequenceNumber;
  QelVector_QelRtcpShowParameter parameters;
};

struct QelRtcpPsfbAfbShowAck {
  QelUint type, fmt, senderSsrc, mediaSsrc, afbKind;  // 4
  QelUint8 sequenceNumber;
  QelUint showSender;
};

struct QelRtcpPsfbAfbLirEntry {
  QelUint ssrc;
  QelUint8 layerIndex;
  QelUint8 payloadType;  // below 128
  QelString data;        // at most 65535 bytes
};
QEL_VECTOR_DECLARE(QelRtcpPsfbAfbLirEntry)

struct QelRtcpPsfbAfbLir {
  QelUint type, fmt, senderSsrc, mediaSsrc, afbKind;  // 5
  QelVector_QelRtcpPsfbAfbLirEntry entries;
};

union QelRtcpPsfbAfb {
  QelRtcpFeedbackHeader header;
  QelRtcpPsfbAfbUnknown unknown;
  QelRtcpPsfbAfbAbafb abafb;
  QelRtcpPsfbAfbAlbr albr;
  QelRtcpPsfbAfbShow show;
  QelRtcpPsfbAfbShowAck showAck;
  QelRtcpPsfbAfbLir lir;
};

QelRtcpSubpacket* QelRtcpPsfbAfbConstructCopy(QelRtcpSubpacket* target, const QelRtcpSubpacket* source,
                                              QelAllocator* allocator);
void QelRtcpPsfbAfbDestruct(QelRtcpSubpacket* subpacket);
QelBool QelRtcpPsfbAfbAssign(QelRtcpSubpacket* target, const QelRtcpSubpacket* source);
QelAllocator* QelRtcpPsfbAfbGetAllocator(const QelRtcpSubpacket* subpacket);

QelRtcpSubpacket* QelRtcpRtpfbOldAbafbConstructWithDelay(QelRtcpSubpacket* subpacket, QelUint senderSsrc,
                                                         QelUint timestamp, QelUint delay, QelUint rate, QelUint loss,
                                                         QelUint extra);
QelRtcpSubpacket* QelRtcpRtpfbOldAbafbConstructWithTime(QelRtcpSubpacket* subpacket, QelUint senderSsrc,
                                                        QelUint timestamp, QelTime referenceTime, QelUint rate,
                                                        QelUint loss, QelUint extra);
QelUint QelRtcpRtpfbOldAbafbGetDelay(const QelRtcpSubpacket* subpacket);
void QelRtcpRtpfbOldAbafbSetDelay(QelRtcpSubpacket* subpacket, QelUint delay);
void QelRtcpRtpfbOldAbafbSetTime(QelRtcpSubpacket* subpacket, QelTime referenceTime);
void QelRtcpRtpfbOldAbafbSetRate(QelRtcpSubpacket* subpacket, QelUint rate);
void QelRtcpRtpfbOldAbafbSetLoss(QelRtcpSubpacket* subpacket, QelUint loss);
void QelRtcpRtpfbOldAbafbSetExtra(QelRtcpSubpacket* subpacket, QelUint extra);

QelRtcpSubpacket* QelRtcpPsfbAfbUnknownConstruct(QelRtcpSubpacket* subpacket, QelUint senderSsrc, QelUint mediaSsrc,
                                                 const QelString* data);
QelBool QelRtcpPsfbAfbUnknownSetData(QelRtcpSubpacket* subpacket, const QelString* data);

QelRtcpSubpacket* QelRtcpPsfbAfbAbafbConstructWithDelay(QelRtcpSubpacket* subpacket, QelUint senderSsrc,
                                                        QelUint timestamp, QelUint delay, QelUint rate, QelUint loss,
                                                        QelUint abaRate, QelInt averageDelayDifference,
                                                        QelUint averageArrivalDifference);
QelRtcpSubpacket* QelRtcpPsfbAfbAbafbConstructWithTime(QelRtcpSubpacket* subpacket, QelUint senderSsrc,
                                                       QelUint timestamp, QelTime referenceTime, QelUint rate,
                                                       QelUint loss, QelUint abaRate, QelInt averageDelayDifference,
                                                       QelUint averageArrivalDifference);
QelUint QelRtcpPsfbAfbAbafbGetDelay(const QelRtcpSubpacket* subpacket);
void QelRtcpPsfbAfbAbafbSetTimestamp(QelRtcpSubpacket* subpacket, QelUint timestamp);
void QelRtcpPsfbAfbAbafbSetDelay(QelRtcpSubpacket* subpacket, QelUint delay);
void QelRtcpPsfbAfbAbafbSetTime(QelRtcpSubpacket* subpacket, QelTime referenceTime);
void QelRtcpPsfbAfbAbafbSetRate(QelRtcpSubpacket* subpacket, QelUint rate);
void QelRtcpPsfbAfbAbafbSetLoss(QelRtcpSubpacket* subpacket, QelUint loss);
void QelRtcpPsfbAfbAbafbSetAbaRate(QelRtcpSubpacket* subpacket, QelUint abaRate);
void QelRtcpPsfbAfbAbafbSetAverageDelayDifference(QelRtcpSubpacket* subpacket, QelInt averageDelayDifference);
void QelRtcpPsfbAfbAbafbSetAverageArrivalDifference(QelRtcpSubpacket* subpacket, QelUint averageArrivalDifference);

QelRtcpSubpacket* QelRtcpPsfbAfbAlbrConstruct(QelRtcpSubpacket* subpacket, QelUint senderSsrc, QelUint bitrate);
void QelRtcpPsfbAfbAlbrSetBitrate(QelRtcpSubpacket* subpacket, QelUint bitrate);

// Null, parameter unchanged, when the value does not suit the type.
QelRtcpShowParameter* QelRtcpShowParameterConstruct(QelRtcpShowParameter* parameter, QelInt type, QelUint64 value);
void QelRtcpPsfbAfbLirEntryDestruct(QelRtcpPsfbAfbLirEntry* entry);
