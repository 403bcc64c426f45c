// The scalability layer of a scalable H.264 RTP packet.
#pragma once

#include "Os/QelDataBuffer.h"

// The lowest temporal, dependency and quality ids of the packet's SVC NAL
// units (the PACSI's alone when a STAP-A opens with one). Each output may be
// null. False, logged where the packet is malformed, when the packet carries
// no layer ids; a STAP-A sets the outputs to 255 before it is read.
QelBool QelH264SvcRtpPacketGetLayerInfo(const QelDataBuffer* packet, QelUint8* temporalId, QelUint8* dependencyId,
                                        QelUint8* qualityId);
