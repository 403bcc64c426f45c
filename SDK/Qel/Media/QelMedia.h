// Media descriptions and their records (codecs, payload formats, transport
// components, SRTP master keys and RTP header extensions), the start of the
// media connection group, media frames, the H.264 RTP payload helpers,
// the RIFF chunk reader and the packet trackers of received video streams.
#pragma once

#include "Media/QelDataBufferVector.h"
#include "Media/QelDqList.h"
#include "Media/QelDqTable.h"
#include "Media/QelH264Pacsi.h"
#include "Media/QelH264RtpPacket.h"
#include "Media/QelH264SvcNalHeader.h"
#include "Media/QelH264SvcPacketTracker.h"
#include "Media/QelH264SvcRtpPacket.h"
#include "Media/QelMasterKey.h"
#include "Media/QelMediaCodec.h"
#include "Media/QelMediaComponent.h"
#include "Media/QelMediaDescription.h"
#include "Media/QelMediaExtensionHeader.h"
#include "Media/QelMediaFrame.h"
#include "Media/QelMediaPayloadModules.h"
#include "Media/QelMediaProductCapabilities.h"
#include "Media/QelRiffChunk.h"
#include "Media/QelRtpMediaModule.h"
#include "Media/QelSseiModel.h"
#include "Media/QelVideoPacketTracker.h"
