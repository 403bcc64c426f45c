// The roster: read after each log-in, changed by the server's pushes.
//
// At log-in no subscription request is sent for items we are not
// subscribed to: an item without "ask" means a request was refused or
// withdrawn, and asking again at every log-in would overrule the contact's
// refusal. The user asks again by adding the contact. Cards are asked for
// only until one has been read, not again at every log-in.
#include "Os/QelLog.h"
#include "Xmpp/Bindings/QelXmppClient.h"
#include "Xmpp/Private/QelXmppContactShared.h"
#include "Xmpp/Private/QelXmppLog.h"
#include "Xmpp/QelXmppContactManagement.h"
#include "Xmpp/QelXmppJid.h"
#include "Xmpp/QelXmppSignalingStack.h"

namespace {

using qel::xmpp::SignalingCategory;

// The stanza error a forged push gets: service-unavailable, type cancel.
constexpr QelInt kContactRosterRefusedCondition = 20;
constexpr QelInt kContactRosterRefusedType = 1;

QelXmppRosterItemAttrsSubscription ContactRosterSubscription(const QelXmppRosterItem* item) {
  const QelXmppRosterItemAttrsSubscription* value = QelXmppRosterItemGetSubscription(item);
  if (value == nullptr || *value == QEL_XSDGEN_ENUM_UNSET) return QEL_XMPPROSTERITEMATTRSSUBSCRIPTION_none;
  return *value;
}

bool ContactRosterAsksToSubscribe(const QelXmppRosterItem* item) {
  const QelXmppRosterItemAttrsAsk* ask = QelXmppRosterItemGetAsk(item);
  return ask != nullptr && *ask == QEL_XMPPROSTERITEMATTRSASK_subscribe;
}

void ContactRosterReceived(QelTransaction*, void* response, void* data) {
  auto* m = static_cast<QelXmppContactManagement*>(data);
  const QelXmppIq* answer = qel::xmpp::ContactsAnswer(response);
  const QelXmppIqPayload* payload = qel::xmpp::ContactsIsResult(answer) ? QelXmppIqGetPayload(answer) : nullptr;
  const QelXmppRosterQuery* query = payload != nullptr ? QelXmppIqPayloadGetRosterQuery(payload) : nullptr;
  if (query == nullptr) return;
  const QelVector_QelXmppRosterItem* items = QelXmppRosterQueryGetItem(query);
  QelVector_QelContact contacts;
  if (QelVector_QelContactConstructDefault(&contacts, m->allocator) == nullptr) return;
  for (const QelXmppRosterItem* item = items != nullptr ? items->begin : nullptr;
       items != nullptr && item != items->end; ++item) {
    QelContact contact;
    if (!QelXmppContactFromRosterItem(&contact, item, m->allocator)) continue;
    qel::xmpp::ContactsStore(m, &contact);
    if (!qel::xmpp::ContactsCardWasRead(m, &contact.id)) {
      QelXmppContactManagementRequestCard(m, QelStringCStr(&contact.id));
    }
    QelVector_QelContactPushBack(&contacts, &contact);
    QelContactDestruct(&contact);
  }
  QelMutexLock(&m->listenerLock);
  if (m->listener != nullptr) m->listener->functions->rosterReceived(m->listener, &m->roster, &contacts, nullptr);
  QelMutexUnlock(&m->listenerLock);
  QelVector_QelContactDestruct(&contacts);
}

// A push is ours when it has no "from" or comes from our own bare address;
// a full address, even one of our own resources, does not count.
bool ContactRosterPushIsOurs(QelXmppContactManagement* m, const QelXmppIq* request) {
  const QelString* from = QelXmppIqGetFrom(request);
  if (from == nullptr || QelStringIsEmpty(from)) return true;
  QelString sender;
  if (QelStringConstructCopy(&sender, from) == nullptr) return false;
  QelString own;
  bool ours = false;
  if (QelXmppJidPrepare(&sender) && qel::xmpp::ContactsOwnBareAddress(m, &own)) {
    ours = QelStringEqual(&sender, &own);
    QelStringDestruct(&own);
  }
  QelStringDestruct(&sender);
  return ours;
}

}  // namespace

QelBool QelXmppContactFromRosterItem(QelContact* contact, const QelXmppRosterItem* item, QelAllocator* allocator) {
  const QelString* jid = QelXmppRosterItemGetJid(item);
  QelString bare;
  if (jid == nullptr || !qel::xmpp::ContactsBareAddress(jid, &bare)) return false;
  const bool made = QelContactConstruct(contact, &bare, allocator) != nullptr;
  QelStringDestruct(&bare);
  if (!made) return false;
  const QelString* name = QelXmppRosterItemGetName(item);
  const QelVector_QelString* groups = QelXmppRosterItemGetGroup(item);
  if ((name != nullptr && QelStringAssign(&contact->handle, name) == nullptr) ||
      (groups != nullptr && QelVector_QelStringAssign(&contact->groups, groups) == nullptr)) {
    QelContactDestruct(contact);
    return false;
  }
  const QelXmppRosterItemAttrsSubscription subscription = ContactRosterSubscription(item);
  const bool to = subscription == QEL_XMPPROSTERITEMATTRSSUBSCRIPTION_both ||
                  subscription == QEL_XMPPROSTERITEMATTRSSUBSCRIPTION_to;
  const bool from = subscription == QEL_XMPPROSTERITEMATTRSSUBSCRIPTION_both ||
                    subscription == QEL_XMPPROSTERITEMATTRSSUBSCRIPTION_from;
  contact->hasSubscriptionState = true;
  contact->subscriptionState = to                                   ? QEL_CONTACTSUBSCRIPTIONSTATE_Subscribed
                               : ContactRosterAsksToSubscribe(item) ? QEL_CONTACTSUBSCRIPTIONSTATE_AwaitingApproval
                                                                    : QEL_CONTACTSUBSCRIPTIONSTATE_NotSubscribed;
  const QelBool* approved = QelXmppRosterItemGetApproved(item);
  contact->hasPublicationState = true;
  contact->publicationStateTentative = false;
  if (from) {
    contact->publicationState = QEL_CONTACTSUBSCRIPTIONSTATE_Subscribed;
  } else if (approved != nullptr && *approved) {
    contact->publicationState = QEL_CONTACTSUBSCRIPTIONSTATE_Preapproved;
  } else {
    contact->publicationState = QEL_CONTACTSUBSCRIPTIONSTATE_NotSubscribed;
    contact->publicationStateTentative = true;
  }
  return true;
}

QelBool QelXmppContactManagementRequestRoster(QelXmppContactManagement* m) {
  QelXmppIq* iq =
      QelXmppClientIqCreateFromXmlString("<iq type='get' id='1'><query xmlns='jabber:iq:roster'/></iq>", m->allocator);
  if (iq == nullptr) return false;
  QelTransaction* transaction = QelXmppSignalingConnectionSendIq(m->connection, iq, ContactRosterReceived, m);
  QelXmppClientIqDelete(iq);
  if (transaction == nullptr) return false;
  QelTransactionRemoveReference(transaction);
  return true;
}

QelBool QelXmppContactManagementRequestRosterAndCard(QelXmppContactManagement* m) {
  const bool roster = QelXmppContactManagementRequestRoster(m);
  const bool card = QelXmppContactManagementRequestCard(m, nullptr);
  return roster && card;
}

void QelXmppContactManagementProcessRosterQuery(QelXmppContactManagement* m, const QelXmppIq* request,
                                                QelXmppIq* reply) {
  if (!ContactRosterPushIsOurs(m, request)) {
    QEL_LOG(QEL_LOGLEVEL_Warning, SignalingCategory(), "Roster push from %s ignored",
            QelStringCStr(QelXmppIqGetFrom(request)));
    QelXmppIqSetErrorCondition(reply, kContactRosterRefusedCondition, kContactRosterRefusedType, m->allocator);
    return;
  }
  const QelXmppIqPayload* payload = QelXmppIqGetPayload(request);
  const QelXmppRosterQuery* query = payload != nullptr ? QelXmppIqPayloadGetRosterQuery(payload) : nullptr;
  const QelVector_QelXmppRosterItem* items = query != nullptr ? QelXmppRosterQueryGetItem(query) : nullptr;
  for (const QelXmppRosterItem* item = items != nullptr ? items->begin : nullptr;
       items != nullptr && item != items->end; ++item) {
    QelContact contact;
    if (!QelXmppContactFromRosterItem(&contact, item, m->allocator)) continue;
    if (ContactRosterSubscription(item) == QEL_XMPPROSTERITEMATTRSSUBSCRIPTION_remove) {
      QelMutexLock(&m->mapLock);
      QelUserMapEraseKey(&m->users, &contact.id);
      QelMutexUnlock(&m->mapLock);
      QelMutexLock(&m->listenerLock);
      if (m->listener != nullptr) {
        m->listener->functions->contactRemoved(m->listener, &m->roster, QelStringCStr(&contact.id));
      }
      QelMutexUnlock(&m->listenerLock);
    } else {
      qel::xmpp::ContactsStoreAndReport(m, &contact);
    }
    QelContactDestruct(&contact);
  }
}
