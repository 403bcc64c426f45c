#include "Api/Records/ZoketUserSearchContact.h"

#include "Api/Records/Private/ZoketContactFields.h"
#include "Api/Records/Private/ZoketRecordElement.h"
#include "Os/QelOrderedDefine.h"
#include "Os/QelVectorDefine.h"

ZoketUserSearchContactEntry* ZoketUserSearchContactEntryConstruct(ZoketUserSearchContactEntry* entry,
                                                                  const QelString* value,
                                                                  const QelVector_QelString* types) {
  return zoket::contact::EntryConstruct(entry, value, types);
}

ZoketUserSearchContactEntry* ZoketUserSearchContactEntryConstructCopy(ZoketUserSearchContactEntry* entry,
                                                                      const ZoketUserSearchContactEntry* source) {
  return zoket::contact::EntryConstruct(entry, &source->value, &source->types);
}

ZoketUserSearchContactEntry* ZoketUserSearchContactEntryAssign(ZoketUserSearchContactEntry* entry,
                                                               const ZoketUserSearchContactEntry* source) {
  return entry == source ? entry : zoket::contact::EntryAssign(entry, &source->value, &source->types);
}

void ZoketUserSearchContactEntryDestruct(ZoketUserSearchContactEntry* entry) { zoket::contact::EntryDestruct(entry); }

QEL_RECORD_ELEMENT(ZoketUserSearchContactEntry)
QEL_VECTOR_DEFINE(ZoketUserSearchContactEntry)

ZoketUserSearchContact* ZoketUserSearchContactConstruct(ZoketUserSearchContact* contact, const QelString* id,
                                                        QelAllocator* allocator) {
  if (id == nullptr || QelStringIsEmpty(id)) return nullptr;
  zoket::contact::Empty(contact, allocator);
  if (QelStringAssign(&contact->id, id) != nullptr) return contact;
  ZoketUserSearchContactDestruct(contact);
  return nullptr;
}

ZoketUserSearchContact* ZoketUserSearchContactConstructFromQelContact(ZoketUserSearchContact* contact,
                                                                      const QelContact* source,
                                                                      QelAllocator* allocator) {
  zoket::contact::Empty(contact, allocator);
  if (zoket::contact::FillFromQelContact(contact, source, QelVector_ZoketUserSearchContactEntryPushBack) != nullptr)
    return contact;
  ZoketUserSearchContactDestruct(contact);
  return nullptr;
}

ZoketUserSearchContact* ZoketUserSearchContactConstructCopy(ZoketUserSearchContact* contact,
                                                            const ZoketUserSearchContact* source) {
  zoket::contact::Empty(contact, nullptr);
  zoket::contact::BindLike(contact, source);
  if (ZoketUserSearchContactAssign(contact, source) != nullptr) return contact;
  ZoketUserSearchContactDestruct(contact);
  return nullptr;
}

ZoketUserSearchContact* ZoketUserSearchContactAssign(ZoketUserSearchContact* contact,
                                                     const ZoketUserSearchContact* source) {
  if (contact == source) return contact;
  return zoket::contact::AssignIdentity(contact, source, QelVector_ZoketUserSearchContactEntryAssign);
}

void ZoketUserSearchContactDestruct(ZoketUserSearchContact* contact) {
  zoket::contact::DestructIdentity(contact, QelVector_ZoketUserSearchContactEntryDestruct);
}

template <>
struct qel::ElementTraits<ZoketUserSearchContact> : ZOKET_RECORD_ELEMENT_TRAITS(ZoketUserSearchContact) {
  static int Compare(const ZoketUserSearchContact* a, const ZoketUserSearchContact* b) {
    return QelStringCompare(&a->id, &b->id);
  }
};

QEL_VECTOR_DEFINE(ZoketUserSearchContact)
QEL_ORDERED_SET_DEFINE(ZoketUserSearchContact)

QelJson* ZoketContactInfoToJson(const ZoketUserSearchContact* contact, QelJson* object, QelAllocator* allocator) {
  zoket::contact::WriteHead<ZoketUserSearchContact, ZoketUserSearchContactEntry>(contact, object, allocator);
  zoket::contact::WriteTail<ZoketUserSearchContact, ZoketUserSearchContactEntry>(contact, object, allocator);
  return object;
}

ZoketUserSearchContact* ZoketContactInfoFromJson(ZoketUserSearchContact* contact, const QelJson* value,
                                                 QelAllocator* allocator) {
  zoket::contact::Empty(contact, allocator);
  if (QelJsonIsObject(value))
    zoket::contact::ReadIdentity(contact, value, QelVector_ZoketUserSearchContactEntryPushBack,
                                 ZoketUserSearchContactEntryDestruct, allocator);
  return contact;
}
