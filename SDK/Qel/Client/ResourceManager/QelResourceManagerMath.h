// The small arithmetic the solver shares: where a value lies between two
// bounds, interpolation between two values, the rank of an audio packet
// interval, lexicographic order of score arrays and the preference orders of
// the source and sink lists. Products are taken in 64 bits: pixel rates times
// percentages overflow 32.
#pragma once

#include "Client/ResourceManager/QelVideoSink.h"
#include "Client/ResourceManager/QelVideoSourceConstraints.h"
#include "Types/QelTypes.h"

// Percent, rounded up, of v between lo and hi; 100 when lo = hi = v, 0 when
// lo = hi != v; saturated at the largest uint32.
QelUint QelResourceManagerPosition(QelUint lo, QelUint hi, QelUint v);
// a + (b - a) x p / 100, in either direction; saturated to uint32.
QelUint QelResourceManagerInterpolate(QelUint a, QelUint b, QelUint p);
// 2500 us -> 1, 5000 -> 2, 10000 -> 4, 20000 -> 5, 40000 -> 3, others 0.
QelUint QelResourceManagerPacketIntervalRank(QelUint packetInterval);
// The first differing element decides; equal arrays are not less.
QelBool QelResourceManagerLexicographicLessInt(const QelInt* a, const QelInt* b, QelSizeT n);
QelBool QelResourceManagerLexicographicLessFloat(const QelFloat32* a, const QelFloat32* b, QelSizeT n);
QelBool QelVideoSourceConstraintsPreferenceGreater(const QelVideoSourceConstraints* a,
                                                   const QelVideoSourceConstraints* b);
QelBool QelVideoSinkConstraintsPreferenceGreater(const QelVideoSinkConstraints* a, const QelVideoSinkConstraints* b);
