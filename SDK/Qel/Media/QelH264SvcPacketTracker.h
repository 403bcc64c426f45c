// The packet tracker of a received scalable H.264 RTP stream. From the PACSI
// of every packet (layer ids, picture start and end, TL0 picture index, IDR
// picture id), the scalability SEI and the per-packet DQ tables it works out
// the first and last DQ layer of every TL0 picture, decides which losses must
// be repaired for the TL0 pictures to decode, and asks its owner to request
// those packets (or to stop requesting them) through its two callbacks.
#pragma once

#include "Media/QelH264Pacsi.h"
#include "Media/QelVideoPacketTracker.h"

typedef QelVideoPacketTracker QelH264SvcPacketTracker;

// A ring of `size` entries (1 to QEL_VIDEOPACKETTRACKER_MAX_SIZE) and as many
// DQ tables, empty; null, nothing built, for another size or without memory.
QelH264SvcPacketTracker* QelH264SvcPacketTrackerConstruct(QelH264SvcPacketTracker* tracker, QelUint size,
                                                          QelVideoPacketTrackerPacketNeeded packetNeeded,
                                                          QelVideoPacketTrackerPacketNotNeeded packetNotNeeded,
                                                          void* owner, QelAllocator* allocator);
// Withdraws every request still open (as destructed) and frees the ring.
void QelH264SvcPacketTrackerDestruct(QelH264SvcPacketTracker* tracker);
// Records the packet `seq` with its PACSI and, when it carried them, its
// scalability SEI and DQ table (either may be null). `ignored` is set for a
// duplicate or a packet older than the ring. False when the packet
// contradicts what the tracker knows: the owner resets the tracker.
QelBool QelH264SvcPacketTrackerPacketReceived(QelH264SvcPacketTracker* tracker, QelUint16 seq,
                                              const QelH264Pacsi* pacsi, const QelSsei* ssei, const QelDqTable* dqTable,
                                              QelBool* ignored);
// Forgets every packet and the scalability SEI. With notify, each open
// request is withdrawn: as destructed when destructing, else as purged.
void QelH264SvcPacketTrackerReset(QelH264SvcPacketTracker* tracker, QelBool notify, QelBool destructing);
