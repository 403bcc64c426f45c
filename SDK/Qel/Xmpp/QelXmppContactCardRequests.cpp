// Card requests: the implicit ones, whose answers update the stored
// contacts, and the client's explicit ones, whose answers go to their
// completion only.
//
// An explicit request is filed under its transaction number after it was
// sent, so its answer may arrive on the network thread before it is filed.
// Whichever side comes second under the map lock frees the request: the
// answer frees a filed request, the sender one answered before filing.
#include "Os/QelLog.h"
#include "Xmpp/Bindings/QelXmppClient.h"
#include "Xmpp/Private/QelXmppContactShared.h"
#include "Xmpp/Private/QelXmppLog.h"
#include "Xmpp/QelXmppContactCard.h"
#include "Xmpp/QelXmppContactManagement.h"

#include <cstdint>
#include <new>

namespace {

using qel::xmpp::SignalingCategory;

enum class ContactCardRequestState { Sending, AnsweredFirst, Unfiled };

struct ContactCardRequest {
  QelXmppContactManagement* management;
  QelUserContactCompletion completion;
  void* context;
  ContactCardRequestState state;  // under the map lock
};

void* ContactCardKey(const QelTransaction* transaction) {
  return reinterpret_cast<void*>(static_cast<uintptr_t>(QelTransactionGetNumber(transaction)));
}

void ContactCardFree(QelXmppContactManagement* m, ContactCardRequest* request) {
  QelAllocatorDeallocate(m->allocator, request, sizeof(ContactCardRequest));
}

QelTransaction* ContactCardSend(QelXmppContactManagement* m, const char* address,
                                QelTransactionResponseCallback callback, void* data) {
  QelXmppIq* iq =
      QelXmppClientIqCreateFromXmlString("<iq type='get' id='1'><vCard xmlns='vcard-temp'/></iq>", m->allocator);
  if (iq == nullptr) return nullptr;
  QelTransaction* transaction = nullptr;
  if (address == nullptr || QelXmppIqSetToCStr(iq, address) != nullptr) {
    transaction = QelXmppSignalingConnectionSendIq(m->connection, iq, callback, data);
  }
  QelXmppClientIqDelete(iq);
  return transaction;
}

// The answer as a contact: its result code, and with code 0 `contact`
// constructed (its id the answering address, or ours when none) and
// `taken` telling whether the card named anything.
QelInt ContactCardRead(QelXmppContactManagement* m, void* response, QelContact* contact, bool* taken) {
  const QelXmppIq* answer = qel::xmpp::ContactsAnswer(response);
  if (answer == nullptr) return QEL_XMPPCARDRESULT_NoAnswer;
  const QelXmppIqPayload* payload = qel::xmpp::ContactsIsResult(answer) ? QelXmppIqGetPayload(answer) : nullptr;
  const QelXmppVCard* card = payload != nullptr ? QelXmppIqPayloadGetVCard(payload) : nullptr;
  if (card == nullptr) return QEL_XMPPCARDRESULT_NoCard;
  const QelString* from = QelXmppIqGetFrom(answer);
  QelString id;
  const bool named = from != nullptr && !QelStringIsEmpty(from) ? qel::xmpp::ContactsBareAddress(from, &id)
                                                                : qel::xmpp::ContactsOwnBareAddress(m, &id);
  if (!named) return QEL_XMPPCARDRESULT_NoCard;
  const bool made = QelContactConstruct(contact, &id, m->allocator) != nullptr;
  QelStringDestruct(&id);
  if (!made) return QEL_XMPPCARDRESULT_NoCard;
  *taken = QelXmppContactFromVCard(contact, card, m->allocator);
  return QEL_XMPPCARDRESULT_Read;
}

void ContactCardAnswered(QelTransaction*, void* response, void* data) {
  auto* m = static_cast<QelXmppContactManagement*>(data);
  QelContact contact;
  bool taken = false;
  if (ContactCardRead(m, response, &contact, &taken) != QEL_XMPPCARDRESULT_Read) return;
  qel::xmpp::ContactsMarkCardRead(m, &contact.id);
  if (taken) qel::xmpp::ContactsStoreAndReport(m, &contact);
  QelContactDestruct(&contact);
}

void ContactCardExplicitAnswered(QelTransaction* transaction, void* response, void* data) {
  auto* request = static_cast<ContactCardRequest*>(data);
  QelXmppContactManagement* m = request->management;
  QelVoidPtr key = transaction != nullptr ? ContactCardKey(transaction) : nullptr;
  QelMutexLock(&m->mapLock);
  const bool filed = key != nullptr && QelUnordered_QelVoidPtr__QelVoidPtrEraseKey(&m->pending, &key) > 0;
  const bool ours = filed || request->state == ContactCardRequestState::Unfiled;
  if (!ours) request->state = ContactCardRequestState::AnsweredFirst;
  const QelUserContactCompletion completion = request->completion;
  void* context = request->context;
  QelMutexUnlock(&m->mapLock);
  if (ours) ContactCardFree(m, request);
  QelContact contact;
  bool taken = false;
  const QelInt result = ContactCardRead(m, response, &contact, &taken);
  completion(context, result == QEL_XMPPCARDRESULT_Read ? &contact : nullptr, result);
  if (result == QEL_XMPPCARDRESULT_Read) QelContactDestruct(&contact);
}

}  // namespace

namespace qel::xmpp {

void ContactsMarkCardRead(QelXmppContactManagement* m, const QelString* bare) {
  QelPair_QelString__QelVoidPtr entry;
  if (QelStringConstructCopy(&entry.first, bare) == nullptr) return;
  entry.second = nullptr;
  QelMutexLock(&m->mapLock);
  QelUnordered_QelString__QelVoidPtrInsert(&m->cardsRead, &entry);
  QelMutexUnlock(&m->mapLock);
  QelStringDestruct(&entry.first);
}

bool ContactsCardWasRead(QelXmppContactManagement* m, const QelString* bare) {
  QelMutexLock(&m->mapLock);
  const bool read = QelUnordered_QelString__QelVoidPtrFind(&m->cardsRead, bare) !=
                    QelUnordered_QelString__QelVoidPtrEnd(&m->cardsRead);
  QelMutexUnlock(&m->mapLock);
  return read;
}

void ContactsDropPendingCards(QelXmppContactManagement* m) {
  for (auto* node = QelUnordered_QelVoidPtr__QelVoidPtrBegin(&m->pending);
       node != QelUnordered_QelVoidPtr__QelVoidPtrEnd(&m->pending);
       node = QelUnordered_QelVoidPtr__QelVoidPtrNext(node)) {
    ContactCardFree(m, static_cast<ContactCardRequest*>(node->element.second));
  }
  QelUnordered_QelVoidPtr__QelVoidPtrClear(&m->pending);
}

}  // namespace qel::xmpp

QelBool QelXmppContactManagementRequestCard(QelXmppContactManagement* m, const char* address) {
  QelTransaction* transaction = ContactCardSend(m, address, ContactCardAnswered, m);
  if (transaction == nullptr) return false;
  QelTransactionRemoveReference(transaction);
  return true;
}

QelBool QelXmppContactManagementGetContactFromServer(QelXmppContactManagement* m, const QelString* address,
                                                     QelUserContactCompletion completion, void* context) {
  if (address == nullptr || completion == nullptr) return false;
  QelMutexLock(&m->mapLock);
  const bool full = QelUnordered_QelVoidPtr__QelVoidPtrSize(&m->pending) >= QEL_XMPP_CONTACT_PENDING_CARDS_MAX;
  QelMutexUnlock(&m->mapLock);
  if (full) {
    QEL_LOG(QEL_LOGLEVEL_Warning, SignalingCategory(), "Too many contact requests pending; refused for contact: %s",
            QelStringCStr(address));
    return false;
  }
  void* block = QelAllocatorAllocate(m->allocator, sizeof(ContactCardRequest));
  if (block == nullptr) return false;
  auto* request = new (block) ContactCardRequest{m, completion, context, ContactCardRequestState::Sending};
  QelTransaction* transaction = ContactCardSend(m, QelStringCStr(address), ContactCardExplicitAnswered, request);
  if (transaction == nullptr) {
    QEL_LOG(QEL_LOGLEVEL_Error, SignalingCategory(), "Sending get contact request failed for contact: %s",
            QelStringCStr(address));
    ContactCardFree(m, request);
    return false;
  }
  QelPair_QelVoidPtr__QelVoidPtr entry = {ContactCardKey(transaction), request};
  QelTransactionRemoveReference(transaction);
  QelMutexLock(&m->mapLock);
  const bool answered = request->state == ContactCardRequestState::AnsweredFirst;
  const bool filed = !answered && QelUnordered_QelVoidPtr__QelVoidPtrInsert(&m->pending, &entry).second;
  if (!answered && !filed) request->state = ContactCardRequestState::Unfiled;
  QelMutexUnlock(&m->mapLock);
  if (answered) ContactCardFree(m, request);
  return true;
}
