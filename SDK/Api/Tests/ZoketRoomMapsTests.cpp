// Rooms by key: the map of room handles keeps its rooms alive, the map of
// weak references does not; keys are unique, copies share the rooms and
// every count block goes back.
#include "Api/ZoketRoomMaps.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The maps never look into a room: a stand-in object and a deleter that
// records which rooms were destroyed are enough.
std::vector<std::string> roomMapsDestroyed;
char roomMapsObjects[3];
const char* const kRoomMapsNames[] = {"a", "b", "c"};

void RoomMapsDelete(ZoketRoomImpl* object, QelAllocator*) {
  roomMapsDestroyed.emplace_back(kRoomMapsNames[reinterpret_cast<char*>(object) - roomMapsObjects]);
}

class ZoketRoomMaps : public ::testing::Test {
 protected:
  void SetUp() override { roomMapsDestroyed.clear(); }

  ZoketRoom Room(int index) {
    ZoketRoom room;
    auto* object = reinterpret_cast<ZoketRoomImpl*>(&roomMapsObjects[index]);
    EXPECT_NE(QelSharedPtr_ZoketRoomImplConstruct(&room, object, RoomMapsDelete, allocator), nullptr);
    return room;
  }

  QelString Key(const char* text) {
    QelString key;
    QelStringConstructCStr(&key, text, allocator);
    return key;
  }

  qel::test::CountingAllocator allocator;
};

TEST_F(ZoketRoomMaps, HandlesStayAliveUntilErasedAndKeysAreUnique) {
  QelUnordered_QelString__ZoketRoom rooms;
  ASSERT_NE(QelUnordered_QelString__ZoketRoomConstruct(&rooms, QelStringHash, 2, allocator, allocator), nullptr);
  ZoketRoom a = Room(0), b = Room(1);
  QelPair_QelString__ZoketRoom entry{Key("key"), a};
  EXPECT_TRUE(QelUnordered_QelString__ZoketRoomInsert(&rooms, &entry).second);
  EXPECT_EQ(a.ref->useCount, 2);

  // The key is known: the stored room stays and the new one takes no use.
  QelPair_QelString__ZoketRoom again{entry.first, b};
  const auto kept = QelUnordered_QelString__ZoketRoomInsert(&rooms, &again);
  EXPECT_FALSE(kept.second);
  EXPECT_EQ(kept.first->element.second.object, a.object);
  EXPECT_EQ(b.ref->useCount, 1);

  QelUnordered_QelString__ZoketRoom copy;
  ASSERT_NE(QelUnordered_QelString__ZoketRoomConstructCopy(&copy, &rooms), nullptr);
  EXPECT_EQ(a.ref->useCount, 3);

  ZoketRoomDestruct(&a);
  ZoketRoomDestruct(&b);
  EXPECT_EQ(roomMapsDestroyed, std::vector<std::string>{"b"});
  EXPECT_EQ(QelUnordered_QelString__ZoketRoomEraseKey(&rooms, &entry.first), 1u);
  EXPECT_EQ(QelUnordered_QelString__ZoketRoomEraseKey(&rooms, &entry.first), 0u);
  EXPECT_EQ(roomMapsDestroyed, std::vector<std::string>{"b"});
  QelUnordered_QelString__ZoketRoomDestruct(&copy);
  EXPECT_EQ(roomMapsDestroyed, (std::vector<std::string>{"b", "a"}));
  QelUnordered_QelString__ZoketRoomDestruct(&rooms);
  QelStringDestruct(&entry.first);
}

TEST_F(ZoketRoomMaps, WeakReferencesNeitherKeepRoomsAliveNorLoseTheirBlocks) {
  QelUnordered_QelString__ZoketRoomWeakRef registry;
  ASSERT_NE(QelUnordered_QelString__ZoketRoomWeakRefConstruct(&registry, QelStringHash, 2, allocator, allocator),
            nullptr);
  ZoketRoom rooms[] = {Room(0), Room(1), Room(2)};
  std::vector<QelString> keys;
  for (int i = 0; i < 3; ++i) {
    QelPair_QelString__ZoketRoomWeakRef entry{Key(kRoomMapsNames[i]), {}};
    QelWeakPtr_ZoketRoomImplConstructFromSharedPtr(&entry.second, &rooms[i]);
    EXPECT_TRUE(QelUnordered_QelString__ZoketRoomWeakRefInsert(&registry, &entry).second);
    EXPECT_EQ(rooms[i].ref->useCount, 1);
    EXPECT_EQ(rooms[i].ref->weakCount, 3);  // the owners', the entry's and the map's
    QelWeakPtr_ZoketRoomImplDestruct(&entry.second);
    keys.push_back(entry.first);
  }

  ZoketRoomDestruct(&rooms[1]);
  EXPECT_EQ(roomMapsDestroyed, std::vector<std::string>{"b"});
  auto* gone = QelUnordered_QelString__ZoketRoomWeakRefFind(&registry, &keys[1]);
  ASSERT_NE(gone, QelUnordered_QelString__ZoketRoomWeakRefEnd(&registry));
  ZoketRoom locked;
  EXPECT_EQ(ZoketRoomConstructFromWeakPtr(&locked, &gone->element.second), nullptr);
  auto* alive = QelUnordered_QelString__ZoketRoomWeakRefFind(&registry, &keys[2]);
  ASSERT_NE(ZoketRoomConstructFromWeakPtr(&locked, &alive->element.second), nullptr);
  EXPECT_EQ(locked.object, rooms[2].object);
  ZoketRoomDestruct(&locked);

  EXPECT_EQ(QelUnordered_QelString__ZoketRoomWeakRefEraseKey(&registry, &keys[1]), 1u);
  EXPECT_EQ(QelUnordered_QelString__ZoketRoomWeakRefSize(&registry), 2u);
  QelUnordered_QelString__ZoketRoomWeakRefDestruct(&registry);
  EXPECT_EQ(roomMapsDestroyed, std::vector<std::string>{"b"});
  ZoketRoomDestruct(&rooms[0]);
  ZoketRoomDestruct(&rooms[2]);
  for (QelString& key : keys) QelStringDestruct(&key);
}

}  // namespace
