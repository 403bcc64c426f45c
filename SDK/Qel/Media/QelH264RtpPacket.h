// H.264 RTP payloads (single NAL units, STAP-A aggregates and FU-A fragments):
// telling them apart, building and taking them apart, and asking whether a
// packet helps a decoder start (intra picture or parameter set). NAL units
// handed out are views sharing the packet's storage.
#pragma once

#include "Media/QelDataBufferVector.h"
#include "Os/QelDataBuffer.h"

enum QelH264RtpPacketType : QelInt {
  QEL_H264RTPPACKETTYPE_Unknown = 0,
  QEL_H264RTPPACKETTYPE_SingleVcl = 1,
  QEL_H264RTPPACKETTYPE_SingleNonVcl = 2,
  QEL_H264RTPPACKETTYPE_StapA = 24,
  QEL_H264RTPPACKETTYPE_StapB = 25,
  QEL_H264RTPPACKETTYPE_Mtap16 = 26,
  QEL_H264RTPPACKETTYPE_Mtap24 = 27,
  QEL_H264RTPPACKETTYPE_FuA = 28,
  QEL_H264RTPPACKETTYPE_FuB = 29,
  QEL_H264RTPPACKETTYPE_Pacsi = 30,
  QEL_H264RTPPACKETTYPE_EmptyNal = 33,
  QEL_H264RTPPACKETTYPE_NiMtap = 34,
};

// The payload kind from the first byte's NAL unit type (and, for type 31, the
// second byte); unknown for an empty packet.
QelInt QelH264RtpPacketGetType(const QelDataBuffer* packet);
const char* QelH264RtpPacketGetTypeName(QelInt type);

// A STAP-A of the NAL units in order: single NAL units only, a PACSI allowed
// as the first. The output's old content is discarded. False, logged, for an
// empty or oversized NAL, a NAL of another kind, or without memory.
QelBool QelH264RtpPacketBuildStapA(const QelVector_QelDataBuffer* nals, QelDataBuffer* out, QelAllocator* allocator);
// Every NAL unit of the STAP-A, appended to the emptied vector; on failure
// the vector is left empty.
QelBool QelH264RtpPacketParseStapA(const QelDataBuffer* packet, QelVector_QelDataBuffer* nals);
// The next NAL unit of a STAP-A read through `reader` (a copy of the packet
// at bit position 0 to begin with); `nal` is a built buffer made a view of it.
// False at the end, with *error set when the packet ended badly.
QelBool QelH264RtpPacketGetNextNalFromStapA(QelDataBuffer* reader, QelDataBuffer* nal, QelBool* error);

// One FU-A of the NAL's bytes from `start` to `end` (the NAL header byte is
// never copied; it travels in the FU indicator and header). False when the
// range is not within the NAL or holds no payload byte, or without memory.
QelBool QelH264RtpPacketBuildFuA(const QelUint8* nal, QelSizeT length, QelSizeT start, QelSizeT end, QelDataBuffer* out,
                                 QelAllocator* allocator);
// The fragment as a view of the packet (a built buffer), its start and end
// bits, and the header byte of the NAL it belongs to.
QelBool QelH264RtpPacketParseFuA(const QelDataBuffer* packet, QelDataBuffer* fragment, QelBool* start, QelBool* end,
                                 QelUint8* nalHeader);

// True when the packet carries an IDR slice, a parameter set or an SVC NAL
// unit marked IDR, whole or as any fragment.
QelBool QelH264RtpPacketContainsIntraOrParameterSet(const QelDataBuffer* packet);
