// What the roster contact and the directory search contact share: the typed
// entries (an address or number with its labels) and the identity fields,
// with their copies and the members of their JSON forms. Both records keep
// these fields under the same names, so one template serves the two.
//
// Copies build every member empty, bound to the allocator of the member they
// copy, and then assign it: a refusal anywhere releases the whole record.
#pragma once

#include "Api/Records/Private/ZoketJsonForm.h"
#include "Model/QelContact.h"
#include "Os/QelStringVector.h"
#include "Os/QelTime.h"

namespace zoket::contact {

template <class Entry>
void EntryEmpty(Entry* entry, QelAllocator* stringAllocator, QelAllocator* listAllocator) {
  QelStringConstructDefault(&entry->value, stringAllocator);
  QelVector_QelStringConstructDefault(&entry->types, listAllocator);
}

template <class Entry>
void EntryDestruct(Entry* entry) {
  QelVector_QelStringDestruct(&entry->types);
  QelStringDestruct(&entry->value);
}

template <class Entry>
Entry* EntryAssign(Entry* entry, const QelString* value, const QelVector_QelString* types) {
  if (QelStringAssign(&entry->value, value) == nullptr) return nullptr;
  return QelVector_QelStringAssign(&entry->types, types) != nullptr ? entry : nullptr;
}

template <class Entry>
Entry* EntryConstruct(Entry* entry, const QelString* value, const QelVector_QelString* types) {
  EntryEmpty(entry, value->allocator, types->allocator);
  if (EntryAssign(entry, value, types) != nullptr) return entry;
  EntryDestruct(entry);
  return nullptr;
}

template <class Entry>
void WriteEntry(const Entry* entry, QelJson* object, QelAllocator* allocator) {
  form::WriteStrings(object, "types", &entry->types, allocator);
  QelJsonObjectSetString(object, "value", QelStringCStr(&entry->value));
}

template <class Entry>
Entry* ReadEntry(Entry* entry, const QelJson* value, QelAllocator* allocator) {
  EntryEmpty(entry, allocator, allocator);
  form::ReadStrings(value, "types", &entry->types);
  form::ReadString(value, "value", &entry->value);
  return entry;
}

// The strings of the identity fields, in declaration order.
template <class Contact>
constexpr QelString Contact::*kIdentityStrings[] = {&Contact::id, &Contact::name, &Contact::handle, &Contact::nickname};

// Every field empty and bound to `allocator`; the timestamp unknown.
template <class Contact>
void Empty(Contact* contact, QelAllocator* allocator) {
  for (QelString Contact::*field : kIdentityStrings<Contact>) QelStringConstructDefault(&(contact->*field), allocator);
  contact->emails = {allocator, nullptr, nullptr, nullptr};
  contact->telephones = {allocator, nullptr, nullptr, nullptr};
  QelVector_QelStringConstructDefault(&contact->groups, allocator);
  QelStringConstructDefault(&contact->photo, allocator);
  contact->timestamp = QEL_TIME_INFINITE;
}

// Rebinds the members of an empty contact to the allocators of `like`'s, so
// that a copy keeps the allocator of every member it copies.
template <class Contact>
void BindLike(Contact* contact, const Contact* like) {
  for (QelString Contact::*field : kIdentityStrings<Contact>) (contact->*field).allocator = (like->*field).allocator;
  contact->emails.allocator = like->emails.allocator;
  contact->telephones.allocator = like->telephones.allocator;
  contact->groups.allocator = like->groups.allocator;
  contact->photo.allocator = like->photo.allocator;
}

template <class Contact, class EntryVector>
Contact* AssignIdentity(Contact* contact, const Contact* source,
                        EntryVector* (*assignEntries)(EntryVector*, const EntryVector*)) {
  for (QelString Contact::*field : kIdentityStrings<Contact>)
    if (QelStringAssign(&(contact->*field), &(source->*field)) == nullptr) return nullptr;
  if (assignEntries(&contact->emails, &source->emails) == nullptr ||
      assignEntries(&contact->telephones, &source->telephones) == nullptr ||
      QelVector_QelStringAssign(&contact->groups, &source->groups) == nullptr ||
      QelStringAssign(&contact->photo, &source->photo) == nullptr)
    return nullptr;
  contact->timestamp = source->timestamp;
  return contact;
}

template <class Contact, class EntryVector>
void DestructIdentity(Contact* contact, void (*destructEntries)(EntryVector*)) {
  QelStringDestruct(&contact->photo);
  QelVector_QelStringDestruct(&contact->groups);
  destructEntries(&contact->telephones);
  destructEntries(&contact->emails);
  for (QelString Contact::*field : kIdentityStrings<Contact>) QelStringDestruct(&(contact->*field));
}

// The data model's entries, each built and appended in order; an entry that
// cannot be built or appended is left out.
template <class Entry, class EntryVector>
void AppendEntries(EntryVector* list, const QelVector_QelContactTypedValue* source,
                   QelBool (*pushBack)(EntryVector*, const Entry*)) {
  for (const QelContactTypedValue* typed = source->begin; typed != source->end; ++typed) {
    Entry entry;
    if (EntryConstruct(&entry, &typed->value, &typed->types) == nullptr) continue;
    pushBack(list, &entry);
    EntryDestruct(&entry);
  }
}

// Identity, names, entries, groups, photo and the time of the current
// presence, from the data model's contact.
template <class Contact, class Entry, class EntryVector>
Contact* FillFromQelContact(Contact* contact, const QelContact* source,
                            QelBool (*pushBack)(EntryVector*, const Entry*)) {
  const QelString* strings[] = {&source->id, &source->name, &source->handle, &source->nickname};
  for (QelSizeT i = 0; i < 4; ++i)
    if (QelStringAssign(&(contact->*kIdentityStrings<Contact>[i]), strings[i]) == nullptr) return nullptr;
  AppendEntries(&contact->emails, &source->emails, pushBack);
  AppendEntries(&contact->telephones, &source->telephones, pushBack);
  if (QelVector_QelStringAssign(&contact->groups, &source->groups) == nullptr) return nullptr;
  if (QelStringAssign(&contact->photo, &source->photo) == nullptr) return nullptr;
  contact->timestamp = QelContactGetPresenceTime(source);
  return contact;
}

// The members before "presenceState" in name order.
template <class Contact, class Entry>
void WriteHead(const Contact* contact, QelJson* object, QelAllocator* allocator) {
  form::WriteArray(object, "emails", contact->emails.begin, contact->emails.end, WriteEntry<Entry>, allocator);
  form::WriteStrings(object, "groups", &contact->groups, allocator);
  QelJsonObjectSetString(object, "handle", QelStringCStr(&contact->handle));
  QelJsonObjectSetString(object, "id", QelStringCStr(&contact->id));
  QelJsonObjectSetString(object, "name", QelStringCStr(&contact->name));
  QelJsonObjectSetString(object, "nickname", QelStringCStr(&contact->nickname));
  QelJsonObjectSetString(object, "photo", QelStringCStr(&contact->photo));
}

// The members after "subscriptionState" in name order.
template <class Contact, class Entry>
void WriteTail(const Contact* contact, QelJson* object, QelAllocator* allocator) {
  form::WriteArray(object, "telephones", contact->telephones.begin, contact->telephones.end, WriteEntry<Entry>,
                   allocator);
  QelJsonObjectSetUint64(object, "timestamp", static_cast<QelUint64>(contact->timestamp));
}

template <class Contact, class Entry, class EntryVector>
void ReadIdentity(Contact* contact, const QelJson* value, QelBool (*pushBack)(EntryVector*, const Entry*),
                  void (*destructEntry)(Entry*), QelAllocator* allocator) {
  form::ReadArray(value, "emails", &contact->emails, ReadEntry<Entry>, pushBack, destructEntry, allocator);
  form::ReadStrings(value, "groups", &contact->groups);
  form::ReadString(value, "handle", &contact->handle);
  form::ReadString(value, "id", &contact->id);
  form::ReadString(value, "name", &contact->name);
  form::ReadString(value, "nickname", &contact->nickname);
  form::ReadString(value, "photo", &contact->photo);
  form::ReadArray(value, "telephones", &contact->telephones, ReadEntry<Entry>, pushBack, destructEntry, allocator);
  if (QelUint64 time; form::ReadUnsigned(value, "timestamp", &time)) contact->timestamp = static_cast<QelTime>(time);
}

}  // namespace zoket::contact
