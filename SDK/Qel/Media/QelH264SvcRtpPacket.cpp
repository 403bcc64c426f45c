#include "Media/QelH264SvcRtpPacket.h"

#include "Media/Private/QelH264Nal.h"
#include "Media/Private/QelMediaLog.h"
#include "Media/QelH264RtpPacket.h"
#include "Media/QelH264SvcNalHeader.h"
#include "Os/QelDataBufferViews.h"

#include <algorithm>

namespace {

constexpr QelUint8 kNoLayer = 255;

struct LayerIds {
  QelUint8 temporal = kNoLayer;
  QelUint8 dependency = kNoLayer;
  QelUint8 quality = kNoLayer;

  void Lower(const QelH264SvcNalHeader& header) {
    temporal = std::min(temporal, header.temporalId);
    dependency = std::min(dependency, header.dependencyId);
    quality = std::min(quality, header.qualityId);
  }
};

// The SVC header of a NAL unit that has one.
bool ReadNalLayer(const QelUint8* bytes, QelSizeT length, QelH264SvcNalHeader* header) {
  return length >= qel::media::kSvcNalHeaderBytes && qel::media::HasSvcExtension(qel::media::NalType(bytes[0])) &&
         qel::media::ParseSvcNalHeader(bytes, header);
}

void Store(const LayerIds& ids, QelUint8* temporalId, QelUint8* dependencyId, QelUint8* qualityId) {
  if (temporalId != nullptr) *temporalId = ids.temporal;
  if (dependencyId != nullptr) *dependencyId = ids.dependency;
  if (qualityId != nullptr) *qualityId = ids.quality;
}

// Walks the aggregate; false when it ends badly.
bool ReadStapALayers(const QelDataBuffer* packet, LayerIds* ids, bool* found) {
  QelDataBuffer reader;
  QelDataBufferConstructCopy(&reader, packet);
  QelDataBuffer nal;
  QelDataBufferConstruct(&nal, 0, nullptr);
  QelBool error = false;
  for (bool first = true; QelH264RtpPacketGetNextNalFromStapA(&reader, &nal, &error); first = false) {
    QelH264SvcNalHeader header;
    if (!ReadNalLayer(nal.data, nal.length, &header)) continue;
    ids->Lower(header);
    *found = true;
    if (first && header.nalUnitType == QEL_H264RTPPACKETTYPE_Pacsi) break;
  }
  QelDataBufferDestruct(&nal);
  QelDataBufferDestruct(&reader);
  return !error;
}

// The layer of a start fragment, from its rebuilt NAL header and first bytes.
bool ReadFuALayer(const QelDataBuffer* packet, LayerIds* ids) {
  QelDataBuffer fragment;
  QelDataBufferConstruct(&fragment, 0, nullptr);
  QelBool start = false, end = false;
  QelUint8 nalHeader = 0;
  bool found = false;
  if (!QelH264RtpPacketParseFuA(packet, &fragment, &start, &end, &nalHeader)) {
    QEL_MEDIA_LOG(QEL_LOGLEVEL_Error, LogH264Payload, "Error parsing FU-A");
  } else if (start && fragment.length > 2) {
    const QelUint8 bytes[qel::media::kSvcNalHeaderBytes] = {nalHeader, fragment.data[0], fragment.data[1],
                                                            fragment.data[2]};
    QelH264SvcNalHeader header;
    found = ReadNalLayer(bytes, sizeof bytes, &header);
    if (found) ids->Lower(header);
  }
  QelDataBufferDestruct(&fragment);
  return found;
}

}  // namespace

QelBool QelH264SvcRtpPacketGetLayerInfo(const QelDataBuffer* packet, QelUint8* temporalId, QelUint8* dependencyId,
                                        QelUint8* qualityId) {
  const QelInt kind = QelH264RtpPacketGetType(packet);
  LayerIds ids;
  switch (kind) {
    case QEL_H264RTPPACKETTYPE_SingleVcl: {
      QelH264SvcNalHeader header;
      if (!ReadNalLayer(packet->data, packet->length, &header)) return false;
      ids.Lower(header);
      break;
    }
    case QEL_H264RTPPACKETTYPE_SingleNonVcl: return false;
    case QEL_H264RTPPACKETTYPE_StapA: {
      Store(ids, temporalId, dependencyId, qualityId);
      bool found = false;
      if (!ReadStapALayers(packet, &ids, &found)) {
        QEL_MEDIA_LOG(QEL_LOGLEVEL_Error, LogH264Payload, "Error parsing STAP-A");
        return false;
      }
      if (!found) return false;
      break;
    }
    case QEL_H264RTPPACKETTYPE_FuA:
      if (!ReadFuALayer(packet, &ids)) return false;
      break;
    default: QEL_MEDIA_LOG(QEL_LOGLEVEL_Error, LogH264Payload, "Unsupported NAL unit type %d", kind); return false;
  }
  Store(ids, temporalId, dependencyId, qualityId);
  return true;
}
