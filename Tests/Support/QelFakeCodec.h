// A codec for tests of everything around codecs: an encoder and a decoder per
// media kind behind the plug-in contract, registered by encoding name in a
// codec registry exactly as real codecs are, so that nothing above the
// contract can tell it from one.
//
// The encoder turns a frame counter and the input frame's size into a
// deterministic payload. Video frames are cut into packets of at most
// packetSize bytes; a frame is a key frame at the first frame, every
// keyInterval frames and after a key-frame request (slot 16). Audio frames
// are one packet of 20 ms carrying an energy value (the mean magnitude of the
// input's 16-bit samples, 0 to 127).
//
// Every packet starts with a header: 'Q', kind (0 audio, 1 video delta, 2
// video key), frame counter (4 bytes, big-endian), packet index and packet
// count within the frame, the frame's size (4 bytes), energy, then the
// packet's share of the frame's bytes, where byte i of the frame is
// ((counter * 0x9E3779B1) >> 24) + i, modulo 256.
//
// The decoder checks every byte and counts what it gets: counter 0 packets
// accepted, 1 frames delivered, 2 packets refused. It reports a gap in the
// RTP sequence numbers as lost packets, asks for the missing ones by NACK
// when the gap fits the NACK window (slot 7) and otherwise asks for a key
// frame; video frames are then held back until a key frame arrives, which
// also withdraws the request. Each whole frame is delivered as an audio frame
// of 6 samples, or a 16 x 2 I420 video frame whose first luma row starts
// with the counter, the size and the energy (4 bytes each, big-endian).
#pragma once

#include "CodecPlugIn/QelCodecPlugIn.h"
#include "MediaSession/QelCodecRegistry.h"
#include "Support/QelFakePacer.h"

#include <cstdint>
#include <vector>

namespace qel::test {

struct QelFakeCodecSettings {
  QelUint keyInterval = 0;          // frames between key frames; 0 only on request
  QelUint packetSize = 1000;        // largest video packet payload, header included
  QelUint nackWindow = 0;           // packets; 0 asks for a key frame after any gap
  QelUint frameRate = 30;           // video frames per second, for the timestamp increment
  QelUint videoMinBitRate = 50000;  // the bottom of a video encoder's bit-rate range, bps
  QelUint pixelRateFactor = 1;      // the encoder's cost figure for the resource manager
};

constexpr QelUint QEL_FAKECODEC_HEADER_SIZE = 16;
constexpr QelUint QEL_FAKECODEC_DELIVERED_SIZE = 12;

// The same tables serve audio and video: the instance takes its kind from the
// codec it is made for. The settings are the registry's context word and
// must outlive the registration.
const QelEncoderPlugInFunctions* QelFakeEncoderFunctions();
const QelDecoderPlugInFunctions* QelFakeDecoderFunctions();
void QelFakeCodecRegister(QelCodecRegistry* registry, const char* encodingName, const QelFakeCodecSettings* settings);

// The pacing controller behind a fake encoder's resource-manager slot (it
// keeps what the manager handed it and reports adopted points back); null for
// any other instance. Its source id is the tests' to set.
QelFakePacer* QelFakeEncoderGetPacer(QelCodecPlugInInstance* instance);
// The show parameters the encoder was last handed; null for other instances.
const void* QelFakeEncoderGetServerParams(QelCodecPlugInInstance* instance);

// What a delivered frame says.
struct QelFakeCodecFrame {
  std::uint32_t counter;
  std::uint32_t size;
  std::uint32_t energy;
};
// False when the frame is not one the fake decoder delivers.
bool QelFakeCodecReadFrame(const QelSharedPtr_QelMediaFrame* frame, QelFakeCodecFrame* out);

// An RTP packet as a session hands it to a receiver or decoder: a header and
// a media payload whose "#PKT" entry holds the bytes.
struct QelFakeCodecRtpPacket {
  QelFakeCodecRtpPacket(const std::vector<std::uint8_t>& bytes, QelUint ssrc, QelUint payloadType, QelUint16 sequence,
                        QelAllocator* allocator);
  ~QelFakeCodecRtpPacket();
  QelFakeCodecRtpPacket(const QelFakeCodecRtpPacket&) = delete;
  QelFakeCodecRtpPacket& operator=(const QelFakeCodecRtpPacket&) = delete;
  QelRtpPacket header;
  QelMediaPayload payload;
};

}  // namespace qel::test
