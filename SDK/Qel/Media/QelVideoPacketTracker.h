// The state of the recent packets of one received video RTP stream, kept in
// a ring indexed by sequence number: which arrived, which are missing (and
// were asked for), which are only tentatively missing before the first
// decodable point, and which no longer matter for decoding. The scalable
// H.264 tracker (Media/QelH264SvcPacketTracker.h) drives it and shares its
// record.
#pragma once

#include "Media/QelDqTable.h"
#include "Media/QelSseiModel.h"
#include "Os/QelAllocator.h"

#define QEL_VIDEOPACKETTRACKER_MAX_SIZE 32767
#define QEL_VIDEOPACKETTRACKER_NO_DQ_ID 255

typedef QelUint QelVideoPacketTrackerState;
enum : QelVideoPacketTrackerState {
  QEL_VIDEOPACKETTRACKERSTATE_Unmentioned = 0,
  QEL_VIDEOPACKETTRACKERSTATE_Missing = 1,
  QEL_VIDEOPACKETTRACKERSTATE_TentativeMissing = 2,
  QEL_VIDEOPACKETTRACKERSTATE_Received = 3,
  QEL_VIDEOPACKETTRACKERSTATE_NotNeeded = 4,
};

// Why a packet the owner was asked for is no longer needed.
typedef QelUint QelVideoPacketTrackerReason;
enum : QelVideoPacketTrackerReason {
  QEL_VIDEOPACKETTRACKERREASON_Received = 3,
  QEL_VIDEOPACKETTRACKERREASON_NotNeeded = 4,
  QEL_VIDEOPACKETTRACKERREASON_Purged = 5,           // a missing packet left the ring
  QEL_VIDEOPACKETTRACKERREASON_TentativePurged = 6,  // a tentatively missing one did
  QEL_VIDEOPACKETTRACKERREASON_Destructed = 7,
};

struct QelVideoPacketTrackerEntry {
  QelVideoPacketTrackerState state;
  QelUint16 seq;  // valid when received
  QelBool needsRequest;
  QelBool requested;
  QelUint16 idrPicId;
  QelUint8 tl0PicIdx;
  QelBool start;  // first packet of a picture
  QelBool end;    // last packet of a picture
  QelUint8 temporalId;
  QelUint8 dependencyId;
  QelUint8 qualityId;
  QelUint8 dqId;  // dependencyId x 16 + qualityId
  QelBool intra;
  QelUint8 startDq;  // first DQ id of the TL0 picture; QEL_VIDEOPACKETTRACKER_NO_DQ_ID unknown
  QelUint8 endDq;    // last DQ id of the TL0 picture; QEL_VIDEOPACKETTRACKER_NO_DQ_ID unknown
  QelBool hasDqTable;
};

struct QelVideoPacketTracker;

// The owner is asked for a packet, or told that one it was asked for is no
// longer needed. Both run inside the tracker's operations.
typedef void (*QelVideoPacketTrackerPacketNeeded)(QelVideoPacketTracker* tracker, QelUint16 seq);
typedef void (*QelVideoPacketTrackerPacketNotNeeded)(QelVideoPacketTracker* tracker, QelUint16 seq,
                                                     QelVideoPacketTrackerReason reason);

struct QelVideoPacketTracker {
  QelVideoPacketTrackerEntry* entries;  // the ring, size entries
  QelVideoPacketTrackerPacketNeeded packetNeeded;
  QelVideoPacketTrackerPacketNotNeeded packetNotNeeded;
  QelInt16 sseiSeq;       // sequence number of the packet whose SSEI is in force
  QelBool sseiReceived;   // that packet is still in the ring
  QelBool dqValid;        // ssei holds a scalability description
  QelBool hasCompleted;   // lastCompleted is valid
  QelUint head;           // index of the newest entry
  QelUint lastCompleted;  // index up to which everything needed has arrived
  QelUint size;           // 1 to QEL_VIDEOPACKETTRACKER_MAX_SIZE
  void* owner;
  QelAllocator* allocator;
  QelDqTable* dqTables;  // one per entry
  QelSseiModel ssei;
};

// Moves lastCompleted after the entry at index was received: without a
// decodable point yet it marks the earliest received entry (false when no
// missing entry is left before it to record a loss); with one it moves over
// every received entry up to the first missing one (false when a received
// entry there has no DQ bounds).
QelBool QelVideoPacketTrackerUpdateLastCompleted(QelVideoPacketTracker* tracker, QelUint index);
