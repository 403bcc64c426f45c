// A contact: one user as the signed-in user sees it (roster entry, directory
// entry, message sender, remote participant), with its addresses, groups and
// the presence of each of its connected resources.
#pragma once

#include "Model/QelContactPresence.h"
#include "Os/QelStringVector.h"
#include "Os/QelVector.h"

// Used for both directions of presence subscription.
enum QelContactSubscriptionState : QelInt {
  QEL_CONTACTSUBSCRIPTIONSTATE_NotSubscribed = 0,
  QEL_CONTACTSUBSCRIPTIONSTATE_Preapproved = 1,
  QEL_CONTACTSUBSCRIPTIONSTATE_AwaitingApproval = 2,
  QEL_CONTACTSUBSCRIPTIONSTATE_Subscribed = 3,
};

// One e-mail address or telephone number with its kind words (home, work...).
struct QelContactTypedValue {
  QelString value;
  QelVector_QelString types;
};

// Null value means empty; types are copied (null: none).
QelContactTypedValue* QelContactTypedValueConstruct(QelContactTypedValue* entry, const char* value,
                                                    const QelVector_QelString* types, QelAllocator* allocator);
QelContactTypedValue* QelContactTypedValueConstructCopy(QelContactTypedValue* entry, const QelContactTypedValue* other);
QelContactTypedValue* QelContactTypedValueAssign(QelContactTypedValue* entry, const QelContactTypedValue* other);
void QelContactTypedValueDestruct(QelContactTypedValue* entry);

QEL_VECTOR_DECLARE(QelContactTypedValue)

struct QelContact {
  QelString id;  // the user address; never empty
  QelString name;
  QelString handle;  // the name the user gave the contact in the roster
  QelString nickname;
  QelVector_QelContactTypedValue emails;
  QelVector_QelContactTypedValue telephones;
  QelVector_QelString groups;
  QelList_QelContactResourcePresence presences;   // one per resource, best first
  QelContactPresence presence;                    // reported while no resource presence is known
  QelContactSubscriptionState publicationState;   // may the contact see the user's presence
  QelContactSubscriptionState subscriptionState;  // does the user see the contact's presence
  QelBool hasPublicationState;
  QelBool hasSubscriptionState;
  QelBool publicationStateTentative;  // assumed from the roster alone
  QelString photo;                    // a data: URI or the photo's external URI; may be empty
  QelAllocator* allocator;
};

// Null for an empty id. Every other member empty, the fallback presence
// unavailable with an empty status, both states unknown.
QelContact* QelContactConstruct(QelContact* contact, const QelString* id, QelAllocator* allocator);
QelContact* QelContactConstructCopy(QelContact* contact, const QelContact* other);
// Null at the first member that fails (the members before it keep their new values).
QelContact* QelContactAssign(QelContact* contact, const QelContact* other);
void QelContactDestruct(QelContact* contact);

// The first non-empty of handle, nickname, name and id.
const QelString* QelContactGetDisplayName(const QelContact* contact);
const char* QelContactGetDisplayNameCStr(const QelContact* contact);
// Removes the first group equal to group, if any.
void QelContactRemoveGroup(QelContact* contact, const QelString* group);

// Replaces the resource's entry by a new one, placed by rank. A null time is
// the current wall-clock time. False when the entry could not be built (the
// contact is then unchanged) or linked (the resource then has no entry).
QelBool QelContactSetResourcePresence(QelContact* contact, const QelString* resource,
                                      const QelContactPresence* presence, const QelTime* time);
// Inserts every entry of source's list into target's, then gives source the
// merged list too. False when an entry or the final copy failed.
QelBool QelContactMergePresences(QelContact* target, QelContact* source);
// The best resource's presence, or the fallback when none is known.
const QelContactPresence* QelContactGetPresence(const QelContact* contact);
// The best resource, or null when none is known.
const QelString* QelContactGetPresenceResource(const QelContact* contact);
// The best resource's time, or QEL_TIME_INFINITE when none is known.
QelTime QelContactGetPresenceTime(const QelContact* contact);

QEL_VECTOR_DECLARE(QelContact)
