#include "H264Decoder/QelH264DecSei.h"

#include "H264Decoder/QelH264DecLog.h"
#include "VideoCodec/QelH264DqTableBuild.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr QelH264CodecResult kH264DecSeiUnsupported = 49;
constexpr QelH264CodecResult kH264DecSeiInvalid = 51;
constexpr QelH264CodecResult kH264DecSeiCodecVersion = 60;
constexpr QelUint kH264DecSeiMaxCodecVersion = 5;
constexpr char kH264DecSeiVersionId[] = "ZoketCodecVerNum";

// A structured message must take exactly its payload.
template <typename Record>
bool H264DecSeiRead(QelUint (*read)(Record*, QelBitstream*), Record* record, QelH264BitReader* reader,
                    QelUint payloadSize, const char* invalidText) {
  const QelUint start = reader->bitPosition;
  const QelUint bits = read(record, reader);
  if (bits != 0 && reader->bitPosition - start == payloadSize * 8 && !QelH264BitReaderIsPastEnd(reader)) return true;
  QEL_H264_DEC_LOG("%s", invalidText);
  return false;
}

void H264DecSeiSkip(QelH264BitReader* reader, QelUint payloadSize) {
  for (QelUint i = 0; i < payloadSize; ++i) QelH264BitReaderReadBits(reader, 8);
}

}  // namespace

void QelH264DecSeiStateConstruct(QelH264DecSeiState* state, QelAllocator* allocator) {
  std::memset(state, 0, sizeof(*state));
  state->allocator = allocator;
  state->scalabilityInfo.allocator = allocator;
  QelVideoDqTableConstruct(&state->dqTable);
}

void QelH264DecSeiStateDestruct(QelH264DecSeiState* state) { QelH264ScalabilityInfoDestruct(&state->scalabilityInfo); }

QelH264CodecResult QelH264DecoderGetZoketCodecVersionNumberFromSei(QelH264BitReader* reader, QelUint payloadSize,
                                                                   QelUint* version, QelAllocator* allocator) {
  QelH264SeiUserDataUnregistered record;
  if (QelH264SeiUserDataUnregisteredConstructEmpty(&record, allocator) == nullptr) return kH264DecSeiUnsupported;
  const QelUint bits = QelH264SeiUserDataUnregisteredRead(&record, reader, payloadSize);
  QelH264CodecResult result = kH264DecSeiUnsupported;
  const std::string text =
      record.data != nullptr ? std::string(reinterpret_cast<const char*>(record.data), record.length) : std::string();
  const QelSizeT colon = text.find(':');
  if (bits == payloadSize * 8 && std::memcmp(record.uuid, kH264DecSeiVersionId, 16) == 0 &&
      colon != std::string::npos) {
    QEL_H264_DEC_LOG("Received unregistered SEI message (id %s, value: %s) from bitstream", kH264DecSeiVersionId,
                     text.c_str());
    *version = static_cast<QelUint>(std::strtoul(text.substr(0, colon).c_str(), nullptr, 0));
    QEL_H264_DEC_LOG("Setting codec version to %d", static_cast<int>(*version));
    result = 0;
  }
  QelH264SeiUserDataUnregisteredDestruct(&record);
  return result;
}

QelH264CodecResult QelDecodeSei(QelH264DecSeiState* state, QelH264BitReader* reader, QelDecodedImageInfo* imageInfo,
                                std::atomic<QelUint>* codecVersion) {
  while (true) {
    QelUint type = 0, size = 0;
    QelH264SeiReadPayloadType(reader, &type);
    QelH264SeiReadPayloadSize(reader, &size);
    if (QelH264BitReaderIsPastEnd(reader)) return kH264DecSeiInvalid;
    switch (type) {
      case 24:
        if (!H264DecSeiRead(QelH264ScalabilityInfoRead, &state->scalabilityInfo, reader, size,
                            "Invalid ScalabilityInfo SEI")) {
          QelH264ScalabilityInfoDestruct(&state->scalabilityInfo);
          state->scalabilityInfo.allocator = state->allocator;
          return kH264DecSeiInvalid;
        }
        state->layersNotPresent.count = 0;
        state->scalabilityInfoReceived = true;
        QelH264DqTableBuild(&state->scalabilityInfo, nullptr, &state->dqTable);
        break;
      case 28:
        if (!H264DecSeiRead(QelH264SeiLayersNotPresentRead, &state->layersNotPresent, reader, size,
                            "Invalid ScalabilityInfoLyrsNotPresent SEI")) {
          std::memset(&state->layersNotPresent, 0, sizeof(state->layersNotPresent));
          return kH264DecSeiInvalid;
        }
        state->scalabilityInfoReceived = true;
        QelH264DqTableBuild(&state->scalabilityInfo, &state->layersNotPresent, &state->dqTable);
        break;
      case 30:
        if (!H264DecSeiRead(QelH264SeiScalableNestingRead, &state->scalableNesting, reader, size,
                            "Invalid ScalableNesting SEI")) {
          std::memset(&state->scalableNesting, 0, sizeof(state->scalableNesting));
          return kH264DecSeiInvalid;
        }
        break;
      case 34:
        if (!H264DecSeiRead(QelH264SeiTl0PicIdxRead, &state->tl0PicIdx, reader, size, "Invalid Tl0PicIdx SEI"))
          return kH264DecSeiInvalid;
        break;
      case 35:
        if (!H264DecSeiRead(QelH264SeiTlSwitchingPointRead, &state->tlSwitchingPoint, reader, size,
                            "Invalid TL-Switching Point SEI")) {
          std::memset(&state->tlSwitchingPoint, 0, sizeof(state->tlSwitchingPoint));
          return kH264DecSeiInvalid;
        }
        break;
      case 47: {
        QelH264SeiDisplayOrientation& d = state->displayOrientation;
        if (!H264DecSeiRead(QelH264SeiDisplayOrientationRead, &d, reader, size, "Invalid Display Orientation SEI")) {
          std::memset(&d, 0, sizeof(d));
          return kH264DecSeiInvalid;
        }
        imageInfo->rotationCurrentOnly =
            d.display_orientation_cancel_flag == 0 && !QelH264SeiDisplayOrientationIsPersistent(&d);
        imageInfo->rotation = static_cast<QelUint16>(
            d.display_orientation_cancel_flag != 0 ? 0 : QelH264SeiDisplayOrientationGetRotationDegrees(&d));
        break;
      }
      case 5: {
        const QelH264BitReader start = *reader;
        QelUint version = 0;
        if (QelH264DecoderGetZoketCodecVersionNumberFromSei(reader, size, &version, state->allocator) == 0) {
          if (version > kH264DecSeiMaxCodecVersion) return kH264DecSeiCodecVersion;
          codecVersion->store(version == 0 ? 2 : version);
        } else {
          *reader = start;
          H264DecSeiSkip(reader, size);
        }
        break;
      }
      default: return kH264DecSeiUnsupported;
    }
    if (!QelH264BitReaderMoreRbspData(reader)) return 0;
  }
}
