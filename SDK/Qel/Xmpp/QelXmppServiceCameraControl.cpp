// Far-end camera control received in a message: the commands as camera
// actions for the camera-control listener. Only a participant of a room the
// user is in may steer the camera, so a command from anyone else is dropped.
#include "Model/QelCameraControl.h"
#include "Xmpp/Bindings/QelXmppFecc.h"
#include "Xmpp/Bindings/QelXmppFeccMessageCmds.h"
#include "Xmpp/Private/QelXmppServiceRecord.h"

namespace {

// Constructs `action` from one command through the payload `Payload`.
template <class Payload, class Construct, class Add>
QelCameraControlAction* QelXmppFeccBuild(QelCameraControlAction* action, Construct construct, Add add,
                                         void (*destruct)(Payload*)) {
  Payload payload;
  if (!construct(&payload)) return nullptr;
  QelCameraControlAction* built = add(action, &payload);
  destruct(&payload);
  return built;
}

// Whether `from` is an occupant of any room the user is in. A participant
// steers a camera with a message to the user's own address, so the sender
// is its real address, which names no room: every room is asked.
bool QelXmppCameraControlFromOccupant(QelXmppService* service, const char* from) {
  QelMutexLock(&service->listenerLock);
  const QelXmppMembershipFunctions* functions = service->membershipFunctions;
  QelMutexUnlock(&service->listenerLock);
  if (functions == nullptr || functions->hasOccupant == nullptr) return false;
  QelVector_QelVoidPtr rooms;
  QelVector_QelVoidPtrConstructDefault(&rooms, service->allocator);
  bool occupant = false;
  if (QelXmppServiceRegistryCollect(&service->memberships, &rooms)) {
    for (QelVoidPtr* room = rooms.begin; room != rooms.end; ++room) {
      auto* membership = static_cast<QelXmppMembership*>(*room);
      occupant = occupant || functions->hasOccupant(membership, from);
      QelXmppServiceReleaseMembership(membership);
    }
  }
  QelVector_QelVoidPtrDestruct(&rooms);
  return occupant;
}

}  // namespace

QelCameraControlAction* QelXmppFeccCommandToAction(QelCameraControlAction* action,
                                                   const QelXmppFeccCommandsChoice* command, QelAllocator* allocator) {
  if (const QelXmppFeccGo* go = QelXmppFeccCommandsChoiceGetGo(command)) {
    const auto* a = go->object->attributes.object;
    if (a == nullptr) return nullptr;
    return QelXmppFeccBuild<QelCameraControlGo>(
        action, [&](QelCameraControlGo* p) { return QelCameraControlGoConstruct(p, &a->param, a->vel) != nullptr; },
        QelCameraControlActionConstructGo, QelCameraControlGoDestruct);
  }
  if (const QelXmppFeccStop* stop = QelXmppFeccCommandsChoiceGetStop(command)) {
    const auto* a = stop->object->attributes.object;
    if (a == nullptr) return nullptr;
    return QelXmppFeccBuild<QelCameraControlStop>(
        action, [&](QelCameraControlStop* p) { return QelCameraControlStopConstruct(p, &a->param) != nullptr; },
        QelCameraControlActionConstructStop, QelCameraControlStopDestruct);
  }
  if (const QelXmppFeccNudge* nudge = QelXmppFeccCommandsChoiceGetNudge(command)) {
    const auto* a = nudge->object->attributes.object;
    if (a == nullptr) return nullptr;
    return QelXmppFeccBuild<QelCameraControlNudge>(
        action,
        [&](QelCameraControlNudge* p) { return QelCameraControlNudgeConstruct(p, &a->param, a->nudges) != nullptr; },
        QelCameraControlActionConstructNudge, QelCameraControlNudgeDestruct);
  }
  if (const QelXmppFeccSet* set = QelXmppFeccCommandsChoiceGetSet(command)) {
    const auto* a = set->object->attributes.object;
    if (a == nullptr) return nullptr;
    return QelXmppFeccBuild<QelCameraControlSet>(
        action, [&](QelCameraControlSet* p) { return QelCameraControlSetConstruct(p, &a->param, a->val) != nullptr; },
        QelCameraControlActionConstructSet, QelCameraControlSetDestruct);
  }
  (void)allocator;
  return nullptr;
}

void QelXmppServiceCameraControlReceived(QelXmppService* service, const QelXmppFeccMessage* fecc, const QelString* from,
                                         const char* participant, const char* userId, const QelContact* contact) {
  const QelXmppFeccCommands* commands = QelXmppFeccMessageGetCmds(fecc);
  const QelVector_QelXmppFeccCommandsChoice* list =
      commands != nullptr ? QelXmppFeccCommandsGetChoice(commands) : nullptr;
  if (list == nullptr) return;
  if (!QelXmppCameraControlFromOccupant(service, QelStringCStr(from))) return;
  QelVector_QelCameraControlAction actions;
  QelVector_QelCameraControlActionConstructDefault(&actions, service->allocator);
  for (const QelXmppFeccCommandsChoice* c = list->begin; c != list->end; ++c) {
    QelCameraControlAction action;
    if (QelXmppFeccCommandToAction(&action, c, service->allocator) == nullptr) break;
    const bool kept = QelVector_QelCameraControlActionPushBack(&actions, &action);
    QelCameraControlActionDestruct(&action);
    if (!kept) break;
  }
  const QelXmppFeccCommandsAttributes* attributes = QelXmppFeccCommandsGetAttributes(commands);
  const QelString* source = attributes != nullptr ? &attributes->object->source : nullptr;
  QelCameraControlMessage request;
  if (actions.begin != actions.end &&
      QelCameraControlMessageConstruct(&request, participant, userId, false, contact, source, &actions,
                                       service->allocator) != nullptr) {
    QelMutexLock(&service->listenerLock);
    QelXmppCameraControlListener* listener = service->cameraControlListener;
    if (listener != nullptr) listener->ops->cameraControlReceived(listener, &request);
    QelMutexUnlock(&service->listenerLock);
    QelCameraControlMessageDestruct(&request);
  }
  QelVector_QelCameraControlActionDestruct(&actions);
}
