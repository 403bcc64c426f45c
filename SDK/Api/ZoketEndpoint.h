// The endpoint, root of the client API: it stands for the local machine and
// owns the loggers, the identity texts and the "Execute Async" worker on
// which other API objects run work that must leave the thread that raised
// it. Every endpoint holds one use of the client library from construction
// to destruction and shares the process's one transport.
#pragma once

#include "Api/Records/ZoketCodecPreference.h"
#include "Api/Records/ZoketLogRecord.h"
#include "Api/ZoketApiHandle.h"
#include "Api/ZoketAsyncWorker.h"
#include "Api/ZoketLocalRenderer.h"
#include "Api/ZoketTransportHandle.h"
#include "Os/QelProperties.h"
#include "Os/QelString.h"
#include "Utils/QelLocation.h"

ZOKET_API_HANDLE_DECLARE(ZoketEndpoint)
ZOKET_API_HANDLE_DECLARE_LOCK(ZoketEndpoint)

typedef QelInt ZoketLocalRendererViewStyle;
enum : ZoketLocalRendererViewStyle {
  ZOKET_LOCALRENDERERVIEWSTYLE_Default = 0,
  ZOKET_LOCALRENDERERVIEWSTYLE_Tiles = 1,
};

// A view id asks for a composite renderer in that view; the filters and the
// file log name may be null. Null, with no library use left behind, when the
// console filter is refused, the file logger cannot start, the endpoint id
// cannot be had, or a part cannot be built. The endpoint's record and count
// block go back to `allocator` after its library use is dropped: a caller
// that gives the library's default allocator holds a library use of its own
// across the endpoint's life.
ZoketEndpoint* ZoketEndpointConstruct(ZoketEndpoint* endpoint, const char* viewId,
                                      ZoketLocalRendererViewStyle viewStyle, QelUint remoteParticipants,
                                      const char* consoleLogFilter, const char* fileLogFilter, const char* fileLogName,
                                      QelAllocator* allocator);
// A stable identifier of this machine, the same across runs.
const QelString* ZoketEndpointGetId(ZoketEndpointImpl* endpoint);
void ZoketEndpointSetUserData(ZoketEndpointImpl* endpoint, QelVoidPtr userData);
QelVoidPtr ZoketEndpointGetUserData(ZoketEndpointImpl* endpoint);
QelBool ZoketEndpointSetApplicationTag(ZoketEndpointImpl* endpoint, const char* tag);
const QelString* ZoketEndpointGetApplicationTag(ZoketEndpointImpl* endpoint);
// Once: drops the endpoint's reference to its worker; later posts fail.
void ZoketEndpointDisable(ZoketEndpointImpl* endpoint);
// A new use of the process's transport.
ZoketTransport* ZoketEndpointGetTransport(ZoketEndpointImpl* endpoint, ZoketTransport* transport);
// Posts function(copy of properties) to the worker; true once queued.
QelBool ZoketEndpointExecuteAsync(ZoketEndpointImpl* endpoint, ZoketAsyncWorkFunction function,
                                  const QelProperties* properties);

// The machine's location, once a latency test found the nearest reflector;
// false while none is known.
void ZoketEndpointSetLocation(ZoketEndpointImpl* endpoint, QelFloat64 latitude, QelFloat64 longitude);
QelBool ZoketEndpointGetLocation(ZoketEndpointImpl* endpoint, QelLocation* location);

// The codecs users offer, in order of preference. Set replaces both lists
// with copies (the descriptions are shared); Get assigns copies to the
// caller's lists. False only when memory runs out, with the endpoint's lists
// unchanged.
QelBool ZoketEndpointSetAudioVideoCodecPreference(ZoketEndpointImpl* endpoint, const QelVector_ZoketVideoCodec* video,
                                                  const QelVector_ZoketAudioCodec* audio);
QelBool ZoketEndpointGetAudioVideoCodecPreference(ZoketEndpointImpl* endpoint, QelVector_ZoketVideoCodec* video,
                                                  QelVector_ZoketAudioCodec* audio);

// Logging controls. A filter uses the log core's syntax; null leaves the
// output as it is.
QelBool ZoketEndpointSetConsoleLoggerFilter(ZoketEndpointImpl* endpoint, const char* filter);
QelBool ZoketEndpointSetConsoleLoggerLevelAndCategory(ZoketEndpointImpl* endpoint, const char* level,
                                                      const char* category, QelBool on);
QelBool ZoketEndpointGetConsoleLoggerCategoryList(ZoketEndpointImpl* endpoint,
                                                  QelVector_ZoketLoggerCategory* categories);
// Null or empty file name: "ZoketClient.log" in the temporary folder. Once
// per endpoint; a refused filter still enables the logger.
QelBool ZoketEndpointEnableFileLogger(ZoketEndpointImpl* endpoint, const char* fileName, const char* filter);
QelBool ZoketEndpointSetFileLoggerFilter(ZoketEndpointImpl* endpoint, const char* filter);
QelBool ZoketEndpointSetFileLoggerLevelAndCategory(ZoketEndpointImpl* endpoint, const char* level, const char* category,
                                                   QelBool on);
QelBool ZoketEndpointGetFileLoggerCategoryList(ZoketEndpointImpl* endpoint, QelVector_ZoketLoggerCategory* categories);

typedef QelInt ZoketEndpointLogCompressionResult;
enum : ZoketEndpointLogCompressionResult {
  ZOKET_ENDPOINTLOGCOMPRESSIONRESULT_Success = 0,
  ZOKET_ENDPOINTLOGCOMPRESSIONRESULT_MiscError = 1,
};
typedef void (*ZoketEndpointOnLogCompressionComplete)(const ZoketEndpoint* endpoint, const char* fileName,
                                                      ZoketEndpointLogCompressionResult result);
// Calls back at once on the calling thread; false without a file logger.
QelBool ZoketEndpointCompressLogs(ZoketEndpointImpl* endpoint, const char* fileName,
                                  ZoketEndpointOnLogCompressionComplete onComplete);

typedef void (*ZoketEndpointOnLog)(const ZoketEndpoint* endpoint, const ZoketLogRecord* record);
// Records that pass the filter reach the callback on the thread that logs
// them; the filter is shared with the console logger.
QelBool ZoketEndpointRegisterLogEventListener(ZoketEndpointImpl* endpoint, ZoketEndpointOnLog onLog,
                                              const char* filter);
// No callback runs once this returns.
QelBool ZoketEndpointUnregisterLogEventListener(ZoketEndpointImpl* endpoint);

// Debugging: the debug log service on the loopback address at `port`, with
// identifiers in clear in logs. A filter the service refuses falls back to
// "warning".
QelBool ZoketEndpointEnableDebug(ZoketEndpointImpl* endpoint, QelUint16 port, const char* filter);
void ZoketEndpointDisableDebug(ZoketEndpointImpl* endpoint);
QelBool ZoketEndpointSetDebugFilter(ZoketEndpointImpl* endpoint, const char* filter);
QelBool ZoketEndpointIsDebugEnabled(ZoketEndpointImpl* endpoint);

// Renderers. The endpoint keeps every renderer it creates in its list (the
// composite renderer of a view id given at construction too) until it is
// removed or the endpoint goes.
//
// A window on the monitor; false when it cannot be made.
QelBool ZoketEndpointCreateRenderer(ZoketEndpointImpl* endpoint, const ZoketLocalMonitor* monitor, QelUint width,
                                    QelUint height);
// The renderer of a view id (a RENDERER element's, or the application's
// construct hook's); false when none can be had.
QelBool ZoketEndpointCreateRendererFromViewId(ZoketEndpointImpl* endpoint, const char* viewId, QelInt x, QelInt y,
                                              QelUint width, QelUint height);
// A renderer the endpoint does not list changes nothing.
void ZoketEndpointRemoveRenderer(ZoketEndpointImpl* endpoint, const ZoketLocalRenderer* renderer);
// Appends the renderer to the list; false when memory runs out.
QelBool ZoketEndpointOnLocalRendererAdded_(ZoketEndpointImpl* endpoint, const ZoketLocalRenderer* renderer);
// How many renderers the endpoint lists.
QelSizeT ZoketEndpointGetRendererCount(ZoketEndpointImpl* endpoint);
