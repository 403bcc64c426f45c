// Feedback messages of RFC 4585 and RFC 5104 as kinds of QelRtcpSubpacket:
// transport-layer feedback (type 205: generic NACK, TMMBR as type 2, type 3,
// the older bandwidth feedback as type 30, others raw) and payload-specific
// feedback (type 206: PLI, SLI, RPSI, FIR, TSTR, TSTN, application-layer
// messages as type 15, others raw).
#pragma once

#include "Os/QelDataBuffer.h"
#include "Rtp/QelRtcpApplicationFeedback.h"

struct QelRtcpRtpfbTmmbrEntry {
  QelUint ssrc;
  QelUint mxtbr;  // exponent 6 bits, mantissa 17 bits, overhead 9 bits, packed as it travels
};
QEL_VECTOR_DECLARE_PLAIN(QelRtcpRtpfbTmmbrEntry)

struct QelRtcpPsfbSliEntry {
  QelUint16 first;     // 13 bits
  QelUint16 number;    // 13 bits
  QelUint8 pictureId;  // 6 bits
};
QEL_VECTOR_DECLARE_PLAIN(QelRtcpPsfbSliEntry)

struct QelRtcpPsfbFirEntry {
  QelUint ssrc;
  QelUint8 sequenceNumber;
};
QEL_VECTOR_DECLARE_PLAIN(QelRtcpPsfbFirEntry)

struct QelRtcpPsfbTstrEntry {
  QelUint ssrc;
  QelUint8 sequenceNumber;
  QelUint8 index;  // 5 bits
};
QEL_VECTOR_DECLARE_PLAIN(QelRtcpPsfbTstrEntry)

struct QelRtcpPsfbTstnEntry {
  QelUint ssrc;
  QelUint8 sequenceNumber;
  QelUint8 index;  // 5 bits
};
QEL_VECTOR_DECLARE_PLAIN(QelRtcpPsfbTstnEntry)

struct QelRtcpRtpfbNack {
  QelUint type, fmt, senderSsrc, mediaSsrc;  // 205, 1
  QelUint16 pid;
  QelUint16 blp;
};

struct QelRtcpRtpfbTmmbr {
  QelUint type, fmt, senderSsrc, mediaSsrc;  // 205, 2
  QelVector_QelRtcpRtpfbTmmbrEntry entries;
};

struct QelRtcpRtpfbFmt3 {
  QelUint type, fmt, senderSsrc, mediaSsrc;  // 205, 3
  QelUint value;
};

struct QelRtcpRtpfbUnknown {
  QelUint type, fmt, senderSsrc, mediaSsrc;
  QelString data;  // a multiple of 4 bytes
};

struct QelRtcpPsfbPli {
  QelUint type, fmt, senderSsrc, mediaSsrc;  // 206, 1
  QelString data;                            // bytes after the two SSRCs, normally none
};

struct QelRtcpPsfbSli {
  QelUint type, fmt, senderSsrc, mediaSsrc;  // 206, 2
  QelVector_QelRtcpPsfbSliEntry entries;
};

struct QelRtcpPsfbRpsi {
  QelUint type, fmt, senderSsrc, mediaSsrc;  // 206, 3
  QelUint8 paddingBits;
  QelUint8 payloadType;  // 7 bits
  QelDataBuffer bitString;
  QelAllocator* allocator;  // of the bit string
};

struct QelRtcpPsfbFir {
  QelUint type, fmt, senderSsrc, mediaSsrc;  // 206, 4
  QelVector_QelRtcpPsfbFirEntry entries;
};

struct QelRtcpPsfbTstr {
  QelUint type, fmt, senderSsrc, mediaSsrc;  // 206, 5
  QelVector_QelRtcpPsfbTstrEntry entries;
};

struct QelRtcpPsfbTstn {
  QelUint type, fmt, senderSsrc, mediaSsrc;  // 206, 6
  QelVector_QelRtcpPsfbTstnEntry entries;
};

struct QelRtcpPsfbUnknown {
  QelUint type, fmt, senderSsrc, mediaSsrc;
  QelString data;  // a multiple of 4 bytes
};

union QelRtcpRtpfb {
  QelRtcpFeedbackHeader header;
  QelRtcpRtpfbNack nack;
  QelRtcpRtpfbTmmbr tmmbr;
  QelRtcpRtpfbFmt3 fmt3;
  QelRtcpRtpfbOldAbafb oldAbafb;
  QelRtcpRtpfbUnknown unknown;
};

union QelRtcpPsfb {
  QelRtcpFeedbackHeader header;
  QelRtcpPsfbPli pli;
  QelRtcpPsfbSli sli;
  QelRtcpPsfbRpsi rpsi;
  QelRtcpPsfbFir fir;
  QelRtcpPsfbTstr tstr;
  QelRtcpPsfbTstn tstn;
  QelRtcpPsfbAfb afb;
  QelRtcpPsfbUnknown unknown;
};

QelRtcpSubpacket* QelRtcpRtpfbConstructCopy(QelRtcpSubpacket* target, const QelRtcpSubpacket* source,
                                            QelAllocator* allocator);
void QelRtcpRtpfbDestruct(QelRtcpSubpacket* subpacket);
QelBool QelRtcpRtpfbAssign(QelRtcpSubpacket* target, const QelRtcpSubpacket* source);
QelAllocator* QelRtcpRtpfbGetAllocator(const QelRtcpSubpacket* subpacket);
QelRtcpSubpacket* QelRtcpPsfbConstructCopy(QelRtcpSubpacket* target, const QelRtcpSubpacket* source,
                                           QelAllocator* allocator);
void QelRtcpPsfbDestruct(QelRtcpSubpacket* subpacket);
QelBool QelRtcpPsfbAssign(QelRtcpSubpacket* target, const QelRtcpSubpacket* source);
QelAllocator* QelRtcpPsfbGetAllocator(const QelRtcpSubpacket* subpacket);

QelRtcpSubpacket* QelRtcpRtpfbUnknownConstructFull(QelRtcpSubpacket* subpacket, QelUint fmt, QelUint senderSsrc,
                                                   QelUint mediaSsrc, const QelString* data, QelAllocator* allocator);
QelBool QelRtcpRtpfbUnknownSetFeedbackMessageType(QelRtcpSubpacket* subpacket, QelUint fmt);
QelBool QelRtcpRtpfbUnknownSetData(QelRtcpSubpacket* subpacket, const QelString* data);
QelRtcpSubpacket* QelRtcpPsfbUnknownConstructFull(QelRtcpSubpacket* subpacket, QelUint fmt, QelUint senderSsrc,
                                                  QelUint mediaSsrc, const QelString* data, QelAllocator* allocator);
QelBool QelRtcpPsfbUnknownSetFeedbackMessageType(QelRtcpSubpacket* subpacket, QelUint fmt);
QelBool QelRtcpPsfbUnknownSetData(QelRtcpSubpacket* subpacket, const QelString* data);

QelRtcpSubpacket* QelRtcpRtpfbNackConstruct(QelRtcpSubpacket* subpacket, QelUint senderSsrc, QelUint mediaSsrc,
                                            QelUint16 pid, QelUint16 blp);
void QelRtcpRtpfbNackSetPid(QelRtcpSubpacket* subpacket, QelUint16 pid);
void QelRtcpRtpfbNackSetBlp(QelRtcpSubpacket* subpacket, QelUint16 blp);
QelRtcpSubpacket* QelRtcpRtpfbFmt3Construct(QelRtcpSubpacket* subpacket, QelUint senderSsrc, QelUint mediaSsrc,
                                            QelUint value);
void QelRtcpRtpfbFmt3SetValue(QelRtcpSubpacket* subpacket, QelUint value);
QelRtcpSubpacket* QelRtcpPsfbPliConstruct(QelRtcpSubpacket* subpacket, QelUint senderSsrc, QelUint mediaSsrc,
                                          QelAllocator* allocator);
