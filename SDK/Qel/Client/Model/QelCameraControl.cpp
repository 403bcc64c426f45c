#include "Model/QelCameraControl.h"

#include "Model/Private/QelSharedRecord.h"
#include "Os/QelElementTraits.h"
#include "Os/QelSharedPtrTraits.h"
#include "Os/QelVectorDefine.h"

#include <type_traits>

namespace {

// The four payloads differ only in their value member (Stop has none): one
// implementation over a pointer to that member.
struct NoValue {};

template <class Payload, auto kValue>
struct PayloadOps {
  static constexpr bool kHasValue = !std::is_same_v<std::remove_cv_t<decltype(kValue)>, NoValue>;
  template <class Value>
  static void Store(Payload* payload, Value value) {
    if constexpr (kHasValue) payload->*kValue = value;
  }
  static void CopyValue(Payload* payload, const Payload* other) {
    if constexpr (kHasValue) payload->*kValue = other->*kValue;
  }
  template <class Value>
  static Payload* Construct(Payload* payload, const QelString* param, Value value) {
    if (QelStringConstructCopy(&payload->param, param) == nullptr) return nullptr;
    Store(payload, value);
    return payload;
  }
  template <class Value>
  static Payload* ConstructCStr(Payload* payload, const char* param, Value value, QelAllocator* allocator) {
    if (QelStringConstructCStr(&payload->param, param != nullptr ? param : "", allocator) == nullptr) return nullptr;
    Store(payload, value);
    return payload;
  }
  static Payload* ConstructCopy(Payload* payload, const Payload* other) {
    if (QelStringConstructCopy(&payload->param, &other->param) == nullptr) return nullptr;
    CopyValue(payload, other);
    return payload;
  }
  static void Destruct(Payload* payload) { QelStringDestruct(&payload->param); }
  static Payload* Assign(Payload* payload, const Payload* other) {
    if (QelStringAssign(&payload->param, &other->param) == nullptr) return nullptr;
    CopyValue(payload, other);
    return payload;
  }
};

using GoOps = PayloadOps<QelCameraControlGo, &QelCameraControlGo::vel>;
using StopOps = PayloadOps<QelCameraControlStop, NoValue{}>;
using NudgeOps = PayloadOps<QelCameraControlNudge, &QelCameraControlNudge::nudges>;
using SetOps = PayloadOps<QelCameraControlSet, &QelCameraControlSet::val>;

const QelCameraControlMessage* MessageOf(const QelSharedPtr_QelCameraControlMessage* sharedPtr) {
  return QelSharedPtr_QelCameraControlMessageGet(sharedPtr);
}

}  // namespace

QelCameraControlGo* QelCameraControlGoConstruct(QelCameraControlGo* go, const QelString* param, QelFloat64 vel) {
  return GoOps::Construct(go, param, vel);
}
QelCameraControlGo* QelCameraControlGoConstructCStr(QelCameraControlGo* go, const char* param, QelFloat64 vel,
                                                    QelAllocator* allocator) {
  return GoOps::ConstructCStr(go, param, vel, allocator);
}
QelCameraControlGo* QelCameraControlGoConstructCopy(QelCameraControlGo* go, const QelCameraControlGo* other) {
  return GoOps::ConstructCopy(go, other);
}
void QelCameraControlGoDestruct(QelCameraControlGo* go) { GoOps::Destruct(go); }
QelCameraControlGo* QelCameraControlGoAssign(QelCameraControlGo* go, const QelCameraControlGo* other) {
  return GoOps::Assign(go, other);
}

QelCameraControlStop* QelCameraControlStopConstruct(QelCameraControlStop* stop, const QelString* param) {
  return StopOps::Construct(stop, param, NoValue{});
}
QelCameraControlStop* QelCameraControlStopConstructCStr(QelCameraControlStop* stop, const char* param,
                                                        QelAllocator* allocator) {
  return StopOps::ConstructCStr(stop, param, NoValue{}, allocator);
}
QelCameraControlStop* QelCameraControlStopConstructCopy(QelCameraControlStop* stop, const QelCameraControlStop* other) {
  return StopOps::ConstructCopy(stop, other);
}
void QelCameraControlStopDestruct(QelCameraControlStop* stop) { StopOps::Destruct(stop); }
QelCameraControlStop* QelCameraControlStopAssign(QelCameraControlStop* stop, const QelCameraControlStop* other) {
  return StopOps::Assign(stop, other);
}

QelCameraControlNudge* QelCameraControlNudgeConstruct(QelCameraControlNudge* nudge, const QelString* param,
                                                      QelInt nudges) {
  return NudgeOps::Construct(nudge, param, nudges);
}
QelCameraControlNudge* QelCameraControlNudgeConstructCStr(QelCameraControlNudge* nudge, const char* param,
                                                          QelInt nudges, QelAllocator* allocator) {
  return NudgeOps::ConstructCStr(nudge, param, nudges, allocator);
}
QelCameraControlNudge* QelCameraControlNudgeConstructCopy(QelCameraControlNudge* nudge,
                                                          const QelCameraControlNudge* other) {
  return NudgeOps::ConstructCopy(nudge, other);
}
void QelCameraControlNudgeDestruct(QelCameraControlNudge* nudge) { NudgeOps::Destruct(nudge); }
QelCameraControlNudge* QelCameraControlNudgeAssign(QelCameraControlNudge* nudge, const QelCameraControlNudge* other) {
  return NudgeOps::Assign(nudge, other);
}

QelCameraControlSet* QelCameraControlSetConstruct(QelCameraControlSet* set, const QelString* param, QelFloat64 val) {
  return SetOps::Construct(set, param, val);
}
QelCameraControlSet* QelCameraControlSetConstructCStr(QelCameraControlSet* set, const char* param, QelFloat64 val,
                                                      QelAllocator* allocator) {
  return SetOps::ConstructCStr(set, param, val, allocator);
}
QelCameraControlSet* QelCameraControlSetConstructCopy(QelCameraControlSet* set, const QelCameraControlSet* other) {
  return SetOps::ConstructCopy(set, other);
}
void QelCameraControlSetDestruct(QelCameraControlSet* set) { SetOps::Destruct(set); }
QelCameraControlSet* QelCameraControlSetAssign(QelCameraControlSet* set, const QelCameraControlSet* other) {
  return SetOps::Assign(set, other);
}

QelCameraControlAction* QelCameraControlActionConstructGo(QelCameraControlAction* action,
                                                          const QelCameraControlGo* go) {
  action->kind = QEL_CAMERACONTROLACTIONKIND_Go;
  return GoOps::ConstructCopy(&action->go, go) != nullptr ? action : nullptr;
}

QelCameraControlAction* QelCameraControlActionConstructStop(QelCameraControlAction* action,
                                                            const QelCameraControlStop* stop) {
  action->kind = QEL_CAMERACONTROLACTIONKIND_Stop;
  return StopOps::ConstructCopy(&action->stop, stop) != nullptr ? action : nullptr;
}

QelCameraControlAction* QelCameraControlActionConstructNudge(QelCameraControlAction* action,
                                                             const QelCameraControlNudge* nudge) {
  action->kind = QEL_CAMERACONTROLACTIONKIND_Nudge;
  return NudgeOps::ConstructCopy(&action->nudge, nudge) != nullptr ? action : nullptr;
}

QelCameraControlAction* QelCameraControlActionConstructSet(QelCameraControlAction* action,
                                                           const QelCameraControlSet* set) {
  action->kind = QEL_CAMERACONTROLACTIONKIND_Set;
  return SetOps::ConstructCopy(&action->set, set) != nullptr ? action : nullptr;
}

QelCameraControlAction* QelCameraControlActionConstructCopy(QelCameraControlAction* action,
                                                            const QelCameraControlAction* other) {
  switch (other->kind) {
    case QEL_CAMERACONTROLACTIONKIND_Go: return QelCameraControlActionConstructGo(action, &other->go);
    case QEL_CAMERACONTROLACTIONKIND_Stop: return QelCameraControlActionConstructStop(action, &other->stop);
    case QEL_CAMERACONTROLACTIONKIND_Nudge: return QelCameraControlActionConstructNudge(action, &other->nudge);
    case QEL_CAMERACONTROLACTIONKIND_Set: return QelCameraControlActionConstructSet(action, &other->set);
  }
  return nullptr;
}

void QelCameraControlActionDestruct(QelCameraControlAction* action) {
  switch (action->kind) {
    case QEL_CAMERACONTROLACTIONKIND_Go:
    case QEL_CAMERACONTROLACTIONKIND_Stop:
    case QEL_CAMERACONTROLACTIONKIND_Nudge:
    case QEL_CAMERACONTROLACTIONKIND_Set:
      // Every payload begins with its name, the only member owning memory.
      QelStringDestruct(&action->stop.param);
      return;
  }
}

// Leaves the action with an unknown kind when the copy fails, so that its
// later destruction does not touch a payload that was never built.
QelCameraControlAction* QelCameraControlActionAssign(QelCameraControlAction* action,
                                                     const QelCameraControlAction* other) {
  if (action == other) return action;
  QelCameraControlActionDestruct(action);
  if (QelCameraControlActionConstructCopy(action, other) != nullptr) return action;
  action->kind = static_cast<QelCameraControlActionKind>(-1);
  return nullptr;
}

QEL_RECORD_ELEMENT(QelCameraControlAction)
QEL_VECTOR_DEFINE(QelCameraControlAction)

QelCameraControlMessage* QelCameraControlMessageConstruct(QelCameraControlMessage* message, const char* participantId,
                                                          const char* userId, QelBool fromSelf,
                                                          const QelContact* contact, const QelString* source,
                                                          const QelVector_QelCameraControlAction* actions,
                                                          QelAllocator* allocator) {
  if (QelChatMessageSenderConstruct(&message->sender, participantId, userId, fromSelf, nullptr, contact,
                                    QEL_CHATMESSAGESENDERTYPE_User, allocator) == nullptr) {
    return nullptr;
  }
  if (QelStringConstructCStrLen(&message->source, QelStringCStr(source), QelStringLength(source), allocator) ==
      nullptr) {
    QelChatMessageSenderDestruct(&message->sender);
    return nullptr;
  }
  if (QelVector_QelCameraControlActionConstructRange(&message->actions, actions->begin, actions->end, allocator) ==
      nullptr) {
    QelStringDestruct(&message->source);
    QelChatMessageSenderDestruct(&message->sender);
    return nullptr;
  }
  return message;
}

void QelCameraControlMessageDestruct(QelCameraControlMessage* message) {
  QelVector_QelCameraControlActionDestruct(&message->actions);
  QelStringDestruct(&message->source);
  QelChatMessageSenderDestruct(&message->sender);
}

QelSharedPtr_QelCameraControlMessage* QelCameraControlMessageCreate(QelSharedPtr_QelCameraControlMessage* sharedPtr,
                                                                    const char* participantId, const char* userId,
                                                                    QelBool fromSelf, const QelContact* contact,
                                                                    const QelString* source,
                                                                    const QelVector_QelCameraControlAction* actions,
                                                                    QelAllocator* allocator) {
  auto construct = [&](QelCameraControlMessage* message) {
    return QelCameraControlMessageConstruct(message, participantId, userId, fromSelf, contact, source, actions,
                                            allocator) != nullptr;
  };
  return qel::model::CreateSharedRecord<QelSharedPtr_QelCameraControlMessage, QelCameraControlMessage,
                                        QelCameraControlMessageDestruct>(
      sharedPtr, allocator, construct, QelSharedPtr_QelCameraControlMessageConstructWithDeleter);
}

const QelString* QelCameraControlMessageGetParticipantId(const QelSharedPtr_QelCameraControlMessage* sharedPtr) {
  return QelChatMessageSenderGetParticipantId(&MessageOf(sharedPtr)->sender);
}

const QelString* QelCameraControlMessageGetUserId(const QelSharedPtr_QelCameraControlMessage* sharedPtr) {
  return QelChatMessageSenderGetUserId(&MessageOf(sharedPtr)->sender);
}

const QelString* QelCameraControlMessageGetDisplayName(const QelSharedPtr_QelCameraControlMessage* sharedPtr) {
  return QelChatMessageSenderGetDisplayName(&MessageOf(sharedPtr)->sender);
}

const QelContact* QelCameraControlMessageGetContact(const QelSharedPtr_QelCameraControlMessage* sharedPtr) {
  return QelChatMessageSenderGetContact(&MessageOf(sharedPtr)->sender);
}

const QelString* QelCameraControlMessageGetSource(const QelSharedPtr_QelCameraControlMessage* sharedPtr) {
  return &MessageOf(sharedPtr)->source;
}

const QelVector_QelCameraControlAction* QelCameraControlMessageGetActions(
    const QelSharedPtr_QelCameraControlMessage* sharedPtr) {
  return &MessageOf(sharedPtr)->actions;
}
