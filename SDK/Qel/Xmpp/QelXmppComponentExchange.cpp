#include "Xmpp/QelXmppComponentExchange.h"

#include "Os/QelLog.h"
#include "Xml/QelXsdWriter.h"
#include "Xmpp/Bindings/QelXmppClient.h"
#include "Xmpp/Bindings/QelXmppComponentMessage.h"
#include "Xmpp/Bindings/QelXmppNamespaces.h"
#include "Xmpp/Private/QelXmppLog.h"
#include "Xmpp/Private/QelXmppServiceRecord.h"

#include <cstring>
#include <new>

namespace {

using qel::xmpp::SignalingCategory;

// One request or notify in flight, until its one completion.
struct QelXmppExchange {
  QelXmppService* service;
  QelString address;
  QelString topic;
  void* userData;
  bool notify;
};

const char* QelXmppExchangeName(bool notify) { return notify ? "SendNotify" : "SendRequest"; }

// The stanza error's defined condition as the binding numbers it; 0 for none.
QelUint QelXmppExchangeErrorCode(const QelXmppStanzaError* error) {
  const QelXmppStanzaErrorCondition* condition = QelXmppStanzaErrorGetDefinedCondition(error);
  return condition != nullptr ? QelXsdGenGetChoice(QEL_XSDGEN_CH(condition)) : 0;
}

void QelXmppExchangeDone(QelTransaction*, void* response, void* data) {
  auto* exchange = static_cast<QelXmppExchange*>(data);
  QelXmppService* service = exchange->service;
  const char* address = QelStringCStr(&exchange->address);
  const char* topic = QelStringCStr(&exchange->topic);
  const char* name = QelXmppExchangeName(exchange->notify);
  const QelXmppIq* iq = QelXmppServiceAnswerIq(response);
  const QelXmppIqAttrsType* type = iq != nullptr ? QelXmppIqGetType(iq) : nullptr;
  bool success = false;
  const QelString* reply = nullptr;
  if (iq == nullptr) {
    QEL_LOG(QEL_LOGLEVEL_Warning, SignalingCategory(),
            "Component management %s timed out. componentIdFrom = %s, topic = %s", name, address, topic);
  } else if (QelXmppIqGetError(iq) != nullptr) {
    QEL_LOG(QEL_LOGLEVEL_Warning, SignalingCategory(),
            "Component management %s failed. error code: %d, componentIdFrom = %s, topic = %s", name,
            static_cast<int>(QelXmppExchangeErrorCode(QelXmppIqGetError(iq))), address, topic);
  } else if (type == nullptr || *type != QEL_XMPPIQATTRSTYPE_result) {
    QEL_LOG(QEL_LOGLEVEL_Warning, SignalingCategory(),
            "Component management %s failed. Expected to get a Result iq attribute type. componentIdFrom = %s, "
            "topic = %s",
            name, address, topic);
  } else if (exchange->notify) {
    success = true;
  } else {
    const QelXmppIqPayload* payload = QelXmppIqGetPayload(iq);
    const QelXmppComponentMessageReply* answer = payload != nullptr ? QelXmppIqPayloadGetReply(payload) : nullptr;
    if (payload == nullptr) {
      QEL_LOG(QEL_LOGLEVEL_Warning, SignalingCategory(),
              "Component management failed to parse the reply message: empty content. componentIdFrom = %s, "
              "topic = %s",
              address, topic);
    } else if (answer == nullptr) {
      QEL_LOG(QEL_LOGLEVEL_Warning, SignalingCategory(),
              "Component management failed to parse the reply message: empty reply. componentIdFrom = %s, "
              "topic = %s",
              address, topic);
    } else {
      success = true;
      const QelXmppComponentMessageReplyContent* content = QelXmppComponentMessageReplyGetContent(answer);
      reply = content != nullptr ? QelXmppComponentMessageReplyContentGetMessage(content) : nullptr;
    }
  }
  QelMutexLock(&service->listenerLock);
  QelXmppComponentExchangeListener* listener = service->exchangeListener;
  if (listener != nullptr && exchange->notify) {
    listener->ops->notifyAcknowledged(listener, &exchange->address, &exchange->topic, success, exchange->userData);
  } else if (listener != nullptr) {
    listener->ops->replyReceived(listener, &exchange->address, &exchange->topic, success, reply, exchange->userData);
  }
  QelMutexUnlock(&service->listenerLock);
  QelStringDestruct(&exchange->topic);
  QelStringDestruct(&exchange->address);
  QelAllocatorDeallocate(service->allocator, exchange, sizeof *exchange);
}

bool QelXmppExchangeAppend(QelString* text, const char* value) {
  const char* safe = value != nullptr ? value : "";
  return QelXsdAppendEscapedCStrLen(safe, strlen(safe), text);
}

QelBool QelXmppExchangeSend(QelXmppService* service, const char* address, const char* topic, const char* message,
                            void* userData, bool notify) {
  if (address == nullptr) return false;
  void* memory = QelAllocatorAllocate(service->allocator, sizeof(QelXmppExchange));
  if (memory == nullptr) return false;
  auto* exchange = new (memory) QelXmppExchange{service, {}, {}, userData, notify};
  QelStringConstructCStr(&exchange->address, address, service->allocator);
  QelStringConstructCStr(&exchange->topic, topic != nullptr ? topic : "", service->allocator);
  const char* element = notify ? "notify" : "request";
  QelString text;
  QelStringConstructDefault(&text, service->allocator);
  const bool built =
      QelStringAppendPrintf(&text, "<iq xmlns='jabber:client' type='%s' id='1' to='", notify ? "set" : "get") !=
          nullptr &&
      QelXmppExchangeAppend(&text, address) &&
      QelStringAppendPrintf(&text, "'><%s xmlns='%s'><topic>", element, QEL_XMPP_NAMESPACE_COMPONENT_MESSAGE) !=
          nullptr &&
      QelXmppExchangeAppend(&text, topic) && QelStringAppendCStr(&text, "</topic><message>") != nullptr &&
      QelXmppExchangeAppend(&text, message) && QelStringAppendPrintf(&text, "</message></%s></iq>", element) != nullptr;
  QelXmppIq* iq = built ? QelXmppClientIqCreateFromXmlString(QelStringCStr(&text), service->allocator) : nullptr;
  QelStringDestruct(&text);
  const bool sent = iq != nullptr && QelXmppServiceSendIq(service, iq, QelXmppExchangeDone, exchange);
  if (iq != nullptr) QelXmppClientIqDelete(iq);
  if (!sent) {
    QelStringDestruct(&exchange->topic);
    QelStringDestruct(&exchange->address);
    QelAllocatorDeallocate(service->allocator, memory, sizeof(QelXmppExchange));
  }
  return sent;
}

// An at sign before the first "/": a user, not a component.
bool QelXmppExchangeHasNode(const QelString* address) {
  const char* text = QelStringCStr(address);
  const char* slash = std::strchr(text, '/');
  const char* at = std::strchr(text, '@');
  return at != nullptr && (slash == nullptr || at < slash);
}

struct QelXmppExchangeMessage {
  const QelString* topic;
  const QelString* message;
};

QelXmppExchangeMessage QelXmppExchangeRead(const QelXmppIq* request, bool notify) {
  const QelXmppIqPayload* payload = QelXmppIqGetPayload(request);
  if (notify) {
    const QelXmppComponentMessageNotify* n = QelXmppIqPayloadGetNotify(payload);
    const QelXmppComponentMessageNotifyContent* c = n != nullptr ? QelXmppComponentMessageNotifyGetContent(n) : nullptr;
    return {c != nullptr ? QelXmppComponentMessageNotifyContentGetTopic(c) : nullptr,
            c != nullptr ? QelXmppComponentMessageNotifyContentGetMessage(c) : nullptr};
  }
  const QelXmppComponentMessageRequest* r = QelXmppIqPayloadGetRequest(payload);
  const QelXmppComponentMessageRequestContent* c = r != nullptr ? QelXmppComponentMessageRequestGetContent(r) : nullptr;
  return {c != nullptr ? QelXmppComponentMessageRequestContentGetTopic(c) : nullptr,
          c != nullptr ? QelXmppComponentMessageRequestContentGetMessage(c) : nullptr};
}

}  // namespace

QelBool QelXmppServiceIsRegisteredComponent(QelXmppService* service, const QelString* address) {
  QelSharedPtr_QelXmppComponentInfo found;
  if (QelXmppComponentManagementFindComponent(&service->components, address, &found) == nullptr) return false;
  QelSharedPtr_QelXmppComponentInfoDestruct(&found);
  return true;
}

void QelXmppServiceSetComponentExchangeListener(QelXmppService* service, QelXmppComponentExchangeListener* listener) {
  QelMutexLock(&service->listenerLock);
  service->exchangeListener = listener;
  QelMutexUnlock(&service->listenerLock);
}

QelBool QelXmppServiceSendComponentRequest(QelXmppService* service, const char* address, const char* topic,
                                           const char* message, void* userData) {
  return QelXmppExchangeSend(service, address, topic, message, userData, false);
}

QelBool QelXmppServiceSendComponentNotify(QelXmppService* service, const char* address, const char* topic,
                                          const char* message, void* userData) {
  return QelXmppExchangeSend(service, address, topic, message, userData, true);
}

QelBool QelXmppServiceReceiveComponentRequest(QelXmppService* service, const QelString* from, const QelString* topic,
                                              const QelString* message, QelString* reply) {
  if (!QelXmppServiceIsRegisteredComponent(service, from)) {
    QEL_LOG(QEL_LOGLEVEL_Error, SignalingCategory(),
            "Received a request message from a remote component which is not registered in the system. "
            "componentIdFrom = %s, topic = %s",
            QelStringCStr(from), QelStringCStr(topic));
    return false;
  }
  QelMutexLock(&service->listenerLock);
  QelXmppComponentExchangeListener* listener = service->exchangeListener;
  const bool answered = listener != nullptr && listener->ops->requestReceived(listener, from, topic, message, reply);
  QelMutexUnlock(&service->listenerLock);
  return answered;
}

QelBool QelXmppServiceReceiveComponentNotify(QelXmppService* service, const QelString* from, const QelString* topic,
                                             const QelString* message) {
  if (!QelXmppExchangeHasNode(from) && !QelXmppServiceIsRegisteredComponent(service, from)) {
    QEL_LOG(QEL_LOGLEVEL_Error, SignalingCategory(),
            "Received a notify message from a remote component which is not registered in the system. "
            "componentIdFrom = %s, topic = %s",
            QelStringCStr(from), QelStringCStr(topic));
    return false;
  }
  QelMutexLock(&service->listenerLock);
  QelXmppComponentExchangeListener* listener = service->exchangeListener;
  const bool accepted = listener != nullptr && listener->ops->notifyReceived(listener, from, topic, message);
  QelMutexUnlock(&service->listenerLock);
  return accepted;
}

void QelXmppServiceProcessComponentRequest(QelXmppService* service, const QelXmppIq* request, QelXmppIq* reply) {
  const QelString* from = QelXmppIqGetFrom(request);
  if (from == nullptr) return;
  const QelXmppExchangeMessage received = QelXmppExchangeRead(request, false);
  QelString empty;
  QelStringConstructDefault(&empty, service->allocator);
  const QelString* topic = received.topic != nullptr ? received.topic : &empty;
  QelString answer;
  QelStringConstructDefault(&answer, service->allocator);
  if (QelXmppServiceReceiveComponentRequest(service, from, topic,
                                            received.message != nullptr ? received.message : &empty, &answer)) {
    QelString text;
    QelStringConstructDefault(&text, service->allocator);
    const bool built =
        QelStringAppendPrintf(&text, "<iq xmlns='jabber:client' type='result'><reply xmlns='%s'><topic>",
                              QEL_XMPP_NAMESPACE_COMPONENT_MESSAGE) != nullptr &&
        QelXsdAppendEscaped(topic, &text) && QelStringAppendCStr(&text, "</topic><message>") != nullptr &&
        QelXsdAppendEscaped(&answer, &text) && QelStringAppendCStr(&text, "</message></reply></iq>") != nullptr;
    QelXmppIq* carrier = built ? QelXmppClientIqCreateFromXmlString(QelStringCStr(&text), service->allocator) : nullptr;
    QelStringDestruct(&text);
    if (carrier != nullptr) {
      QelXmppIqSetPayload(reply, QelXmppIqGetPayload(carrier));
      QelXmppClientIqDelete(carrier);
    }
  } else {
    QEL_LOG(QEL_LOGLEVEL_Error, SignalingCategory(), "Failed to receive a request message from component %s.",
            QelStringCStr(from));
    QelXmppIqSetErrorCondition(reply, 1, 1, service->allocator);  // bad-request, cancel
  }
  QelStringDestruct(&answer);
  QelStringDestruct(&empty);
}

void QelXmppServiceProcessComponentNotify(QelXmppService* service, const QelXmppIq* request, QelXmppIq* reply) {
  const QelString* from = QelXmppIqGetFrom(request);
  if (from == nullptr) return;
  const QelXmppExchangeMessage received = QelXmppExchangeRead(request, true);
  QelString empty;
  QelStringConstructDefault(&empty, service->allocator);
  if (!QelXmppServiceReceiveComponentNotify(service, from, received.topic != nullptr ? received.topic : &empty,
                                            received.message != nullptr ? received.message : &empty)) {
    QEL_LOG(QEL_LOGLEVEL_Error, SignalingCategory(), "Failed to receive a notify message from component %s.",
            QelStringCStr(from));
    QelXmppIqSetErrorCondition(reply, 1, 3, service->allocator);  // bad-request, modify
  }
  QelStringDestruct(&empty);
}
