// The signalling module's log categories, registered at module start.
#pragma once

#include "Types/QelTypes.h"

namespace qel::signaling {

QelInt SignalingCategory();
QelInt StatsCategory();
QelInt RttCategory();
QelInt ObjectsCategory();

}  // namespace qel::signaling
