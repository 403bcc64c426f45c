// Far-end camera control: small commands on named axes ("pan", "tilt",
// "zoom") that the API sends towards a participant's camera and that arrive
// from the far end in camera-control messages.
#pragma once

#include "Model/QelChatMessage.h"

enum QelCameraControlActionKind : QelInt {
  QEL_CAMERACONTROLACTIONKIND_Go = 0,     // move at a velocity
  QEL_CAMERACONTROLACTIONKIND_Stop = 1,   // stop moving
  QEL_CAMERACONTROLACTIONKIND_Nudge = 2,  // move a number of steps
  QEL_CAMERACONTROLACTIONKIND_Set = 3,    // go to a value
};

// Each payload begins with the name of the axis or parameter.
struct QelCameraControlGo {
  QelString param;
  QelFloat64 vel;  // signed: the sign is the direction
};
struct QelCameraControlStop {
  QelString param;
};
struct QelCameraControlNudge {
  QelString param;
  QelInt nudges;  // signed step count
};
struct QelCameraControlSet {
  QelString param;
  QelFloat64 val;
};

// From a QelString name (the copy keeps its allocator), from a C string name
// (null is empty), copy, destruct, assign. Construct and assign return null
// when the name cannot be copied.
QelCameraControlGo* QelCameraControlGoConstruct(QelCameraControlGo* go, const QelString* param, QelFloat64 vel);
QelCameraControlGo* QelCameraControlGoConstructCStr(QelCameraControlGo* go, const char* param, QelFloat64 vel,
                                                    QelAllocator* allocator);
QelCameraControlGo* QelCameraControlGoConstructCopy(QelCameraControlGo* go, const QelCameraControlGo* other);
void QelCameraControlGoDestruct(QelCameraControlGo* go);
QelCameraControlGo* QelCameraControlGoAssign(QelCameraControlGo* go, const QelCameraControlGo* other);

QelCameraControlStop* QelCameraControlStopConstruct(QelCameraControlStop* stop, const QelString* param);
QelCameraControlStop* QelCameraControlStopConstructCStr(QelCameraControlStop* stop, const char* param,
                                                        QelAllocator* allocator);
QelCameraControlStop* QelCameraControlStopConstructCopy(QelCameraControlStop* stop, const QelCameraControlStop* other);
void QelCameraControlStopDestruct(QelCameraControlStop* stop);
QelCameraControlStop* QelCameraControlStopAssign(QelCameraControlStop* stop, const QelCameraControlStop* other);

QelCameraControlNudge* QelCameraControlNudgeConstruct(QelCameraControlNudge* nudge, const QelString* param,
                                                      QelInt nudges);
QelCameraControlNudge* QelCameraControlNudgeConstructCStr(QelCameraControlNudge* nudge, const char* param,
                                                          QelInt nudges, QelAllocator* allocator);
QelCameraControlNudge* QelCameraControlNudgeConstructCopy(QelCameraControlNudge* nudge,
                                                          const QelCameraControlNudge* other);
void QelCameraControlNudgeDestruct(QelCameraControlNudge* nudge);
QelCameraControlNudge* QelCameraControlNudgeAssign(QelCameraControlNudge* nudge, const QelCameraControlNudge* other);

QelCameraControlSet* QelCameraControlSetConstruct(QelCameraControlSet* set, const QelString* param, QelFloat64 val);
QelCameraControlSet* QelCameraControlSetConstructCStr(QelCameraControlSet* set, const char* param, QelFloat64 val,
                                                      QelAllocator* allocator);
QelCameraControlSet* QelCameraControlSetConstructCopy(QelCameraControlSet* set, const QelCameraControlSet* other);
void QelCameraControlSetDestruct(QelCameraControlSet* set);
QelCameraControlSet* QelCameraControlSetAssign(QelCameraControlSet* set, const QelCameraControlSet* other);

// A tagged union: only the payload named by kind is constructed. Its storage
// is 8-byte aligned (the payloads hold pointers and doubles).
struct QelCameraControlAction {
  QelCameraControlActionKind kind;
  union {
    QelCameraControlGo go;
    QelCameraControlStop stop;
    QelCameraControlNudge nudge;
    QelCameraControlSet set;
  };
};

QelCameraControlAction* QelCameraControlActionConstructGo(QelCameraControlAction* action, const QelCameraControlGo* go);
QelCameraControlAction* QelCameraControlActionConstructStop(QelCameraControlAction* action,
                                                            const QelCameraControlStop* stop);
QelCameraControlAction* QelCameraControlActionConstructNudge(QelCameraControlAction* action,
                                                             const QelCameraControlNudge* nudge);
QelCameraControlAction* QelCameraControlActionConstructSet(QelCameraControlAction* action,
                                                           const QelCameraControlSet* set);
// Null for a kind outside 0 to 3.
QelCameraControlAction* QelCameraControlActionConstructCopy(QelCameraControlAction* action,
                                                            const QelCameraControlAction* other);
// An unknown kind has nothing to destroy.
void QelCameraControlActionDestruct(QelCameraControlAction* action);
// Destroys its own payload, then copies the other's (kind included). Null
// when the copy fails; the action is then left with no payload (an unknown kind).
QelCameraControlAction* QelCameraControlActionAssign(QelCameraControlAction* action,
                                                     const QelCameraControlAction* other);

QEL_VECTOR_DECLARE(QelCameraControlAction)

struct QelCameraControlMessage {
  QelChatMessageSender sender;  // no display name; sender type user
  QelString source;             // the camera (media source) addressed
  QelVector_QelCameraControlAction actions;
};

QelCameraControlMessage* QelCameraControlMessageConstruct(QelCameraControlMessage* message, const char* participantId,
                                                          const char* userId, QelBool fromSelf,
                                                          const QelContact* contact, const QelString* source,
                                                          const QelVector_QelCameraControlAction* actions,
                                                          QelAllocator* allocator);
void QelCameraControlMessageDestruct(QelCameraControlMessage* message);

QEL_SHAREDPTR_DECLARE(QelCameraControlMessage)

QelSharedPtr_QelCameraControlMessage* QelCameraControlMessageCreate(QelSharedPtr_QelCameraControlMessage* sharedPtr,
                                                                    const char* participantId, const char* userId,
                                                                    QelBool fromSelf, const QelContact* contact,
                                                                    const QelString* source,
                                                                    const QelVector_QelCameraControlAction* actions,
                                                                    QelAllocator* allocator);
const QelString* QelCameraControlMessageGetParticipantId(const QelSharedPtr_QelCameraControlMessage* sharedPtr);
const QelString* QelCameraControlMessageGetUserId(const QelSharedPtr_QelCameraControlMessage* sharedPtr);
const QelString* QelCameraControlMessageGetDisplayName(const QelSharedPtr_QelCameraControlMessage* sharedPtr);
const QelContact* QelCameraControlMessageGetContact(const QelSharedPtr_QelCameraControlMessage* sharedPtr);
const QelString* QelCameraControlMessageGetSource(const QelSharedPtr_QelCameraControlMessage* sharedPtr);
const QelVector_QelCameraControlAction* QelCameraControlMessageGetActions(
    const QelSharedPtr_QelCameraControlMessage* sharedPtr);
