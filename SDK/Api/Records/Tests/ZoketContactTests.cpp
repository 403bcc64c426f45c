// Contacts and directory search contacts: construction from an id and from
// the data model's contact, copies that release what they built when memory
// is refused, the roster set, and the JSON forms with their readers' rules.
#include "Api/Records/Tests/ZoketFormTestSupport.h"
#include "Api/Records/ZoketContact.h"
#include "Api/Records/ZoketUserSearchContact.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::ForEachRefusal;
using qel::test::RefusingAllocator;
using zoket::test::FormText;
using zoket::test::PlacedOrder;
using zoket::test::ReadText;
using zoket::test::RootKeys;

struct ContactTestString {
  QelString string;
  ContactTestString(const char* text, QelAllocator* allocator) { QelStringConstructCStr(&string, text, allocator); }
  ~ContactTestString() { QelStringDestruct(&string); }
  const QelString* operator&() const { return &string; }
};

// Appends an entry whose labels are `labels`, comma-separated.
template <class Vector, class Entry>
void AddEntry(Vector* list, const char* value, std::string labels, QelAllocator* allocator,
              Entry* (*construct)(Entry*, const QelString*, const QelVector_QelString*),
              QelBool (*pushBack)(Vector*, const Entry*), void (*destruct)(Entry*)) {
  QelVector_QelString types;
  QelVector_QelStringConstructDefault(&types, allocator);
  for (size_t start = 0; !labels.empty() && start <= labels.size();) {
    const size_t end = labels.find(',', start);
    QelVector_QelStringAppendCStr(&types, labels.substr(start, end - start).c_str(), false);
    start = end == std::string::npos ? labels.size() + 1 : end + 1;
  }
  ContactTestString text(value, allocator);
  Entry entry;
  ASSERT_NE(nullptr, construct(&entry, &text, &types));
  ASSERT_TRUE(pushBack(list, &entry));
  destruct(&entry);
  QelVector_QelStringDestruct(&types);
}

void AddEmail(ZoketContact* contact, const char* value, const char* labels, QelAllocator* allocator) {
  AddEntry(&contact->emails, value, labels, allocator, ZoketContactEntryConstruct, QelVector_ZoketContactEntryPushBack,
           ZoketContactEntryDestruct);
}

std::string ContactText(const ZoketContact* contact, QelAllocator* allocator) {
  return FormText([&](QelJson* object) { ZoketContactToJson(contact, object, allocator); }, allocator);
}

TEST(ZoketContact, FromAnIdAlone) {
  CountingAllocator allocator;
  ZoketContact contact;
  const ContactTestString empty("", allocator), id("a", allocator);
  EXPECT_EQ(nullptr, ZoketContactConstruct(&contact, &empty, allocator));
  const size_t blocks = allocator.liveBlocks();
  ASSERT_NE(nullptr, ZoketContactConstruct(&contact, &id, allocator));
  EXPECT_STREQ("a", QelStringCStr(&contact.id));
  EXPECT_EQ(0u, contact.name.length + contact.photo.length + contact.presenceStatus.length);
  EXPECT_EQ(0u, QelVector_ZoketContactEntrySize(&contact.emails) + QelVector_QelStringSize(&contact.groups));
  EXPECT_EQ(ZOKET_CONTACTPRESENCESTATE_Unavailable, contact.presenceState);
  EXPECT_EQ(ZOKET_CONTACTSUBSCRIPTIONSTATE_Unavailable, contact.publicationState);
  EXPECT_EQ(ZOKET_CONTACTSUBSCRIPTIONSTATE_Unavailable, contact.subscriptionState);
  // A contact without a presence has no presence time, never an unset one.
  EXPECT_EQ(QEL_TIME_INFINITE, contact.timestamp);
  ZoketContactDestruct(&contact);
  EXPECT_EQ(blocks, allocator.liveBlocks());

  ZoketUserSearchContact found;
  EXPECT_EQ(nullptr, ZoketUserSearchContactConstruct(&found, &empty, allocator));
  ASSERT_NE(nullptr, ZoketUserSearchContactConstruct(&found, &id, allocator));
  EXPECT_EQ(QEL_TIME_INFINITE, found.timestamp);
  ZoketUserSearchContactDestruct(&found);
}

TEST(ZoketContact, FromTheDataModelsContact) {
  CountingAllocator model, allocator;
  const ContactTestString id("bob@example.org", model), photo("", model);
  QelContact source;
  ASSERT_NE(nullptr, QelContactConstruct(&source, &id, model));
  QelStringAssignCStr(&source.name, "Bob");
  QelVector_QelString types;
  QelVector_QelStringConstructDefault(&types, model);
  QelVector_QelStringAppendCStr(&types, "work", false);
  QelContactTypedValue email;
  QelContactTypedValueConstruct(&email, "bob@work.example", &types, model);
  QelVector_QelContactTypedValuePushBack(&source.emails, &email);
  QelContactTypedValueDestruct(&email);
  QelVector_QelStringDestruct(&types);
  source.hasSubscriptionState = true;
  source.subscriptionState = QEL_CONTACTSUBSCRIPTIONSTATE_NotSubscribed;

  ZoketContact contact;
  ASSERT_NE(nullptr, ZoketContactConstructFromQelContact(&contact, &source, allocator));
  EXPECT_STREQ("Bob", QelStringCStr(&contact.name));
  ASSERT_EQ(1u, QelVector_ZoketContactEntrySize(&contact.emails));
  EXPECT_STREQ("work", QelStringCStr(contact.emails.begin->types.begin));
  EXPECT_EQ(ZOKET_CONTACTPRESENCESTATE_Unavailable, contact.presenceState);
  EXPECT_EQ(0u, contact.presenceStatus.length);
  EXPECT_EQ(ZOKET_CONTACTSUBSCRIPTIONSTATE_NotSubscribed, contact.subscriptionState);
  EXPECT_EQ(ZOKET_CONTACTSUBSCRIPTIONSTATE_Unavailable, contact.publicationState);
  EXPECT_EQ(allocator.get(), contact.photo.allocator);
  EXPECT_EQ(QEL_TIME_INFINITE, contact.timestamp);
  ZoketContactDestruct(&contact);

  const ContactTestString resource("phone", model);
  QelContactPresence away;
  QelContactPresenceConstruct(&away, QEL_CONTACTPRESENCESTATE_Away, "at lunch", model);
  const QelTime when = 1700000000000000000;
  ASSERT_TRUE(QelContactSetResourcePresence(&source, &resource, &away, &when));
  QelContactPresenceDestruct(&away);
  ASSERT_NE(nullptr, ZoketContactConstructFromQelContact(&contact, &source, allocator));
  EXPECT_EQ(ZOKET_CONTACTPRESENCESTATE_Away, contact.presenceState);
  EXPECT_STREQ("at lunch", QelStringCStr(&contact.presenceStatus));
  EXPECT_EQ(when, contact.timestamp);
  ZoketContactDestruct(&contact);
  ZoketUserSearchContact found;
  ASSERT_NE(nullptr, ZoketUserSearchContactConstructFromQelContact(&found, &source, allocator));
  EXPECT_EQ(when, found.timestamp);
  EXPECT_EQ(1u, QelVector_ZoketUserSearchContactEntrySize(&found.emails));
  ZoketUserSearchContactDestruct(&found);

  ForEachRefusal([&](RefusingAllocator& refusing) {
    ZoketContact built;
    if (ZoketContactConstructFromQelContact(&built, &source, refusing) != nullptr) ZoketContactDestruct(&built);
  });
  QelContactDestruct(&source);
}

TEST(ZoketContact, CopiesAndAssignments) {
  CountingAllocator allocator, other;
  const ContactTestString id("carol@example.org", other);
  ZoketContact contact, copy, target;
  ASSERT_NE(nullptr, ZoketContactConstruct(&contact, &id, other));
  AddEmail(&contact, "c@home.example", "home,pref", other);
  AddEmail(&contact, "c@work.example", "work", other);
  AddEntry(&contact.telephones, "+1 555 0100", "", other, ZoketContactEntryConstruct,
           QelVector_ZoketContactEntryPushBack, ZoketContactEntryDestruct);
  contact.timestamp = 42;
  contact.presenceState = ZOKET_CONTACTPRESENCESTATE_Available;
  ASSERT_NE(nullptr, ZoketContactConstructCopy(&copy, &contact));
  EXPECT_EQ(other.get(), copy.id.allocator);
  EXPECT_EQ(ContactText(&contact, allocator), ContactText(&copy, allocator));
  EXPECT_NE(contact.emails.begin, copy.emails.begin);

  const ContactTestString targetId("t", allocator);
  ASSERT_NE(nullptr, ZoketContactConstruct(&target, &targetId, allocator));
  for (int i = 0; i < 3; ++i) AddEmail(&target, "old@example.org", "x", allocator);
  ZoketContact none;
  ASSERT_NE(nullptr, ZoketContactConstruct(&none, &targetId, allocator));
  ASSERT_NE(nullptr, ZoketContactAssign(&target, &none));
  EXPECT_EQ(0u, QelVector_ZoketContactEntrySize(&target.emails));
  ASSERT_NE(nullptr, ZoketContactAssign(&target, &copy));
  ASSERT_NE(nullptr, ZoketContactAssign(&target, &target));
  EXPECT_EQ(ContactText(&contact, allocator), ContactText(&target, allocator));
  ZoketContactDestruct(&none);
  ZoketContactDestruct(&target);
  ZoketContactDestruct(&copy);

  ForEachRefusal([&](RefusingAllocator& refusing) {
    ZoketContact source, again;
    const ContactTestString refusedId("r", refusing);
    if (ZoketContactConstruct(&source, &refusedId, refusing) == nullptr) return;
    if (ZoketContactAssign(&source, &contact) != nullptr && ZoketContactConstructCopy(&again, &source) != nullptr)
      ZoketContactDestruct(&again);
    ZoketContactDestruct(&source);
  });
  ZoketContactDestruct(&contact);
}

// The roster and the directory search keep their contacts in sets keyed by id.
#define CONTACT_TEST_SET(T)                                              \
  struct T##SetOps {                                                     \
    using Record = T;                                                    \
    using Set = QelSet_##T;                                              \
    static constexpr auto Construct = T##Construct;                      \
    static constexpr auto Destruct = T##Destruct;                        \
    static constexpr auto SetConstruct = QelSet_##T##Construct;          \
    static constexpr auto SetDestruct = QelSet_##T##Destruct;            \
    static constexpr auto Insert = QelSet_##T##Insert;                   \
    static constexpr auto EraseKey = QelSet_##T##EraseKey;               \
    static constexpr auto Count = QelSet_##T##Count;                     \
    static constexpr auto FindConst = QelSet_##T##FindConst;             \
    static constexpr auto EqualRangeConst = QelSet_##T##EqualRangeConst; \
    static constexpr auto Begin = QelSet_##T##Begin;                     \
    static constexpr auto End = QelSet_##T##End;                         \
    static constexpr auto Next = QelSet_##T##Next;                       \
    static constexpr auto Front = QelSet_##T##Front;                     \
    static constexpr auto Back = QelSet_##T##Back;                       \
  };
CONTACT_TEST_SET(ZoketContact)
CONTACT_TEST_SET(ZoketUserSearchContact)

template <class Ops>
class ContactSet : public ::testing::Test {};
using ContactSets = ::testing::Types<ZoketContactSetOps, ZoketUserSearchContactSetOps>;
TYPED_TEST_SUITE(ContactSet, ContactSets);

TYPED_TEST(ContactSet, KeepsEachIdOnceInOrder) {
  using Ops = TypeParam;
  CountingAllocator allocator;
  typename Ops::Set set;
  Ops::SetConstruct(&set, allocator);
  EXPECT_EQ(nullptr, Ops::Front(&set));
  const char* ids[] = {"b", "a", "\xC3\xA9", "ab"};
  for (const char* text : ids) {
    const ContactTestString id(text, allocator);
    typename Ops::Record contact;
    Ops::Construct(&contact, &id, allocator);
    EXPECT_TRUE(Ops::Insert(&set, &contact).second);
    Ops::Destruct(&contact);
  }
  const ContactTestString a("a", allocator);
  typename Ops::Record second;
  Ops::Construct(&second, &a, allocator);
  QelStringAssignCStr(&second.name, "second");
  const auto again = Ops::Insert(&set, &second);
  EXPECT_FALSE(again.second);
  EXPECT_STREQ("", QelStringCStr(&again.first->key.name));
  std::string order;
  for (auto* node = Ops::Begin(&set); node != Ops::End(&set); node = Ops::Next(node))
    order += std::string(QelStringCStr(&node->key.id)) + " ";
  EXPECT_EQ("a ab b \xC3\xA9 ", order);
  EXPECT_STREQ("a", QelStringCStr(&Ops::Front(&set)->key.id));
  EXPECT_STREQ("\xC3\xA9", QelStringCStr(&Ops::Back(&set)->key.id));
  const auto range = Ops::EqualRangeConst(&set, &second);
  EXPECT_EQ(range.first, Ops::FindConst(&set, &second));
  EXPECT_STREQ("ab", QelStringCStr(&range.second->key.id));
  EXPECT_EQ(1u, Ops::EraseKey(&set, &second));
  EXPECT_EQ(0u, Ops::EraseKey(&set, &second));
  EXPECT_EQ(0u, Ops::Count(&set, &second));
  const auto absent = Ops::EqualRangeConst(&set, &second);
  EXPECT_EQ(absent.first, absent.second);
  for (const char* text : {"b", "\xC3\xA9", "ab"}) {
    typename Ops::Record key;
    const ContactTestString id(text, allocator);
    Ops::Construct(&key, &id, allocator);
    EXPECT_EQ(1u, Ops::EraseKey(&set, &key));
    Ops::Destruct(&key);
  }
  EXPECT_EQ(Ops::Begin(&set), Ops::End(&set));
  Ops::Destruct(&second);
  Ops::SetDestruct(&set);
}

TEST(ZoketContact, JsonForms) {
  CountingAllocator allocator;
  const ContactTestString id("dave@example.org", allocator);
  ZoketContact contact;
  ZoketContactConstruct(&contact, &id, allocator);
  AddEmail(&contact, "d@example.org", "home,pref", allocator);
  QelVector_QelStringAppendCStr(&contact.groups, "Friends", false);
  contact.presenceState = ZOKET_CONTACTPRESENCESTATE_Away;
  contact.subscriptionState = ZOKET_CONTACTSUBSCRIPTIONSTATE_Subscribed;
  contact.publicationState = static_cast<ZoketContactSubscriptionState>(9);
  contact.timestamp = 1700000000000000000;
  const std::string text = ContactText(&contact, allocator);
  EXPECT_EQ(PlacedOrder({"emails", "groups", "handle", "id", "name", "nickname", "photo", "presenceState",
                         "presenceStatus", "subscriptionState", "telephones", "timestamp"},
                        allocator),
            RootKeys(text));
  EXPECT_NE(std::string::npos, text.find(R"("telephones":[])")) << text;
  EXPECT_NE(std::string::npos, text.find(R"({"types":["home","pref"],"value":"d@example.org"})")) << text;

  ZoketContact back;
  ReadText(
      text, [&](const QelJson* value) { ZoketContactFromJson(&back, value, allocator); }, allocator);
  contact.publicationState = ZOKET_CONTACTSUBSCRIPTIONSTATE_Unavailable;
  EXPECT_EQ(ContactText(&contact, allocator), ContactText(&back, allocator));
  ZoketContactDestruct(&back);

  ZoketUserSearchContact found;
  ZoketUserSearchContactConstruct(&found, &id, allocator);
  QelStringAssignCStr(&found.photo, "data:image/jpeg;base64,abc");
  const std::string info =
      FormText([&](QelJson* object) { ZoketContactInfoToJson(&found, object, allocator); }, allocator);
  EXPECT_EQ(PlacedOrder({"emails", "groups", "handle", "id", "name", "nickname", "photo", "telephones", "timestamp"},
                        allocator),
            RootKeys(info));
  ZoketUserSearchContact foundBack;
  ReadText(
      info, [&](const QelJson* value) { ZoketContactInfoFromJson(&foundBack, value, allocator); }, allocator);
  EXPECT_EQ(info, FormText([&](QelJson* object) { ZoketContactInfoToJson(&foundBack, object, allocator); }, allocator));
  ZoketUserSearchContactDestruct(&foundBack);
  ZoketUserSearchContactDestruct(&found);
  ZoketContactDestruct(&contact);
}

std::string ContactWrittenText(QelString* output) { return std::string(QelStringCStr(output), output->length); }

// The text writers skip the tree; their bytes must be the tree's for any
// contact: strings to escape or cut, entries with and without labels, and
// states without a name, which leave their members out.
TEST(ZoketContact, TextWritersWriteTheTreesBytes) {
  struct Row {
    const char* what;
    void (*adjust)(ZoketContact*, QelAllocator*);
  };
  const Row rows[] = {
      {"an id alone", [](ZoketContact*, QelAllocator*) {}},
      {"every field",
       [](ZoketContact* contact, QelAllocator* allocator) {
         QelStringAssignCStr(&contact->name, "Erin Example");
         QelStringAssignCStr(&contact->handle, "erin");
         QelStringAssignCStr(&contact->nickname, "E");
         QelStringAssignCStr(&contact->photo, "data:image/png;base64,AAAA/+==");
         QelStringAssignCStr(&contact->presenceStatus, "in a call");
         AddEmail(contact, "e@example.org", "home,pref", allocator);
         AddEmail(contact, "e@work.example", "", allocator);
         AddEntry(&contact->telephones, "+1 555 0100", "cell", allocator, ZoketContactEntryConstruct,
                  QelVector_ZoketContactEntryPushBack, ZoketContactEntryDestruct);
         QelVector_QelStringAppendCStr(&contact->groups, "Friends", false);
         QelVector_QelStringAppendCStr(&contact->groups, "Work", false);
         contact->presenceState = ZOKET_CONTACTPRESENCESTATE_InterestedInChat;
         contact->publicationState = ZOKET_CONTACTSUBSCRIPTIONSTATE_Preapproved;
         contact->subscriptionState = ZOKET_CONTACTSUBSCRIPTIONSTATE_Subscribed;
         contact->timestamp = 1700000000000000000;
       }},
      {"quotes, backslashes, slashes and control bytes",
       [](ZoketContact* contact, QelAllocator* allocator) {
         QelStringAssignCStr(&contact->name, "say \"hi\" \\ a/b \b\f\n\r\t \x01\x1f\x7f");
         QelVector_QelStringAppendCStr(&contact->groups, "\"quoted\"", false);
         AddEmail(contact, "x\"@example.org", "a\tb", allocator);
       }},
      {"non-ASCII, well- and ill-formed",
       [](ZoketContact* contact, QelAllocator*) {
         QelStringAssignCStr(&contact->name, "J\xC3\xBCrgen \xE2\x82\xAC \xF0\x9F\x98\x80");
         QelStringAssignCStr(&contact->nickname, "bad \xC3( \xE2\x82 \xFF end");
       }},
      {"a string cut at its NUL",
       [](ZoketContact* contact, QelAllocator*) {
         QelStringAssignCStrLen(&contact->presenceStatus, "away\0hidden", 11);
       }},
      {"states without a name",
       [](ZoketContact* contact, QelAllocator*) {
         contact->presenceState = static_cast<ZoketContactPresenceState>(-1);
         contact->publicationState = static_cast<ZoketContactSubscriptionState>(9);
       }},
      {"a time before the epoch", [](ZoketContact* contact, QelAllocator*) { contact->timestamp = -5; }},
  };
  for (const Row& row : rows) {
    CountingAllocator allocator;
    const ContactTestString id("f\xC3\xA9lix@example.org", allocator);
    ZoketContact contact;
    ASSERT_NE(nullptr, ZoketContactConstruct(&contact, &id, allocator));
    row.adjust(&contact, allocator);
    QelString output;
    QelStringConstructCStr(&output, "kept:", allocator);
    ASSERT_TRUE(ZoketContactWriteJson(&contact, &output)) << row.what;
    EXPECT_EQ("kept:" + ContactText(&contact, allocator), ContactWrittenText(&output)) << row.what;

    ZoketUserSearchContact found;
    ASSERT_NE(nullptr, ZoketUserSearchContactConstruct(&found, &id, allocator));
    QelString ZoketContact::*const names[] = {&ZoketContact::name, &ZoketContact::handle, &ZoketContact::nickname,
                                              &ZoketContact::photo};
    QelString ZoketUserSearchContact::*const foundNames[] = {
        &ZoketUserSearchContact::name, &ZoketUserSearchContact::handle, &ZoketUserSearchContact::nickname,
        &ZoketUserSearchContact::photo};
    for (size_t i = 0; i < std::size(names); ++i) QelStringAssign(&(found.*foundNames[i]), &(contact.*names[i]));
    for (const ZoketContactEntry* email = contact.emails.begin; email != contact.emails.end; ++email) {
      ZoketUserSearchContactEntry entry;
      ASSERT_NE(nullptr, ZoketUserSearchContactEntryConstruct(&entry, &email->value, &email->types));
      QelVector_ZoketUserSearchContactEntryPushBack(&found.emails, &entry);
      ZoketUserSearchContactEntryDestruct(&entry);
    }
    QelVector_QelStringAssign(&found.groups, &contact.groups);
    found.timestamp = contact.timestamp;
    QelStringClear(&output);
    ASSERT_TRUE(ZoketContactInfoWriteJson(&found, &output)) << row.what;
    EXPECT_EQ(FormText([&](QelJson* object) { ZoketContactInfoToJson(&found, object, allocator); }, allocator),
              ContactWrittenText(&output))
        << row.what;
    QelStringDestruct(&output);
    ZoketUserSearchContactDestruct(&found);
    ZoketContactDestruct(&contact);
  }
}

TEST(ZoketContact, TextWriterThatCannotGrowLeavesTheOutput) {
  CountingAllocator allocator;
  const ContactTestString id("g@example.org", allocator);
  ZoketContact contact;
  ASSERT_NE(nullptr, ZoketContactConstruct(&contact, &id, allocator));
  AddEmail(&contact, std::string(200, 'm').c_str(), "home", allocator);
  qel::test::RefusingAllocator refusing(qel::test::RefusingAllocator::kNever, 64);
  QelString output;
  QelStringConstructCStr(&output, "kept", refusing);
  EXPECT_FALSE(ZoketContactWriteJson(&contact, &output));
  EXPECT_EQ("kept", ContactWrittenText(&output));
  EXPECT_EQ('\0', QelStringCStr(&output)[output.length]);
  QelStringDestruct(&output);
  ZoketContactDestruct(&contact);
}

// Members of the wrong kind read as absent; numbers that are not numbers read as 0.
TEST(ZoketContact, ReadersTakeOnlyMembersOfTheirKind) {
  CountingAllocator allocator;
  ZoketContact contact;
  ReadText(R"({"id":5,"name":["x"],"handle":null,"emails":{"value":"a"},"telephones":[7,"x",{"value":9,"types":"t"},)"
           R"({"value":"+1","types":["cell",3]}],"groups":[1,"g",null],"presenceState":3,)"
           R"("subscriptionState":"zoket_contactsubscriptionstate_preapproved","publicationState":"Subscribed",)"
           R"("presenceStatus":{},"timestamp":"7"})",
           [&](const QelJson* value) { ZoketContactFromJson(&contact, value, allocator); }, allocator);
  EXPECT_EQ(0u, contact.id.length + contact.name.length + contact.handle.length + contact.presenceStatus.length);
  EXPECT_EQ(0u, QelVector_ZoketContactEntrySize(&contact.emails));
  ASSERT_EQ(2u, QelVector_ZoketContactEntrySize(&contact.telephones));
  EXPECT_EQ(0u, contact.telephones.begin[0].value.length);
  EXPECT_EQ(0u, QelVector_QelStringSize(&contact.telephones.begin[0].types));
  EXPECT_STREQ("+1", QelStringCStr(&contact.telephones.begin[1].value));
  EXPECT_EQ(1u, QelVector_QelStringSize(&contact.telephones.begin[1].types));
  ASSERT_EQ(1u, QelVector_QelStringSize(&contact.groups));
  EXPECT_STREQ("g", QelStringCStr(contact.groups.begin));
  EXPECT_EQ(ZOKET_CONTACTPRESENCESTATE_Unavailable, contact.presenceState);
  EXPECT_EQ(ZOKET_CONTACTSUBSCRIPTIONSTATE_Preapproved, contact.subscriptionState);
  EXPECT_EQ(ZOKET_CONTACTSUBSCRIPTIONSTATE_Unavailable, contact.publicationState);
  EXPECT_EQ(0, contact.timestamp);
  ZoketContactDestruct(&contact);

  for (const char* text : {"[1,2]", R"({"contact":{"id":"a"}})", "{}"}) {
    ReadText(
        text, [&](const QelJson* value) { ZoketContactFromJson(&contact, value, allocator); }, allocator);
    EXPECT_EQ(0u, contact.id.length) << text;
    EXPECT_EQ(QEL_TIME_INFINITE, contact.timestamp) << text;
    ZoketContactDestruct(&contact);
  }
}

}  // namespace
