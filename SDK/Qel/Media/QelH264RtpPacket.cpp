#include "Media/QelH264RtpPacket.h"

#include "Media/Private/QelH264Nal.h"
#include "Media/Private/QelMediaLog.h"
#include "Os/QelDataBufferViews.h"

#include <algorithm>

namespace {

constexpr QelSizeT kH264RtpPacketMaxNalLength = 0xFFFF;  // a 16-bit size field

using qel::media::NalType;

// Empties `out` and gives it room for n bytes.
bool StartPacket(QelDataBuffer* out, QelSizeT n, QelAllocator* allocator) {
  if (!QelDataBufferReserveEmpty(out, n, allocator)) return false;
  out->length = 0;
  out->bitPosition = 0;
  return true;
}

bool NalKindFitsStapA(QelInt kind, QelSizeT position) {
  return kind == QEL_H264RTPPACKETTYPE_SingleVcl || kind == QEL_H264RTPPACKETTYPE_SingleNonVcl ||
         (kind == QEL_H264RTPPACKETTYPE_Pacsi && position == 0);
}

// Whether a NAL unit starting with header byte h (and next byte n) carries
// an IDR picture or a parameter set.
bool IsIntraOrParameterSet(QelUint8 h, QelUint8 n) {
  switch (NalType(h)) {
    case 5:   // IDR slice
    case 7:   // sequence parameter set
    case 8:   // picture parameter set
    case 13:  // sequence parameter set extension
    case 15:  // subset sequence parameter set
      return true;
    case 14:                   // prefix
    case 20:                   // scalable slice
    case 30:                   // PACSI
      return (n & 0x40) != 0;  // idr_flag of the SVC header extension
    default: return false;
  }
}

}  // namespace

QelInt QelH264RtpPacketGetType(const QelDataBuffer* packet) {
  if (packet->length == 0) return QEL_H264RTPPACKETTYPE_Unknown;
  const QelUint type = NalType(packet->data[0]);
  if ((type >= 1 && type <= 5) || type == 20) return QEL_H264RTPPACKETTYPE_SingleVcl;
  if (type >= 6 && type <= 23) return QEL_H264RTPPACKETTYPE_SingleNonVcl;
  if (type >= 24 && type <= 30) return QelInt(type);
  if (type == 31 && packet->length >= 2) {
    const QelInt extended = 32 + (packet->data[1] >> 3);
    if (extended == QEL_H264RTPPACKETTYPE_EmptyNal || extended == QEL_H264RTPPACKETTYPE_NiMtap) return extended;
  }
  return QEL_H264RTPPACKETTYPE_Unknown;
}

const char* QelH264RtpPacketGetTypeName(QelInt type) {
  switch (type) {
    case QEL_H264RTPPACKETTYPE_SingleVcl: return "single VCL NAL unit";
    case QEL_H264RTPPACKETTYPE_SingleNonVcl: return "single non-VCL NAL unit";
    case QEL_H264RTPPACKETTYPE_StapA: return "STAP-A";
    case QEL_H264RTPPACKETTYPE_StapB: return "STAP-B";
    case QEL_H264RTPPACKETTYPE_Mtap16: return "MTAP16";
    case QEL_H264RTPPACKETTYPE_Mtap24: return "MTAP24";
    case QEL_H264RTPPACKETTYPE_FuA: return "FU-A";
    case QEL_H264RTPPACKETTYPE_FuB: return "FU-B";
    case QEL_H264RTPPACKETTYPE_Pacsi: return "PACSI";
    case QEL_H264RTPPACKETTYPE_EmptyNal: return "empty NAL unit";
    case QEL_H264RTPPACKETTYPE_NiMtap: return "NI-MTAP";
    default: return "unknown H.264 packet type";
  }
}

QelBool QelH264RtpPacketBuildStapA(const QelVector_QelDataBuffer* nals, QelDataBuffer* out, QelAllocator* allocator) {
  QelSizeT size = 1;
  QelUint8 forbidden = 0;
  QelUint8 nri = 0;
  for (const QelDataBuffer* nal = nals->begin; nal != nals->end; ++nal) {
    const QelSizeT position = QelSizeT(nal - nals->begin);
    if (nal->length == 0 || nal->length > kH264RtpPacketMaxNalLength) {
      QEL_MEDIA_LOG(QEL_LOGLEVEL_Error, LogH264Payload, "Bad NAL length %lu for NAL %d", (unsigned long)nal->length,
                    int(position));
      return false;
    }
    const QelInt kind = QelH264RtpPacketGetType(nal);
    if (!NalKindFitsStapA(kind, position)) {
      QEL_MEDIA_LOG(QEL_LOGLEVEL_Error, LogH264Payload, "Bad NAL type %d (%d) for NAL unit %lu of STAP", kind,
                    int(NalType(nal->data[0])), (unsigned long)position);
      return false;
    }
    forbidden |= nal->data[0] & 0x80;
    nri = std::max<QelUint8>(nri, nal->data[0] & 0x60);
    size += 2 + nal->length;
  }
  if (!StartPacket(out, size, allocator)) return false;
  QelDataBufferWriteBits8(out, QelUint8(forbidden | nri | QEL_H264RTPPACKETTYPE_StapA));
  for (const QelDataBuffer* nal = nals->begin; nal != nals->end; ++nal) {
    QelDataBufferWriteBits16(out, QelUint16(nal->length));
    QelDataBufferWriteBytes(out, nal->data, nal->length);
  }
  return true;
}

QelBool QelH264RtpPacketGetNextNalFromStapA(QelDataBuffer* reader, QelDataBuffer* nal, QelBool* error) {
  *error = false;
  if (reader->bitPosition == 0) {
    if (reader->length == 0 || NalType(reader->data[0]) != QEL_H264RTPPACKETTYPE_StapA) {
      *error = true;
      return false;
    }
    QelDataBufferSkipBytes(reader, 1);
  }
  const QelSizeT remainingBits = QelDataBufferGetRemainingReadableBitCount(reader);
  if (remainingBits < 16) {
    *error = remainingBits != 0;
    return false;
  }
  const QelSizeT nalLength = QelDataBufferReadBits(reader, 16);
  const QelSizeT remainingBytes = QelDataBufferGetRemainingReadableBitCount(reader) / 8;
  if (nalLength == 0) {
    QEL_MEDIA_LOG(QEL_LOGLEVEL_Debug, LogH264Payload, "NAL is zero length");
    *error = true;
    return false;
  }
  if (nalLength > remainingBytes) {
    QEL_MEDIA_LOG(QEL_LOGLEVEL_Debug, LogH264Payload, "nal length too big for packet: nalLen %lu > remainingBytes %lu",
                  (unsigned long)nalLength, (unsigned long)remainingBytes);
    *error = true;
    return false;
  }
  if (QelDataBufferReadView(nal, reader, nalLength) == nullptr) {
    QEL_MEDIA_LOG(QEL_LOGLEVEL_Error, LogH264Payload, "Unable to construct databuffer for individual NAL");
    *error = true;
    return false;
  }
  return true;
}

QelBool QelH264RtpPacketParseStapA(const QelDataBuffer* packet, QelVector_QelDataBuffer* nals) {
  QelVector_QelDataBufferClear(nals);
  if (packet->length == 0) {
    QEL_MEDIA_LOG(QEL_LOGLEVEL_Error, LogH264Payload, "Packet is zero length");
    return false;
  }
  if (NalType(packet->data[0]) != QEL_H264RTPPACKETTYPE_StapA) {
    QEL_MEDIA_LOG(QEL_LOGLEVEL_Error, LogH264Payload, "Packet is not a STAP-A");
    return false;
  }
  QelDataBuffer reader;
  QelDataBufferConstructCopy(&reader, packet);
  QelDataBuffer nal;
  QelDataBufferConstruct(&nal, 0, nullptr);
  QelBool error = false;
  while (QelH264RtpPacketGetNextNalFromStapA(&reader, &nal, &error)) {
    if (!QelVector_QelDataBufferPushBack(nals, &nal)) {
      QEL_MEDIA_LOG(QEL_LOGLEVEL_Error, LogH264Payload, "Unable to append NAL to NAL vector");
      error = true;
      break;
    }
  }
  QelDataBufferDestruct(&nal);
  QelDataBufferDestruct(&reader);
  if (!error) return true;
  QEL_MEDIA_LOG(QEL_LOGLEVEL_Error, LogH264Payload, "Error parsing STAP-A NAL %lu",
                (unsigned long)QelVector_QelDataBufferSize(nals));
  QelVector_QelDataBufferClear(nals);
  return false;
}

QelBool QelH264RtpPacketBuildFuA(const QelUint8* nal, QelSizeT length, QelSizeT start, QelSizeT end, QelDataBuffer* out,
                                 QelAllocator* allocator) {
  const QelSizeT first = std::max<QelSizeT>(start, 1);
  if (length == 0 || end > length || first >= end) return false;
  if (!StartPacket(out, 2 + end - first, allocator)) return false;
  const QelUint8 header = nal[0];
  const QelUint8 startBit = start == 0 ? 0x80 : 0;
  const QelUint8 endBit = start != 0 && end == length ? 0x40 : 0;
  QelDataBufferWriteBits8(out, QelUint8((header & 0xE0) | QEL_H264RTPPACKETTYPE_FuA));
  QelDataBufferWriteBits8(out, QelUint8(startBit | endBit | NalType(header)));
  QelDataBufferWriteBytes(out, nal + first, end - first);
  return true;
}

QelBool QelH264RtpPacketParseFuA(const QelDataBuffer* packet, QelDataBuffer* fragment, QelBool* start, QelBool* end,
                                 QelUint8* nalHeader) {
  if (packet->length <= 1) {
    QEL_MEDIA_LOG(QEL_LOGLEVEL_Error, LogH264Payload, "Packet is too short for a FU-A");
    return false;
  }
  if (QelH264RtpPacketGetType(packet) != QEL_H264RTPPACKETTYPE_FuA) {
    QEL_MEDIA_LOG(QEL_LOGLEVEL_Error, LogH264Payload, "Packet is not a FU-A");
    return false;
  }
  if (QelDataBufferAssignRange(fragment, packet, 2, packet->length - 2) == nullptr) return false;
  const QelUint8 indicator = packet->data[0];
  const QelUint8 header = packet->data[1];
  *start = (header & 0x80) != 0;
  *end = (header & 0x40) != 0;
  *nalHeader = QelUint8((indicator & 0xE0) | NalType(header));
  return true;
}

QelBool QelH264RtpPacketContainsIntraOrParameterSet(const QelDataBuffer* packet) {
  if (packet->length == 0) return false;
  const QelInt kind = QelH264RtpPacketGetType(packet);
  switch (kind) {
    case QEL_H264RTPPACKETTYPE_SingleVcl:
    case QEL_H264RTPPACKETTYPE_SingleNonVcl:
      return IsIntraOrParameterSet(packet->data[0], packet->length > 1 ? packet->data[1] : 0);
    case QEL_H264RTPPACKETTYPE_StapA: {
      QelDataBuffer reader;
      QelDataBufferConstructCopy(&reader, packet);
      QelDataBuffer nal;
      QelDataBufferConstruct(&nal, 0, nullptr);
      QelBool error = false;
      bool found = false;
      while (!found && QelH264RtpPacketGetNextNalFromStapA(&reader, &nal, &error)) {
        found = IsIntraOrParameterSet(nal.data[0], nal.length > 1 ? nal.data[1] : 0);
      }
      QelDataBufferDestruct(&nal);
      QelDataBufferDestruct(&reader);
      if (error) QEL_MEDIA_LOG(QEL_LOGLEVEL_Error, LogH264Payload, "Error parsing STAP-A");
      return found;
    }
    case QEL_H264RTPPACKETTYPE_FuA: {
      QelDataBuffer fragment;
      QelDataBufferConstruct(&fragment, 0, nullptr);
      QelBool start = false, end = false;
      QelUint8 header = 0;
      bool found = false;
      if (QelH264RtpPacketParseFuA(packet, &fragment, &start, &end, &header)) {
        found = IsIntraOrParameterSet(header, start && fragment.length > 0 ? fragment.data[0] : 0);
      } else {
        QEL_MEDIA_LOG(QEL_LOGLEVEL_Error, LogH264Payload, "Error parsing FU-A");
      }
      QelDataBufferDestruct(&fragment);
      return found;
    }
    default: QEL_MEDIA_LOG(QEL_LOGLEVEL_Error, LogH264Payload, "Unsupported NAL unit type %d", kind); return false;
  }
}
