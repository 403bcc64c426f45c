// ZoketContact: one user as the application sees it (a roster entry, the
// result of a contact look-up, the inviting user, a participant's user), with
// its addresses, groups, presence and both roster subscription states, the
// roster set keyed by id, and its JSON form. A contact owns every string and
// list; construction and copies that cannot get memory release what they
// built and return null.
#pragma once

#include "Api/Records/ZoketRecordSet.h"
#include "Json/QelJsonValue.h"
#include "Model/QelContact.h"
#include "Os/QelOrdered.h"
#include "Os/QelStringVector.h"
#include "Os/QelTime.h"
#include "Os/QelVector.h"

// The data model's presence states, unchanged.
enum ZoketContactPresenceState : QelInt {
  ZOKET_CONTACTPRESENCESTATE_Unavailable = 0,
  ZOKET_CONTACTPRESENCESTATE_DoNotDisturb = 1,
  ZOKET_CONTACTPRESENCESTATE_ExtendedAway = 2,
  ZOKET_CONTACTPRESENCESTATE_Away = 3,
  ZOKET_CONTACTPRESENCESTATE_Available = 4,
  ZOKET_CONTACTPRESENCESTATE_InterestedInChat = 5,
};

// The data model's subscription states shifted up by one: Unavailable means
// the data model holds no state for that direction.
enum ZoketContactSubscriptionState : QelInt {
  ZOKET_CONTACTSUBSCRIPTIONSTATE_Unavailable = 0,
  ZOKET_CONTACTSUBSCRIPTIONSTATE_NotSubscribed = 1,
  ZOKET_CONTACTSUBSCRIPTIONSTATE_Preapproved = 2,
  ZOKET_CONTACTSUBSCRIPTIONSTATE_AwaitingApproval = 3,
  ZOKET_CONTACTSUBSCRIPTIONSTATE_Subscribed = 4,
};

// One e-mail address or telephone number with its type labels.
struct ZoketContactEntry {
  QelString value;
  QelVector_QelString types;
};

ZoketContactEntry* ZoketContactEntryConstruct(ZoketContactEntry* entry, const QelString* value,
                                              const QelVector_QelString* types);
ZoketContactEntry* ZoketContactEntryConstructCopy(ZoketContactEntry* entry, const ZoketContactEntry* source);
ZoketContactEntry* ZoketContactEntryAssign(ZoketContactEntry* entry, const ZoketContactEntry* source);
void ZoketContactEntryDestruct(ZoketContactEntry* entry);

QEL_VECTOR_DECLARE(ZoketContactEntry)

struct ZoketContact {
  QelString id;  // never empty
  QelString name;
  QelString handle;
  QelString nickname;
  QelVector_ZoketContactEntry emails;
  QelVector_ZoketContactEntry telephones;
  QelVector_QelString groups;
  ZoketContactPresenceState presenceState;
  QelString presenceStatus;
  ZoketContactSubscriptionState publicationState;
  ZoketContactSubscriptionState subscriptionState;
  QelString photo;
  QelTime timestamp;  // of the current presence; QEL_TIME_INFINITE without one
};

// Null for an empty id, before anything is built. Everything else empty and
// bound to `allocator`, presence and both states Unavailable, the timestamp
// QEL_TIME_INFINITE (the contact has no presence time).
ZoketContact* ZoketContactConstruct(ZoketContact* contact, const QelString* id, QelAllocator* allocator);
// Names, entries (an entry that cannot be built is left out), groups, the
// current presence, both states and the presence time; strings and lists
// bound to `allocator`.
ZoketContact* ZoketContactConstructFromQelContact(ZoketContact* contact, const QelContact* source,
                                                  QelAllocator* allocator);
ZoketContact* ZoketContactConstructCopy(ZoketContact* contact, const ZoketContact* source);
// Null when memory is refused; the contact then holds some of source's fields.
ZoketContact* ZoketContactAssign(ZoketContact* contact, const ZoketContact* source);
void ZoketContactDestruct(ZoketContact* contact);

QEL_VECTOR_DECLARE(ZoketContact)

// The roster: contacts ordered by id (bytes unsigned, then the shorter
// first), each id once; inserting a known id keeps the stored contact. Keys
// are contacts, of which only the id is read.
QEL_ORDERED_SET_DECLARE(ZoketContact)
ZOKET_RECORD_SET_NAMES(ZoketContact)

const char* ZoketContactPresenceStateGetName(ZoketContactPresenceState state);
const char* ZoketContactSubscriptionStateGetName(ZoketContactSubscriptionState state);

// Sets "emails", "groups", "handle", "id", "name", "nickname", "photo",
// "presenceState", "presenceStatus", "publicationState", "subscriptionState",
// "telephones" and "timestamp" in that order (an entry: "types" then
// "value"); a state without a name is left out. Arrays and nested objects
// use `allocator`.
QelJson* ZoketContactToJson(const ZoketContact* contact, QelJson* object, QelAllocator* allocator);
// Appends the form as text, byte for byte what ZoketContactToJson and
// QelJsonSerialize write, without the tree. False, with the output as it
// was, when the output cannot grow.
QelBool ZoketContactWriteJson(const ZoketContact* contact, QelString* output);
// Constructs the contact from any JSON value: a member of the wrong kind
// reads as absent, a number member that is no number as 0, states match their
// names ignoring ASCII case; whatever is absent or unmatched keeps the
// default of ZoketContactConstruct (with an empty id). Always returns the contact.
ZoketContact* ZoketContactFromJson(ZoketContact* contact, const QelJson* value, QelAllocator* allocator);
