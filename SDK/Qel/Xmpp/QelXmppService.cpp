#include "Jingle/QelJingleSession.h"
#include "Model/QelContact.h"
#include "Model/QelRoomProperties.h"
#include "Os/QelLog.h"
#include "Os/QelRandom.h"
#include "Utils/QelBase64.h"
#include "Utils/QelUri.h"
#include "Xml/QelXsdWriter.h"
#include "Xmpp/Bindings/QelXmppClient.h"
#include "Xmpp/Private/QelXmppLog.h"
#include "Xmpp/Private/QelXmppServiceRecord.h"
#include "Xmpp/QelXmppIqMessage.h"
#include "Xmpp/QelXmppJid.h"
#include "Xmpp/QelXmppModule.h"
#include "Xmpp/QelXmppRoomMembership.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

constexpr QelUint kQelXmppServiceClientPort = 5222;

QelXmppService* QelXmppServiceOf(QelRefCount* count) {
  return reinterpret_cast<QelXmppService*>(reinterpret_cast<char*>(count) - offsetof(QelXmppService, useCount));
}

void QelXmppServiceDestroy(QelRefCount* count) {
  QelXmppService* service = QelXmppServiceOf(count);
  QelAllocator* allocator = service->allocator;
  QelXmppServiceDestruct(service);
  QelAllocatorDeallocate(allocator, service, sizeof *service);
}

QelBool QelXmppServiceSendThroughConnection(void* context, QelXmppIq* iq, QelTransactionResponseCallback callback,
                                            void* data) {
  QelTransaction* transaction =
      QelXmppSignalingConnectionSendIq(static_cast<QelXmppSignalingConnection*>(context), iq, callback, data);
  if (transaction == nullptr) return false;
  QelTransactionRemoveReference(transaction);
  return true;
}

QelJingleSession* QelXmppServiceSessionOf(QelRefCount* count) {
  return count == nullptr ? nullptr
                          : reinterpret_cast<QelJingleSession*>(reinterpret_cast<char*>(count) -
                                                                offsetof(QelJingleSession, refCount));
}

QelRefCount* QelXmppServiceMembershipCount(QelXmppMembership* membership) {
  // Every membership begins with its use count.
  return reinterpret_cast<QelRefCount*>(membership);
}

// The server's transport address: the agent's when one is given, else the
// URI's host and port (5222 by default) on the first local address's transport.
bool QelXmppServiceServerAddress(QelTransportAddress* out, const QelUri* uri, const QelTransportAddress* agent,
                                 const QelVector_QelTransportAddress* locals, QelAllocator* allocator) {
  if (agent != nullptr) return QelTransportAddressConstructCopy(out, agent) != nullptr;
  if (locals == nullptr || locals->begin == locals->end) return false;
  QelString text;
  if (QelStringConstructFormat(&text, allocator, "%s:%u", QelStringCStr(&uri->host),
                               uri->port != 0 ? uri->port : kQelXmppServiceClientPort) == nullptr) {
    return false;
  }
  const bool built = QelTransportAddressConstructFromString(out, locals->begin->plugIn, QelStringCStr(&text),
                                                            QelStringLength(&text)) != nullptr;
  QelStringDestruct(&text);
  return built;
}

// The entity of a WebSocket endpoint a host-meta document names: its URI is
// its address on the transport of the first local address.
QelRemoteEntity* QelXmppServiceEndpointRemote(void* data, const QelUri* endpoint) {
  auto* service = static_cast<QelXmppService*>(data);
  QelTransportAddress address;
  const QelString* text = QelUriGetString(endpoint);
  if (QelTransportAddressConstructFromString(&address, service->endpointTransport, QelStringCStr(text),
                                             QelStringLength(text)) == nullptr) {
    return nullptr;
  }
  QelRemoteEntity* entity = QelXmppSignalingStackGetRemote(&service->stack, address.plugIn, &address);
  QelTransportAddressDestruct(&address);
  return entity;
}

const QelXmppEndpointOps kQelXmppServiceEndpointOps = {QelXmppServiceEndpointRemote};

// An "https" server address names the host whose host-meta document gives
// the WebSocket endpoint; the agent address is then the local TLS address
// the document is fetched from.
bool QelXmppServiceConstructDiscovering(QelXmppService* service, const QelUri* serverUri,
                                        const QelTransportAddress* agentAddress,
                                        const QelLoginCredentials* credentials) {
  if (agentAddress == nullptr) return false;
  if (QelXmppSignalingConnectionConstruct(&service->connection, &QelXmppServiceStanzaHandlerOps, service,
                                          &service->stack.factory, nullptr, QelStringCStr(&serverUri->host), false,
                                          credentials, service->timerManager, service->allocator) == nullptr) {
    return false;
  }
  if (QelXmppSignalingConnectionSetDiscovery(&service->connection, serverUri, agentAddress->plugIn, agentAddress,
                                             &kQelXmppServiceEndpointOps, service)) {
    return true;
  }
  QelXmppSignalingConnectionDestruct(&service->connection);
  return false;
}

// The signalling stack with its listeners and the connection through it.
bool QelXmppServiceConstructSignaling(QelXmppService* service, const QelUri* serverUri,
                                      const QelTransportAddress* agentAddress, const QelLoginCredentials* credentials,
                                      const QelVector_QelTransportAddress* localAddresses) {
  if (localAddresses == nullptr || localAddresses->begin == localAddresses->end) return false;
  if (QelXmppSignalingStackConstruct(&service->stack, &service->connection, service->timerManager,
                                     service->allocator) == nullptr) {
    return false;
  }
  bool built = true;
  for (const QelTransportAddress* local = localAddresses->begin; built && local != localAddresses->end; ++local) {
    built = QelXmppSignalingStackAddListener(&service->stack, "xmpp:dummy", local->plugIn, local);
  }
  service->endpointTransport = localAddresses->begin->plugIn;
  const bool discovering = QelStringEqualCStr(&serverUri->scheme, "https");
  QelTransportAddress server;
  if (built && discovering) {
    built = QelXmppServiceConstructDiscovering(service, serverUri, agentAddress, credentials);
  } else if (built) {
    built = QelXmppServiceServerAddress(&server, serverUri, agentAddress, localAddresses, service->allocator);
  }
  if (built && !discovering) {
    QelRemoteEntity* entity = QelXmppSignalingStackGetRemote(&service->stack, server.plugIn, &server);
    QelTransportAddressDestruct(&server);
    const QelString* scheme = &serverUri->scheme;
    const bool framed = QelStringEqualCStr(scheme, "ws") || QelStringEqualCStr(scheme, "wss");
    built = entity != nullptr && QelXmppSignalingConnectionConstruct(
                                     &service->connection, &QelXmppServiceStanzaHandlerOps, service,
                                     &service->stack.factory, entity, QelStringCStr(&serverUri->host), framed,
                                     credentials, service->timerManager, service->allocator) != nullptr;
    if (entity != nullptr) QelRemoteEntityRelease(entity);
  }
  if (!built) QelXmppSignalingStackDestruct(&service->stack);
  return built;
}

void QelXmppServiceDestructSignaling(QelXmppService* service) {
  QelXmppSignalingConnectionDestruct(&service->connection);
  QelXmppSignalingStackDestruct(&service->stack);
}

// The first search service of a type that discovery found, for requests
// that name none.
QelBool QelXmppServiceDefaultSearchService(QelXmppService* service, QelUint type, QelString* address) {
  if (type > QEL_SEARCHTYPE_Message) return false;
  QelMutexLock(&service->discovery.lock);
  const QelVector_QelSearchServiceDescription* list = &service->discovery.searchServices[type];
  const bool found = list->begin != list->end && QelStringAssign(address, &list->begin->name) != nullptr;
  QelMutexUnlock(&service->discovery.lock);
  return found;
}

// The contact, search and room-service parts, each with the connection.
bool QelXmppServiceConstructParts(QelXmppService* service) {
  if (QelXmppContactManagementConstruct(&service->contacts, &service->connection, service, service->allocator) ==
      nullptr) {
    return false;
  }
  if (QelXmppSearchManagementConstruct(&service->search, &service->connection, service, service->allocator) ==
      nullptr) {
    QelXmppContactManagementDestruct(&service->contacts);
    return false;
  }
  service->search.search.refCount = &service->useCount;
  QelXmppSearchManagementSetDefaultService(&service->search, QelXmppServiceDefaultSearchService);
  if (QelXmppRoomServiceConstruct(&service->roomService, &service->connection, service->allocator) == nullptr) {
    QelXmppSearchManagementDestruct(&service->search);
    QelXmppContactManagementDestruct(&service->contacts);
    return false;
  }
  return true;
}

void QelXmppServiceDestructParts(QelXmppService* service) {
  QelXmppRoomServiceDestruct(&service->roomService);
  QelXmppSearchManagementDestruct(&service->search);
  QelXmppContactManagementDestruct(&service->contacts);
}

// The component-management operations the service offers are its own sends;
// the record keeps none of them.
const QelXmppComponentOps* const kQelXmppServiceNoComponentOps = nullptr;

}  // namespace

QelXmppService* QelXmppServiceConstruct(QelXmppService* service, const QelUri* serverUri,
                                        const QelTransportAddress* agentAddress, const QelLoginCredentials* credentials,
                                        const QelVector_QelTransportAddress* localAddresses, const char* identityName,
                                        QelXmppServiceRole role, QelTimerManager* timerManager,
                                        QelAllocator* allocator) {
  QelRefCountConstruct(&service->useCount, QelXmppServiceDestroy);
  service->userInterface.refCount = &service->useCount;
  service->userInterface.functions = &QelXmppServiceUserFunctions;
  service->jingleHost.functions = &QelXmppServiceJingleHostFunctions;
  service->timerManager = timerManager;
  service->allocator = allocator;
  service->role = role;
  service->transports = nullptr;
  service->membershipFunctions = &QelXmppMembershipServiceFunctions;
  service->exchangeListener = nullptr;
  service->invitationWindowStart = 0;
  service->invitationsInWindow = 0;
  service->chatListener = nullptr;
  service->cameraControlListener = nullptr;
  service->incomingCallListener = nullptr;
  service->roomInvitationListener = nullptr;
  service->helloListener = nullptr;
  if (!QelXmppServiceConstructSignaling(service, serverUri, agentAddress, credentials, localAddresses)) {
    return nullptr;
  }
  service->sendIq = QelXmppServiceSendThroughConnection;
  service->sendIqContext = &service->connection;
  if (QelXmppServiceLoginConstruct(&service->login, &service->connection, allocator) == nullptr) {
    QelXmppServiceDestructSignaling(service);
    return nullptr;
  }
  if (!QelXmppServiceConstructParts(service)) {
    QelXmppServiceLoginDestruct(&service->login);
    QelXmppServiceDestructSignaling(service);
    return nullptr;
  }
  if (QelStringConstructCStr(&service->identityName, identityName != nullptr ? identityName : "", allocator) ==
      nullptr) {
    QelXmppServiceDestructParts(service);
    QelXmppServiceLoginDestruct(&service->login);
    QelXmppServiceDestructSignaling(service);
    return nullptr;
  }
  QelComponentPropertiesConstruct(&service->componentProperties, allocator);
  QelXmppServiceDiscoveryConstruct(service);
  QelXmppServiceRegistryConstruct(&service->memberships, allocator);
  QelXmppServiceRegistryConstruct(&service->calls, allocator);
  QelMutexConstruct(&service->listenerLock);
  QelStringConstructDefault(&service->adminComponentAddress, allocator);
  QelVector_QelVoidPtrConstructDefault(&service->userServicesListeners, allocator);
  QelXmppComponentManagementConstruct(&service->components, service, kQelXmppServiceNoComponentOps, allocator);
  const char* override = std::getenv("QEL_XMPP_MUCSERVICE");
  if (override != nullptr) QelXmppServiceDiscoveryOverride(service, override);
  return service;
}

void QelXmppServiceDestruct(QelXmppService* service) {
  QelXmppSignalingStackStop(&service->stack);
  QelXmppComponentManagementDestruct(&service->components);
  QelXmppServiceDiscoveryDestruct(service);
  QelXmppServiceFreeUserServicesListeners(service);
  QelVector_QelVoidPtrDestruct(&service->userServicesListeners);
  QelStringDestruct(&service->adminComponentAddress);
  QelMutexDestruct(&service->listenerLock);
  // A call whose session never ended still holds the map's reference.
  QelXmppServiceRegistryClear(&service->calls);
  QelXmppServiceRegistryDestruct(&service->calls);
  QelXmppServiceRegistryClear(&service->memberships);
  QelXmppServiceRegistryDestruct(&service->memberships);
  QelComponentPropertiesDestruct(&service->componentProperties);
  QelStringDestruct(&service->identityName);
  QelXmppServiceDestructParts(service);
  QelXmppServiceLoginDestruct(&service->login);
  QelXmppServiceDestructSignaling(service);
}

QelXmppService* QelXmppServiceCreate(const QelUri* serverUri, const QelTransportAddress* agentAddress,
                                     const QelLoginCredentials* credentials,
                                     const QelVector_QelTransportAddress* localAddresses, const char* identityName,
                                     QelXmppServiceRole role, QelTimerManager* timerManager, QelAllocator* allocator) {
  if (serverUri == nullptr || allocator == nullptr) return nullptr;
  void* memory = QelAllocatorAllocate(allocator, sizeof(QelXmppService));
  if (memory == nullptr) return nullptr;
  auto* service = static_cast<QelXmppService*>(memory);
  if (QelXmppServiceConstruct(service, serverUri, agentAddress, credentials, localAddresses, identityName, role,
                              timerManager, allocator) == nullptr) {
    QelAllocatorDeallocate(allocator, memory, sizeof(QelXmppService));
    return nullptr;
  }
  return service;
}

void QelXmppServiceAddReference(QelXmppService* service) { QelRefCountIncrement(&service->useCount); }
void QelXmppServiceRelease(QelXmppService* service) { QelRefCountDecrement(&service->useCount); }

QelBool QelXmppServiceSetResource(QelXmppService* service, const QelString* resource) {
  return QelXmppSignalingConnectionSetResource(&service->connection, resource);
}

QelBool QelXmppServiceStart(QelXmppService* service) { return QelXmppSignalingStackStart(&service->stack); }

void QelXmppServiceStop(QelXmppService* service) {
  QelXmppSignalingConnectionStopTimers(&service->connection);
  QelXmppSignalingStackStop(&service->stack);
  QelXmppServiceRegistryClear(&service->memberships);
}

QelUserSignalingInterface* QelXmppServiceGetUserSignalingInterface(QelXmppService* service) {
  return &service->userInterface;
}

QelXmppService* QelXmppServiceFromUserSignalingInterface(QelUserSignalingInterface* signaling) {
  return QelXmppServiceOf(signaling->refCount);
}

// ---------------------------------------------------------------------------
// Listeners

void QelXmppServiceSetChatListener(QelXmppService* service, QelUserChatListener* listener) {
  QelMutexLock(&service->listenerLock);
  service->chatListener = listener;
  QelMutexUnlock(&service->listenerLock);
}

void QelXmppServiceSetCameraControlListener(QelXmppService* service, QelXmppCameraControlListener* listener) {
  QelMutexLock(&service->listenerLock);
  service->cameraControlListener = listener;
  QelMutexUnlock(&service->listenerLock);
}

void QelXmppServiceSetIncomingCallListener(QelXmppService* service, QelUserIncomingCallListener* listener) {
  QelMutexLock(&service->listenerLock);
  service->incomingCallListener = listener;
  QelMutexUnlock(&service->listenerLock);
}

void QelXmppServiceSetRoomInvitationListener(QelXmppService* service, QelUserRoomInvitationListener* listener) {
  QelMutexLock(&service->listenerLock);
  service->roomInvitationListener = listener;
  QelMutexUnlock(&service->listenerLock);
}

void QelXmppServiceSetHelloListener(QelXmppService* service, QelXmppHelloListener* listener) {
  QelMutexLock(&service->listenerLock);
  service->helloListener = listener;
  QelMutexUnlock(&service->listenerLock);
}

QelBool QelXmppServiceSetComponentProperties(QelXmppService* service, const QelComponentProperties* properties) {
  QelMutexLock(&service->discovery.lock);
  const bool set = QelComponentPropertiesAssign(&service->componentProperties, properties) != nullptr;
  QelMutexUnlock(&service->discovery.lock);
  return set;
}

QelBool QelXmppServiceCopyComponentProperties(QelXmppService* service, QelComponentProperties* out) {
  QelMutexLock(&service->discovery.lock);
  const bool copied = QelComponentPropertiesAssign(out, &service->componentProperties) != nullptr;
  QelMutexUnlock(&service->discovery.lock);
  return copied;
}

void QelXmppServiceSetMembershipFunctions(QelXmppService* service, const QelXmppMembershipFunctions* functions) {
  QelMutexLock(&service->listenerLock);
  service->membershipFunctions = functions;
  QelMutexUnlock(&service->listenerLock);
}

// ---------------------------------------------------------------------------
// Chat

QelBool QelXmppServiceSendChatMessage(QelXmppService* service, const QelString* recipient, QelInt64 messageId,
                                      const char* body) {
  QelString prepared;
  if (recipient == nullptr || QelXmppJidConstructPrepared(&prepared, recipient) == nullptr) return false;
  QelStringDestruct(&prepared);
  QelString text;
  QelStringConstructDefault(&text, service->allocator);
  bool built = QelStringAppendPrintf(&text, "<message xmlns='jabber:client' type='chat' id='%lld' to='",
                                     static_cast<long long>(messageId)) != nullptr &&
               QelXsdAppendEscaped(recipient, &text) && QelStringAppendCStr(&text, "'><body>") != nullptr &&
               QelXsdAppendEscapedCStrLen(body != nullptr ? body : "", body != nullptr ? strlen(body) : 0, &text) &&
               QelStringAppendCStr(&text, "</body><request xmlns='urn:xmpp:receipts'/></message>") != nullptr;
  QelXmppMessage* message =
      built ? QelXmppClientMessageCreateFromXmlString(QelStringCStr(&text), service->allocator) : nullptr;
  QelStringDestruct(&text);
  if (message == nullptr) return false;
  const QelBool sent = QelXmppSignalingConnectionSendMessage(&service->connection, message);
  QelXmppClientMessageDelete(message);
  return sent;
}

void QelXmppServiceSetTransportManager(QelXmppService* service, QelTransportManager* transports) {
  QelMutexLock(&service->listenerLock);
  service->transports = transports;
  QelMutexUnlock(&service->listenerLock);
}

// ---------------------------------------------------------------------------
// Registries

QelBool QelXmppServiceRegisterMembership(QelXmppService* service, QelXmppMembership* membership,
                                         const char* bareRoomAddress) {
  return QelXmppServiceRegistryRegister(&service->memberships, bareRoomAddress,
                                        QelXmppServiceMembershipCount(membership));
}

void QelXmppServiceUnregisterMembership(QelXmppService* service, QelXmppMembership* membership,
                                        const char* bareRoomAddress) {
  QelXmppServiceRegistryUnregister(&service->memberships, bareRoomAddress, QelXmppServiceMembershipCount(membership));
}

QelXmppMembership* QelXmppServiceFindMembership(QelXmppService* service, const char* address) {
  QelString bare;
  if (address == nullptr || QelStringConstructCStr(&bare, address, service->allocator) == nullptr) return nullptr;
  QelRefCount* found =
      QelXmppJidMakeBare(&bare) ? QelXmppServiceRegistryFind(&service->memberships, QelStringCStr(&bare)) : nullptr;
  QelStringDestruct(&bare);
  return reinterpret_cast<QelXmppMembership*>(found);
}

QelXmppMembership* QelXmppServiceGetMembership(QelXmppService* service, const char* address) {
  QelXmppMembership* found = QelXmppServiceFindMembership(service, address);
  if (found != nullptr) return found;
  QelString bare;
  if (address == nullptr || QelStringConstructCStr(&bare, address, service->allocator) == nullptr) return nullptr;
  QelXmppMembership* created = nullptr;
  // Read first: a listener called under the listener lock may ask for a
  // membership, so that lock is never taken under the membership lock.
  QelMutexLock(&service->listenerLock);
  const QelXmppMembershipFunctions* functions = service->membershipFunctions;
  QelMutexUnlock(&service->listenerLock);
  // The membership lock is recursive: the new membership registers itself
  // under it, so no second membership of the room can appear meanwhile.
  QelMutexLock(&service->memberships.lock);
  if (QelXmppJidMakeBare(&bare)) {
    found =
        reinterpret_cast<QelXmppMembership*>(QelXmppServiceRegistryFind(&service->memberships, QelStringCStr(&bare)));
    if (found == nullptr && functions != nullptr && functions->create != nullptr) {
      created = functions->create(service, QelStringCStr(&bare));
      if (created != nullptr) QelXmppServiceRegisterMembership(service, created, QelStringCStr(&bare));
    }
  }
  QelMutexUnlock(&service->memberships.lock);
  QelStringDestruct(&bare);
  return found != nullptr ? found : created;
}

void QelXmppServiceReleaseMembership(QelXmppMembership* membership) {
  QelRefCountDecrement(QelXmppServiceMembershipCount(membership));
}

QelBool QelXmppServiceRegisterCall(QelXmppService* service, QelJingleSession* session) {
  return QelXmppServiceRegistryRegister(&service->calls, QelStringCStr(&session->sid), &session->refCount);
}

void QelXmppServiceUnregisterCall(QelXmppService* service, const QelString* sid) {
  QelRefCount* found = QelXmppServiceRegistryFind(&service->calls, QelStringCStr(sid));
  if (found == nullptr) return;
  QelXmppServiceRegistryUnregister(&service->calls, QelStringCStr(sid), found);
  QelRefCountDecrement(found);
}

QelJingleSession* QelXmppServiceFindCall(QelXmppService* service, const char* sid) {
  return QelXmppServiceSessionOf(QelXmppServiceRegistryFind(&service->calls, sid));
}

namespace {

// A registered session of one reference (the caller's), or null.
QelJingleSession* QelXmppServiceNewSession(QelXmppService* service, const char* sid, const QelContact* contact,
                                           const QelString* remote) {
  QelMutexLock(&service->listenerLock);
  QelTransportManager* transports = service->transports;
  QelMutexUnlock(&service->listenerLock);
  QelJingleSession* session =
      QelJingleSessionCreate(sid, contact, remote, &service->jingleHost, transports, service->allocator);
  if (session == nullptr) return nullptr;
  if (!QelXmppServiceRegisterCall(service, session)) {
    QelJingleSessionRelease(session);
    return nullptr;
  }
  return session;
}

}  // namespace

QelJingleSession* QelXmppServiceCreateIncomingCall(QelXmppService* service, const char* sid, const QelContact* contact,
                                                   const char* remoteAddress) {
  QelString remote;
  if (QelStringConstructCStr(&remote, remoteAddress != nullptr ? remoteAddress : "", service->allocator) == nullptr) {
    return nullptr;
  }
  QelJingleSession* session = QelXmppServiceNewSession(service, sid, contact, &remote);
  QelStringDestruct(&remote);
  return session;
}

QelCallSignalingInterface* QelXmppServiceCreateCall(QelXmppService* service, const char* remoteAddress) {
  QelUint8 random[12];
  char sid[QelBase64EncodedLength(sizeof random) + 1];
  if (remoteAddress == nullptr || !QelRandomGetBytes(random, sizeof random)) return nullptr;
  QelBase64Encode(random, sizeof random, sid, false);
  QelString remote;
  QelString bare;
  if (QelStringConstructCStr(&remote, remoteAddress, service->allocator) == nullptr) return nullptr;
  QelStringConstructDefault(&bare, service->allocator);
  QelContact contact;
  QelContact* known = nullptr;
  const bool built = QelXmppJidSplit(&remote, &bare, nullptr, nullptr, nullptr) &&
                     QelContactConstruct(&contact, &bare, service->allocator) != nullptr;
  if (built) {
    known = QelXmppContactManagementCopyContact(&service->contacts, &contact, QelStringCStr(&bare));
    // A contact who is online is called at the resource it is present at.
    QelXmppContactManagementGetContactResource(&service->contacts, &remote, QelStringCStr(&bare));
  }
  QelJingleSession* session = QelXmppServiceNewSession(service, sid, known, &remote);
  if (built) QelContactDestruct(&contact);
  QelStringDestruct(&bare);
  QelStringDestruct(&remote);
  return session != nullptr ? QelJingleSessionGetCallInterface(session) : nullptr;
}

// ---------------------------------------------------------------------------
// What the other parts ask

QelInt QelXmppServiceCallInitiated(QelXmppService* service, QelCallSignalingInterface* call, QelBool) {
  QelInt answer = QEL_SESSIONRESPONSE_MiscellaneousError;
  QelMutexLock(&service->listenerLock);
  QelUserIncomingCallListener* listener = service->incomingCallListener;
  if (listener != nullptr) answer = listener->functions->incomingCall(listener, call);
  QelMutexUnlock(&service->listenerLock);
  return answer;
}

void QelXmppServiceRoomInvited(QelXmppService* service, QelRoomSignalingInterface* room,
                               const QelRoomProperties* properties, const QelContact* inviter, const char* reason) {
  QelMutexLock(&service->listenerLock);
  QelUserRoomInvitationListener* listener = service->roomInvitationListener;
  if (listener != nullptr) {
    listener->functions->roomInvitation(listener, room, inviter != nullptr ? QelStringCStr(&inviter->id) : nullptr,
                                        reason, properties != nullptr ? QelStringCStr(&properties->password) : nullptr);
  }
  QelMutexUnlock(&service->listenerLock);
}

QelContact* QelXmppServiceGetContact(QelXmppService* service, QelContact* out, const char* address) {
  return QelXmppContactManagementGetContact(&service->contacts, address, out);
}

QelXmppSignalingConnection* QelXmppServiceGetConnection(QelXmppService* service) { return &service->connection; }
QelXmppComponentManagement* QelXmppServiceGetComponentManagement(QelXmppService* service) {
  return &service->components;
}
QelTimerManager* QelXmppServiceGetTimerManager(QelXmppService* service) { return service->timerManager; }
QelAllocator* QelXmppServiceGetAllocator(QelXmppService* service) { return service->allocator; }
QelXmppServiceRole QelXmppServiceGetRole(QelXmppService* service) { return service->role; }
const QelString* QelXmppServiceGetIdentityName(QelXmppService* service) { return &service->identityName; }

QelBool QelXmppServiceSetAdminComponentAddress(QelXmppService* service, const char* address) {
  QelMutexLock(&service->listenerLock);
  const QelBool set =
      QelStringAssignCStr(&service->adminComponentAddress, address != nullptr ? address : "") != nullptr;
  QelMutexUnlock(&service->listenerLock);
  return set;
}

QelBool QelXmppServiceGetAdminComponentAddress(QelXmppService* service, QelString* address) {
  QelMutexLock(&service->listenerLock);
  const QelBool copied = QelStringAssign(address, &service->adminComponentAddress) != nullptr;
  QelMutexUnlock(&service->listenerLock);
  return copied;
}
const QelString* QelXmppServiceGetDomain(QelXmppService* service) { return &service->connection.domain; }

// ---------------------------------------------------------------------------
// Sending iq requests

QelBool QelXmppServiceSendIq(QelXmppService* service, QelXmppIq* iq, QelTransactionResponseCallback callback,
                             void* data) {
  return service->sendIq(service->sendIqContext, iq, callback, data);
}

void QelXmppServiceSetIqSender(QelXmppService* service, QelXmppServiceIqSender sender, void* context) {
  service->sendIq = sender != nullptr ? sender : QelXmppServiceSendThroughConnection;
  service->sendIqContext = sender != nullptr ? context : &service->connection;
}

const QelXmppIq* QelXmppServiceAnswerIq(void* response) {
  return response != nullptr ? &static_cast<QelXmppIqResponseMessage*>(response)->iq : nullptr;
}

QelBool QelXmppServiceInitialize(void) { return QelXmppInitialize(); }
void QelXmppServiceUninitialize(void) { QelXmppUninitialize(); }
