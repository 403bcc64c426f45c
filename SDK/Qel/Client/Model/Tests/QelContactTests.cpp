#include "Model/QelContact.h"
#include "Model/Tests/QelModelTestSupport.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::ForEachRefusal;
using qel::test::OwnedString;
using qel::test::RefusingAllocator;
using qel::test::Text;

using Node = QelListNode_QelContactResourcePresence;

class Contact {
 public:
  Contact(const char* id, QelAllocator* allocator) {
    OwnedString key(id, allocator);
    EXPECT_NE(QelContactConstruct(&contact_, key, allocator), nullptr);
  }
  ~Contact() { QelContactDestruct(&contact_); }
  Contact(const Contact&) = delete;
  Contact& operator=(const Contact&) = delete;
  QelContact* operator->() { return &contact_; }
  QelContact* get() { return &contact_; }

 private:
  QelContact contact_;
};

// False when an allocation was refused.
bool TryAnnounce(QelContact* contact, const char* resource, QelContactPresenceState state, QelTime time,
                 QelAllocator* allocator) {
  QelString name;
  if (QelStringConstructCStr(&name, resource, allocator) == nullptr) return false;
  QelContactPresence presence;
  bool announced = false;
  if (QelContactPresenceConstruct(&presence, state, "status", allocator) != nullptr) {
    announced = QelContactSetResourcePresence(contact, &name, &presence, &time);
    QelContactPresenceDestruct(&presence);
  }
  QelStringDestruct(&name);
  return announced;
}

void Announce(QelContact* contact, const char* resource, QelContactPresenceState state, QelTime time,
              QelAllocator* allocator) {
  EXPECT_TRUE(TryAnnounce(contact, resource, state, time, allocator));
}

// The list as "resource:state@time" entries, best first.
std::vector<std::string> Presences(const QelContact* contact) {
  std::vector<std::string> entries;
  const Node* end = QelList_QelContactResourcePresenceEndConst(&contact->presences);
  for (const Node* node = QelList_QelContactResourcePresenceBeginConst(&contact->presences); node != end;
       node = QelList_QelContactResourcePresenceNext(node)) {
    entries.push_back(Text(&node->element.resource) + ":" + std::to_string(node->element.presence.state) + "@" +
                      std::to_string(node->element.time));
  }
  return entries;
}

TEST(QelContact, EmptyIdIsRefused) {
  CountingAllocator allocator;
  OwnedString empty("", allocator);
  QelContact contact;
  EXPECT_EQ(QelContactConstruct(&contact, empty, allocator), nullptr);
}

TEST(QelContact, AContactBuiltFromAnIdHasDefinedEmptyMembers) {
  CountingAllocator allocator;
  Contact contact("alice@example.net", allocator);
  EXPECT_EQ(Text(&contact->id), "alice@example.net");
  for (const QelString* s : {&contact->name, &contact->handle, &contact->nickname, &contact->photo}) {
    EXPECT_TRUE(QelStringIsEmpty(s));
  }
  EXPECT_EQ(QelVector_QelContactTypedValueSize(&contact->emails), 0u);
  EXPECT_EQ(QelVector_QelContactTypedValueSize(&contact->telephones), 0u);
  EXPECT_EQ(QelVector_QelStringSize(&contact->groups), 0u);
  EXPECT_FALSE(contact->hasPublicationState);
  EXPECT_FALSE(contact->hasSubscriptionState);
  EXPECT_FALSE(contact->publicationStateTentative);
  EXPECT_EQ(contact->publicationState, QEL_CONTACTSUBSCRIPTIONSTATE_NotSubscribed);
  EXPECT_EQ(contact->subscriptionState, QEL_CONTACTSUBSCRIPTIONSTATE_NotSubscribed);
  EXPECT_EQ(QelContactGetPresence(contact.get())->state, QEL_CONTACTPRESENCESTATE_Unavailable);
  EXPECT_TRUE(QelStringIsEmpty(&QelContactGetPresence(contact.get())->status));
  EXPECT_EQ(QelContactGetPresenceResource(contact.get()), nullptr);
  EXPECT_EQ(QelContactGetPresenceTime(contact.get()), QEL_TIME_INFINITE);
  EXPECT_EQ(contact->allocator, allocator.get());
}

TEST(QelContact, DisplayNamePrefersHandleThenNicknameThenNameThenId) {
  CountingAllocator allocator;
  struct Case {
    const char* name;
    const char* nickname;
    const char* handle;
    const char* expected;
  } cases[] = {
      {"", "", "", "alice@example.net"},   {"Alice Liddell", "", "", "Alice Liddell"},
      {"Alice Liddell", "Ali", "", "Ali"}, {"Alice Liddell", "Ali", "my friend", "my friend"},
      {"", "", "my friend", "my friend"},
  };
  for (const Case& c : cases) {
    Contact contact("alice@example.net", allocator);
    QelStringAssignCStr(&contact->name, c.name);
    QelStringAssignCStr(&contact->nickname, c.nickname);
    QelStringAssignCStr(&contact->handle, c.handle);
    EXPECT_EQ(Text(QelContactGetDisplayName(contact.get())), c.expected);
    EXPECT_STREQ(QelContactGetDisplayNameCStr(contact.get()), c.expected);
  }
}

TEST(QelContact, RemovingAGroupRemovesOnlyItsFirstOccurrence) {
  CountingAllocator allocator;
  Contact contact("alice@example.net", allocator);
  for (const char* group : {"work", "friends", "work"}) QelVector_QelStringAppendCStr(&contact->groups, group, false);
  OwnedString work("work", allocator);
  QelContactRemoveGroup(contact.get(), work);
  ASSERT_EQ(QelVector_QelStringSize(&contact->groups), 2u);
  EXPECT_EQ(Text(contact->groups.begin), "friends");
  EXPECT_EQ(Text(contact->groups.begin + 1), "work");
  OwnedString none("family", allocator);
  QelContactRemoveGroup(contact.get(), none);
  EXPECT_EQ(QelVector_QelStringSize(&contact->groups), 2u);
}

// A contact with every member filled, to copy.
void Fill(QelContact* contact, QelAllocator* allocator) {
  QelStringAssignCStr(&contact->name, "Alice");
  QelStringAssignCStr(&contact->photo, "data:image/png;base64,AAAA");
  QelVector_QelString types;
  QelVector_QelStringConstructDefault(&types, allocator);
  QelVector_QelStringAppendCStr(&types, "work", false);
  QelContactTypedValue email;
  if (QelContactTypedValueConstruct(&email, "alice@work.example", &types, allocator) != nullptr) {
    QelVector_QelContactTypedValuePushBack(&contact->emails, &email);
    QelVector_QelContactTypedValuePushBack(&contact->telephones, &email);
    QelContactTypedValueDestruct(&email);
  }
  QelVector_QelStringDestruct(&types);
  QelVector_QelStringAppendCStr(&contact->groups, "friends", false);
  TryAnnounce(contact, "phone", QEL_CONTACTPRESENCESTATE_Away, 10, allocator);
  contact->hasSubscriptionState = true;
  contact->subscriptionState = QEL_CONTACTSUBSCRIPTIONSTATE_Subscribed;
}

TEST(QelContact, EveryRefusedAllocationOfACopyIsUndone) {
  CountingAllocator sourceAllocator;
  Contact source("alice@example.net", sourceAllocator);
  Fill(source.get(), sourceAllocator);
  ForEachRefusal([&](RefusingAllocator& allocator) {
    QelContact contact;
    OwnedString id("bob@example.net", sourceAllocator);
    if (QelContactConstruct(&contact, id, allocator) == nullptr) return;
    if (QelContactAssign(&contact, source.get()) != nullptr) {
      EXPECT_EQ(Text(&contact.name), "Alice");
    }
    QelContactDestruct(&contact);
  });
  // A copy takes its members from the source's allocators: the source is
  // built on the refusing allocator, and the refusals that hit its own
  // construction end the run early.
  ForEachRefusal([&](RefusingAllocator& allocator) {
    QelString id;
    if (QelStringConstructCStr(&id, "carol@example.net", allocator) == nullptr) return;
    QelContact other;
    if (QelContactConstruct(&other, &id, allocator) != nullptr) {
      Fill(&other, allocator);
      QelContact copy;
      if (QelContactConstructCopy(&copy, &other) != nullptr) QelContactDestruct(&copy);
      QelContactDestruct(&other);
    }
    QelStringDestruct(&id);
  });
}

TEST(QelContact, CopyAndAssignmentAreIndependentOfTheirSource) {
  CountingAllocator allocator;
  QelContact copy;
  Contact assigned("bob@example.net", allocator);
  {
    Contact source("alice@example.net", allocator);
    Fill(source.get(), allocator);
    ASSERT_NE(QelContactConstructCopy(&copy, source.get()), nullptr);
    ASSERT_NE(QelContactAssign(assigned.get(), source.get()), nullptr);
  }
  for (QelContact* contact : {&copy, assigned.get()}) {
    EXPECT_EQ(Text(&contact->id), "alice@example.net");
    EXPECT_EQ(Text(&contact->photo), "data:image/png;base64,AAAA");
    ASSERT_EQ(QelVector_QelContactTypedValueSize(&contact->emails), 1u);
    EXPECT_EQ(Text(&contact->emails.begin->value), "alice@work.example");
    EXPECT_EQ(Text(contact->emails.begin->types.begin), "work");
    EXPECT_EQ(Presences(contact), std::vector<std::string>{"phone:3@10"});
    EXPECT_TRUE(contact->hasSubscriptionState);
    EXPECT_EQ(contact->subscriptionState, QEL_CONTACTSUBSCRIPTIONSTATE_Subscribed);
  }
  QelContactDestruct(&copy);
}

TEST(QelContactPresence, ListIsOrderedByStateThenLatestTime) {
  CountingAllocator allocator;
  Contact contact("alice@example.net", allocator);
  Announce(contact.get(), "A", QEL_CONTACTPRESENCESTATE_Available, 100, allocator);
  Announce(contact.get(), "B", QEL_CONTACTPRESENCESTATE_Away, 200, allocator);
  EXPECT_EQ(Presences(contact.get()), (std::vector<std::string>{"A:4@100", "B:3@200"}));
  Announce(contact.get(), "B", QEL_CONTACTPRESENCESTATE_Available, 300, allocator);
  EXPECT_EQ(Presences(contact.get()), (std::vector<std::string>{"B:4@300", "A:4@100"}));
  EXPECT_EQ(Text(QelContactGetPresenceResource(contact.get())), "B");
  EXPECT_EQ(QelContactGetPresenceTime(contact.get()), 300);
  EXPECT_EQ(QelContactGetPresence(contact.get())->state, QEL_CONTACTPRESENCESTATE_Available);
}

TEST(QelContactPresence, AnnouncingAgainReplacesTheResourcesEntryEvenWhenLower) {
  CountingAllocator allocator;
  Contact contact("alice@example.net", allocator);
  Announce(contact.get(), "A", QEL_CONTACTPRESENCESTATE_InterestedInChat, 100, allocator);
  Announce(contact.get(), "B", QEL_CONTACTPRESENCESTATE_Away, 100, allocator);
  Announce(contact.get(), "A", QEL_CONTACTPRESENCESTATE_DoNotDisturb, 200, allocator);
  EXPECT_EQ(Presences(contact.get()), (std::vector<std::string>{"B:3@100", "A:1@200"}));
}

TEST(QelContactPresence, EqualStateAndTimeKeepArrivalOrder) {
  CountingAllocator allocator;
  Contact contact("alice@example.net", allocator);
  for (const char* resource : {"A", "B", "C"}) {
    Announce(contact.get(), resource, QEL_CONTACTPRESENCESTATE_Available, 50, allocator);
  }
  EXPECT_EQ(Presences(contact.get()), (std::vector<std::string>{"A:4@50", "B:4@50", "C:4@50"}));
}

TEST(QelContactPresence, LessRanksByStateThenTime) {
  CountingAllocator allocator;
  OwnedString resource("r", allocator);
  QelContactPresence available{QEL_CONTACTPRESENCESTATE_Available, {}};
  QelContactPresence away{QEL_CONTACTPRESENCESTATE_Away, {}};
  QelStringConstructDefault(&available.status, allocator);
  QelStringConstructDefault(&away.status, allocator);
  QelContactResourcePresence early, late, lower;
  QelContactResourcePresenceConstruct(&early, resource, &available, 1);
  QelContactResourcePresenceConstruct(&late, resource, &available, 2);
  QelContactResourcePresenceConstruct(&lower, resource, &away, 9);
  EXPECT_TRUE(QelContactResourcePresenceLess(&late, &early));
  EXPECT_FALSE(QelContactResourcePresenceLess(&early, &late));
  EXPECT_TRUE(QelContactResourcePresenceLess(&early, &lower));
  EXPECT_FALSE(QelContactResourcePresenceLess(&early, &early));
  EXPECT_EQ(QelContactResourcePresenceGetTime(&lower), 9);
  for (auto* entry : {&early, &late, &lower}) QelContactResourcePresenceDestruct(entry);
}

TEST(QelContactPresence, MergeLeavesBothContactsWithTheMergedList) {
  CountingAllocator allocator;
  Contact target("alice@example.net", allocator);
  Contact source("alice@example.net", allocator);
  Announce(target.get(), "A", QEL_CONTACTPRESENCESTATE_Away, 10, allocator);
  Announce(target.get(), "B", QEL_CONTACTPRESENCESTATE_Available, 20, allocator);
  Announce(source.get(), "A", QEL_CONTACTPRESENCESTATE_InterestedInChat, 30, allocator);
  EXPECT_TRUE(QelContactMergePresences(target.get(), source.get()));
  const std::vector<std::string> merged{"A:5@30", "B:4@20"};
  EXPECT_EQ(Presences(target.get()), merged);
  EXPECT_EQ(Presences(source.get()), merged);
}

TEST(QelContactPresence, RefusedAllocationsLeaveTheResourceWithoutEntryOrTheContactUnchanged) {
  ForEachRefusal([](RefusingAllocator& allocator) {
    QelContact contact;
    QelString id;
    if (QelStringConstructCStr(&id, "alice@example.net", allocator) == nullptr) return;
    if (QelContactConstruct(&contact, &id, allocator) != nullptr) {
      QelString resource;
      QelContactPresence presence;
      if (QelStringConstructCStr(&resource, "A", allocator) != nullptr) {
        if (QelContactPresenceConstruct(&presence, QEL_CONTACTPRESENCESTATE_Away, "out", allocator) != nullptr) {
          const QelTime time = 5;
          const bool set = QelContactSetResourcePresence(&contact, &resource, &presence, &time);
          EXPECT_EQ(set, QelContactGetPresenceResource(&contact) != nullptr);
          QelContactPresenceDestruct(&presence);
        }
        QelStringDestruct(&resource);
      }
      QelContactDestruct(&contact);
    }
    QelStringDestruct(&id);
  });
}

TEST(QelContactPresence, ANullTimeIsNow) {
  CountingAllocator allocator;
  Contact contact("alice@example.net", allocator);
  OwnedString resource("A", allocator);
  QelContactPresence presence;
  QelContactPresenceConstruct(&presence, QEL_CONTACTPRESENCESTATE_Available, nullptr, allocator);
  const QelTime before = QelTimeGetCurrentWallClockTime();
  ASSERT_TRUE(QelContactSetResourcePresence(contact.get(), resource, &presence, nullptr));
  const QelTime after = QelTimeGetCurrentWallClockTime();
  EXPECT_GE(QelContactGetPresenceTime(contact.get()), before);
  EXPECT_LE(QelContactGetPresenceTime(contact.get()), after);
  QelContactPresenceDestruct(&presence);
}

TEST(QelContact, VectorOfContactsCopiesDeeply) {
  CountingAllocator allocator;
  QelVector_QelContact contacts;
  QelVector_QelContactConstructDefault(&contacts, allocator);
  {
    Contact alice("alice@example.net", allocator);
    Fill(alice.get(), allocator);
    ASSERT_TRUE(QelVector_QelContactPushBack(&contacts, alice.get()));
  }
  QelVector_QelContact copy;
  ASSERT_NE(QelVector_QelContactConstructCopy(&copy, &contacts), nullptr);
  QelVector_QelContactDestruct(&contacts);
  ASSERT_EQ(QelVector_QelContactSize(&copy), 1u);
  EXPECT_EQ(Presences(copy.begin), std::vector<std::string>{"phone:3@10"});
  QelVector_QelContactDestruct(&copy);
}

TEST(QelContactTypedValue, NullValueAndTypesAreEmpty) {
  CountingAllocator allocator;
  QelContactTypedValue entry;
  ASSERT_NE(QelContactTypedValueConstruct(&entry, nullptr, nullptr, allocator), nullptr);
  EXPECT_TRUE(QelStringIsEmpty(&entry.value));
  EXPECT_EQ(QelVector_QelStringSize(&entry.types), 0u);
  QelContactTypedValueDestruct(&entry);
}

}  // namespace
