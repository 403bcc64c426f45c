// The record an encoder hands to its host with every encoded packet: how far
// the stream's RTP timestamp moves, the marker, what forward error correction
// and the retransmission cache do with the packet, and how the send path
// ranks and shapes it.
#pragma once

#include "Os/QelTime.h"
#include "Types/QelTypes.h"

struct QelEncodedFrameInfo {
  QelUint timestampIncrement;       // RTP ticks before this packet; 0 for further packets of a frame
  QelUint8 marker;                  // last packet of a frame; audio: first packet after silence
  QelUint8 fecProtected;            // the packet's layer is protected by forward error correction
  QelUint8 fecGroupEnd;             // the current correction group may close after this packet
  QelTime captureTime;              // ns since 1970-01-01 UTC; QEL_TIME_INFINITE when unknown
  QelUint8 cacheForRetransmission;  // keep the packet whole; 0 keeps only its sequence number
  QelUint8 isIntra;                 // packet of an intra (key) frame
  QelUint8 intraStart;              // first packet of an intra frame: a stream start for the cache
  QelUint importance;               // 0 to 2, 2 highest
  QelUint8 shaperLevel;             // 0 to 7; 0 for audio and for the first packet of an intra frame
};

// Importance and shaper level of every audio packet.
constexpr QelUint QEL_ENCODED_FRAME_AUDIO_IMPORTANCE = 1;
constexpr QelUint8 QEL_ENCODED_FRAME_AUDIO_SHAPER_LEVEL = 0;

// The record of one audio packet: the given increment, marker and capture
// time, importance 1, every flag and the shaper level 0. Video encoders set
// their layer's fields afterwards.
QelEncodedFrameInfo* QelEncodedFrameInfoConstruct(QelEncodedFrameInfo* info, QelUint timestampIncrement, QelBool marker,
                                                  QelTime captureTime);
