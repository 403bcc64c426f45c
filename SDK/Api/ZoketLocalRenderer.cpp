// The local renderer's construction, destruction and its own settings.
#include "Api/Private/ZoketLocalRendererImpl.h"
#include "Api/ZoketClient.h"
#include "Os/QelLog.h"
#include "Os/QelVectorDefine.h"

#include <cstdio>

QEL_VECTOR_DEFINE(ZoketLocalRenderer)

namespace {

constexpr QelUint kLocalRendererBlankSide = 2;
constexpr QelUint kLocalRendererFrameIntervalSet = 30;

QelInt LocalRendererCategory() { return ZoketClientGetLogCategory(); }

// Four opaque white pixels: what the tiles show where no picture is yet.
bool LocalRendererMakeBlankPicture(QelVideoFrame* picture, QelAllocator* allocator) {
  QelUint8 pixels[kLocalRendererBlankSide * kLocalRendererBlankSide * 4];
  for (QelUint8& byte : pixels) byte = 255;
  QelMediaFormat rgba;
  QelMediaFormatConstructCStr(&rgba, "RGBA");
  return QelVideoFrameConstruct(picture, &rgba, kLocalRendererBlankSide, kLocalRendererBlankSide, pixels, sizeof pixels,
                                nullptr, allocator) != nullptr;
}

void LocalRendererImplDestruct(ZoketLocalRendererImpl* renderer) {
  QEL_LOG(QEL_LOGLEVEL_Info, LocalRendererCategory(), "ZoketLocalRendererDestruct %s", QelStringCStr(&renderer->name));
  if (renderer->isVirtual) {
    ZoketLocalRendererNotifyDestructHook_(&renderer->id);
    renderer->isVirtual = false;
  }
  // Window, scene and tiles are the rendering layer's; a browser scene
  // belongs to its element and is only let go of.
  renderer->scene = nullptr;
  renderer->layout = nullptr;
  QelMutexDestruct(&renderer->lock);
  QelVideoFrameDestruct(&renderer->blankPicture);
  QelWeakPtr_ZoketLocalRendererImplDestruct(&renderer->self);
  QelStringDestruct(&renderer->name);
  QelStringDestruct(&renderer->id);
  renderer->constructed = false;
}

// The parts every variant shares; false, with none of them left, when one
// cannot be made.
bool LocalRendererFill(ZoketLocalRendererImpl* renderer, const ZoketLocalRenderer* self,
                       const ZoketLocalRendererVariant* variant, QelAllocator* allocator) {
  char address[2 * sizeof(void*) + 3];
  std::snprintf(address, sizeof address, "%p", static_cast<void*>(renderer));
  renderer->allocator = allocator;
  renderer->userData = nullptr;
  renderer->selected = false;
  renderer->paused = false;
  renderer->dynamicGenerationsShown = 0;
  renderer->nativeWindow = nullptr;
  renderer->window = nullptr;
  renderer->scene = variant->scene;
  renderer->tiles = nullptr;
  renderer->conferenceScene = nullptr;
  renderer->layout = variant->layout;
  renderer->isVirtual = variant->isVirtual;
  renderer->virtualContext = variant->virtualContext;
  renderer->callbacks = variant->callbacks != nullptr ? *variant->callbacks : ZoketLocalRendererVirtualCallbacks{};
  if (QelStringConstructCStr(&renderer->id, variant->id != nullptr ? variant->id : address, allocator) == nullptr)
    return false;
  if (QelStringConstructCStr(&renderer->name, variant->name != nullptr ? variant->name : address, allocator) ==
      nullptr) {
    QelStringDestruct(&renderer->id);
    return false;
  }
  const bool locked = QelMutexConstruct(&renderer->lock) != nullptr;
  if (!locked || !LocalRendererMakeBlankPicture(&renderer->blankPicture, allocator)) {
    if (locked) QelMutexDestruct(&renderer->lock);
    QelStringDestruct(&renderer->name);
    QelStringDestruct(&renderer->id);
    return false;
  }
  QelWeakPtr_ZoketLocalRendererImplConstructFromSharedPtr(&renderer->self, self);
  const QelRect& area = variant->rectangle;
  renderer->width = area.right > area.left ? static_cast<QelUint>(area.right - area.left) : 0;
  renderer->height = area.bottom > area.top ? static_cast<QelUint>(area.bottom - area.top) : 0;
  renderer->constructed = true;
  QEL_LOG(QEL_LOGLEVEL_Info, LocalRendererCategory(), "ZoketLocalRendererConstruct");
  return true;
}

// Constructions that need a window answer this until the rendering layer
// is part of the library.
ZoketLocalRenderer* LocalRendererNoWindow(ZoketLocalRenderer* renderer, const char* what) {
  renderer->ref = nullptr;
  QEL_LOG(QEL_LOGLEVEL_Error, LocalRendererCategory(), "%s: no window can be made without the rendering layer", what);
  return nullptr;
}

}  // namespace

ZoketLocalRenderer* ZoketLocalRendererMake_(ZoketLocalRenderer* renderer, const ZoketLocalRendererVariant* variant,
                                            QelAllocator* allocator) {
  return qel::api::MakeObject<ZoketLocalRendererImpl, LocalRendererImplDestruct>(
      renderer, allocator, [&](ZoketLocalRendererImpl* impl, const ZoketLocalRenderer* self) {
        return LocalRendererFill(impl, self, variant, allocator);
      });
}

ZoketLocalRenderer* ZoketLocalRendererConstruct(ZoketLocalRenderer* renderer, ZoketLocalRendererLayout* layout,
                                                const ZoketLocalMonitor* monitor, const char* viewId, QelUint width,
                                                QelUint height, QelAllocator* allocator) {
  const int given = (layout != nullptr) + (monitor != nullptr) + (viewId != nullptr);
  if (given != 1) {
    renderer->ref = nullptr;
    return nullptr;
  }
  if (monitor != nullptr) return ZoketLocalRendererConstructFromMonitor(renderer, monitor, width, height, allocator);
  if (layout != nullptr) return ZoketLocalRendererConstructFromLayout(renderer, layout, allocator);
  return ZoketLocalRendererConstructFromViewId(renderer, viewId, 0, 0, width, height, allocator);
}

ZoketLocalRenderer* ZoketLocalRendererConstructFromNativeWindow(ZoketLocalRenderer* renderer, ZoketNativeWindow, QelInt,
                                                                QelInt, QelUint, QelUint, QelAllocator*) {
  return LocalRendererNoWindow(renderer, "ZoketLocalRendererConstructFromNativeWindow");
}

ZoketLocalRenderer* ZoketLocalRendererConstructFromMonitor(ZoketLocalRenderer* renderer, const ZoketLocalMonitor*,
                                                           QelUint, QelUint, QelAllocator*) {
  return LocalRendererNoWindow(renderer, "ZoketLocalRendererConstructFromMonitor");
}

ZoketLocalRenderer* ZoketLocalRendererConstructFullScreen(ZoketLocalRenderer* renderer, const ZoketLocalMonitor*,
                                                          QelAllocator*) {
  return LocalRendererNoWindow(renderer, "ZoketLocalRendererConstructFullScreen");
}

ZoketLocalRenderer* ZoketLocalRendererConstructFromLayout(ZoketLocalRenderer* renderer,
                                                          ZoketLocalRendererLayout* layout, QelAllocator* allocator) {
  if (layout == nullptr) {
    renderer->ref = nullptr;
    return nullptr;
  }
  ZoketLocalRendererVariant variant{};
  variant.layout = layout;
  return ZoketLocalRendererMake_(renderer, &variant, allocator);
}

ZoketLocalRenderer* ZoketLocalRendererConstructVirtual(ZoketLocalRenderer* renderer, const QelString* id,
                                                       const QelString* name,
                                                       const ZoketLocalRendererVirtualCallbacks* callbacks,
                                                       QelVoidPtr context, QelAllocator* allocator) {
  ZoketLocalRendererVariant variant{};
  variant.id = QelStringCStr(id);
  variant.name = QelStringCStr(name);
  variant.isVirtual = true;
  variant.virtualContext = context;
  variant.callbacks = callbacks;
  return ZoketLocalRendererMake_(renderer, &variant, allocator);
}

const QelString* ZoketLocalRendererGetId(ZoketLocalRendererImpl* renderer) { return &renderer->id; }

const QelString* ZoketLocalRendererGetName(ZoketLocalRendererImpl* renderer) { return &renderer->name; }

void ZoketLocalRendererSetUserData(ZoketLocalRendererImpl* renderer, QelVoidPtr userData) {
  renderer->userData = userData;
}

QelVoidPtr ZoketLocalRendererGetUserData(ZoketLocalRendererImpl* renderer) { return renderer->userData; }

void ZoketLocalRendererSetSelected(ZoketLocalRendererImpl* renderer, QelBool selected) {
  renderer->selected = selected;
}

QelBool ZoketLocalRendererIsSelected(ZoketLocalRendererImpl* renderer) { return renderer->selected; }

const QelWeakPtr_ZoketLocalRendererImpl* ZoketLocalRendererGetWeak(ZoketLocalRendererImpl* renderer) {
  return &renderer->self;
}

QelBool ZoketLocalRendererSetPosition(ZoketLocalRendererImpl* renderer, QelInt x, QelInt y, QelUint width,
                                      QelUint height) {
  QEL_LOG(QEL_LOGLEVEL_Info, LocalRendererCategory(), "ZoketLocalRendererSetPosition %s x:%d y:%d width:%u height:%u",
          QelStringCStr(&renderer->name), x, y, width, height);
  // Without a scene only a virtual renderer has someone to tell.
  if (renderer->scene == nullptr && renderer->isVirtual && renderer->callbacks.setPosition != nullptr) {
    ZoketLocalRenderer self;
    if (ZoketLocalRendererConstructFromWeakPtr(&self, &renderer->self) != nullptr) {
      renderer->callbacks.setPosition(&self, x, y, width, height, renderer->virtualContext);
      ZoketLocalRendererDestruct(&self);
    }
  }
  renderer->width = width;
  renderer->height = height;
  return true;
}

QelBool ZoketLocalRendererDisable(ZoketLocalRendererImpl* renderer) {
  QEL_LOG(QEL_LOGLEVEL_Info, LocalRendererCategory(), "ZoketLocalRendererDisable %s", QelStringCStr(&renderer->name));
  return true;
}

void ZoketLocalRendererPause(ZoketLocalRendererImpl* renderer) { renderer->paused = true; }

QelBool ZoketLocalRendererResume(ZoketLocalRendererImpl* renderer) {
  // Only a scene's render thread can run again; a browser scene's thread
  // belongs to the rendering layer, which starts it with the scene.
  if (renderer->scene == nullptr) return false;
  renderer->paused = false;
  return true;
}

QelBool ZoketLocalRendererIsPaused(ZoketLocalRendererImpl* renderer) { return renderer->paused; }

QelBool ZoketLocalRendererSetMaxStreams(ZoketLocalRendererImpl* renderer, QelUint) {
  return renderer->tiles != nullptr && renderer->conferenceScene != nullptr;
}

// The tiles' settings are the rendering layer's; a renderer without tiles
// (every renderer until that layer exists) accepts them and changes nothing.
QelBool ZoketLocalRendererShowLabel(ZoketLocalRendererImpl*, QelBool) { return true; }
QelBool ZoketLocalRendererShowAudioMeters(ZoketLocalRendererImpl*, QelBool) { return true; }
QelBool ZoketLocalRendererSetBackgroundColor(ZoketLocalRendererImpl*, QelUint8, QelUint8, QelUint8) { return true; }
QelBool ZoketLocalRendererSetAnimationSpeed(ZoketLocalRendererImpl*, QelUint) { return true; }
QelBool ZoketLocalRendererSetDisplayCropped(ZoketLocalRendererImpl*, QelBool) { return true; }
QelBool ZoketLocalRendererSetDebug(ZoketLocalRendererImpl*, QelBool) { return true; }

QelBool ZoketLocalRendererSetPlaceholderFrame(ZoketLocalRendererImpl* renderer, const QelVideoFrame*) {
  return renderer->tiles != nullptr;
}

QelBool ZoketLocalRendererGetStats(ZoketLocalRendererImpl* renderer, ZoketLocalRendererStats* stats) {
  QelStringAssign(&stats->name, &renderer->name);
  QelStringAssign(&stats->id, &renderer->id);
  stats->width = renderer->width;
  stats->height = renderer->height;
  stats->frameIntervalSet = kLocalRendererFrameIntervalSet;
  stats->format = ZOKET_MEDIAFORMAT_NULL;
  return true;
}
