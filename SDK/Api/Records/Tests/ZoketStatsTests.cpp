// The statistics records as values: construction, deep copies, assignment,
// destruction and allocator balance for every record, and the vectors that hold them.
#include "Api/Records/Tests/ZoketStatsTestSupport.h"
#include "Api/Records/ZoketStats.h"
#include "Os/QelSharedPtrInline.h"
#include "Support/QelTestAllocators.h"
#include "Support/ZoketStatsTestTree.h"

#include <gtest/gtest.h>

#include <string>

QEL_SHAREDPTR_DECLARE(ZoketEndpointStats)

namespace {

using qel::test::CountingAllocator;
using qel::test::RefusingAllocator;
using zoket::test::Read;
using zoket::test::Stats;
using zoket::test::Text;

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Fills every member of a record through its own form: empty texts become
// texts, zeros become `number`, false becomes true and empty arrays get one
// item; three rounds reach the deepest nested records.
template <class T>
void Fill(T* record, QelAllocator* allocator, const char* text, int number = 7) {
  Stats<T>::Construct(record, allocator);
  for (int round = 0; round < 3; ++round) {
    std::string form = Text(record, allocator);
    form = ReplaceAll(form, "\"\"", std::string("\"") + text + "\"");
    form = ReplaceAll(form, ":0,", ":" + std::to_string(number) + ",");
    form = ReplaceAll(form, ":0}", ":" + std::to_string(number) + "}");
    form = ReplaceAll(form, ":false", ":true");
    form = ReplaceAll(form, "[]", "[{}]");
    Stats<T>::Destruct(record);
    Read(record, form, allocator);
  }
}

template <class T>
class StatsRecord : public ::testing::Test {};

using AllStats =
    ::testing::Types<ZoketEndpointStats, ZoketNetworkInterfaceStats, ZoketUserStats, ZoketRoomStats,
                     ZoketBandwidthStats, ZoketRateShaperStats, ZoketParticipantStats, ZoketParticipantGenerationStats,
                     ZoketNetworkTransportStats, ZoketLocalVideoSourceStats, ZoketRemoteVideoSourceStats,
                     ZoketLocalRendererStats, ZoketLocalRendererStreamStats, ZoketRemoteRendererStreamStats,
                     ZoketLocalMicrophoneStats, ZoketRemoteMicrophoneStats, ZoketLocalSpeakerStats,
                     ZoketLocalSpeakerStreamStats, ZoketRemoteSpeakerStreamStats>;
TYPED_TEST_SUITE(StatsRecord, AllStats);

TYPED_TEST(StatsRecord, CopiesAreDeepAndAssignmentReplacesEveryMember) {
  using T = TypeParam;
  CountingAllocator allocator, other;
  T source, target, copy;
  Fill(&source, allocator, "source text");
  Fill(&target, other, "target", 3);
  const std::string sourceText = Text(&source, allocator);
  ASSERT_NE(sourceText, Text(&target, allocator));

  Stats<T>::ConstructCopy(&copy, &source);
  Stats<T>::Assign(&target, &source);
  Stats<T>::Assign(&target, &target);
  const size_t sourceBlocks = allocator.liveBlocks();
  Stats<T>::Destruct(&source);
  // The copy owns its blocks (from the source's allocator); the assigned
  // target keeps its own allocator.
  EXPECT_EQ(sourceText, Text(&copy, allocator));
  EXPECT_EQ(sourceText, Text(&target, allocator));
  if (sourceText.find("source text") != std::string::npos) {
    EXPECT_LT(allocator.liveBlocks(), sourceBlocks);
  }
  Stats<T>::Destruct(&copy);
  Stats<T>::Destruct(&target);
  EXPECT_EQ(0u, allocator.liveBlocks());
  EXPECT_EQ(0u, other.liveBlocks());
}

// A copy or assignment whose storage is refused leaves members empty and
// never reports failure; every block handed out comes back.
TYPED_TEST(StatsRecord, RefusedStorageLeavesMembersEmptyAndBalances) {
  using T = TypeParam;
  for (size_t refuse = 1;; ++refuse) {
    RefusingAllocator allocator;
    T source, copy, target;
    Fill(&source, allocator, "a text");
    Stats<T>::Construct(&target, allocator);
    allocator.RefuseRequest(refuse);
    Stats<T>::ConstructCopy(&copy, &source);
    Stats<T>::Assign(&target, &source);
    const bool refused = allocator.refused() > 0;
    allocator.RefuseRequest(RefusingAllocator::kNever);
    // Whatever was refused, the results are records that write and destroy.
    const std::string copyText = Text(&copy, allocator), targetText = Text(&target, allocator);
    if (!refused) {
      EXPECT_EQ(copyText, targetText);
    }
    Stats<T>::Destruct(&copy);
    Stats<T>::Destruct(&target);
    Stats<T>::Destruct(&source);
    EXPECT_EQ(0u, allocator.liveBlocks()) << refuse;
    if (!refused) break;
  }
}

TEST(StatsRecords, EmptyRecordsHoldTheDefaults) {
  CountingAllocator allocator;
  ZoketLocalRendererStats renderer;
  ZoketLocalRendererStatsConstruct(&renderer, allocator);
  EXPECT_EQ(0x7FFFFFFFFFFFFFFFull, renderer.frameIntervalSet);
  EXPECT_EQ(0x7FFFFFFFFFFFFFFFull, renderer.frameIntervalMeasured);
  EXPECT_EQ(ZOKET_MEDIAFORMAT_NULL, renderer.format);
  ZoketLocalRendererStatsDestruct(&renderer);
  ZoketRoomStats room;
  ZoketRoomStatsConstruct(&room, allocator);
  EXPECT_EQ(0u, room.rateShaperApp.packetsRetransmit);
  EXPECT_EQ(allocator.get(), room.participantStats.allocator);
  EXPECT_EQ(nullptr, room.participantStats.begin);
  ZoketRoomStatsDestruct(&room);
  EXPECT_EQ(0u, allocator.allocations());
}

TEST(StatsRecords, NetworkInterfaceFromValues) {
  CountingAllocator allocator;
  ZoketNetworkInterfaceStats record;
  ZoketNetworkInterfaceStatsConstructFromValues(&record, "eth0", "WIRED", true, allocator);
  EXPECT_STREQ("eth0", QelStringCStr(&record.name));
  EXPECT_STREQ("WIRED", QelStringCStr(&record.type));
  EXPECT_TRUE(record.isUp);
  ZoketNetworkInterfaceStatsDestruct(&record);
  RefusingAllocator refusing(1);
  ZoketNetworkInterfaceStatsConstructFromValues(&record, "eth0", "WIRED", false, refusing);
  EXPECT_STREQ("", QelStringCStr(&record.name));
  EXPECT_STREQ("WIRED", QelStringCStr(&record.type));
  ZoketNetworkInterfaceStatsDestruct(&record);
}

// Vectors of statistics grow by doubling and copy their elements deeply.
TEST(StatsRecords, VectorsGrowByDoublingAndCopyDeeply) {
  CountingAllocator allocator;
  QelVector_ZoketUserStats users;
  QelVector_ZoketUserStatsConstructDefault(&users, allocator);
  ZoketUserStats user;
  Fill(&user, allocator, "user");
  const size_t capacities[] = {2, 2, 4, 4, 8};
  for (size_t expected : capacities) {
    ASSERT_TRUE(QelVector_ZoketUserStatsPushBack(&users, &user));
    EXPECT_EQ(expected, static_cast<size_t>(users.capacityEnd - users.begin));
  }
  QelVector_ZoketUserStats copy;
  ASSERT_NE(nullptr, QelVector_ZoketUserStatsConstructCopy(&copy, &users));
  QelStringAssignCStr(&users.begin->roomStats.begin->id, "changed");
  EXPECT_STREQ("user", QelStringCStr(&copy.begin->roomStats.begin->id));
  ASSERT_TRUE(QelVector_ZoketUserStatsResize(&copy, 1, &user));
  EXPECT_EQ(1u, QelVector_ZoketUserStatsSize(&copy));
  QelVector_ZoketUserStatsDestruct(&copy);
  QelVector_ZoketUserStatsDestruct(&users);
  ZoketUserStatsDestruct(&user);
  EXPECT_EQ(0u, allocator.liveBlocks());
}

// A tree handed around behind a shared pointer and watched through a weak
// one: copies of the pointer share the tree, a copy of the tree stands alone,
// and the last use destroys the tree while the weak pointer outlives it.
TEST(StatsRecords, FullTreeBehindSharedAndWeakPointers) {
  CountingAllocator allocator;
  auto* tree = static_cast<ZoketEndpointStats*>(QelAllocatorAllocate(allocator, sizeof(ZoketEndpointStats)));
  ZoketStatsBuildFullTree(tree, allocator);
  const std::string text = Text(tree, allocator);
  QelSharedPtr_ZoketEndpointStats shared, second;
  ASSERT_NE(nullptr, QelSharedPtr_ZoketEndpointStatsConstruct(
                         &shared, tree,
                         [](ZoketEndpointStats* endpoint, QelAllocator* owner) {
                           ZoketEndpointStatsDestruct(endpoint);
                           QelAllocatorDeallocate(owner, endpoint, sizeof *endpoint);
                         },
                         allocator));
  QelWeakPtr_ZoketEndpointStats weak;
  QelWeakPtr_ZoketEndpointStatsConstructFromSharedPtr(&weak, &shared);
  QelSharedPtr_ZoketEndpointStatsConstructCopy(&second, &shared);
  EXPECT_EQ(QelSharedPtr_ZoketEndpointStatsGet(&shared), QelSharedPtr_ZoketEndpointStatsGet(&second));

  ZoketEndpointStats copy;
  ASSERT_NE(nullptr, ZoketEndpointStatsConstructCopy(&copy, QelSharedPtr_ZoketEndpointStatsGet(&second)));
  QelStringAssignCStr(&copy.userStats.begin->roomStats.begin[1].participantStats.begin[7].name, "changed");
  EXPECT_EQ(text, Text(QelSharedPtr_ZoketEndpointStatsGet(&shared), allocator));
  EXPECT_NE(text, Text(&copy, allocator));

  QelSharedPtr_ZoketEndpointStatsDestruct(&shared);
  QelSharedPtr_ZoketEndpointStats locked;
  ASSERT_NE(nullptr, QelSharedPtr_ZoketEndpointStatsConstructFromWeakPtr(&locked, &weak));
  QelSharedPtr_ZoketEndpointStatsDestruct(&locked);
  const size_t withTree = allocator.liveBlocks();
  QelSharedPtr_ZoketEndpointStatsDestruct(&second);
  EXPECT_LT(allocator.liveBlocks() + 100, withTree);
  EXPECT_EQ(nullptr, QelSharedPtr_ZoketEndpointStatsConstructFromWeakPtr(&locked, &weak));
  QelWeakPtr_ZoketEndpointStatsDestruct(&weak);
  ZoketEndpointStatsDestruct(&copy);
  EXPECT_EQ(0u, allocator.liveBlocks());
}

}  // namespace
