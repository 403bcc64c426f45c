// The RTP module: RTP header records, RTCP compound packets and their
// subpackets, the retransmission cache, header extensions, redundant audio,
// the retransmission payload and ULP forward error correction, and the
// tagged media payload that travels with every packet; and the SRTP plug-in.
#pragma once

#include "Rtp/QelMediaPayload.h"
#include "Rtp/QelNackTracker.h"
#include "Rtp/QelRedRtp.h"
#include "Rtp/QelRtcpMemberData.h"
#include "Rtp/QelRtcpPacket.h"
#include "Rtp/QelRtcpSession.h"
#include "Rtp/QelRtpBytes.h"
#include "Rtp/QelRtpExtensionHeader.h"
#include "Rtp/QelRtpModule.h"
#include "Rtp/QelRtpPacket.h"
#include "Rtp/QelRtpPacketCache.h"
#include "Rtp/QelRtxPayload.h"
#include "Rtp/QelSrtp.h"
#include "Rtp/QelUlpFec.h"
#include "Rtp/QelUlpFecReceiver.h"

// Rate control: rate trackers, rate shapers, the bandwidth manager and the
// automatic bandwidth adjustment.
#include "Rtp/QelAba.h"
#include "Rtp/QelAbaAlgorithm.h"
#include "Rtp/QelBandwidthManager.h"
#include "Rtp/QelDelayDiffTracker.h"
#include "Rtp/QelEnergyRanker.h"
#include "Rtp/QelFrameTrackers.h"
#include "Rtp/QelLossEventTracker.h"
#include "Rtp/QelRateModule.h"
#include "Rtp/QelRateShaper.h"
#include "Rtp/QelRateTracker.h"
