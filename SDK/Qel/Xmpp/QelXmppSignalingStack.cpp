#include "Xmpp/QelXmppSignalingStack.h"

#include "Net/QelTransportCalls.h"
#include "Os/QelLog.h"
#include "Os/QelRandom.h"
#include "Xmpp/Bindings/QelXmppClient.h"
#include "Xmpp/Private/QelXmppLog.h"
#include "Xmpp/QelXmppIqMessage.h"

#include <atomic>
#include <cstdio>
#include <iterator>

namespace {

using qel::xmpp::SignalingCategory;

// The answer to `request`: its id, type result, the addresses swapped.
// False, with nothing left to destroy, when it cannot be made.
bool SignalingStackPrepareAnswer(const QelXmppIq* request, QelXmppIq* answer, QelAllocator* allocator) {
  const QelString* id = QelXmppIqGetId(request);
  if (QelXmppIqConstructWithIdTypeCStr(answer, id != nullptr ? QelStringCStr(id) : "", QEL_XMPPIQATTRSTYPE_result,
                                       allocator) == nullptr) {
    return false;
  }
  const QelString* from = QelXmppIqGetFrom(request);
  const QelString* to = QelXmppIqGetTo(request);
  if ((from == nullptr || QelXmppIqSetTo(answer, from) != nullptr) &&
      (to == nullptr || QelXmppIqSetFrom(answer, to) != nullptr)) {
    return true;
  }
  QelXmppIqDestruct(answer);
  return false;
}

constexpr const char* kSignalingStackConditions[] = {
    nullptr,
    "bad-request",
    "conflict",
    "feature-not-implemented",
    "forbidden",
    "gone",
    "internal-server-error",
    "item-not-found",
    "jid-malformed",
    "not-acceptable",
    "not-authorized",
    "not-allowed",
    "payment-required",
    "policy-violation",
    "recipient-unavailable",
    "redirect",
    "registration-required",
    "remote-server-not-found",
    "remote-server-timeout",
    "resource-constraint",
    "service-unavailable",
    "subscription-required",
    "undefined-condition",
    "unexpected-request",
};
constexpr QelInt kSignalingStackGone = 5;
constexpr QelInt kSignalingStackRedirect = 15;
constexpr const char* kSignalingStackErrorTypes[] = {"auth", "cancel", "continue", "modify", "wait"};

}  // namespace

QelXmppSignalingStack* QelXmppSignalingStackConstruct(QelXmppSignalingStack* stack,
                                                      QelXmppSignalingConnection* connection,
                                                      QelTimerManager* timerManager, QelAllocator* allocator) {
  stack->connection = connection;
  stack->allocator = allocator;
  if (QelXmppProtocolFactoryConstruct(&stack->factory, &QelXmppSignalingConnectionProtocolOps, connection, false,
                                      allocator) == nullptr) {
    return nullptr;
  }
  if (QelProtocolStackConstruct(&stack->stack, &stack->factory.base, timerManager, stack, allocator) == nullptr) {
    QelXmppProtocolFactoryDestruct(&stack->factory);
    return nullptr;
  }
  stack->stack.requestCallback = QelXmppSignalingStackProcessRequest;
  // Every stanza goes out at once: no bundling delay.
  QelProtocolStackConfigConstructReliable(&stack->streamConfig);
  stack->streamConfig.packetCoalescingDelay = 0;
  QelProtocolStackConfigConstructUnreliable(&stack->datagramConfig);
  stack->datagramConfig.packetCoalescingDelay = 0;
  return stack;
}

void QelXmppSignalingStackStop(QelXmppSignalingStack* stack) { QelProtocolStackStop(&stack->stack); }

void QelXmppSignalingStackDestruct(QelXmppSignalingStack* stack) {
  QelProtocolStackStop(&stack->stack);
  QelProtocolStackDestruct(&stack->stack);
  QelXmppProtocolFactoryDestruct(&stack->factory);
}

QelBool QelXmppSignalingStackAddListener(QelXmppSignalingStack* stack, const char* uri, QelTransport* transport,
                                         const QelTransportAddress* local) {
  // A WebSocket keeps message boundaries yet is reliable: only a datagram
  // transport gets retransmissions and acknowledgements, which would
  // otherwise go into the XMPP stream as elements the server refuses.
  QelProtocolStackAddTransport(&stack->stack, transport,
                               QelTransportIsDatagram(transport) ? &stack->datagramConfig : &stack->streamConfig);
  if (QelProtocolStackAddListener(&stack->stack, uri, transport, local) == nullptr) {
    QEL_LOG(QEL_LOGLEVEL_Error, SignalingCategory(), "Could not bind to XMPP signaling address %s. (Port in use?)",
            uri);
    return false;
  }
  QEL_LOG(QEL_LOGLEVEL_Debug, SignalingCategory(), "Added listener: %s", uri);
  return true;
}

QelBool QelXmppSignalingStackStart(QelXmppSignalingStack* stack) { return QelProtocolStackStart(&stack->stack); }

QelUint QelXmppSignalingStackNextRequestNumber(QelXmppSignalingStack* stack) {
  return std::atomic_ref<QelUint>(stack->factory.nextIncomingNumber).fetch_add(1) + 1;
}

QelRemoteEntity* QelXmppSignalingStackGetRemote(QelXmppSignalingStack* stack, QelTransport* transport,
                                                const QelTransportAddress* address) {
  QelString name;
  QelStringConstructCStr(&name, "xmpp:", stack->allocator);
  QelString id;
  QelStringConstructDefault(&id, stack->allocator);
  QelRemoteEntity* entity = nullptr;
  if (QelXmppMakeRandomId(&id) && QelStringAppend(&name, &id) != nullptr) {
    entity = QelProtocolStackGetRemoteByAddress(&stack->stack, QelStringCStr(&name), transport, address);
  }
  QelStringDestruct(&id);
  QelStringDestruct(&name);
  return entity;
}

void QelXmppSignalingStackProcessRequest(QelProtocolStack*, QelRemoteEntity* entity, QelTransaction* transaction,
                                         void* request, void* userData) {
  auto* stack = static_cast<QelXmppSignalingStack*>(userData);
  QelXmppSignalingConnection* connection = stack->connection;
  const QelXmppIq* iq = &static_cast<QelXmppIqRequestMessage*>(request)->iq;
  QelXmppIq answer;
  if (connection == nullptr || !SignalingStackPrepareAnswer(iq, &answer, stack->allocator)) {
    QelRemoteEntitySendResponse(entity, nullptr, transaction);
    return;
  }
  if (connection->handlerOps != nullptr) connection->handlerOps->requestReceived(connection->handler, iq, &answer);
  if (QelXmppIqGetError(&answer) != nullptr) {
    QelXmppIqSetType(&answer, QEL_XMPPIQATTRSTYPE_error);
    // RFC 6120 lets an error carry the request's payload back.
    const QelXmppIqPayload* payload = QelXmppIqGetPayload(iq);
    if (payload != nullptr && QelXmppIqPayloadGetUnparsed(payload) == nullptr) QelXmppIqSetPayload(&answer, payload);
  }
  QelXmppSignalingConnectionSendIqResponse(connection, &answer, transaction);
  QelXmppIqDestruct(&answer);
}

QelBool QelXmppIqSetErrorCondition(QelXmppIq* iq, QelInt condition, QelInt type, QelAllocator* allocator) {
  // Gone and redirect carry an address, which this form has no place for.
  const bool known = condition > 0 && condition < static_cast<QelInt>(std::size(kSignalingStackConditions)) &&
                     condition != kSignalingStackGone && condition != kSignalingStackRedirect && type >= 0 &&
                     type < static_cast<QelInt>(std::size(kSignalingStackErrorTypes));
  if (!known) return false;
  // The binding reads the error from its text, as a peer would send it.
  QelString text;
  QelStringConstructDefault(&text, allocator);
  QelXmppIq* carrier = nullptr;
  if (QelStringAppendPrintf(&text,
                            "<iq xmlns='jabber:client' type='error'><error type='%s'><%s "
                            "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></iq>",
                            kSignalingStackErrorTypes[type], kSignalingStackConditions[condition]) != nullptr) {
    carrier = QelXmppClientIqCreateFromXmlString(QelStringCStr(&text), allocator);
  }
  QelStringDestruct(&text);
  const QelXmppStanzaError* error = carrier != nullptr ? QelXmppIqGetError(carrier) : nullptr;
  const bool set = error != nullptr && QelXmppIqSetError(iq, error) != nullptr;
  if (carrier != nullptr) QelXmppClientIqDelete(carrier);
  return set;
}

const char* QelXmppStanzaErrorConditionName(QelUint index) {
  return index < std::size(kSignalingStackConditions) ? kSignalingStackConditions[index] : nullptr;
}

QelBool QelXmppMakeRandomId(QelString* id) {
  QelUint8 random[8];
  if (!QelRandomGetBytes(random, sizeof random)) return false;
  QelStringClear(id);
  for (QelUint8 byte : random) {
    if (QelStringAppendPrintf(id, "%02x", byte) == nullptr) return false;
  }
  return true;
}
