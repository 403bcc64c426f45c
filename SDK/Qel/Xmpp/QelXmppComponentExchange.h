// The message exchange of the XMPP service with server-side components: a
// request (topic and text) that the component answers with a reply, and a
// notify that it only acknowledges; and the same two arriving from
// components, checked against the components discovery registered.
//
// Threads: the listener is called under the service's listener lock, so once
// its setter returns with another listener the old one is not called again;
// it may call back into the service.
#pragma once

#include "Os/QelString.h"
#include "Types/QelTypes.h"

struct QelXmppService;

struct QelXmppComponentExchangeListener;
struct QelXmppComponentExchangeListenerOps {
  // A component's request; true with `reply` filled answers it.
  QelBool (*requestReceived)(QelXmppComponentExchangeListener* listener, const QelString* from, const QelString* topic,
                             const QelString* message, QelString* reply);
  // A notify; false refuses it.
  QelBool (*notifyReceived)(QelXmppComponentExchangeListener* listener, const QelString* from, const QelString* topic,
                            const QelString* message);
  // The end of a request sent: the reply text (null without one) on success.
  void (*replyReceived)(QelXmppComponentExchangeListener* listener, const QelString* component, const QelString* topic,
                        QelBool success, const QelString* reply, void* userData);
  void (*notifyAcknowledged)(QelXmppComponentExchangeListener* listener, const QelString* component,
                             const QelString* topic, QelBool success, void* userData);
};
struct QelXmppComponentExchangeListener {
  const QelXmppComponentExchangeListenerOps* ops;
};

void QelXmppServiceSetComponentExchangeListener(QelXmppService* service, QelXmppComponentExchangeListener* listener);

// True when the request was handed to the connection: exactly one
// replyReceived (notify: notifyAcknowledged) follows; none after false.
QelBool QelXmppServiceSendComponentRequest(QelXmppService* service, const char* address, const char* topic,
                                           const char* message, void* userData);
QelBool QelXmppServiceSendComponentNotify(QelXmppService* service, const char* address, const char* topic,
                                          const char* message, void* userData);

// Incoming: a request only from a registered component; a notify also from
// any user (an address with a node). False when refused or unanswered.
QelBool QelXmppServiceReceiveComponentRequest(QelXmppService* service, const QelString* from, const QelString* topic,
                                              const QelString* message, QelString* reply);
QelBool QelXmppServiceReceiveComponentNotify(QelXmppService* service, const QelString* from, const QelString* topic,
                                             const QelString* message);
