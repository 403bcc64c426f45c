// The resource manager chooses capture, encode and decode operating points
// for each room or call from the processor's capacity and the bandwidth.
// This header gathers its public records and operations.
#pragma once

#include "Client/ResourceManager/QelAudioSourceConstraints.h"
#include "Client/ResourceManager/QelConstraint.h"
#include "Client/ResourceManager/QelConstraintClassRegistry.h"
#include "Client/ResourceManager/QelCpuScore.h"
#include "Client/ResourceManager/QelOperatingPoint.h"
#include "Client/ResourceManager/QelResourceLimit.h"
#include "Client/ResourceManager/QelResourceManager.h"
#include "Client/ResourceManager/QelResourceManagerConfig.h"
#include "Client/ResourceManager/QelResourceManagerConstraints.h"
#include "Client/ResourceManager/QelResourceManagerEncoderPacing.h"
#include "Client/ResourceManager/QelResourceManagerMath.h"
#include "Client/ResourceManager/QelResourceManagerModule.h"
#include "Client/ResourceManager/QelResourceManagerRequests.h"
#include "Client/ResourceManager/QelResourceUpdate.h"
#include "Client/ResourceManager/QelVideoCapability.h"
#include "Client/ResourceManager/QelVideoDecodeConstraints.h"
#include "Client/ResourceManager/QelVideoSink.h"
#include "Client/ResourceManager/QelVideoSourceConstraints.h"
