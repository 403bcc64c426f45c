#include "Xmpp/QelXmppIqMessage.h"

#include "Xmpp/Bindings/QelXmppClient.h"
#include "Xmpp/Bindings/QelXmppComponentAccept.h"

namespace {

bool IqMessageWrite(const QelXmppIq* iq, bool component, QelString* text) {
  return component ? QelXmppComponentAcceptIqSerializeElement(iq, 0, text)
                   : QelXmppClientIqSerializeElement(iq, 0, text);
}

QelBool IqRequestSerialize(QelTransactionMessage* base, QelString* text) {
  auto* message = reinterpret_cast<QelXmppIqRequestMessage*>(base);
  return IqMessageWrite(&message->iq, message->component, text);
}

void IqRequestSetNumber(QelTransactionMessage* base, QelUint number) {
  auto* message = reinterpret_cast<QelXmppIqRequestMessage*>(base);
  message->number = number;
  if (message->ids == nullptr) return;
  QelString id;
  QelStringConstructDefault(&id, message->iq.allocator);
  // A request whose id cannot be written keeps an id that matches nothing:
  // its transaction then times out.
  if (QelXmppIqIdsWrite(message->ids, number, QelXmppIqGetTo(&message->iq), &id)) QelXmppIqSetId(&message->iq, &id);
  QelStringDestruct(&id);
}

QelUint IqRequestGetNumber(QelTransactionMessage* base) {
  return reinterpret_cast<QelXmppIqRequestMessage*>(base)->number;
}

QelBool IqResponseSerialize(QelTransactionMessage* base, QelString* text) {
  auto* message = reinterpret_cast<QelXmppIqResponseMessage*>(base);
  return IqMessageWrite(&message->iq, message->component, text);
}

// An answer keeps the id of the request it answers.
void IqResponseSetNumber(QelTransactionMessage*, QelUint) {}

QelUint IqResponseGetNumber(QelTransactionMessage* base) {
  auto* message = reinterpret_cast<QelXmppIqResponseMessage*>(base);
  if (message->ids == nullptr) return 0;
  return QelXmppIqIdsCheck(message->ids, QelXmppIqGetId(&message->iq), QelXmppIqGetFrom(&message->iq));
}

const QelTransactionMessageOps kIqRequestOps = {IqRequestSerialize, IqRequestSetNumber, IqRequestGetNumber};
const QelTransactionMessageOps kIqResponseOps = {IqResponseSerialize, IqResponseSetNumber, IqResponseGetNumber};

}  // namespace

QelXmppIqRequestMessage* QelXmppIqRequestMessageConstruct(QelXmppIqRequestMessage* message, const QelXmppIq* iq,
                                                          const QelXmppIqIds* ids, QelUint number, QelBool component) {
  message->base.ops = &kIqRequestOps;
  QelSharedPtr_QelXmppIqConstructCopy(&message->iq, iq);
  message->ids = ids;
  message->number = number;
  message->component = component;
  return message;
}

void QelXmppIqRequestMessageDestruct(QelXmppIqRequestMessage* message) { QelSharedPtr_QelXmppIqDestruct(&message->iq); }

QelXmppIqResponseMessage* QelXmppIqResponseMessageConstruct(QelXmppIqResponseMessage* message, const QelXmppIq* iq,
                                                            const QelXmppIqIds* ids, QelBool component) {
  message->base.ops = &kIqResponseOps;
  QelSharedPtr_QelXmppIqConstructCopy(&message->iq, iq);
  message->ids = ids;
  message->component = component;
  return message;
}

void QelXmppIqResponseMessageDestruct(QelXmppIqResponseMessage* message) {
  QelSharedPtr_QelXmppIqDestruct(&message->iq);
}
