// Pan, tilt and zoom of a local camera done on its picture: three axes with a
// position in [min, max], a velocity that eases towards a third of the speed
// a continuous move asks for, and the crop window the state yields for a
// picture size. The owning camera applies each batch of control actions,
// advances the state to now and crops with the rectangle, under its own lock.
#pragma once

#include "Model/QelCameraControl.h"
#include "Os/QelTime.h"
#include "Types/QelTypes.h"
#include "Utils/QelRect.h"

struct ZoketCameraPtzAxis {
  QelFloat64 min;
  QelFloat64 max;
  QelFloat64 position;
  QelFloat64 velocity;     // positions per second
  QelFloat64 targetSpeed;  // asked by a continuous move
};

struct ZoketCameraPtzState {
  ZoketCameraPtzAxis pan;
  ZoketCameraPtzAxis tilt;
  ZoketCameraPtzAxis zoom;
  QelTime lastUpdate;  // monotonic nanoseconds
};

ZoketCameraPtzAxis* ZoketCameraPtzAxisConstruct(ZoketCameraPtzAxis* axis, QelFloat64 min, QelFloat64 max,
                                                QelFloat64 position);
void ZoketCameraPtzAxisSetTargetSpeed(ZoketCameraPtzAxis* axis, QelFloat64 targetSpeed);
void ZoketCameraPtzAxisStop(ZoketCameraPtzAxis* axis);
// Moves by steps of 0.1 within the bounds and halts the axis.
void ZoketCameraPtzAxisNudge(ZoketCameraPtzAxis* axis, QelInt steps);
// Goes to the position within the bounds and halts the axis.
void ZoketCameraPtzAxisSetPosition(ZoketCameraPtzAxis* axis, QelFloat64 position);
// Advances the axis by `seconds`; reaching a bound halts it there.
void ZoketCameraPtzAxisUpdate(ZoketCameraPtzAxis* axis, QelFloat64 seconds);

// Every axis over [0, 1] at 0 and at rest, last updated now.
ZoketCameraPtzState* ZoketCameraPtzStateConstruct(ZoketCameraPtzState* state);
// As Construct, last updated at `now` (monotonic nanoseconds).
ZoketCameraPtzState* ZoketCameraPtzStateConstructAt(ZoketCameraPtzState* state, QelTime now);
// "pan", "tilt" or "zoom" exactly; null for any other name.
ZoketCameraPtzAxis* ZoketCameraPtzStateGetAxis(ZoketCameraPtzState* state, const char* name);
// Applies the actions in order; unknown axes and kinds are ignored.
void ZoketCameraPtzStateApplyActions(ZoketCameraPtzState* state, const QelVector_QelCameraControlAction* actions);
// Advances every axis to now, or to `now` (monotonic nanoseconds).
void ZoketCameraPtzStateUpdate(ZoketCameraPtzState* state);
void ZoketCameraPtzStateUpdateAt(ZoketCameraPtzState* state, QelTime now);
// The crop window (even corners and size) for a width x height picture;
// true when it is smaller than the picture.
QelBool ZoketCameraPtzStateGetCropRect(const ZoketCameraPtzState* state, QelInt width, QelInt height, QelRect* rect);
