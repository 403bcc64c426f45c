#include "Client/Conference/QelLocalParticipantCaller.h"

#include "Os/QelRefCount.h"

QelLocalParticipantCaller* QelLocalParticipantCallerConstruct(QelLocalParticipantCaller* caller,
                                                              QelCallSignalingInterface* call,
                                                              QelAllocator* allocator) {
  QelCallSignalingInterface* signaling = call;
  QelString address;
  if (QelStringConstructDefault(&address, allocator) == nullptr) return nullptr;
  const QelBool hasAddress = signaling->functions->getRemoteAddress(signaling, &address) && !QelStringIsEmpty(&address);
  QelUri* uri = hasAddress ? QelUriConstructCStr(&caller->address, QelStringCStr(&address), allocator) : nullptr;
  QelStringDestruct(&address);
  if (uri == nullptr) return nullptr;
  if (QelStringConstructDefault(&caller->name, allocator) == nullptr) {
    QelUriDestruct(&caller->address);
    return nullptr;
  }
  // The technology has no name before the session is incoming; the record
  // then carries an empty one rather than failing the call.
  if (!signaling->functions->getRemoteName(signaling, &caller->name)) QelStringClear(&caller->name);
  if (QelVector_QelStringConstructDefault(&caller->conferenceNames, allocator) == nullptr) {
    QelStringDestruct(&caller->name);
    QelUriDestruct(&caller->address);
    return nullptr;
  }
  QelRefCountIncrement(call->refCount);
  caller->call = call;
  caller->reserved = 0;
  return caller;
}

void QelLocalParticipantCallerDestruct(QelLocalParticipantCaller* caller) {
  QelRefCountDecrement(caller->call->refCount);
  QelVector_QelStringDestruct(&caller->conferenceNames);
  QelStringDestruct(&caller->name);
  QelUriDestruct(&caller->address);
}

QelBool QelLocalParticipantCallerAddConference(QelLocalParticipantCaller* caller, const char* conferenceName) {
  QelString name;
  if (QelStringConstructCStr(&name, conferenceName, caller->conferenceNames.allocator) == nullptr) return false;
  const QelBool added = QelVector_QelStringPushBack(&caller->conferenceNames, &name);
  QelStringDestruct(&name);
  return added;
}

QelBool QelLocalParticipantCallerIsOf(const QelLocalParticipantCaller* caller, const QelCallSignalingInterface* call) {
  return call != nullptr && caller->call == call;
}
