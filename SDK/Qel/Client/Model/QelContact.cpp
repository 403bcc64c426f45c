#include "Model/QelContact.h"

#include "Model/Private/QelRollback.h"
#include "Os/QelElementTraits.h"
#include "Os/QelStringTraits.h"
#include "Os/QelVectorDefine.h"

QelContactTypedValue* QelContactTypedValueConstruct(QelContactTypedValue* entry, const char* value,
                                                    const QelVector_QelString* types, QelAllocator* allocator) {
  if (QelStringConstructCStr(&entry->value, value != nullptr ? value : "", allocator) == nullptr) return nullptr;
  const QelString* first = types != nullptr ? types->begin : nullptr;
  const QelString* last = types != nullptr ? types->end : nullptr;
  if (QelVector_QelStringConstructRange(&entry->types, first, last, allocator) == nullptr) {
    QelStringDestruct(&entry->value);
    return nullptr;
  }
  return entry;
}

QelContactTypedValue* QelContactTypedValueConstructCopy(QelContactTypedValue* entry,
                                                        const QelContactTypedValue* other) {
  if (QelStringConstructCopy(&entry->value, &other->value) == nullptr) return nullptr;
  if (QelVector_QelStringConstructCopy(&entry->types, &other->types) == nullptr) {
    QelStringDestruct(&entry->value);
    return nullptr;
  }
  return entry;
}

QelContactTypedValue* QelContactTypedValueAssign(QelContactTypedValue* entry, const QelContactTypedValue* other) {
  if (QelStringAssign(&entry->value, &other->value) == nullptr) return nullptr;
  return QelVector_QelStringAssign(&entry->types, &other->types) != nullptr ? entry : nullptr;
}

void QelContactTypedValueDestruct(QelContactTypedValue* entry) {
  QelVector_QelStringDestruct(&entry->types);
  QelStringDestruct(&entry->value);
}

QEL_RECORD_ELEMENT(QelContactTypedValue)
QEL_VECTOR_DEFINE(QelContactTypedValue)

QelContact* QelContactConstruct(QelContact* contact, const QelString* id, QelAllocator* allocator) {
  if (QelStringIsEmpty(id)) return nullptr;
  qel::model::Rollback<QelContact> undo(contact);
  if (QelStringConstructCopy(&contact->id, id) == nullptr) return nullptr;
  undo.Built([](QelContact* c) { QelStringDestruct(&c->id); });
  QelStringConstructDefault(&contact->name, allocator);
  QelStringConstructDefault(&contact->handle, allocator);
  QelStringConstructDefault(&contact->nickname, allocator);
  QelVector_QelContactTypedValueConstructDefault(&contact->emails, allocator);
  QelVector_QelContactTypedValueConstructDefault(&contact->telephones, allocator);
  QelVector_QelStringConstructDefault(&contact->groups, allocator);
  QelList_QelContactResourcePresenceConstruct(&contact->presences, allocator);
  if (QelContactPresenceConstruct(&contact->presence, QEL_CONTACTPRESENCESTATE_Unavailable, "", allocator) == nullptr) {
    return nullptr;
  }
  contact->publicationState = QEL_CONTACTSUBSCRIPTIONSTATE_NotSubscribed;
  contact->subscriptionState = QEL_CONTACTSUBSCRIPTIONSTATE_NotSubscribed;
  contact->hasPublicationState = false;
  contact->hasSubscriptionState = false;
  contact->publicationStateTentative = false;
  QelStringConstructDefault(&contact->photo, allocator);
  contact->allocator = allocator;
  return undo.Commit();
}

QelContact* QelContactConstructCopy(QelContact* contact, const QelContact* other) {
  qel::model::Rollback<QelContact> undo(contact);
  if (QelStringConstructCopy(&contact->id, &other->id) == nullptr) return nullptr;
  undo.Built([](QelContact* c) { QelStringDestruct(&c->id); });
  if (QelStringConstructCopy(&contact->name, &other->name) == nullptr) return nullptr;
  undo.Built([](QelContact* c) { QelStringDestruct(&c->name); });
  if (QelStringConstructCopy(&contact->handle, &other->handle) == nullptr) return nullptr;
  undo.Built([](QelContact* c) { QelStringDestruct(&c->handle); });
  if (QelStringConstructCopy(&contact->nickname, &other->nickname) == nullptr) return nullptr;
  undo.Built([](QelContact* c) { QelStringDestruct(&c->nickname); });
  if (QelVector_QelContactTypedValueConstructCopy(&contact->emails, &other->emails) == nullptr) return nullptr;
  undo.Built([](QelContact* c) { QelVector_QelContactTypedValueDestruct(&c->emails); });
  if (QelVector_QelContactTypedValueConstructCopy(&contact->telephones, &other->telephones) == nullptr) return nullptr;
  undo.Built([](QelContact* c) { QelVector_QelContactTypedValueDestruct(&c->telephones); });
  if (QelVector_QelStringConstructCopy(&contact->groups, &other->groups) == nullptr) return nullptr;
  undo.Built([](QelContact* c) { QelVector_QelStringDestruct(&c->groups); });
  if (QelList_QelContactResourcePresenceConstructCopy(&contact->presences, &other->presences) == nullptr) {
    return nullptr;
  }
  undo.Built([](QelContact* c) { QelList_QelContactResourcePresenceDestruct(&c->presences); });
  if (QelContactPresenceConstructCopy(&contact->presence, &other->presence) == nullptr) return nullptr;
  undo.Built([](QelContact* c) { QelContactPresenceDestruct(&c->presence); });
  contact->publicationState = other->publicationState;
  contact->subscriptionState = other->subscriptionState;
  contact->hasPublicationState = other->hasPublicationState;
  contact->hasSubscriptionState = other->hasSubscriptionState;
  contact->publicationStateTentative = other->publicationStateTentative;
  if (QelStringConstructCopy(&contact->photo, &other->photo) == nullptr) return nullptr;
  contact->allocator = other->allocator;
  return undo.Commit();
}

QelContact* QelContactAssign(QelContact* contact, const QelContact* other) {
  if (contact == other) return contact;
  if (QelStringAssign(&contact->id, &other->id) == nullptr ||
      QelStringAssign(&contact->name, &other->name) == nullptr ||
      QelStringAssign(&contact->handle, &other->handle) == nullptr ||
      QelStringAssign(&contact->nickname, &other->nickname) == nullptr ||
      QelVector_QelContactTypedValueAssign(&contact->emails, &other->emails) == nullptr ||
      QelVector_QelContactTypedValueAssign(&contact->telephones, &other->telephones) == nullptr ||
      QelVector_QelStringAssign(&contact->groups, &other->groups) == nullptr ||
      QelList_QelContactResourcePresenceAssign(&contact->presences, &other->presences) == nullptr) {
    return nullptr;
  }
  contact->publicationState = other->publicationState;
  contact->subscriptionState = other->subscriptionState;
  contact->hasPublicationState = other->hasPublicationState;
  contact->hasSubscriptionState = other->hasSubscriptionState;
  contact->publicationStateTentative = other->publicationStateTentative;
  return QelStringAssign(&contact->photo, &other->photo) != nullptr ? contact : nullptr;
}

void QelContactDestruct(QelContact* contact) {
  QelStringDestruct(&contact->photo);
  QelContactPresenceDestruct(&contact->presence);
  QelList_QelContactResourcePresenceDestruct(&contact->presences);
  QelVector_QelStringDestruct(&contact->groups);
  QelVector_QelContactTypedValueDestruct(&contact->telephones);
  QelVector_QelContactTypedValueDestruct(&contact->emails);
  QelStringDestruct(&contact->nickname);
  QelStringDestruct(&contact->handle);
  QelStringDestruct(&contact->name);
  QelStringDestruct(&contact->id);
}

const QelString* QelContactGetDisplayName(const QelContact* contact) {
  if (!QelStringIsEmpty(&contact->handle)) return &contact->handle;
  if (!QelStringIsEmpty(&contact->nickname)) return &contact->nickname;
  if (!QelStringIsEmpty(&contact->name)) return &contact->name;
  return &contact->id;
}

const char* QelContactGetDisplayNameCStr(const QelContact* contact) {
  return QelStringCStr(QelContactGetDisplayName(contact));
}

void QelContactRemoveGroup(QelContact* contact, const QelString* group) {
  QelVector_QelStringRemove(&contact->groups, group);
}

QEL_RECORD_ELEMENT(QelContact)
QEL_VECTOR_DEFINE(QelContact)
