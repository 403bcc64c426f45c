// The endpoint's record, for the endpoint's own sources and their tests.
#pragma once

#include "Api/Records/ZoketCodecPreference.h"
#include "Api/ZoketDebugLogService.h"
#include "Api/ZoketEndpoint.h"
#include "Api/ZoketLocalRenderer.h"
#include "Api/ZoketLogger.h"
#include "Os/QelCallbackGuard.h"
#include "Os/QelMutex.h"
#include "Utils/QelLocation.h"

struct ZoketEndpointImpl {
  QelBool constructed;
  QelWeakPtr_ZoketEndpointImpl self;
  QelAllocator* allocator;
  QelVoidPtr userData;
  ZoketConsoleLogger consoleLogger;
  QelBool logListenerSinkRegistered;
  ZoketLogListenerSink logListenerSink;
  ZoketFileLogger fileLogger;
  QelBool fileLoggerEnabled;
  ZoketDebugLogService debugLogService;
  QelBool debugServiceStarted;
  QelBool debugEnabled;
  QelString poolId;
  QelBool poolIdSet;
  QelString id;
  QelString applicationTag;
  QelInt mediaState;
  QelMutex lock;  // the main lock
  QelCallbackGuard logListenerGuard;
  ZoketEndpointOnLog onLog;
  QelBool composite;
  ZoketLocalRenderer compositeRenderer;         // set while composite
  QelVector_ZoketLocalRenderer localRenderers;  // under the main lock
  QelUint remoteParticipants;
  ZoketAsyncWorker worker;
  QelBool disabled;
  QelLocation location;  // under the main lock, while locationSet
  QelBool locationSet;
  // What every user offers when it builds its media descriptions, in order
  // of preference; under the main lock.
  QelVector_ZoketVideoCodec videoCodecPreferences;
  QelVector_ZoketAudioCodec audioCodecPreferences;
};

// The endpoint id: a keyed hash of the machine id in `machineIdPath`, or,
// when that cannot be read, of a random seed kept in `fallbackPath` (made on
// first use). False when neither can be had.
QelBool ZoketEndpointIdGet(const char* machineIdPath, const char* fallbackPath, QelString* id);

// The endpoint's renderers: the composite renderer of a view id given at
// construction, and the list every created renderer joins.
QelBool ZoketEndpointRenderersConstruct(ZoketEndpointImpl* endpoint, const char* viewId, QelAllocator* allocator);
void ZoketEndpointRenderersDestruct(ZoketEndpointImpl* endpoint);

// The two codec preference lists with the product's defaults; false, with
// nothing left, when memory runs out.
QelBool ZoketEndpointCodecPreferencesConstruct(ZoketEndpointImpl* endpoint, QelAllocator* allocator);
void ZoketEndpointCodecPreferencesDestruct(ZoketEndpointImpl* endpoint);
