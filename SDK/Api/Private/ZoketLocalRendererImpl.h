// The local renderer's record, for the renderer's own sources and tests.
#pragma once

#include "Api/ZoketLocalRenderer.h"
#include "Os/QelMutex.h"

// Rendering layer objects; none exists until that layer is part of the
// library, so these fields stay empty.
struct QelWindow;
struct QelConferenceTiles;
struct QelConferenceScene;

struct ZoketLocalRendererImpl {
  QelBool constructed;
  QelWeakPtr_ZoketLocalRendererImpl self;
  QelAllocator* allocator;
  QelString id;
  QelString name;
  QelVoidPtr userData;
  QelBool selected;
  QelBool paused;
  QelUint dynamicGenerationsShown;
  ZoketNativeWindow nativeWindow;
  QelWindow* window;  // owned
  QelScene* scene;    // owned when the renderer has a native window
  QelConferenceTiles* tiles;
  QelConferenceScene* conferenceScene;
  QelUint width;
  QelUint height;
  QelMutex lock;
  ZoketLocalRendererLayout* layout;
  QelVideoFrame blankPicture;
  QelBool isVirtual;
  QelVoidPtr virtualContext;
  ZoketLocalRendererVirtualCallbacks callbacks;
};

// What a variant fills before the common part of construction.
struct ZoketLocalRendererVariant {
  const char* id;  // null: the record's address
  const char* name;
  QelScene* scene;
  ZoketLocalRendererLayout* layout;
  QelBool isVirtual;
  QelVoidPtr virtualContext;
  const ZoketLocalRendererVirtualCallbacks* callbacks;
  QelRect rectangle;
};

// Makes a renderer of the variant; null when any part cannot be made.
ZoketLocalRenderer* ZoketLocalRendererMake_(ZoketLocalRenderer* renderer, const ZoketLocalRendererVariant* variant,
                                            QelAllocator* allocator);
// Tells the destruct hook, when registered, that a virtual renderer goes.
void ZoketLocalRendererNotifyDestructHook_(const QelString* id);
