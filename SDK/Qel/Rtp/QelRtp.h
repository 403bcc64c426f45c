// The RTP module: RTP header records, RTCP compound packets and their
// subpackets, the retransmission cache, header extensions, redundant audio,
// the retransmission payload and ULP forward error correction, and the
// tagged media payload that travels with every packet.
#pragma once

#include "Rtp/QelMediaPayload.h"
#include "Rtp/QelNackTracker.h"
#include "Rtp/QelRedRtp.h"
#include "Rtp/QelRtcpPacket.h"
#include "Rtp/QelRtpBytes.h"
#include "Rtp/QelRtpExtensionHeader.h"
#include "Rtp/QelRtpModule.h"
#include "Rtp/QelRtpPacket.h"
#include "Rtp/QelRtpPacketCache.h"
#include "Rtp/QelRtxPayload.h"
#include "Rtp/QelUlpFec.h"
#include "Rtp/QelUlpFecReceiver.h"
