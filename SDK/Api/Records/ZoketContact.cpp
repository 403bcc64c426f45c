#include "Api/Records/ZoketContact.h"

#include "Api/Records/Private/ZoketContactFields.h"
#include "Api/Records/Private/ZoketRecordElement.h"
#include "Os/QelOrderedDefine.h"
#include "Os/QelVectorDefine.h"

namespace {

constexpr const char* kContactPresenceStates[] = {
    "ZOKET_CONTACTPRESENCESTATE_Unavailable",  "ZOKET_CONTACTPRESENCESTATE_DoNotDisturb",
    "ZOKET_CONTACTPRESENCESTATE_ExtendedAway", "ZOKET_CONTACTPRESENCESTATE_Away",
    "ZOKET_CONTACTPRESENCESTATE_Available",    "ZOKET_CONTACTPRESENCESTATE_InterestedInChat"};
constexpr const char* kContactSubscriptionStates[] = {
    "ZOKET_CONTACTSUBSCRIPTIONSTATE_Unavailable", "ZOKET_CONTACTSUBSCRIPTIONSTATE_NotSubscribed",
    "ZOKET_CONTACTSUBSCRIPTIONSTATE_Preapproved", "ZOKET_CONTACTSUBSCRIPTIONSTATE_AwaitingApproval",
    "ZOKET_CONTACTSUBSCRIPTIONSTATE_Subscribed"};

// Everything empty and bound to `allocator`, presence and both states Unavailable.
void ContactEmpty(ZoketContact* contact, QelAllocator* allocator) {
  zoket::contact::Empty(contact, allocator);
  contact->presenceState = ZOKET_CONTACTPRESENCESTATE_Unavailable;
  QelStringConstructDefault(&contact->presenceStatus, allocator);
  contact->publicationState = ZOKET_CONTACTSUBSCRIPTIONSTATE_Unavailable;
  contact->subscriptionState = ZOKET_CONTACTSUBSCRIPTIONSTATE_Unavailable;
}

ZoketContactSubscriptionState ContactStateOf(QelBool known, QelContactSubscriptionState state) {
  return known ? static_cast<ZoketContactSubscriptionState>(state + 1) : ZOKET_CONTACTSUBSCRIPTIONSTATE_Unavailable;
}

}  // namespace

ZoketContactEntry* ZoketContactEntryConstruct(ZoketContactEntry* entry, const QelString* value,
                                              const QelVector_QelString* types) {
  return zoket::contact::EntryConstruct(entry, value, types);
}

ZoketContactEntry* ZoketContactEntryConstructCopy(ZoketContactEntry* entry, const ZoketContactEntry* source) {
  return zoket::contact::EntryConstruct(entry, &source->value, &source->types);
}

ZoketContactEntry* ZoketContactEntryAssign(ZoketContactEntry* entry, const ZoketContactEntry* source) {
  return entry == source ? entry : zoket::contact::EntryAssign(entry, &source->value, &source->types);
}

void ZoketContactEntryDestruct(ZoketContactEntry* entry) { zoket::contact::EntryDestruct(entry); }

QEL_RECORD_ELEMENT(ZoketContactEntry)
QEL_VECTOR_DEFINE(ZoketContactEntry)

ZoketContact* ZoketContactConstruct(ZoketContact* contact, const QelString* id, QelAllocator* allocator) {
  if (id == nullptr || QelStringIsEmpty(id)) return nullptr;
  ContactEmpty(contact, allocator);
  if (QelStringAssign(&contact->id, id) != nullptr) return contact;
  ZoketContactDestruct(contact);
  return nullptr;
}

ZoketContact* ZoketContactConstructFromQelContact(ZoketContact* contact, const QelContact* source,
                                                  QelAllocator* allocator) {
  ContactEmpty(contact, allocator);
  const QelContactPresence* presence = QelContactGetPresence(source);
  if (zoket::contact::FillFromQelContact(contact, source, QelVector_ZoketContactEntryPushBack) == nullptr ||
      QelStringAssign(&contact->presenceStatus, &presence->status) == nullptr) {
    ZoketContactDestruct(contact);
    return nullptr;
  }
  contact->presenceState = static_cast<ZoketContactPresenceState>(presence->state);
  contact->publicationState = ContactStateOf(source->hasPublicationState, source->publicationState);
  contact->subscriptionState = ContactStateOf(source->hasSubscriptionState, source->subscriptionState);
  return contact;
}

ZoketContact* ZoketContactConstructCopy(ZoketContact* contact, const ZoketContact* source) {
  ContactEmpty(contact, nullptr);
  zoket::contact::BindLike(contact, source);
  contact->presenceStatus.allocator = source->presenceStatus.allocator;
  if (ZoketContactAssign(contact, source) != nullptr) return contact;
  ZoketContactDestruct(contact);
  return nullptr;
}

ZoketContact* ZoketContactAssign(ZoketContact* contact, const ZoketContact* source) {
  if (contact == source) return contact;
  if (zoket::contact::AssignIdentity(contact, source, QelVector_ZoketContactEntryAssign) == nullptr ||
      QelStringAssign(&contact->presenceStatus, &source->presenceStatus) == nullptr)
    return nullptr;
  contact->presenceState = source->presenceState;
  contact->publicationState = source->publicationState;
  contact->subscriptionState = source->subscriptionState;
  return contact;
}

void ZoketContactDestruct(ZoketContact* contact) {
  QelStringDestruct(&contact->presenceStatus);
  zoket::contact::DestructIdentity(contact, QelVector_ZoketContactEntryDestruct);
}

template <>
struct qel::ElementTraits<ZoketContact> : ZOKET_RECORD_ELEMENT_TRAITS(ZoketContact) {
  // The roster's order: by id alone.
  static int Compare(const ZoketContact* a, const ZoketContact* b) { return QelStringCompare(&a->id, &b->id); }
};

QEL_VECTOR_DEFINE(ZoketContact)
QEL_ORDERED_SET_DEFINE(ZoketContact)

const char* ZoketContactPresenceStateGetName(ZoketContactPresenceState state) {
  return zoket::form::NameOf(kContactPresenceStates, state);
}

const char* ZoketContactSubscriptionStateGetName(ZoketContactSubscriptionState state) {
  return zoket::form::NameOf(kContactSubscriptionStates, state);
}

QelJson* ZoketContactToJson(const ZoketContact* contact, QelJson* object, QelAllocator* allocator) {
  using zoket::form::WriteEnum;
  zoket::contact::WriteHead<ZoketContact, ZoketContactEntry>(contact, object, allocator);
  WriteEnum(object, "presenceState", kContactPresenceStates, contact->presenceState);
  QelJsonObjectSetString(object, "presenceStatus", QelStringCStr(&contact->presenceStatus));
  WriteEnum(object, "publicationState", kContactSubscriptionStates, contact->publicationState);
  WriteEnum(object, "subscriptionState", kContactSubscriptionStates, contact->subscriptionState);
  zoket::contact::WriteTail<ZoketContact, ZoketContactEntry>(contact, object, allocator);
  return object;
}

ZoketContact* ZoketContactFromJson(ZoketContact* contact, const QelJson* value, QelAllocator* allocator) {
  using namespace zoket::form;
  ContactEmpty(contact, allocator);
  if (!QelJsonIsObject(value)) return contact;
  zoket::contact::ReadIdentity(contact, value, QelVector_ZoketContactEntryPushBack, ZoketContactEntryDestruct,
                               allocator);
  ReadEnum(kContactPresenceStates, value, "presenceState", &contact->presenceState);
  ReadString(value, "presenceStatus", &contact->presenceStatus);
  ReadEnum(kContactSubscriptionStates, value, "publicationState", &contact->publicationState);
  ReadEnum(kContactSubscriptionStates, value, "subscriptionState", &contact->subscriptionState);
  return contact;
}
