// The contact forms written straight as text, byte for byte what the tree
// forms and QelJsonSerialize give: a roster of thousands and a page of
// directory results are sent whole, and building their trees costs several
// times the writing.
#include "Api/Records/Private/ZoketRecordText.h"
#include "Api/Records/ZoketContact.h"
#include "Api/Records/ZoketUserSearchContact.h"

#include <array>
#include <iterator>
#include <string>

namespace {

using zoket::records::JsonTextOutput;
using zoket::records::KeptOrder;
using zoket::records::kMaxOrderedNames;

// The members of both contact forms; the contact's form sets all of them in
// this order, which its names follow.
enum ContactTextMember : QelUint8 {
  kContactTextEmails,
  kContactTextGroups,
  kContactTextHandle,
  kContactTextId,
  kContactTextName,
  kContactTextNickname,
  kContactTextPhoto,
  kContactTextPresenceState,
  kContactTextPresenceStatus,
  kContactTextPublicationState,
  kContactTextSubscriptionState,
  kContactTextTelephones,
  kContactTextTimestamp,
};

constexpr const char* kContactTextNames[] = {
    "emails",
    "groups",
    "handle",
    "id",
    "name",
    "nickname",
    "photo",
    "presenceState",
    "presenceStatus",
    "publicationState",
    "subscriptionState",
    "telephones",
    "timestamp",
};

// The directory contact's form has no presence and no states.
constexpr const char* kContactTextInfoNames[] = {"emails",   "groups", "handle",     "id",       "name",
                                                 "nickname", "photo",  "telephones", "timestamp"};
constexpr ContactTextMember kContactTextInfoMembers[] = {
    kContactTextEmails,   kContactTextGroups, kContactTextHandle,     kContactTextId,       kContactTextName,
    kContactTextNickname, kContactTextPhoto,  kContactTextTelephones, kContactTextTimestamp};

constexpr const char* kContactTextEntryNames[] = {"types", "value"};

// The names' lengths, counted once: thousands of forms write them.
template <QelSizeT N>
constexpr std::array<QelSizeT, N> ContactTextLengths(const char* const (&names)[N]) {
  std::array<QelSizeT, N> lengths{};
  for (QelSizeT i = 0; i < N; ++i) lengths[i] = std::char_traits<char>::length(names[i]);
  return lengths;
}

constexpr auto kContactTextNameLengths = ContactTextLengths(kContactTextNames);
constexpr auto kContactTextInfoNameLengths = ContactTextLengths(kContactTextInfoNames);

KeptOrder contactTextOrder;
KeptOrder contactTextInfoOrder;
KeptOrder contactTextEntryOrder;

template <QelSizeT N>
const QelUint8* ContactTextOrder(KeptOrder& kept, const char* const (&names)[N], QelAllocator* allocator,
                                 QelUint8 (&learned)[kMaxOrderedNames]) {
  QelSizeT count = 0;
  return kept.Use(
      [&](QelUint8* order, QelSizeT* learnedCount) {
        *learnedCount = N;
        return zoket::records::LearnNameOrder(names, N, allocator, order);
      },
      learned, &count);
}

bool ContactTextStrings(JsonTextOutput& out, const QelVector_QelString* list) {
  if (!out.Char('[')) return false;
  for (const QelString* text = list->begin; text != list->end; ++text)
    if ((text != list->begin && !out.Char(',')) || !out.Text(QelStringCStr(text))) return false;
  return out.Char(']');
}

template <class Entry>
bool ContactTextEntries(JsonTextOutput& out, const Entry* begin, const Entry* end) {
  if (!out.Char('[')) return false;
  QelUint8 learned[kMaxOrderedNames];
  const QelUint8* order =
      begin != end ? ContactTextOrder(contactTextEntryOrder, kContactTextEntryNames, out.output()->allocator, learned)
                   : nullptr;
  for (const Entry* entry = begin; entry != end; ++entry) {
    if (order == nullptr || (entry != begin && !out.Char(',')) || !out.Char('{')) return false;
    for (QelSizeT i = 0; i < std::size(kContactTextEntryNames); ++i) {
      if ((i != 0 && !out.Char(',')) || !out.Name(kContactTextEntryNames[order[i]])) return false;
      if (!(order[i] == 0 ? ContactTextStrings(out, &entry->types) : out.Text(QelStringCStr(&entry->value))))
        return false;
    }
    if (!out.Char('}')) return false;
  }
  return out.Char(']');
}

// A member both forms have.
template <class Contact>
bool ContactTextIdentity(JsonTextOutput& out, const Contact* contact, ContactTextMember member) {
  switch (member) {
    case kContactTextEmails: return ContactTextEntries(out, contact->emails.begin, contact->emails.end);
    case kContactTextGroups: return ContactTextStrings(out, &contact->groups);
    case kContactTextHandle: return out.Text(QelStringCStr(&contact->handle));
    case kContactTextId: return out.Text(QelStringCStr(&contact->id));
    case kContactTextName: return out.Text(QelStringCStr(&contact->name));
    case kContactTextNickname: return out.Text(QelStringCStr(&contact->nickname));
    case kContactTextPhoto: return out.Text(QelStringCStr(&contact->photo));
    case kContactTextTelephones: return ContactTextEntries(out, contact->telephones.begin, contact->telephones.end);
    case kContactTextTimestamp: return out.Unsigned(static_cast<QelUint64>(contact->timestamp));
    default: return false;
  }
}

bool ContactTextMemberOf(JsonTextOutput& out, const ZoketContact* contact, ContactTextMember member) {
  switch (member) {
    case kContactTextPresenceState: return out.Text(ZoketContactPresenceStateGetName(contact->presenceState));
    case kContactTextPresenceStatus: return out.Text(QelStringCStr(&contact->presenceStatus));
    case kContactTextPublicationState: return out.Text(ZoketContactSubscriptionStateGetName(contact->publicationState));
    case kContactTextSubscriptionState:
      return out.Text(ZoketContactSubscriptionStateGetName(contact->subscriptionState));
    default: return ContactTextIdentity(out, contact, member);
  }
}

bool ContactTextMemberOf(JsonTextOutput& out, const ZoketUserSearchContact* contact, ContactTextMember member) {
  return ContactTextIdentity(out, contact, member);
}

// Writes the members named `names` in the written order kept in `kept`;
// `member(i)` is the member named names[i].
template <class Contact, QelSizeT N, class Members>
bool ContactTextObject(JsonTextOutput& out, const Contact* contact, KeptOrder& kept, const char* const (&names)[N],
                       const std::array<QelSizeT, N>& lengths, Members member) {
  QelUint8 learned[kMaxOrderedNames];
  const QelUint8* order = ContactTextOrder(kept, names, out.output()->allocator, learned);
  if (order == nullptr || !out.Char('{')) return false;
  for (QelSizeT i = 0; i < N; ++i) {
    if ((i != 0 && !out.Char(',')) || !out.Name(names[order[i]], lengths[order[i]]) ||
        !ContactTextMemberOf(out, contact, member(order[i])))
      return false;
  }
  return out.Char('}');
}

// A state without a name leaves its member out, and a member set fewer can
// reorder the others: such a contact is written through its tree form.
bool ContactTextThroughTree(const ZoketContact* contact, QelString* output) {
  QelJson form;
  if (QelJsonConstructObject(&form, output->allocator) == nullptr) return false;
  const bool written =
      ZoketContactToJson(contact, &form, output->allocator) != nullptr && QelJsonSerialize(&form, output);
  QelJsonDestruct(&form);
  return written;
}

}  // namespace

QelBool ZoketContactWriteJson(const ZoketContact* contact, QelString* output) {
  if (ZoketContactPresenceStateGetName(contact->presenceState) == nullptr ||
      ZoketContactSubscriptionStateGetName(contact->publicationState) == nullptr ||
      ZoketContactSubscriptionStateGetName(contact->subscriptionState) == nullptr)
    return ContactTextThroughTree(contact, output);
  JsonTextOutput out(output);
  return out.Finish(ContactTextObject(out, contact, contactTextOrder, kContactTextNames, kContactTextNameLengths,
                                      [](QelUint8 i) { return static_cast<ContactTextMember>(i); }));
}

QelBool ZoketContactInfoWriteJson(const ZoketUserSearchContact* contact, QelString* output) {
  JsonTextOutput out(output);
  return out.Finish(ContactTextObject(out, contact, contactTextInfoOrder, kContactTextInfoNames,
                                      kContactTextInfoNameLengths,
                                      [](QelUint8 i) { return kContactTextInfoMembers[i]; }));
}
