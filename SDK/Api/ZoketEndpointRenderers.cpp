// The endpoint's local renderers: the composite renderer of the view given
// at construction and the renderers the application creates.
#include "Api/Private/ZoketEndpointImpl.h"
#include "Api/ZoketClient.h"
#include "Os/QelLog.h"

namespace {

// Takes the reference the list keeps and drops the caller's.
QelBool EndpointRenderersKeep(ZoketEndpointImpl* endpoint, ZoketLocalRenderer* renderer) {
  const QelBool kept = ZoketEndpointOnLocalRendererAdded_(endpoint, renderer);
  ZoketLocalRendererDestruct(renderer);
  return kept;
}

}  // namespace

QelBool ZoketEndpointRenderersConstruct(ZoketEndpointImpl* endpoint, const char* viewId, QelAllocator* allocator) {
  endpoint->composite = false;
  endpoint->compositeRenderer = {};
  QelVector_ZoketLocalRendererConstructDefault(&endpoint->localRenderers, allocator);
  if (viewId == nullptr || *viewId == '\0') return true;
  if (ZoketLocalRendererConstructFromViewId(&endpoint->compositeRenderer, viewId, 0, 0, 0, 0, allocator) == nullptr) {
    QelVector_ZoketLocalRendererDestruct(&endpoint->localRenderers);
    return false;
  }
  // Without tiles the renderer has no stream count to limit.
  ZoketLocalRendererSetMaxStreams(endpoint->compositeRenderer.object, endpoint->remoteParticipants);
  if (!ZoketEndpointOnLocalRendererAdded_(endpoint, &endpoint->compositeRenderer)) {
    ZoketLocalRendererDestruct(&endpoint->compositeRenderer);
    QelVector_ZoketLocalRendererDestruct(&endpoint->localRenderers);
    return false;
  }
  endpoint->composite = true;
  return true;
}

void ZoketEndpointRenderersDestruct(ZoketEndpointImpl* endpoint) {
  if (endpoint->composite) ZoketLocalRendererDestruct(&endpoint->compositeRenderer);
  endpoint->composite = false;
  QelVector_ZoketLocalRendererDestruct(&endpoint->localRenderers);
}

QelBool ZoketEndpointOnLocalRendererAdded_(ZoketEndpointImpl* endpoint, const ZoketLocalRenderer* renderer) {
  if (endpoint->debugEnabled) ZoketLocalRendererSetDebug(renderer->object, true);
  qel::MutexLock hold(&endpoint->lock);
  if (!QelVector_ZoketLocalRendererPushBack(&endpoint->localRenderers, renderer)) return false;
  QEL_LOG(QEL_LOGLEVEL_Info, ZoketClientGetLogCategory(), "ZoketEndpointLocalRendererAdded: %s",
          QelStringCStr(ZoketLocalRendererGetName(renderer->object)));
  return true;
}

QelBool ZoketEndpointCreateRenderer(ZoketEndpointImpl* endpoint, const ZoketLocalMonitor* monitor, QelUint width,
                                    QelUint height) {
  ZoketLocalRenderer renderer;
  if (ZoketLocalRendererConstructFromMonitor(&renderer, monitor, width, height, endpoint->allocator) == nullptr)
    return false;
  return EndpointRenderersKeep(endpoint, &renderer);
}

QelBool ZoketEndpointCreateRendererFromViewId(ZoketEndpointImpl* endpoint, const char* viewId, QelInt x, QelInt y,
                                              QelUint width, QelUint height) {
  ZoketLocalRenderer renderer;
  if (ZoketLocalRendererConstructFromViewId(&renderer, viewId, x, y, width, height, endpoint->allocator) == nullptr)
    return false;
  return EndpointRenderersKeep(endpoint, &renderer);
}

void ZoketEndpointRemoveRenderer(ZoketEndpointImpl* endpoint, const ZoketLocalRenderer* renderer) {
  ZoketLocalRenderer removed{};
  {
    qel::MutexLock hold(&endpoint->lock);
    for (ZoketLocalRenderer* r = endpoint->localRenderers.begin; r != endpoint->localRenderers.end; ++r) {
      if (!ZoketLocalRendererEqual(r, renderer)) continue;
      // The list's reference moves out and goes after the lock.
      ZoketLocalRendererConstructCopy(&removed, r);
      QelVector_ZoketLocalRendererErase(&endpoint->localRenderers, r);
      QEL_LOG(QEL_LOGLEVEL_Info, ZoketClientGetLogCategory(), "ZoketEndpointLocalRendererRemoved: %s",
              QelStringCStr(ZoketLocalRendererGetName(removed.object)));
      break;
    }
  }
  if (removed.ref != nullptr) ZoketLocalRendererDestruct(&removed);
}

QelSizeT ZoketEndpointGetRendererCount(ZoketEndpointImpl* endpoint) {
  qel::MutexLock hold(&endpoint->lock);
  return static_cast<QelSizeT>(endpoint->localRenderers.end - endpoint->localRenderers.begin);
}
