// Start and stop of the media connection group: the media payload, the media
// connection and the rate, redundancy and FEC tools of the RTP library share
// one start, which runs their dependencies, registers their log categories
// and resets the count of media connections.
#pragma once

#include "Types/QelTypes.h"

// Use-counted: the first start runs utilities, operating-system layer,
// network and RTP modules, then this group's steps; a failing step undoes
// the earlier ones.
QelBool QelRtpMediaInitialize(void);
void QelRtpMediaUninitialize(void);
// Registers the group's nine log categories in order.
QelBool QelRtpMediaRegisterLogCategories_(void);

// The number of media connections in the process.
QelInt QelMediaConnectionGetCount(void);
// Sets the count to 0; true.
QelBool QelMediaConnectionResetCount(void);
// Kept by the media connections: one up per connection built, one down per
// connection destroyed.
void QelMediaConnectionCountUp_(void);
void QelMediaConnectionCountDown_(void);
// The index of the "QelMediaConnection" category while the group runs, -1
// before.
QelInt QelMediaConnectionLogCategory_(void);
