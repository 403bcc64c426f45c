// The DQ bounds (first and last DQ layer of a TL0 picture) of the scalable
// H.264 tracker's entries, from the scalability SEI in force.
#pragma once

#include "Media/QelH264SvcPacketTracker.h"

namespace qel::media::svc {

// The entry's bounds from the SEI model and the entry's DQ table; false
// (logged) without a model or when temporal layer 0 has no DQ layers.
bool CalcDqBounds(QelH264SvcPacketTracker* tracker, QelUint index);
// Makes the entry's SEI the one in force unless a later one already is,
// then gives the entry its bounds. False for an SEI on a non-intra packet,
// without memory, or when the bounds cannot be had.
bool InsertSsei(QelH264SvcPacketTracker* tracker, QelUint index, const QelSsei* ssei);
// Carries the entry's bounds forward to the received entries after it that
// belong to the same or the following TL0 pictures. False when one of them
// contradicts the numbering with no loss in between to explain it.
bool SetDqBoundsForward(QelH264SvcPacketTracker* tracker, QelUint index);

}  // namespace qel::media::svc
