// The resource manager chooses capture, encode and decode operating points
// for each room or call from the processor's capacity and the bandwidth.
// This header gathers its public records and operations.
#pragma once

#include "Client/ResourceManager/QelOperatingPoint.h"
#include "Client/ResourceManager/QelVideoCapability.h"
