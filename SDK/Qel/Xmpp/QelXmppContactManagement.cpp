#include "Xmpp/QelXmppContactManagement.h"

#include "Os/QelLog.h"
#include "Os/QelRefCount.h"
#include "Xmpp/Bindings/QelXmppClient.h"
#include "Xmpp/Private/QelXmppContactShared.h"
#include "Xmpp/Private/QelXmppLog.h"
#include "Xmpp/QelXmppIqMessage.h"
#include "Xmpp/QelXmppJid.h"
#include "Xmpp/QelXmppShow.h"

#include <cstdint>
#include <new>

namespace {

using qel::xmpp::SignalingCategory;

constexpr QelSizeT kContactManagementBuckets = 16;

QelXmppContactManagement* ContactManagementOf(QelUserRosterInterface* roster) {
  return reinterpret_cast<QelXmppContactManagement*>(roster);
}

// What an add or a remove waits for: the contact as requested, or the address.
struct ContactRosterSet {
  QelXmppContactManagement* management;
  QelContact contact;
  bool remove;
};

void ContactManagementReleaseRosterSet(ContactRosterSet* context) {
  QelAllocator* allocator = context->management->allocator;
  QelContactDestruct(&context->contact);
  QelAllocatorDeallocate(allocator, context, sizeof(ContactRosterSet));
}

void ContactManagementRosterSetAnswered(QelTransaction*, void* response, void* data) {
  auto* context = static_cast<ContactRosterSet*>(data);
  QelXmppContactManagement* m = context->management;
  const QelXmppIq* answer = qel::xmpp::ContactsAnswer(response);
  const bool failed = answer == nullptr || !qel::xmpp::ContactsIsResult(answer);
  if (failed) {
    QEL_LOG(QEL_LOGLEVEL_Warning, SignalingCategory(), "Roster %s of %s failed",
            context->remove ? "removal" : "addition", QelStringCStr(&context->contact.id));
  }
  // The client user's table has no words for the outcome: its two reserved
  // slots are raised bare when filled.
  QelMutexLock(&m->listenerLock);
  if (m->listener != nullptr) {
    auto slot = context->remove ? m->listener->functions->reserved4 : m->listener->functions->reserved3;
    if (slot != nullptr) slot(m->listener, &m->roster);
  }
  QelMutexUnlock(&m->listenerLock);
  ContactManagementReleaseRosterSet(context);
}

// One roster set with `item`; the context is taken over and released here
// when nothing was sent.
bool ContactManagementSendRosterSet(QelXmppContactManagement* m, const QelXmppRosterItem* item,
                                    ContactRosterSet* context) {
  QelXmppIq* iq = QelXmppClientIqCreateFromXmlString("<iq type='set' id='1'/>", m->allocator);
  QelXmppRosterQuery query;
  QelVector_QelXmppRosterItem items;
  QelXmppIqPayload payload;
  bool built = false;
  if (iq != nullptr && QelXmppRosterQueryConstruct(&query, m->allocator) != nullptr) {
    if (QelVector_QelXmppRosterItemConstruct(&items, m->allocator) != nullptr) {
      if (QelVector_QelXmppRosterItemPushBack(&items, item) && QelXmppRosterQuerySetItem(&query, &items) != nullptr &&
          QelXmppIqPayloadConstructRosterQuery(&payload, &query, m->allocator) != nullptr) {
        built = QelXmppIqSetPayload(iq, &payload) != nullptr;
        QelXmppIqPayloadDestruct(&payload);
      }
      QelVector_QelXmppRosterItemDestruct(&items);
    }
    QelXmppRosterQueryDestruct(&query);
  }
  QelTransaction* transaction =
      built ? QelXmppSignalingConnectionSendIq(m->connection, iq, ContactManagementRosterSetAnswered, context)
            : nullptr;
  if (iq != nullptr) QelXmppClientIqDelete(iq);
  if (transaction == nullptr) {
    ContactManagementReleaseRosterSet(context);
    return false;
  }
  QelTransactionRemoveReference(transaction);
  return true;
}

ContactRosterSet* ContactManagementNewRosterSet(QelXmppContactManagement* m, const QelString* id, bool remove) {
  void* block = QelAllocatorAllocate(m->allocator, sizeof(ContactRosterSet));
  if (block == nullptr) return nullptr;
  auto* context = new (block) ContactRosterSet{m, {}, remove};
  if (QelContactConstruct(&context->contact, id, m->allocator) == nullptr) {
    QelAllocatorDeallocate(m->allocator, block, sizeof(ContactRosterSet));
    return nullptr;
  }
  return context;
}

// Sets the stored contact's publication state and tells the contact.
QelBool ContactManagementAnswerSubscriber(QelXmppContactManagement* m, const char* address,
                                          QelContactSubscriptionState state, QelUint presenceType) {
  QelString text;
  QelString bare;
  if (QelStringConstructCStr(&text, address, m->allocator) == nullptr) return false;
  const bool prepared = qel::xmpp::ContactsBareAddress(&text, &bare);
  QelStringDestruct(&text);
  if (!prepared) return false;
  QelContact contact;
  bool stored = false;
  QelMutexLock(&m->mapLock);
  QelContact* found = QelUserMapFind(&m->users, &bare);
  if (found != nullptr) {
    found->publicationState = state;
    found->hasPublicationState = true;
    found->publicationStateTentative = false;
    stored = QelContactConstructCopy(&contact, found) != nullptr;
  }
  QelMutexUnlock(&m->mapLock);
  QelStringDestruct(&bare);
  if (stored) {
    qel::xmpp::ContactsReportUpdated(m, &contact);
    QelContactDestruct(&contact);
  }
  qel::xmpp::ContactsSendPresence(m, address, presenceType);
  return true;
}

// The roster sub-interface's table: the operations under the client user's
// slot types.
void ContactRosterSetListener(QelUserRosterInterface* r, QelUserRosterListener* listener) {
  QelXmppContactManagementSetListener(ContactManagementOf(r), listener);
}
QelBool ContactRosterAdd(QelUserRosterInterface* r, const QelContact* contact) {
  return QelXmppContactManagementAddContact(ContactManagementOf(r), contact);
}
QelBool ContactRosterRemove(QelUserRosterInterface* r, const QelContact* contact) {
  return contact != nullptr &&
         QelXmppContactManagementRemoveContact(ContactManagementOf(r), QelStringCStr(&contact->id));
}
QelBool ContactRosterFind(QelUserRosterInterface* r, const char* address, QelContact* contact) {
  return QelXmppContactManagementGetContact(ContactManagementOf(r), address, contact) != nullptr;
}
QelBool ContactRosterFetch(QelUserRosterInterface* r, const char* address, QelUserContactCompletion completion,
                           void* context) {
  QelXmppContactManagement* m = ContactManagementOf(r);
  QelString text;
  if (address == nullptr || QelStringConstructCStr(&text, address, m->allocator) == nullptr) return false;
  const QelBool sent = QelXmppContactManagementGetContactFromServer(m, &text, completion, context);
  QelStringDestruct(&text);
  return sent;
}
QelBool ContactRosterUpdatePresence(QelUserRosterInterface* r, const QelContactPresence* presence) {
  return QelXmppContactManagementUpdatePresence(ContactManagementOf(r), presence);
}
void ContactRosterAllow(QelUserRosterInterface* r, const char* address) {
  QelXmppContactManagementAllowSubscriber(ContactManagementOf(r), address);
}
void ContactRosterBlock(QelUserRosterInterface* r, const char* address) {
  QelXmppContactManagementBlockSubscriber(ContactManagementOf(r), address);
}

constexpr QelUserRosterInterfaceFunctions kContactRosterFunctions = {
    ContactRosterSetListener,    ContactRosterAdd,   ContactRosterRemove, ContactRosterFind, ContactRosterFetch,
    ContactRosterUpdatePresence, ContactRosterAllow, ContactRosterBlock,
};

}  // namespace

namespace qel::xmpp {

void ContactsStore(QelXmppContactManagement* m, QelContact* contact) {
  QelMutexLock(&m->mapLock);
  QelUserMapMerge(&m->users, contact);
  QelMutexUnlock(&m->mapLock);
}

void ContactsReportUpdated(QelXmppContactManagement* m, const QelContact* contact) {
  QelMutexLock(&m->listenerLock);
  if (m->listener != nullptr) m->listener->functions->contactUpdated(m->listener, &m->roster, contact);
  QelMutexUnlock(&m->listenerLock);
}

void ContactsStoreAndReport(QelXmppContactManagement* m, QelContact* contact) {
  ContactsStore(m, contact);
  ContactsReportUpdated(m, contact);
}

bool ContactsSendPresence(QelXmppContactManagement* m, const char* to, QelUint type) {
  QelXmppPresence* presence = QelXmppClientPresenceCreateFromXmlString("<presence/>", m->allocator);
  if (presence == nullptr) return false;
  const bool sent = QelXmppPresenceSetType(presence, static_cast<QelXmppPresenceAttrsType>(type)) != nullptr &&
                    QelXmppPresenceSetToCStr(presence, to) != nullptr &&
                    QelXmppSignalingConnectionSendPresence(m->connection, presence);
  QelXmppClientPresenceDelete(presence);
  return sent;
}

const QelXmppIq* ContactsAnswer(void* response) {
  return response != nullptr ? &static_cast<QelXmppIqResponseMessage*>(response)->iq : nullptr;
}

bool ContactsIsResult(const QelXmppIq* iq) {
  const QelXmppIqAttrsType* type = iq != nullptr ? QelXmppIqGetType(iq) : nullptr;
  return type != nullptr && *type == QEL_XMPPIQATTRSTYPE_result;
}

bool ContactsBareAddress(const QelString* address, QelString* bare) {
  if (QelStringConstructCopy(bare, address) == nullptr) return false;
  if (QelStringIsEmpty(bare) || !QelXmppJidMakeBare(bare)) {
    QelStringDestruct(bare);
    return false;
  }
  return true;
}

bool ContactsOwnBareAddress(QelXmppContactManagement* m, QelString* bare) {
  if (QelStringConstructDefault(bare, m->allocator) == nullptr) return false;
  if (!QelXmppSignalingConnectionGetUserId(m->connection, bare) || !QelXmppJidMakeBare(bare)) {
    QelStringDestruct(bare);
    return false;
  }
  return true;
}

}  // namespace qel::xmpp

QelXmppContactManagement* QelXmppContactManagementConstruct(QelXmppContactManagement* m,
                                                            QelXmppSignalingConnection* connection,
                                                            QelXmppService* service, QelAllocator* allocator) {
  m->roster.functions = &kContactRosterFunctions;
  // The service record begins with its use count.
  m->roster.refCount = reinterpret_cast<QelRefCount*>(service);
  m->owner = service;
  m->listener = nullptr;
  m->connection = connection;
  m->allocator = allocator;
  if (QelMutexConstruct(&m->mapLock) == nullptr) return nullptr;
  if (QelMutexConstruct(&m->listenerLock) == nullptr) {
    QelMutexDestruct(&m->mapLock);
    return nullptr;
  }
  if (QelUserMapConstruct(&m->users, allocator) == nullptr) {
    QelMutexDestruct(&m->listenerLock);
    QelMutexDestruct(&m->mapLock);
    return nullptr;
  }
  const auto hashNumber = [](const QelVoidPtr* key) { return static_cast<QelUint>(reinterpret_cast<uintptr_t>(*key)); };
  if (QelUnordered_QelVoidPtr__QelVoidPtrConstruct(&m->pending, hashNumber, kContactManagementBuckets, allocator,
                                                   allocator) == nullptr) {
    QelUserMapDestruct(&m->users);
    QelMutexDestruct(&m->listenerLock);
    QelMutexDestruct(&m->mapLock);
    return nullptr;
  }
  if (QelUnordered_QelString__QelVoidPtrConstruct(&m->cardsRead, QelStringHash, kContactManagementBuckets, allocator,
                                                  allocator) == nullptr) {
    QelUnordered_QelVoidPtr__QelVoidPtrDestruct(&m->pending);
    QelUserMapDestruct(&m->users);
    QelMutexDestruct(&m->listenerLock);
    QelMutexDestruct(&m->mapLock);
    return nullptr;
  }
  return m;
}

void QelXmppContactManagementDestruct(QelXmppContactManagement* m) {
  qel::xmpp::ContactsDropPendingCards(m);
  QelUnordered_QelString__QelVoidPtrDestruct(&m->cardsRead);
  QelUnordered_QelVoidPtr__QelVoidPtrDestruct(&m->pending);
  QelUserMapDestruct(&m->users);
  QelMutexDestruct(&m->listenerLock);
  QelMutexDestruct(&m->mapLock);
}

QelUserRosterInterface* QelXmppContactManagementGetRosterInterface(QelXmppContactManagement* m) { return &m->roster; }

void QelXmppContactManagementSetListener(QelXmppContactManagement* m, QelUserRosterListener* listener) {
  QelMutexLock(&m->listenerLock);
  m->listener = listener;
  QelMutexUnlock(&m->listenerLock);
}

QelBool QelXmppContactManagementAddContact(QelXmppContactManagement* m, const QelContact* contact) {
  QelString bare;
  if (contact == nullptr || !qel::xmpp::ContactsBareAddress(&contact->id, &bare)) return false;
  QelContact stored;
  ContactRosterSet* context = nullptr;
  const bool copied = QelContactConstructCopy(&stored, contact) != nullptr;
  if (copied && QelStringAssign(&stored.id, &bare) != nullptr) {
    qel::xmpp::ContactsStoreAndReport(m, &stored);
    context = ContactManagementNewRosterSet(m, &bare, false);
  }
  QelXmppRosterItem item;
  bool sent = false;
  if (context != nullptr && QelContactAssign(&context->contact, contact) != nullptr &&
      QelXmppRosterItemConstructWithJid(&item, &bare, m->allocator) != nullptr) {
    const bool built =
        (QelStringIsEmpty(&contact->handle) || QelXmppRosterItemSetName(&item, &contact->handle)) &&
        (QelVector_QelStringIsEmpty(&contact->groups) || QelXmppRosterItemSetGroup(&item, &contact->groups));
    if (built) {
      sent = ContactManagementSendRosterSet(m, &item, context);
    } else {
      ContactManagementReleaseRosterSet(context);
    }
    QelXmppRosterItemDestruct(&item);
  } else if (context != nullptr) {
    ContactManagementReleaseRosterSet(context);
  }
  if (sent &&
      (!stored.hasSubscriptionState || stored.subscriptionState == QEL_CONTACTSUBSCRIPTIONSTATE_NotSubscribed)) {
    qel::xmpp::ContactsSendPresence(m, QelStringCStr(&bare), QEL_XMPPPRESENCEATTRSTYPE_subscribe);
    QelXmppContactManagementRequestCard(m, QelStringCStr(&bare));
  }
  if (copied) QelContactDestruct(&stored);
  QelStringDestruct(&bare);
  return sent;
}

QelBool QelXmppContactManagementRemoveContact(QelXmppContactManagement* m, const char* address) {
  if (address == nullptr) return false;
  qel::xmpp::ContactsSendPresence(m, address, QEL_XMPPPRESENCEATTRSTYPE_unsubscribe);
  QelString text;
  QelString bare;
  if (QelStringConstructCStr(&text, address, m->allocator) == nullptr) return false;
  const bool prepared = qel::xmpp::ContactsBareAddress(&text, &bare);
  QelStringDestruct(&text);
  if (!prepared) return false;
  ContactRosterSet* context = ContactManagementNewRosterSet(m, &bare, true);
  QelXmppRosterItem item;
  bool sent = false;
  if (context != nullptr && QelXmppRosterItemConstructWithJid(&item, &bare, m->allocator) != nullptr) {
    QelXmppRosterItemSetSubscription(&item, QEL_XMPPROSTERITEMATTRSSUBSCRIPTION_remove);
    sent = ContactManagementSendRosterSet(m, &item, context);
    QelXmppRosterItemDestruct(&item);
  } else if (context != nullptr) {
    ContactManagementReleaseRosterSet(context);
  }
  QelStringDestruct(&bare);
  return sent;
}

QelContact* QelXmppContactManagementGetContact(QelXmppContactManagement* m, const char* address, QelContact* contact) {
  return QelXmppContactManagementCopyContact(m, contact, address);
}

QelContact* QelXmppContactManagementCopyContact(QelXmppContactManagement* m, QelContact* contact, const char* address) {
  QelString text;
  QelString bare;
  if (address == nullptr || QelStringConstructCStr(&text, address, m->allocator) == nullptr) return nullptr;
  const bool prepared = qel::xmpp::ContactsBareAddress(&text, &bare);
  QelStringDestruct(&text);
  if (!prepared) return nullptr;
  QelMutexLock(&m->mapLock);
  const QelContact* found = QelUserMapFind(&m->users, &bare);
  const bool copied = found != nullptr && QelContactAssign(contact, found) != nullptr;
  QelMutexUnlock(&m->mapLock);
  QelStringDestruct(&bare);
  return copied ? contact : nullptr;
}

QelString* QelXmppContactManagementGetContactResource(QelXmppContactManagement* m, QelString* resource,
                                                      const char* address) {
  QelString text;
  QelString bare;
  if (address == nullptr || QelStringConstructCStr(&text, address, m->allocator) == nullptr) return nullptr;
  const bool prepared = qel::xmpp::ContactsBareAddress(&text, &bare);
  QelStringDestruct(&text);
  if (!prepared) return nullptr;
  QelMutexLock(&m->mapLock);
  const QelContact* found = QelUserMapFind(&m->users, &bare);
  const QelString* best = found != nullptr ? QelContactGetPresenceResource(found) : nullptr;
  const bool copied = best != nullptr && QelStringAssign(resource, best) != nullptr;
  QelMutexUnlock(&m->mapLock);
  QelStringDestruct(&bare);
  return copied ? resource : nullptr;
}

QelBool QelXmppContactManagementRefreshContact(QelXmppContactManagement* m, QelContact* contact) {
  QelMutexLock(&m->mapLock);
  const QelContact* found = QelUserMapFind(&m->users, &contact->id);
  const bool assigned = found != nullptr && QelContactAssign(contact, found) != nullptr;
  QelMutexUnlock(&m->mapLock);
  return assigned;
}

QelBool QelXmppContactManagementUpdatePresence(QelXmppContactManagement* m, const QelContactPresence* presence) {
  QelXmppPresence* stanza = QelXmppClientPresenceCreateFromXmlString("<presence/>", m->allocator);
  if (stanza == nullptr) return false;
  QelVector_QelXmppPresencePayload children;
  QelVector_QelXmppPresencePayloadConstruct(&children, m->allocator);
  QelXmppPresencePayload child;
  QelXmppShow show;
  bool built = true;
  if (QelXmppShowFromPresenceState(presence->state, &show)) {
    built = QelXmppPresencePayloadConstructShow(&child, show, m->allocator) != nullptr &&
            QelVector_QelXmppPresencePayloadPushBack(&children, &child);
    QelXmppPresencePayloadDestruct(&child);
  }
  if (built && !QelStringIsEmpty(&presence->status)) {
    QelXmppStatus status;
    built = QelXmppStatusConstruct(&status, &presence->status, m->allocator) != nullptr &&
            QelXmppPresencePayloadConstructStatus(&child, &status, m->allocator) != nullptr &&
            QelVector_QelXmppPresencePayloadPushBack(&children, &child);
    QelXmppPresencePayloadDestruct(&child);
    QelXmppStatusDestruct(&status);
  }
  if (built && QelVector_QelXmppPresencePayloadSize(&children) > 0) {
    built = QelXmppPresenceSetPayload(stanza, &children) != nullptr;
  }
  if (built && presence->state == QEL_CONTACTPRESENCESTATE_Unavailable) {
    built = QelXmppPresenceSetType(stanza, QEL_XMPPPRESENCEATTRSTYPE_unavailable) != nullptr;
  }
  if (built) QelXmppSignalingConnectionSendPresence(m->connection, stanza);
  QelVector_QelXmppPresencePayloadDestruct(&children);
  QelXmppClientPresenceDelete(stanza);
  return true;
}

QelBool QelXmppContactManagementAllowSubscriber(QelXmppContactManagement* m, const char* address) {
  return address != nullptr && ContactManagementAnswerSubscriber(m, address, QEL_CONTACTSUBSCRIPTIONSTATE_Subscribed,
                                                                 QEL_XMPPPRESENCEATTRSTYPE_subscribed);
}

QelBool QelXmppContactManagementBlockSubscriber(QelXmppContactManagement* m, const char* address) {
  return address != nullptr && ContactManagementAnswerSubscriber(m, address, QEL_CONTACTSUBSCRIPTIONSTATE_NotSubscribed,
                                                                 QEL_XMPPPRESENCEATTRSTYPE_unsubscribed);
}
