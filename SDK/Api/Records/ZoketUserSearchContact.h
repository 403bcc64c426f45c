// ZoketUserSearchContact: one user found by a directory search, with the
// identity and directory fields of a contact but no presence or subscription
// states, and its JSON form (the page knows it as the contact information
// form, "ZoketContactInfo"). Ownership and failures as for ZoketContact.
#pragma once

#include "Api/Records/ZoketRecordSet.h"
#include "Json/QelJsonValue.h"
#include "Model/QelContact.h"
#include "Os/QelOrdered.h"
#include "Os/QelStringVector.h"
#include "Os/QelTime.h"
#include "Os/QelVector.h"

struct ZoketUserSearchContactEntry {
  QelString value;
  QelVector_QelString types;
};

ZoketUserSearchContactEntry* ZoketUserSearchContactEntryConstruct(ZoketUserSearchContactEntry* entry,
                                                                  const QelString* value,
                                                                  const QelVector_QelString* types);
ZoketUserSearchContactEntry* ZoketUserSearchContactEntryConstructCopy(ZoketUserSearchContactEntry* entry,
                                                                      const ZoketUserSearchContactEntry* source);
ZoketUserSearchContactEntry* ZoketUserSearchContactEntryAssign(ZoketUserSearchContactEntry* entry,
                                                               const ZoketUserSearchContactEntry* source);
void ZoketUserSearchContactEntryDestruct(ZoketUserSearchContactEntry* entry);

QEL_VECTOR_DECLARE(ZoketUserSearchContactEntry)

struct ZoketUserSearchContact {
  QelString id;  // never empty
  QelString name;
  QelString handle;
  QelString nickname;
  QelVector_ZoketUserSearchContactEntry emails;
  QelVector_ZoketUserSearchContactEntry telephones;
  QelVector_QelString groups;
  QelString photo;
  QelTime timestamp;  // of the directory record; QEL_TIME_INFINITE without one
};

// Null for an empty id, before anything is built; everything else empty and
// bound to `allocator`, the timestamp QEL_TIME_INFINITE.
ZoketUserSearchContact* ZoketUserSearchContactConstruct(ZoketUserSearchContact* contact, const QelString* id,
                                                        QelAllocator* allocator);
// Names, entries, groups, photo and the time of the current presence.
ZoketUserSearchContact* ZoketUserSearchContactConstructFromQelContact(ZoketUserSearchContact* contact,
                                                                      const QelContact* source,
                                                                      QelAllocator* allocator);
ZoketUserSearchContact* ZoketUserSearchContactConstructCopy(ZoketUserSearchContact* contact,
                                                            const ZoketUserSearchContact* source);
ZoketUserSearchContact* ZoketUserSearchContactAssign(ZoketUserSearchContact* contact,
                                                     const ZoketUserSearchContact* source);
void ZoketUserSearchContactDestruct(ZoketUserSearchContact* contact);

QEL_VECTOR_DECLARE(ZoketUserSearchContact)
// Ordered by id, as the roster.
QEL_ORDERED_SET_DECLARE(ZoketUserSearchContact)
ZOKET_RECORD_SET_NAMES(ZoketUserSearchContact)

// Sets "emails", "groups", "handle", "id", "name", "nickname", "photo",
// "telephones" and "timestamp" in that order.
QelJson* ZoketContactInfoToJson(const ZoketUserSearchContact* contact, QelJson* object, QelAllocator* allocator);
// As ZoketContactWriteJson, for this form.
QelBool ZoketContactInfoWriteJson(const ZoketUserSearchContact* contact, QelString* output);
// As ZoketContactFromJson, without the states.
ZoketUserSearchContact* ZoketContactInfoFromJson(ZoketUserSearchContact* contact, const QelJson* value,
                                                 QelAllocator* allocator);
