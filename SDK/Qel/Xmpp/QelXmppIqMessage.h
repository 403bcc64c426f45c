// The iq stanzas handed to the transaction stack: requests carry the stack's
// transaction number in their "id" (sent ones with a tag that only this side
// can compute, received ones with the number the signalling stack gave
// them), and answers yield the number of the request they complete, or 0
// when their id or sender does not match one of our requests.
#pragma once

#include "Signaling/QelRemoteEntity.h"
#include "Types/QelTypes.h"
#include "Xmpp/Bindings/QelXmppStanza.h"
#include "Xmpp/Private/QelXmppIqIds.h"

struct QelXmppIqRequestMessage {
  QelTransactionMessage base;
  QelXmppIq iq;             // one reference
  const QelXmppIqIds* ids;  // sent requests; null for received ones
  QelUint number;
  QelBool component;  // written in the component namespace
};

struct QelXmppIqResponseMessage {
  QelTransactionMessage base;
  QelXmppIq iq;             // one reference
  const QelXmppIqIds* ids;  // received answers; null for sent ones
  QelBool component;
};

QelXmppIqRequestMessage* QelXmppIqRequestMessageConstruct(QelXmppIqRequestMessage* message, const QelXmppIq* iq,
                                                          const QelXmppIqIds* ids, QelUint number, QelBool component);
void QelXmppIqRequestMessageDestruct(QelXmppIqRequestMessage* message);
QelXmppIqResponseMessage* QelXmppIqResponseMessageConstruct(QelXmppIqResponseMessage* message, const QelXmppIq* iq,
                                                            const QelXmppIqIds* ids, QelBool component);
void QelXmppIqResponseMessageDestruct(QelXmppIqResponseMessage* message);
