// The local renderer: one place on the screen where video is shown. Every
// picture the page sees passes through one. A renderer is made from a view
// id, from an application's layout object (which stands in for the tile
// layout), as a virtual renderer whose events all go to application
// callbacks, or by the plug-in shell for the render scene of a RENDERER
// element, which a process-wide registry keeps under the element's id.
//
// View ids are text: the id of a RENDERER element's scene, or, with the
// virtual hooks registered outside the browser, whatever the application's
// construct hook understands. A view id is never taken for a native window;
// a native parent window comes only through the typed window entry point.
//
// Windows, monitors and full-screen renderers need the rendering layer; until
// it is part of the library those constructions fail with a logged reason.
#pragma once

#include "Api/Records/ZoketStats.h"
#include "Api/ZoketApiHandle.h"
#include "Api/ZoketLocalMonitorHandle.h"
#include "Os/QelString.h"
#include "Utils/QelRect.h"
#include "Video/QelVideoFrame.h"

ZOKET_API_HANDLE_DECLARE(ZoketLocalRenderer)
ZOKET_API_HANDLE_DECLARE_LOCK(ZoketLocalRenderer)
ZOKET_API_HANDLE_DECLARE_EQUAL(ZoketLocalRenderer)
QEL_VECTOR_DECLARE(ZoketLocalRenderer)

// A render scene (rendering layer); opaque here.
struct QelScene;
// An application's layout object, through which participants and streams
// are created in place of the tile layout; opaque here.
struct ZoketLocalRendererLayout;
// A native window of the windowing system, as an opaque handle: never made
// from a view id.
typedef struct ZoketNativeWindowHandle* ZoketNativeWindow;

// Virtual callbacks; the context is the one given at construction.
typedef void (*ZoketLocalRendererVirtualReserved)(const ZoketLocalRenderer* renderer, QelVoidPtr context);
typedef void (*ZoketLocalRendererVirtualSetPosition)(const ZoketLocalRenderer* renderer, QelInt x, QelInt y,
                                                     QelUint width, QelUint height, QelVoidPtr context);
typedef void (*ZoketLocalRendererVirtualLoudestParticipantChanged)(const ZoketLocalRenderer* renderer,
                                                                   QelVoidPtr participant, QelVoidPtr remoteCamera,
                                                                   QelVoidPtr context);
typedef void (*ZoketLocalRendererVirtualSelectedParticipantsChanged)(const ZoketLocalRenderer* renderer,
                                                                     QelVoidPtr participants, QelVoidPtr cameras,
                                                                     QelVoidPtr context);
typedef QelVoidPtr (*ZoketLocalRendererVirtualAddStream)(const ZoketLocalRenderer* renderer, QelVoidPtr participant,
                                                         QelVoidPtr device, QelVoidPtr context);
typedef void (*ZoketLocalRendererVirtualRemoveStream)(const ZoketLocalRenderer* renderer, QelVoidPtr participant,
                                                      QelVoidPtr device, QelVoidPtr context, QelVoidPtr stream);
typedef void (*ZoketLocalRendererVirtualShowFrame)(const ZoketLocalRenderer* renderer, QelVoidPtr participant,
                                                   QelVoidPtr device, QelVoidPtr context, QelVoidPtr stream,
                                                   const QelVideoFrame* frame);

struct ZoketLocalRendererVirtualCallbacks {
  ZoketLocalRendererVirtualReserved reserved1;  // kept, never called
  ZoketLocalRendererVirtualReserved reserved2;  // kept, never called
  ZoketLocalRendererVirtualSetPosition setPosition;
  ZoketLocalRendererVirtualLoudestParticipantChanged loudestParticipantChanged;
  ZoketLocalRendererVirtualSelectedParticipantsChanged selectedParticipantsChanged;
  ZoketLocalRendererVirtualAddStream addStream;
  ZoketLocalRendererVirtualRemoveStream removeStream;
  ZoketLocalRendererVirtualShowFrame showFrame;
};

// The application's hooks for view ids outside the browser: construct fills
// `renderer` (usually with a virtual renderer) or returns null; destruct
// hears of every virtual renderer that goes.
typedef ZoketLocalRenderer* (*ZoketLocalRendererConstructHook)(ZoketLocalRenderer* renderer, const QelString* viewId,
                                                               QelVoidPtr context, QelAllocator* allocator);
typedef void (*ZoketLocalRendererDestructHook)(const QelString* id, QelVoidPtr context);

// The registry of browser scenes; part of the client library's start.
QelBool ZoketLocalRendererInitialize(void);
void ZoketLocalRendererUninitialize(void);

// Every constructor fills `renderer` and returns it, or null (nothing left
// behind) when it fails.
//
// Exactly one of layout, monitor and view id: as the matching constructor
// below (a view id at 0, 0). Null for none or more than one.
ZoketLocalRenderer* ZoketLocalRendererConstruct(ZoketLocalRenderer* renderer, ZoketLocalRendererLayout* layout,
                                                const ZoketLocalMonitor* monitor, const char* viewId, QelUint width,
                                                QelUint height, QelAllocator* allocator);
// In browser mode the renderer registered under the view id (a new
// reference); otherwise the construct hook when registered. Null when
// neither gives one: a view id names no window.
ZoketLocalRenderer* ZoketLocalRendererConstructFromViewId(ZoketLocalRenderer* renderer, const char* viewId, QelInt x,
                                                          QelInt y, QelUint width, QelUint height,
                                                          QelAllocator* allocator);
// A child window of a native window at x, y with that size.
ZoketLocalRenderer* ZoketLocalRendererConstructFromNativeWindow(ZoketLocalRenderer* renderer, ZoketNativeWindow parent,
                                                                QelInt x, QelInt y, QelUint width, QelUint height,
                                                                QelAllocator* allocator);
ZoketLocalRenderer* ZoketLocalRendererConstructFromMonitor(ZoketLocalRenderer* renderer,
                                                           const ZoketLocalMonitor* monitor, QelUint width,
                                                           QelUint height, QelAllocator* allocator);
ZoketLocalRenderer* ZoketLocalRendererConstructFullScreen(ZoketLocalRenderer* renderer,
                                                          const ZoketLocalMonitor* monitor, QelAllocator* allocator);
// No window, scene or tiles; the layout object takes the tiles' place.
ZoketLocalRenderer* ZoketLocalRendererConstructFromLayout(ZoketLocalRenderer* renderer,
                                                          ZoketLocalRendererLayout* layout, QelAllocator* allocator);
ZoketLocalRenderer* ZoketLocalRendererConstructVirtual(ZoketLocalRenderer* renderer, const QelString* id,
                                                       const QelString* name,
                                                       const ZoketLocalRendererVirtualCallbacks* callbacks,
                                                       QelVoidPtr context, QelAllocator* allocator);

// Set once, before renderers are made from view ids; true.
QelBool ZoketLocalRendererSetVirtualHooks(ZoketLocalRendererConstructHook construct,
                                          ZoketLocalRendererDestructHook destruct, QelVoidPtr context);

// The plug-in shell's scenes of RENDERER elements, on the browser thread.
// The first add puts the process in browser mode for good. Add registers a
// renderer under a new id, or moves the registered renderer to another
// scene; remove drops the registry's reference when the scene is the
// registered one; resize follows the element's size. False for ids that
// are not registered (remove, resize) or when a renderer cannot be made.
QelBool ZoketLocalRendererAddSceneFromBrowser(const char* id, QelScene* scene, const QelRect* rectangle,
                                              QelAllocator* allocator);
QelBool ZoketLocalRendererRemoveSceneFromBrowser(const char* id, QelScene* scene);
QelBool ZoketLocalRendererResizeSceneFromBrowser(const char* id, QelScene* scene, const QelRect* rectangle);
// The renderer registered under the id, as a new reference; null if none.
ZoketLocalRenderer* ZoketLocalRendererGetFromBrowser(ZoketLocalRenderer* renderer, const char* id);
QelBool ZoketLocalRendererIsBrowserMode(void);

const QelString* ZoketLocalRendererGetId(ZoketLocalRendererImpl* renderer);
const QelString* ZoketLocalRendererGetName(ZoketLocalRendererImpl* renderer);
void ZoketLocalRendererSetUserData(ZoketLocalRendererImpl* renderer, QelVoidPtr userData);
QelVoidPtr ZoketLocalRendererGetUserData(ZoketLocalRendererImpl* renderer);
void ZoketLocalRendererSetSelected(ZoketLocalRendererImpl* renderer, QelBool selected);
QelBool ZoketLocalRendererIsSelected(ZoketLocalRendererImpl* renderer);
// The renderer's own weak reference, for holders that must not keep it.
const QelWeakPtr_ZoketLocalRendererImpl* ZoketLocalRendererGetWeak(ZoketLocalRendererImpl* renderer);
// Browser and virtual renderers match their id's text; a renderer that
// draws into an application's layout object matches no view id.
QelBool ZoketLocalRendererCheckIfViewId(ZoketLocalRendererImpl* renderer, const char* viewId);
// True. A virtual renderer hears of it through its set-position callback.
QelBool ZoketLocalRendererSetPosition(ZoketLocalRendererImpl* renderer, QelInt x, QelInt y, QelUint width,
                                      QelUint height);
QelBool ZoketLocalRendererDisable(ZoketLocalRendererImpl* renderer);
void ZoketLocalRendererPause(ZoketLocalRendererImpl* renderer);
// False without a scene to start.
QelBool ZoketLocalRendererResume(ZoketLocalRendererImpl* renderer);
QelBool ZoketLocalRendererIsPaused(ZoketLocalRendererImpl* renderer);
// False without tiles.
QelBool ZoketLocalRendererSetMaxStreams(ZoketLocalRendererImpl* renderer, QelUint count);
// The tiles' settings: true, and nothing happens without tiles.
QelBool ZoketLocalRendererShowLabel(ZoketLocalRendererImpl* renderer, QelBool show);
QelBool ZoketLocalRendererShowAudioMeters(ZoketLocalRendererImpl* renderer, QelBool show);
QelBool ZoketLocalRendererSetBackgroundColor(ZoketLocalRendererImpl* renderer, QelUint8 red, QelUint8 green,
                                             QelUint8 blue);
QelBool ZoketLocalRendererSetAnimationSpeed(ZoketLocalRendererImpl* renderer, QelUint percent);
QelBool ZoketLocalRendererSetDisplayCropped(ZoketLocalRendererImpl* renderer, QelBool cropped);
QelBool ZoketLocalRendererSetDebug(ZoketLocalRendererImpl* renderer, QelBool on);
// False without tiles.
QelBool ZoketLocalRendererSetPlaceholderFrame(ZoketLocalRendererImpl* renderer, const QelVideoFrame* frame);
QelBool ZoketLocalRendererGetStats(ZoketLocalRendererImpl* renderer, ZoketLocalRendererStats* stats);
