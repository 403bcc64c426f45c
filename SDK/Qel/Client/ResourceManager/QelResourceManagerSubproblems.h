// The smaller parts of a solve: one audio configuration per local audio
// source, the decode budget shared among the rendered video sinks, and the
// number of sinks (tiles) the decode budget affords, smoothed over time.
#pragma once

#include "Client/ResourceManager/QelResourceManagerConfig.h"
#include "Client/ResourceManager/QelResourceManagerConstraints.h"
#include "Client/ResourceManager/QelResourceUpdate.h"
#include "Client/ResourceManager/QelVideoDecodeConstraints.h"

struct QelResourceManager;

// Appends one configuration per audio source with a usable capability.
void QelResourceManagerProcessAudioSourceConstraints(const QelResourceManagerConstraints* set,
                                                     QelVector_QelAudioSourceConfiguration* out);
// True at once without sinks; otherwise the distribution's result. The
// manager (or null) lends its allocator.
QelBool QelResourceManagerProcessVideoSinkConstraints(QelResourceManager* manager,
                                                      const QelResourceManagerConstraints* set,
                                                      const QelResourceManagerConfig* config,
                                                      QelVector_QelVideoSinkConfiguration* out);
// The set's decode pixel rate and bit rate constraints, then a copy of every sink.
void QelVideoDecodeConstraintsAddConstraints(const QelResourceManagerConstraints* set,
                                             QelVideoDecodeConstraints* record);
// False, with `out` unchanged, without a decode rate, without sinks, or when a
// sink's share comes to 0. Sums and products are taken wide and saturate:
// dozens of 1080p60 sinks or a tiny frame interval overflow 32 bits.
QelBool QelVideoDecodeConstraintsDistributePixelRate(const QelVideoDecodeConstraints* record,
                                                     QelVector_QelVideoSinkConfiguration* out);
// False (count untouched) without a maximum number of sinks.
QelBool QelResourceManagerProcessNumVideoSinks(QelResourceManager* manager, const QelResourceManagerConstraints* set,
                                               const QelResourceManagerConfig* config, QelUint64 decodePixelRate,
                                               QelUint* count);
// The first constraint of the class with that owner; null when none.
const QelSharedPtr_QelConstraint* QelResourceManagerConstraintListFind(const QelVector_QelSharedPtr_QelConstraint* list,
                                                                       const char* className, const void* owner);
