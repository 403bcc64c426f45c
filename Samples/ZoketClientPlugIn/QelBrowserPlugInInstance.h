// One embedded plug-in element as both browser shells see it. The elements
// of a page belong together through their "zoketclientplugin_id" attribute:
// the MAIN element ("zoketclientplugin_type" MAIN or absent) owns the page's
// plug-in and with it the script bridge; RENDERER elements show a view's
// picture in their window; any other type does nothing. Every record of a
// page holds only a weak reference to the page's MAIN plug-in, so the
// plug-in goes with its MAIN element even while other elements remain; their
// requests and window hooks then fail.
#pragma once

#include "Os/QelAllocator.h"
#include "Os/QelProperties.h"
#include "Os/QelString.h"
#include "Types/QelTypes.h"
#include "Utils/QelRect.h"
#include "Utils/QelUri.h"
#include "ZoketClientPlugIn/ZoketClientPlugInImpl.h"

struct QelBrowserPlugInInstance;
// A render scene on an element's window (rendering).
struct QelScene;

typedef QelBool (*QelBrowserPlugInAddWindowHook)(QelBrowserPlugInInstance* instance, QelScene* scene,
                                                 const QelRect* rectangle);
typedef QelBool (*QelBrowserPlugInRemoveWindowHook)(QelBrowserPlugInInstance* instance, QelScene* scene);
typedef QelBool (*QelBrowserPlugInResizeWindowHook)(QelBrowserPlugInInstance* instance, QelScene* scene,
                                                    const QelRect* rectangle);
typedef QelBool (*QelBrowserPlugInRequestHook)(QelBrowserPlugInInstance* instance, const QelUri* request,
                                               QelString* reply);

struct QelBrowserPlugInInstance {
  QelAllocator* allocator;  // the process's default allocator
  QelVoidPtr host;          // the shell's own object for the element
  // The page's MAIN plug-in, in a block of its own; null for elements of
  // other types.
  QelWeakPtr_ZoketClientPlugInImpl* plugIn;
  QelProperties attributes;  // a copy of the element's attributes, as texts
  // Each may be none; calling a hook that is none answers false.
  QelBrowserPlugInAddWindowHook addWindow;
  QelBrowserPlugInRemoveWindowHook removeWindow;
  QelBrowserPlugInResizeWindowHook resizeWindow;
  QelBrowserPlugInRequestHook request;
};

// Copies the attributes and registers the element; null when the element is
// refused (no id, the id's MAIN element exists already, no MAIN element for
// a RENDERER, no memory), with nothing left behind.
QelBrowserPlugInInstance* QelBrowserPlugInInstanceConstruct(QelVoidPtr host, const QelProperties* attributes);
// Unregisters the element (a MAIN element takes its plug-in with it).
void QelBrowserPlugInInstanceDestruct(QelBrowserPlugInInstance* instance);
QelProperties* QelBrowserPlugInInstanceGetAttributes(QelBrowserPlugInInstance* instance);
// The attribute's text, or null when the element does not have it.
const char* QelBrowserPlugInInstanceGetAttribute(QelBrowserPlugInInstance* instance, const char* name);
QelBool QelBrowserPlugInInstanceAddWindow(QelBrowserPlugInInstance* instance, QelScene* scene,
                                          const QelRect* rectangle);
QelBool QelBrowserPlugInInstanceRemoveWindow(QelBrowserPlugInInstance* instance, QelScene* scene);
QelBool QelBrowserPlugInInstanceResizeWindow(QelBrowserPlugInInstance* instance, QelScene* scene,
                                             const QelRect* rectangle);
// Runs a page's request on the bridge of the element's MAIN plug-in; false,
// with the reply left empty, when the plug-in is gone or the request names no
// method.
QelBool QelBrowserPlugInInstanceRequest(QelBrowserPlugInInstance* instance, const QelUri* request, QelString* reply);
// The same for a request as the page wrote it, `length` bytes of UTF-8 read
// relative to "http://localhost/": false, with the reply left empty, also
// when the text does not make an address or is refused as malformed
// (ZoketScriptBridgeRequest.h).
QelBool QelBrowserPlugInInstanceRequestText(QelBrowserPlugInInstance* instance, const char* text, QelSizeT length,
                                            QelString* reply);
