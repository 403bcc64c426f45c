// The SEI messages the decoder keeps: scalability information and the
// layers not present (which give the layer table in force: the DQ ids per
// temporal level, rebuilt whenever either arrives), scalable nesting,
// temporal-layer switching points and TL0 picture indexes (stored), the
// display orientation (into the image info) and the product's codec-version
// message (user data). Other user data is skipped; any other payload type
// ends the unit with 49, a message whose length disagrees with its size
// with 51.
#pragma once

#include "H264Decoder/QelDecodedImageInfo.h"
#include "Video/QelVideoDq.h"
#include "VideoCodec/QelCodecResult.h"
#include "VideoCodec/QelH264BitReader.h"
#include "VideoCodec/QelH264ScalabilityInfo.h"
#include "VideoCodec/QelH264Sei.h"

#include <atomic>

struct QelH264DecSeiState {
  QelH264ScalabilityInfo scalabilityInfo;
  QelH264SeiLayersNotPresent layersNotPresent;
  QelH264SeiScalableNesting scalableNesting;
  QelH264SeiTlSwitchingPoint tlSwitchingPoint;
  QelH264SeiTl0PicIdx tl0PicIdx;
  QelH264SeiDisplayOrientation displayOrientation;
  QelBool scalabilityInfoReceived;
  QelVideoDqTable dqTable;  // the single layer 0 until scalability information arrives
  QelAllocator* allocator;
};

void QelH264DecSeiStateConstruct(QelH264DecSeiState* state, QelAllocator* allocator);
void QelH264DecSeiStateDestruct(QelH264DecSeiState* state);

// Reads every message of one SEI RBSP (reader after the NAL header).
QelH264CodecResult QelDecodeSei(QelH264DecSeiState* state, QelH264BitReader* reader, QelDecodedImageInfo* imageInfo,
                                std::atomic<QelUint>* codecVersion);

// The codec-version user-data message: 0 and the version, or 49 when the
// payload is another message.
QelH264CodecResult QelH264DecoderGetZoketCodecVersionNumberFromSei(QelH264BitReader* reader, QelUint payloadSize,
                                                                   QelUint* version, QelAllocator* allocator);
