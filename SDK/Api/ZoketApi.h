// The public client API: the library's start and stop, the handles of the
// API objects and the process-wide transport (the other API objects join as
// their subsystems arrive).
#pragma once

#include "Api/ZoketApiHandle.h"
#include "Api/ZoketAsyncWorker.h"
#include "Api/ZoketClient.h"
#include "Api/ZoketConnector.h"
#include "Api/ZoketDebugLogService.h"
#include "Api/ZoketEndpoint.h"
#include "Api/ZoketFormField.h"
#include "Api/ZoketGateway.h"
#include "Api/ZoketLatencyTest.h"
#include "Api/ZoketLocalRenderer.h"
#include "Api/ZoketLogger.h"
#include "Api/ZoketParticipant.h"
#include "Api/ZoketRoom.h"
#include "Api/ZoketRoomMaps.h"
#include "Api/ZoketRoomParticipants.h"
#include "Api/ZoketTlsConfig.h"
#include "Api/ZoketTransport.h"
#include "Api/ZoketUser.h"
#include "Api/ZoketUserServices.h"
