// The records of the RTCP packets of RFC 3550 (sender and receiver reports,
// source descriptions, BYE, APP, and any other packet type kept raw) and the
// fields every feedback message opens with. Each is one kind of
// QelRtcpSubpacket (QelRtcpSubpacket.h); strings and vectors inside a record
// come from the allocator it was built with, and the record owns them.
#pragma once

#include "Os/QelString.h"
#include "Os/QelVector.h"

struct QelRtcpReportBlock {
  QelUint ssrc;
  QelUint8 fractionLost;
  QelUint cumulativeLost;  // the low 24 bits travel
  QelUint extendedHighestSequence;
  QelUint jitter;
  QelUint lastSr;
  QelUint delaySinceLastSr;
};
QEL_VECTOR_DECLARE_PLAIN(QelRtcpReportBlock)

typedef QelUint QelRtcpSsrc;
QEL_VECTOR_DECLARE_PLAIN(QelRtcpSsrc)

struct QelRtcpSr {
  QelUint type;  // 200
  QelUint ssrc;
  QelUint64 ntpTimestamp;  // seconds in the high word, fraction in the low word
  QelUint rtpTimestamp;
  QelUint packetCount;
  QelUint octetCount;
  QelVector_QelRtcpReportBlock reportBlocks;
  QelString extension;  // profile-specific extension bytes
};

struct QelRtcpRr {
  QelUint type;  // 201
  QelUint ssrc;
  QelVector_QelRtcpReportBlock reportBlocks;
  QelString extension;
};

// Item types of RFC 3550.
enum QelRtcpSdesItemType : QelInt {
  QEL_RTCPSDESITEMTYPE_Cname = 1,
  QEL_RTCPSDESITEMTYPE_Name = 2,
  QEL_RTCPSDESITEMTYPE_Email = 3,
  QEL_RTCPSDESITEMTYPE_Phone = 4,
  QEL_RTCPSDESITEMTYPE_Loc = 5,
  QEL_RTCPSDESITEMTYPE_Tool = 6,
  QEL_RTCPSDESITEMTYPE_Note = 7,
  QEL_RTCPSDESITEMTYPE_Priv = 8,
};

struct QelRtcpSdesItem {
  QelInt type;
  QelString text;  // at most 255 bytes
};
QEL_VECTOR_DECLARE(QelRtcpSdesItem)

struct QelRtcpSdesChunk {
  QelUint ssrc;
  QelVector_QelRtcpSdesItem items;
};
QEL_VECTOR_DECLARE(QelRtcpSdesChunk)

struct QelRtcpSdes {
  QelUint type;  // 202
  QelVector_QelRtcpSdesChunk chunks;
};

// The text of a PRIV item taken apart.
struct QelRtcpSdesPrivItem {
  QelUint8 prefixLength;
  QelString prefix;
  QelString value;
};

struct QelRtcpBye {
  QelUint type;                   // 203
  QelVector_QelRtcpSsrc sources;  // 1 to 31
  QelString reason;               // 0 to 255 bytes
};

struct QelRtcpApp {
  QelUint type;  // 204
  QelUint ssrc;
  QelString name;  // exactly 4 bytes
  QelString data;
};

struct QelRtcpUnknown {
  QelUint type;      // outside 200 to 206
  QelUint8 subtype;  // the header's 5-bit count
  QelString data;    // a multiple of 4 bytes
};

// The fields every feedback message (types 205 and 206) opens with.
struct QelRtcpFeedbackHeader {
  QelUint type;
  QelUint fmt;  // feedback message type, the header's count field
  QelUint senderSsrc;
  QelUint mediaSsrc;
};

union QelRtcpSubpacket;

QelRtcpSubpacket* QelRtcpUnknownConstructFull(QelRtcpSubpacket* subpacket, QelUint type, QelUint subtype,
                                              const QelString* data, QelAllocator* allocator);
QelBool QelRtcpUnknownSetSubtype(QelRtcpSubpacket* subpacket, QelUint subtype);
QelBool QelRtcpUnknownSetData(QelRtcpSubpacket* subpacket, const QelString* data);
QelRtcpSubpacket* QelRtcpAppConstructFull(QelRtcpSubpacket* subpacket, QelUint ssrc, const QelString* name,
                                          const QelString* data, QelAllocator* allocator);
QelRtcpSubpacket* QelRtcpByeConstructFull(QelRtcpSubpacket* subpacket, const QelVector_QelRtcpSsrc* sources,
                                          const QelString* reason, QelAllocator* allocator);
QelBool QelRtcpByeSetSources(QelRtcpSubpacket* subpacket, const QelVector_QelRtcpSsrc* sources);
QelBool QelRtcpByeSetReason(QelRtcpSubpacket* subpacket, const QelString* reason);
// Null when the item text is shorter than 2 bytes.
QelRtcpSdesPrivItem* QelRtcpSdesPrivItemConstructFromItem(QelRtcpSdesPrivItem* priv, const QelRtcpSdesItem* item);
QelBool QelRtcpSdesPrivItemToItem(const QelRtcpSdesPrivItem* priv, QelRtcpSdesItem* item);
void QelRtcpSdesPrivItemDestruct(QelRtcpSdesPrivItem* priv);
void QelRtcpSdesItemDestruct(QelRtcpSdesItem* item);
void QelRtcpSdesChunkDestruct(QelRtcpSdesChunk* chunk);
