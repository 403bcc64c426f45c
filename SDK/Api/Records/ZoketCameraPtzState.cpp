#include "Api/Records/ZoketCameraPtzState.h"

#include "Os/QelTimeInline.h"

#include <cstring>

namespace {

QelFloat64 Clamp(const ZoketCameraPtzAxis* axis, QelFloat64 position) {
  return position < axis->min ? axis->min : position > axis->max ? axis->max : position;
}

void Halt(ZoketCameraPtzAxis* axis) {
  axis->velocity = 0;
  axis->targetSpeed = 0;
}

}  // namespace

ZoketCameraPtzAxis* ZoketCameraPtzAxisConstruct(ZoketCameraPtzAxis* axis, QelFloat64 min, QelFloat64 max,
                                                QelFloat64 position) {
  axis->min = min;
  axis->max = max;
  axis->position = position;
  Halt(axis);
  return axis;
}

void ZoketCameraPtzAxisSetTargetSpeed(ZoketCameraPtzAxis* axis, QelFloat64 targetSpeed) {
  axis->targetSpeed = targetSpeed;
}

void ZoketCameraPtzAxisStop(ZoketCameraPtzAxis* axis) { axis->targetSpeed = 0; }

void ZoketCameraPtzAxisNudge(ZoketCameraPtzAxis* axis, QelInt steps) {
  axis->position = Clamp(axis, axis->position + steps * 0.1);
  Halt(axis);
}

void ZoketCameraPtzAxisSetPosition(ZoketCameraPtzAxis* axis, QelFloat64 position) {
  axis->position = Clamp(axis, position);
  Halt(axis);
}

void ZoketCameraPtzAxisUpdate(ZoketCameraPtzAxis* axis, QelFloat64 seconds) {
  const QelFloat64 goal = axis->targetSpeed * (1.0 / 3.0);
  const QelFloat64 step = seconds * (4.0 / 3.0);
  if (goal > axis->velocity) {
    axis->velocity = axis->velocity + step > goal ? goal : axis->velocity + step;
  } else {
    axis->velocity = axis->velocity - step < goal ? goal : axis->velocity - step;
  }
  axis->position += seconds * axis->velocity;
  if (axis->position < axis->min || axis->position > axis->max) {
    axis->position = Clamp(axis, axis->position);
    Halt(axis);
  }
}

ZoketCameraPtzState* ZoketCameraPtzStateConstruct(ZoketCameraPtzState* state) {
  return ZoketCameraPtzStateConstructAt(state, QelTimeGetCurrentMonotonicTime());
}

ZoketCameraPtzState* ZoketCameraPtzStateConstructAt(ZoketCameraPtzState* state, QelTime now) {
  ZoketCameraPtzAxisConstruct(&state->pan, 0.0, 1.0, 0.0);
  ZoketCameraPtzAxisConstruct(&state->tilt, 0.0, 1.0, 0.0);
  ZoketCameraPtzAxisConstruct(&state->zoom, 0.0, 1.0, 0.0);
  state->lastUpdate = now;
  return state;
}

ZoketCameraPtzAxis* ZoketCameraPtzStateGetAxis(ZoketCameraPtzState* state, const char* name) {
  if (std::strcmp(name, "pan") == 0) return &state->pan;
  if (std::strcmp(name, "tilt") == 0) return &state->tilt;
  if (std::strcmp(name, "zoom") == 0) return &state->zoom;
  return nullptr;
}

void ZoketCameraPtzStateApplyActions(ZoketCameraPtzState* state, const QelVector_QelCameraControlAction* actions) {
  for (const QelCameraControlAction* action = actions->begin; action != actions->end; ++action) {
    switch (action->kind) {
      case QEL_CAMERACONTROLACTIONKIND_Go:
        if (ZoketCameraPtzAxis* axis = ZoketCameraPtzStateGetAxis(state, QelStringCStr(&action->go.param)))
          ZoketCameraPtzAxisSetTargetSpeed(axis, action->go.vel);
        break;
      case QEL_CAMERACONTROLACTIONKIND_Stop:
        if (ZoketCameraPtzAxis* axis = ZoketCameraPtzStateGetAxis(state, QelStringCStr(&action->stop.param)))
          ZoketCameraPtzAxisStop(axis);
        break;
      case QEL_CAMERACONTROLACTIONKIND_Nudge:
        if (ZoketCameraPtzAxis* axis = ZoketCameraPtzStateGetAxis(state, QelStringCStr(&action->nudge.param)))
          ZoketCameraPtzAxisNudge(axis, action->nudge.nudges);
        break;
      case QEL_CAMERACONTROLACTIONKIND_Set:
        if (ZoketCameraPtzAxis* axis = ZoketCameraPtzStateGetAxis(state, QelStringCStr(&action->set.param)))
          ZoketCameraPtzAxisSetPosition(axis, action->set.val);
        break;
    }
  }
}

void ZoketCameraPtzStateUpdate(ZoketCameraPtzState* state) {
  ZoketCameraPtzStateUpdateAt(state, QelTimeGetCurrentMonotonicTime());
}

void ZoketCameraPtzStateUpdateAt(ZoketCameraPtzState* state, QelTime now) {
  const QelFloat64 seconds = static_cast<QelFloat64>(now - state->lastUpdate) / 1e9;
  ZoketCameraPtzAxisUpdate(&state->pan, seconds);
  ZoketCameraPtzAxisUpdate(&state->tilt, seconds);
  ZoketCameraPtzAxisUpdate(&state->zoom, seconds);
  state->lastUpdate = now;
}

QelBool ZoketCameraPtzStateGetCropRect(const ZoketCameraPtzState* state, QelInt width, QelInt height, QelRect* rect) {
  const QelFloat64 k = 1.0 - 0.75 * state->zoom.position;
  const QelInt halfWidth = static_cast<QelInt>((width / 2) * k);
  const QelInt halfHeight = static_cast<QelInt>((height / 2) * k);
  rect->left = 2 * static_cast<QelInt>((width / 2 - halfWidth) * state->pan.position);
  rect->top = 2 * static_cast<QelInt>((height / 2 - halfHeight) * (1.0 - state->tilt.position));
  rect->right = rect->left + 2 * halfWidth;
  rect->bottom = rect->top + 2 * halfHeight;
  return 2 * halfWidth != width || 2 * halfHeight != height;
}
