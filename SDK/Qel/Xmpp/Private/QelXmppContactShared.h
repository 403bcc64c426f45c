// What the parts of the contact management share: storing a contact and
// telling the listener, and the few stanzas every part sends.
#pragma once

#include "Xmpp/QelXmppContactManagement.h"

namespace qel::xmpp {

// Merges `contact` into the user map (it then holds the merged view) and
// raises contact-updated with it; the two locks are taken one after the other.
void ContactsStoreAndReport(QelXmppContactManagement* management, QelContact* contact);
// Only merges.
void ContactsStore(QelXmppContactManagement* management, QelContact* contact);
void ContactsReportUpdated(QelXmppContactManagement* management, const QelContact* contact);

// A presence of `type` (a QelXmppPresenceAttrsType) to `to`.
bool ContactsSendPresence(QelXmppContactManagement* management, const char* to, QelUint type);

// The iq of a transaction's answer, or null when there was none.
const QelXmppIq* ContactsAnswer(void* response);
bool ContactsIsResult(const QelXmppIq* iq);

// The prepared bare form of `address`; false when it cannot be prepared.
bool ContactsBareAddress(const QelString* address, QelString* bare);
// Our own bare address; false unless the connection is established.
bool ContactsOwnBareAddress(QelXmppContactManagement* management, QelString* bare);

// Marks a card of `bare` as read, so later log-ins need not ask again.
void ContactsMarkCardRead(QelXmppContactManagement* management, const QelString* bare);
bool ContactsCardWasRead(QelXmppContactManagement* management, const QelString* bare);
// Frees the explicit requests still waiting; their completions never run.
void ContactsDropPendingCards(QelXmppContactManagement* management);

}  // namespace qel::xmpp
