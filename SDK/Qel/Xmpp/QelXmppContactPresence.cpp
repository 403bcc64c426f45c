// Presences of contacts: their resources' availability and the
// subscription requests and answers that travel as presences.
#include "Os/QelLog.h"
#include "Xmpp/Private/QelXmppContactShared.h"
#include "Xmpp/Private/QelXmppLog.h"
#include "Xmpp/QelXmppContactManagement.h"
#include "Xmpp/QelXmppDateTime.h"
#include "Xmpp/QelXmppJid.h"
#include "Xmpp/QelXmppShow.h"

namespace {

using qel::xmpp::SignalingCategory;

// The show, status text and delay stamp that a presence carries.
struct ContactPresenceChildren {
  const QelXmppShow* show = nullptr;
  const QelString* status = nullptr;
  const QelString* stamp = nullptr;
};

ContactPresenceChildren ContactPresenceRead(const QelXmppPresence* presence) {
  ContactPresenceChildren found;
  const QelVector_QelXmppPresencePayload* children = QelXmppPresenceGetPayload(presence);
  for (const QelXmppPresencePayload* child = children != nullptr ? children->begin : nullptr;
       children != nullptr && child != children->end; ++child) {
    const QelXmppShow* show = QelXmppPresencePayloadGetShow(child);
    const QelXmppStatus* status = QelXmppPresencePayloadGetStatus(child);
    const QelXmppDelayElement* delay = QelXmppPresencePayloadGetDelay(child);
    if (show != nullptr && *show != QEL_XSDGEN_ENUM_UNSET && found.show == nullptr) found.show = show;
    if (status != nullptr && found.status == nullptr) found.status = QelXmppStatusGetValue(status);
    if (delay != nullptr && found.stamp == nullptr) found.stamp = QelXmppDelayElementGetStamp(delay);
  }
  return found;
}

// Available or unavailable: the resource's entry on the contact.
bool ContactPresenceSetResource(QelContact* contact, const QelString* full, const QelXmppPresence* presence,
                                bool unavailable) {
  const ContactPresenceChildren children = ContactPresenceRead(presence);
  QelContactPresenceState state = QEL_CONTACTPRESENCESTATE_Unavailable;
  if (!unavailable) {
    state = children.show != nullptr ? static_cast<QelContactPresenceState>(QelXmppShowToPresenceState(*children.show))
                                     : QEL_CONTACTPRESENCESTATE_Available;
  }
  QelContactPresence entry;
  const char* status = children.status != nullptr ? QelStringCStr(children.status) : nullptr;
  if (QelContactPresenceConstruct(&entry, state, status, contact->allocator) == nullptr) return false;
  QelTime stamp = 0;
  const bool stamped = children.stamp != nullptr && QelXmppDateTimeParse(&stamp, QelStringCStr(children.stamp));
  const bool set = QelContactSetResourcePresence(contact, full, &entry, stamped ? &stamp : nullptr);
  QelContactPresenceDestruct(&entry);
  return set;
}

}  // namespace

void QelXmppContactManagementProcessPresence(QelXmppContactManagement* m, const QelXmppPresence* presence) {
  const QelString* from = QelXmppPresenceGetFrom(presence);
  if (from == nullptr) return;
  const QelXmppPresenceAttrsType* typeValue = QelXmppPresenceGetType(presence);
  const bool typed = typeValue != nullptr && *typeValue != QEL_XSDGEN_ENUM_UNSET;
  const QelXmppPresenceAttrsType type = typed ? *typeValue : QEL_XSDGEN_ENUM_UNSET;
  if (type == QEL_XMPPPRESENCEATTRSTYPE_error) {
    QEL_LOG(QEL_LOGLEVEL_Error, SignalingCategory(), "<presence> message failed");
    return;
  }
  if (type == QEL_XMPPPRESENCEATTRSTYPE_probe || type == QEL_XMPPPRESENCEATTRSTYPE_unsubscribe) return;
  // Resources are told apart by their prepared full address.
  QelString full;
  QelString bare;
  if (QelXmppJidConstructPrepared(&full, from) == nullptr) return;
  if (!qel::xmpp::ContactsBareAddress(&full, &bare)) {
    QelStringDestruct(&full);
    return;
  }
  QelContact contact;
  const bool made = QelContactConstruct(&contact, &bare, m->allocator) != nullptr;
  QelStringDestruct(&bare);
  if (!made) {
    QelStringDestruct(&full);
    return;
  }
  bool changed = true;
  bool askCard = false;
  switch (type) {
    case QEL_XMPPPRESENCEATTRSTYPE_subscribe:
      contact.publicationState = QEL_CONTACTSUBSCRIPTIONSTATE_AwaitingApproval;
      contact.hasPublicationState = true;
      contact.publicationStateTentative = false;
      break;
    case QEL_XMPPPRESENCEATTRSTYPE_subscribed:
      contact.subscriptionState = QEL_CONTACTSUBSCRIPTIONSTATE_Subscribed;
      contact.hasSubscriptionState = true;
      askCard = true;
      break;
    case QEL_XMPPPRESENCEATTRSTYPE_unsubscribed:
      contact.subscriptionState = QEL_CONTACTSUBSCRIPTIONSTATE_NotSubscribed;
      contact.hasSubscriptionState = true;
      break;
    default:
      changed = ContactPresenceSetResource(&contact, &full, presence, type == QEL_XMPPPRESENCEATTRSTYPE_unavailable);
      break;
  }
  if (changed) qel::xmpp::ContactsStoreAndReport(m, &contact);
  if (askCard) QelXmppContactManagementRequestCard(m, QelStringCStr(&contact.id));
  QelContactDestruct(&contact);
  QelStringDestruct(&full);
}
