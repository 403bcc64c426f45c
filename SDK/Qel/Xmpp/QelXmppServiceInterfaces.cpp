// The two tables through which others reach the service: the client user's
// user signalling interface and the Jingle sessions' host.
#include "Jingle/QelJingleSession.h"
#include "Model/QelSearchService.h"
#include "Xmpp/Bindings/QelXmppClient.h"
#include "Xmpp/Private/QelXmppServiceRecord.h"

#include <cstring>
#include <new>

namespace {

QelXmppService* QelXmppInterfacesService(QelUserSignalingInterface* signaling) {
  return QelXmppServiceFromUserSignalingInterface(signaling);
}

QelUserLoginInterface* QelXmppInterfacesLogin(QelUserSignalingInterface* signaling) {
  return QelXmppServiceLoginGetInterface(&QelXmppInterfacesService(signaling)->login);
}

QelUserRosterInterface* QelXmppInterfacesRoster(QelUserSignalingInterface* signaling) {
  return QelXmppContactManagementGetRosterInterface(&QelXmppInterfacesService(signaling)->contacts);
}

QelUserSearchInterface* QelXmppInterfacesSearch(QelUserSignalingInterface* signaling) {
  return &QelXmppInterfacesService(signaling)->search.search;
}

QelBool QelXmppInterfacesSendChat(QelUserSignalingInterface* signaling, const char* peer, QelUint64 messageId,
                                  const char* text) {
  QelXmppService* service = QelXmppInterfacesService(signaling);
  QelString recipient;
  if (peer == nullptr || QelStringConstructCStr(&recipient, peer, service->allocator) == nullptr) return false;
  const QelBool sent = QelXmppServiceSendChatMessage(service, &recipient, static_cast<QelInt64>(messageId), text);
  QelStringDestruct(&recipient);
  return sent;
}

QelCallSignalingInterface* QelXmppInterfacesCreateCall(QelUserSignalingInterface* signaling, const char* peer, QelInt,
                                                       QelInt, QelInt, QelInt) {
  return QelXmppServiceCreateCall(QelXmppInterfacesService(signaling), peer);
}

QelCallSignalingInterface* QelXmppInterfacesCreateCallTo(QelUserSignalingInterface* signaling, const char* address) {
  return QelXmppServiceCreateCall(QelXmppInterfacesService(signaling), address);
}

// Conference control runs over a VUDU manager, which this system has none of.
QelConferenceControlSession* QelXmppInterfacesConferenceControl(QelUserSignalingInterface*, QelCallSignalingInterface*,
                                                                QelInt, QelInt, const char*, QelInt) {
  return nullptr;
}

QelRoomSignalingInterface* QelXmppInterfacesRoomOf(QelXmppService* service, QelXmppMembership* membership) {
  QelMutexLock(&service->listenerLock);
  const QelXmppMembershipFunctions* functions = service->membershipFunctions;
  QelMutexUnlock(&service->listenerLock);
  if (membership == nullptr) return nullptr;
  if (functions == nullptr || functions->getRoomInterface == nullptr) {
    QelXmppServiceReleaseMembership(membership);
    return nullptr;
  }
  return functions->getRoomInterface(membership);
}

QelRoomSignalingInterface* QelXmppInterfacesCreateRoom(QelUserSignalingInterface* signaling, const char* roomId,
                                                       const QelRoomProperties* properties, const char* mucService,
                                                       QelInt, QelInt) {
  QelXmppService* service = QelXmppInterfacesService(signaling);
  QelMutexLock(&service->listenerLock);
  const QelXmppMembershipFunctions* functions = service->membershipFunctions;
  QelMutexUnlock(&service->listenerLock);
  if (functions == nullptr || functions->createRoom == nullptr) return nullptr;
  // An id with "@" is the address of a room that exists already (the user
  // enters rooms others made this way); a plain id names a new room of the
  // conference service, and without an id the membership has the room
  // service name it.
  if (roomId != nullptr && std::strchr(roomId, '@') != nullptr) {
    return functions->create == nullptr ? nullptr
                                        : QelXmppInterfacesRoomOf(service, functions->create(service, roomId));
  }
  const char* name = roomId != nullptr && roomId[0] != '\0' ? roomId : nullptr;
  return QelXmppInterfacesRoomOf(service, functions->createRoom(service, name, properties, mucService));
}

QelRoomSignalingInterface* QelXmppInterfacesConversation(QelUserSignalingInterface* signaling, const char* peer, QelInt,
                                                         QelInt) {
  QelXmppService* service = QelXmppInterfacesService(signaling);
  return QelXmppInterfacesRoomOf(service, QelXmppServiceGetMembership(service, peer));
}

QelBool QelXmppInterfacesNoConferenceRequest(QelUserSignalingInterface*, void*) { return false; }

void QelXmppInterfacesSetChat(QelUserSignalingInterface* signaling, QelUserChatListener* listener) {
  QelXmppServiceSetChatListener(QelXmppInterfacesService(signaling), listener);
}

// Notices are the portal's; the XMPP client raises none.
void QelXmppInterfacesSetChatNotice(QelUserSignalingInterface*, QelUserChatNoticeListener*) {}

void QelXmppInterfacesSetIncomingCall(QelUserSignalingInterface* signaling, QelUserIncomingCallListener* listener) {
  QelXmppServiceSetIncomingCallListener(QelXmppInterfacesService(signaling), listener);
}

void QelXmppInterfacesSetInvitation(QelUserSignalingInterface* signaling, QelUserRoomInvitationListener* listener) {
  QelXmppServiceSetRoomInvitationListener(QelXmppInterfacesService(signaling), listener);
}

// Settings of the conference-control manager and the room service, which
// the service does not hold.
void QelXmppInterfacesNoSetting(QelUserSignalingInterface*, QelInt) {}
// Component properties arrive as the product's own record
// (QelXmppServiceSetComponentProperties); the client user's generic
// properties name none of its fields.
void QelXmppInterfacesNoProperties(QelUserSignalingInterface*, const QelProperties*) {}

void QelXmppInterfacesSetHello(QelUserSignalingInterface* signaling, void* listener) {
  QelXmppServiceSetHelloListener(QelXmppInterfacesService(signaling), static_cast<QelXmppHelloListener*>(listener));
}

void* QelXmppInterfacesComponents(QelUserSignalingInterface* signaling) {
  return &QelXmppInterfacesService(signaling)->components;
}

QelBool QelXmppInterfacesReserved(QelUserSignalingInterface*) { return false; }

// The client user hears of discovered entities as search services named by
// their address, with the search forms discovery learnt when they offer any.
bool QelXmppInterfacesAppendAsSearchServices(QelXmppService* service, const QelVector_QelDiscoveredService* entities,
                                             QelVector_QelSearchService* out) {
  bool appended = true;
  for (const QelDiscoveredService* e = entities->begin; appended && e != entities->end; ++e) {
    QelSearchService converted;
    if (QelSearchServiceConstruct(&converted, &e->address, service->allocator) == nullptr) return false;
    appended = QelVector_QelSearchServicePushBack(out, &converted);
    QelSearchServiceDestruct(&converted);
  }
  return appended;
}

struct QelXmppInterfacesListener {
  QelUserServicesChangedFunction function;
  void* context;
  QelXmppService* service;
};

void QelXmppInterfacesServicesChanged(QelUserSignalingInterface* signaling, const QelVector_QelDiscoveredService* added,
                                      const QelVector_QelDiscoveredService*, QelBool, void* userData) {
  auto* listener = static_cast<QelXmppInterfacesListener*>(userData);
  if (added == nullptr) return;
  QelVector_QelSearchService services;
  QelVector_QelSearchServiceConstructDefault(&services, listener->service->allocator);
  if (QelXmppInterfacesAppendAsSearchServices(listener->service, added, &services)) {
    listener->function(signaling, &services, nullptr, listener->context);
  }
  QelVector_QelSearchServiceDestruct(&services);
}

void QelXmppInterfacesAddServicesListener(QelUserSignalingInterface* signaling, QelUserServicesChangedFunction function,
                                          void* context) {
  QelXmppService* service = QelXmppInterfacesService(signaling);
  if (function == nullptr) return;
  void* memory = QelAllocatorAllocate(service->allocator, sizeof(QelXmppInterfacesListener));
  if (memory == nullptr) return;
  auto* listener = new (memory) QelXmppInterfacesListener{function, context, service};
  QelMutexLock(&service->listenerLock);
  const bool added = QelVector_QelVoidPtrPushBack(&service->userServicesListeners, &memory);
  QelMutexUnlock(&service->listenerLock);
  if (!added) {
    QelAllocatorDeallocate(service->allocator, memory, sizeof(QelXmppInterfacesListener));
    return;
  }
  QelXmppServiceAddServicesChangedCallback(service, QelXmppInterfacesServicesChanged, listener);
}

void QelXmppInterfacesRemoveServicesListener(QelUserSignalingInterface* signaling,
                                             QelUserServicesChangedFunction function, void* context) {
  QelXmppService* service = QelXmppInterfacesService(signaling);
  QelXmppInterfacesListener* found = nullptr;
  QelMutexLock(&service->listenerLock);
  for (void** p = service->userServicesListeners.begin; p != service->userServicesListeners.end; ++p) {
    auto* listener = static_cast<QelXmppInterfacesListener*>(*p);
    if (listener->function == function && listener->context == context) {
      found = listener;
      QelVector_QelVoidPtrErase(&service->userServicesListeners, p);
      break;
    }
  }
  QelMutexUnlock(&service->listenerLock);
  if (found == nullptr) return;
  QelXmppServiceRemoveServicesChangedCallback(service, QelXmppInterfacesServicesChanged, found);
  QelAllocatorDeallocate(service->allocator, found, sizeof *found);
}

QelBool QelXmppInterfacesServicesOfKind(QelUserSignalingInterface* signaling, QelInt kind,
                                        QelVector_QelSearchService* services) {
  QelXmppService* service = QelXmppInterfacesService(signaling);
  if (kind < 0) return false;
  QelVector_QelDiscoveredService found;
  QelVector_QelDiscoveredServiceConstructDefault(&found, service->allocator);
  QelXmppServiceGetDiscoveredServices(service, static_cast<QelSizeT>(kind), &found);
  const bool appended = QelXmppInterfacesAppendAsSearchServices(service, &found, services);
  QelVector_QelDiscoveredServiceDestruct(&found);
  return appended;
}

QelBool QelXmppInterfacesSearchServices(QelUserSignalingInterface* signaling, QelInt type,
                                        QelVector_QelSearchService* services) {
  QelXmppService* service = QelXmppInterfacesService(signaling);
  QelVector_QelSearchService list;
  QelVector_QelSearchServiceConstructDefault(&list, service->allocator);
  bool appended = QelXmppServiceGetSearchServices(service, type, &list);
  for (const QelSearchService* s = list.begin; appended && s != list.end; ++s) {
    appended = QelVector_QelSearchServicePushBack(services, s);
  }
  QelVector_QelSearchServiceDestruct(&list);
  return appended;
}

}  // namespace

void QelXmppServiceFreeUserServicesListeners(QelXmppService* service) {
  for (void** p = service->userServicesListeners.begin; p != service->userServicesListeners.end; ++p) {
    QelAllocatorDeallocate(service->allocator, *p, sizeof(QelXmppInterfacesListener));
  }
  QelVector_QelVoidPtrClear(&service->userServicesListeners);
}

namespace {

// ---------------------------------------------------------------------------
// The Jingle sessions' host

QelXmppService* QelXmppInterfacesHostService(QelJingleSessionHost* host) {
  return reinterpret_cast<QelXmppService*>(reinterpret_cast<char*>(host) - offsetof(QelXmppService, jingleHost));
}

struct QelXmppInterfacesJingleResult {
  QelJingleResultHandler handler;
  void* context;
  QelAllocator* allocator;
};

void QelXmppInterfacesJingleDone(QelTransaction*, void* response, void* data) {
  auto* result = static_cast<QelXmppInterfacesJingleResult*>(data);
  const QelXmppIq* iq = QelXmppServiceAnswerIq(response);
  const QelXmppStanzaError* error = iq != nullptr ? QelXmppIqGetError(iq) : nullptr;
  const QelXmppIqAttrsType* type = iq != nullptr ? QelXmppIqGetType(iq) : nullptr;
  if (iq == nullptr) {
    result->handler(result->context, QEL_JINGLERESULTKIND_NoResponse, nullptr);
  } else if (error != nullptr || (type != nullptr && *type == QEL_XMPPIQATTRSTYPE_error)) {
    const QelXmppStanzaErrorCondition* condition =
        error != nullptr ? QelXmppStanzaErrorGetDefinedCondition(error) : nullptr;
    const QelUint index = condition != nullptr ? QelXsdGenGetChoice(QEL_XSDGEN_CH(condition)) : 0;
    result->handler(result->context, QEL_JINGLERESULTKIND_Error, QelXmppStanzaErrorConditionName(index));
  } else {
    result->handler(result->context, QEL_JINGLERESULTKIND_Ack, nullptr);
  }
  QelAllocatorDeallocate(result->allocator, result, sizeof *result);
}

QelBool QelXmppInterfacesJingleSend(QelJingleSessionHost* host, const QelString* from, const QelString* to,
                                    const QelJingle* jingle, QelJingleResultHandler handler, void* context) {
  QelXmppService* service = QelXmppInterfacesHostService(host);
  QelXmppIq* iq =
      QelXmppClientIqCreateFromXmlString("<iq xmlns='jabber:client' type='set' id='1'/>", service->allocator);
  if (iq == nullptr) return false;
  QelXmppIqPayload payload;
  bool built = QelXmppIqPayloadConstructJingle(&payload, jingle, service->allocator) != nullptr;
  if (built) {
    built = QelXmppIqSetPayload(iq, &payload) != nullptr && QelXmppIqSetTo(iq, to) != nullptr &&
            (from == nullptr || QelXmppIqSetFrom(iq, from) != nullptr);
    QelXmppIqPayloadDestruct(&payload);
  }
  QelXmppInterfacesJingleResult* result = nullptr;
  if (built && handler != nullptr) {
    void* memory = QelAllocatorAllocate(service->allocator, sizeof(QelXmppInterfacesJingleResult));
    result =
        memory != nullptr ? new (memory) QelXmppInterfacesJingleResult{handler, context, service->allocator} : nullptr;
    built = result != nullptr;
  }
  const bool sent =
      built && QelXmppServiceSendIq(service, iq, result != nullptr ? QelXmppInterfacesJingleDone : nullptr, result);
  if (!sent && result != nullptr) QelAllocatorDeallocate(service->allocator, result, sizeof *result);
  QelXmppClientIqDelete(iq);
  return sent;
}

QelBool QelXmppInterfacesJingleAddress(QelJingleSessionHost* host, QelString* address) {
  return QelXmppSignalingConnectionGetUserId(&QelXmppInterfacesHostService(host)->connection, address);
}

void QelXmppInterfacesJingleUnregister(QelJingleSessionHost* host, const QelString* sid) {
  QelXmppServiceUnregisterCall(QelXmppInterfacesHostService(host), sid);
}

QelSessionResponse QelXmppInterfacesJingleInitiated(QelJingleSessionHost* host, QelCallSignalingInterface* call,
                                                    QelBool focus) {
  return static_cast<QelSessionResponse>(QelXmppServiceCallInitiated(QelXmppInterfacesHostService(host), call, focus));
}

QelUserSignalingInterface* QelXmppInterfacesJingleUser(QelJingleSessionHost* host) {
  return &QelXmppInterfacesHostService(host)->userInterface;
}

}  // namespace

const QelUserSignalingInterfaceFunctions QelXmppServiceUserFunctions = {
    QelXmppInterfacesLogin,
    QelXmppInterfacesRoster,
    QelXmppInterfacesSearch,
    QelXmppInterfacesSendChat,
    QelXmppInterfacesCreateCall,
    QelXmppInterfacesCreateCallTo,
    QelXmppInterfacesConferenceControl,
    QelXmppInterfacesCreateRoom,
    QelXmppInterfacesConversation,
    QelXmppInterfacesNoConferenceRequest,
    QelXmppInterfacesNoConferenceRequest,
    QelXmppInterfacesSetChat,
    QelXmppInterfacesSetChatNotice,
    QelXmppInterfacesSetIncomingCall,
    QelXmppInterfacesSetInvitation,
    QelXmppInterfacesNoSetting,
    QelXmppInterfacesNoSetting,
    QelXmppInterfacesNoSetting,
    QelXmppInterfacesNoSetting,
    QelXmppInterfacesNoProperties,
    QelXmppInterfacesSetHello,
    QelXmppInterfacesComponents,
    QelXmppInterfacesReserved,
    QelXmppInterfacesReserved,
    QelXmppInterfacesAddServicesListener,
    QelXmppInterfacesRemoveServicesListener,
    QelXmppInterfacesServicesOfKind,
    QelXmppInterfacesSearchServices,
};

const QelJingleSessionHostFunctions QelXmppServiceJingleHostFunctions = {
    QelXmppInterfacesJingleSend, QelXmppInterfacesJingleAddress, QelXmppInterfacesJingleUnregister,
    QelXmppInterfacesJingleInitiated, QelXmppInterfacesJingleUser};
