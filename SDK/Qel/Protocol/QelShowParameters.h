// What a receiver asks of one shown source (picture size, frame rate, pixel
// rate and bandwidth ranges, a preference, a temporal-spatial trade-off and
// the connection the request is for), as the rest of the system works with
// it whatever signalling carried it. A plain value: copied bytewise, nothing
// to free. A member whose presence bit is clear is absent and its words mean
// nothing. Values keep the units the payload carries them in.
#pragma once

#include "Types/QelTypes.h"

// Presence bits, one per member; no other bit is ever set.
enum : QelUint {
  QEL_SHOWPARAMETERS_Preference = 0x001,
  QEL_SHOWPARAMETERS_WindowSize = 0x002,
  QEL_SHOWPARAMETERS_FramesPerSec = 0x004,
  QEL_SHOWPARAMETERS_PixelRate = 0x008,
  QEL_SHOWPARAMETERS_Bandwidth = 0x010,
  QEL_SHOWPARAMETERS_MinWindowSize = 0x020,
  QEL_SHOWPARAMETERS_MinFramesPerSec = 0x040,
  QEL_SHOWPARAMETERS_MinPixelRate = 0x080,
  QEL_SHOWPARAMETERS_MinBandwidth = 0x100,
  QEL_SHOWPARAMETERS_TemporalSpatialTradeoff = 0x200,
  QEL_SHOWPARAMETERS_ConnectionId = 0x400,
};

// A picture size: two words, width first.
struct QelShowParametersWindowSize {
  QelUint width;
  QelUint height;
};

struct QelShowParameters {
  QelUint presence;
  QelUint preference;
  QelShowParametersWindowSize windowSize;  // the largest picture
  QelUint framesPerSec;
  QelUint pixelRate;
  QelUint bandwidth;
  QelShowParametersWindowSize minWindowSize;  // the smallest picture
  QelUint minFramesPerSec;
  QelUint minPixelRate;
  QelUint minBandwidth;
  QelUint temporalSpatialTradeoff;
  QelUint connectionId;
};

// Same presence word and the same words in every present member.
QelBool QelShowParametersEqual(const QelShowParameters* first, const QelShowParameters* second);
// Same presence word, and every present member close enough: preference and
// trade-off within 3, every other value except the connection id (which is
// not compared) within 5 % of the first record's value. Not symmetric.
QelBool QelShowParametersNearlyEqual(const QelShowParameters* first, const QelShowParameters* second);
// Widens `into` so that it asks for the union of both requests: the larger
// preference, trade-off and maxima, the smaller lower bounds. `into` keeps
// its own connection id.
void QelShowParametersMerge(QelShowParameters* into, const QelShowParameters* from);
// Gives every absent member except the connection id its default: no upper
// limit, no lower limit, preference 7, trade-off 15.
void QelShowParametersSetDefaults(QelShowParameters* parameters);

// The stored connection id, whether or not it is present.
QelUint QelShowParametersGetConnectionId(const QelShowParameters* parameters);
QelBool QelShowParametersHasConnectionId(const QelShowParameters* parameters);
// Stores the id and marks it present; nothing else changes.
void QelShowParametersSetConnectionId(QelShowParameters* parameters, QelUint connectionId);

// The stored picture sizes, whether or not they are present.
const QelShowParametersWindowSize* QelShowParametersGetWindowSize(const QelShowParameters* parameters);
const QelShowParametersWindowSize* QelShowParametersGetMinWindowSize(const QelShowParameters* parameters);
