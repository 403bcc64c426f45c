// What arrives on the session's connections: each RTP packet becomes a media
// payload with the entries its header extension announces, feeds the
// bandwidth adjuster, may be taken by the owner, and goes to the receiver of
// its SSRC; a cache keeps the video decoders of sources that still send.
// RTCP reports, NACKs, intra requests and bandwidth feedback go to the
// receivers, the senders, the adjuster and the owner.
#pragma once

#include "MediaSession/QelClientMediaSessionCore.h"

// Builds the payload of a received packet: its bytes under "#PKT" (sharing
// the given buffer's block), then the entries of its header extension.
// False, nothing kept, when the payload cannot be built.
QelBool QelMediaPayloadConstructFromPayload(QelMediaPayload* mediaPayload, const QelRtpPacket* header,
                                            const QelDataBuffer* payload, QelMediaConnection* connection,
                                            QelAllocator* allocator);
// As Construct, into a table kept from packet to packet: entries of the last
// packet are reused where this one has them and dropped where it has not.
// False, the table emptied, when the payload cannot be built.
QelBool QelMediaPayloadRefillFromPayload(QelMediaPayload* mediaPayload, const QelRtpPacket* header,
                                         const QelDataBuffer* payload, QelMediaConnection* connection);
// Hands one received packet (and its arrival time, QEL_TIME_INFINITE for
// now) to the session of the connection.
void QelClientMediaSessionOnRtpReceived(QelMediaConnectionImpl* connection, const QelRtpPacket* header,
                                        const QelDataBuffer* payload, QelTime arrival);
void QelClientMediaSessionOnRtcpReceived(QelMediaConnectionImpl* connection, const QelRtcpSubpacket* packet);
// Marks the receiver's decoder as used at `arrival` and clears the decoders
// of video sources silent for longer than the expiry time.
void QelClientMediaSessionUpdateDecoderLruCache(QelClientMediaSession* session, QelClientReceiver* receiver,
                                                QelTime arrival);
// The receiver's media for the owner (slot 17).
void QelClientMediaSessionDeliverToOwner(QelClientMediaSession* session, void* a, void* b);
