// The scalable H.264 packet tracker fed hand-built RFC 6190 aggregation
// packets (a PACSI NAL unit and a scalable slice each), with losses,
// reordering, duplicates, jumps and sequence numbers that wrap.
#include "Media/QelH264Pacsi.h"
#include "Media/QelH264RtpPacket.h"
#include "Media/QelH264SvcPacketTracker.h"
#include "Media/QelMediaPayloadModules.h"
#include "Media/Tests/QelMediaTestBuffers.h"
#include "Media/Tests/QelSseiTestSupport.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using qel::test::Buffer;
using qel::test::Bytes;
using qel::test::CountingAllocator;
using qel::test::ForEachRefusal;
using qel::test::MakeSsei;
using qel::test::RefusingAllocator;

// One packet of the stream: one layer representation of one picture.
struct Packet {
  QelUint16 seq;
  QelUint8 temporalId;
  QelUint8 dependencyId;
  bool intra;
  bool start;  // PACSI S
  bool end;    // PACSI E
  QelUint8 tl0PicIdx;
  QelUint16 idrPicId = 1;
};

// The 3 bytes after the first of an SVC NAL unit header: I, D, Q 0, T, output.
Bytes SvcHeaderTail(const Packet& p) {
  return {static_cast<std::uint8_t>(0x80 | (p.intra ? 0x40 : 0)), static_cast<std::uint8_t>(p.dependencyId << 4),
          static_cast<std::uint8_t>(p.temporalId << 5 | 0x07)};
}

// STAP-A (NRI 3) of a PACSI with Y, S and E as given, then a scalable slice.
Bytes StapA(const Packet& p) {
  Bytes pacsi = {0x7E};
  for (std::uint8_t b : SvcHeaderTail(p)) pacsi.push_back(b);
  pacsi.push_back(static_cast<std::uint8_t>(0x40 | (p.start ? 0x02 : 0) | (p.end ? 0x01 : 0)));
  pacsi.push_back(p.tl0PicIdx);
  pacsi.push_back(static_cast<std::uint8_t>(p.idrPicId >> 8));
  pacsi.push_back(static_cast<std::uint8_t>(p.idrPicId));
  Bytes slice = {0x74};
  for (std::uint8_t b : SvcHeaderTail(p)) slice.push_back(b);
  slice.push_back(0xAA);
  Bytes stap = {0x78, 0x00, static_cast<std::uint8_t>(pacsi.size())};
  stap.insert(stap.end(), pacsi.begin(), pacsi.end());
  stap.push_back(0x00);
  stap.push_back(static_cast<std::uint8_t>(slice.size()));
  stap.insert(stap.end(), slice.begin(), slice.end());
  return stap;
}

// The scalability SEI of the test streams: layer ids 0 and 1 are the base and
// the spatial layer of temporal layer 0, 2 and 3 those of temporal layer 1.
QelSsei TwoSpatialLayers(QelAllocator* allocator) {
  return MakeSsei(allocator, {{0, 0, 0, 0}, {1, 0, 1, 0}, {2, 1, 0, 0}, {3, 1, 1, 0}});
}

QelSsei BaseLayerOnly(QelAllocator* allocator) { return MakeSsei(allocator, {{0, 0, 0, 0}}); }

// A two-layer stream from seq 100: an IDR TL0 picture, a temporal layer 1
// picture, the next TL0 picture, each as a base and a spatial layer packet.
const Packet kIdrBase = {100, 0, 0, true, true, true, 0};
const Packet kIdrSpatial = {101, 0, 1, true, true, true, 0};
const Packet kT1Base = {102, 1, 0, false, true, true, 0};
const Packet kT1Spatial = {103, 1, 1, false, true, true, 0};
const Packet kNextBase = {104, 0, 0, false, true, true, 1};
const Packet kNextSpatial = {105, 0, 1, false, true, true, 1};

using Withdrawal = std::pair<QelUint16, QelVideoPacketTrackerReason>;

class H264SvcPacketTrackerTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(QelH264PayloadInitialize()); }
  void TearDown() override {
    if (built_) QelH264SvcPacketTrackerDestruct(&tracker_);
    QelH264PayloadUninitialize();
  }

  void Build(QelUint size) {
    ASSERT_EQ(&tracker_, QelH264SvcPacketTrackerConstruct(&tracker_, size, Needed, NotNeeded, this, allocator_));
    built_ = true;
  }
  // A ring of 16 that took the two-layer stream's first packet with its SEI.
  void StartTwoLayerStream() {
    ASSERT_NO_FATAL_FAILURE(Build(16));
    const QelSsei ssei = TwoSpatialLayers(allocator_);
    ASSERT_TRUE(Receive(kIdrBase, &ssei));
  }

  // Takes the packet apart as the decoder does (STAP-A, then its PACSI) and
  // shows it to the tracker.
  bool Receive(const Packet& p, const QelSsei* ssei = nullptr, const QelDqTable* table = nullptr) {
    Buffer payload(StapA(p), allocator_);
    QelVector_QelDataBuffer nals;
    QelVector_QelDataBufferConstructDefault(&nals, allocator_);
    EXPECT_TRUE(QelH264RtpPacketParseStapA(payload.get(), &nals));
    QelH264Pacsi pacsi;
    EXPECT_NE(nullptr, QelH264PacsiParse(&pacsi, nals.begin, allocator_));
    ignored_ = true;
    const bool result = QelH264SvcPacketTrackerPacketReceived(&tracker_, p.seq, &pacsi, ssei, table, &ignored_);
    QelH264PacsiDestruct(&pacsi);
    QelVector_QelDataBufferDestruct(&nals);
    return result;
  }

  const QelVideoPacketTrackerEntry& EntryOf(QelUint16 seq) {
    const QelUint back = static_cast<QelUint16>(tracker_.entries[tracker_.head].seq - seq);
    return tracker_.entries[(tracker_.head + tracker_.size - back % tracker_.size) % tracker_.size];
  }

  static void Needed(QelVideoPacketTracker* tracker, QelUint16 seq) {
    static_cast<H264SvcPacketTrackerTest*>(tracker->owner)->needed_.push_back(seq);
  }
  static void NotNeeded(QelVideoPacketTracker* tracker, QelUint16 seq, QelVideoPacketTrackerReason reason) {
    static_cast<H264SvcPacketTrackerTest*>(tracker->owner)->notNeeded_.push_back({seq, reason});
  }

  CountingAllocator allocator_;
  QelH264SvcPacketTracker tracker_;
  bool built_ = false;
  QelBool ignored_ = false;
  std::vector<QelUint16> needed_;
  std::vector<Withdrawal> notNeeded_;
};

TEST_F(H264SvcPacketTrackerTest, AnIntraStartNeedsNothingBeforeIt) {
  Build(1024);
  const QelSsei ssei = TwoSpatialLayers(allocator_);
  ASSERT_TRUE(Receive(kIdrBase, &ssei));
  EXPECT_FALSE(ignored_);
  EXPECT_TRUE(needed_.empty());
  EXPECT_TRUE(tracker_.hasCompleted);
  EXPECT_EQ(tracker_.head, tracker_.lastCompleted);
  EXPECT_EQ(0, EntryOf(100).startDq);
  EXPECT_EQ(16, EntryOf(100).endDq);
}

TEST_F(H264SvcPacketTrackerTest, AFirstPacketThatCannotStartDecodingAsksForEverythingBefore) {
  Build(1024);
  ASSERT_TRUE(Receive(kT1Base));
  ASSERT_EQ(1023u, needed_.size());
  EXPECT_EQ(101, needed_.front());
  EXPECT_EQ(static_cast<QelUint16>(102 - 1023), needed_.back());
  EXPECT_EQ(QEL_VIDEOPACKETTRACKERSTATE_TentativeMissing, EntryOf(101).state);
  EXPECT_FALSE(tracker_.hasCompleted);
}

TEST_F(H264SvcPacketTrackerTest, AnUnbrokenStreamAsksForNothing) {
  ASSERT_NO_FATAL_FAILURE(StartTwoLayerStream());
  for (const Packet& p : {kIdrSpatial, kT1Base, kT1Spatial, kNextBase, kNextSpatial}) ASSERT_TRUE(Receive(p));
  EXPECT_TRUE(needed_.empty());
  EXPECT_TRUE(notNeeded_.empty());
  EXPECT_EQ(tracker_.head, tracker_.lastCompleted);
  EXPECT_EQ(16, EntryOf(105).endDq);
}

TEST_F(H264SvcPacketTrackerTest, ALostTl0PacketIsAskedForAndItsArrivalWithdrawsTheRequest) {
  ASSERT_NO_FATAL_FAILURE(StartTwoLayerStream());
  for (const Packet& p : {kIdrSpatial, kT1Base, kT1Spatial, kNextSpatial}) ASSERT_TRUE(Receive(p));
  EXPECT_EQ(std::vector<QelUint16>{104}, needed_);
  ASSERT_TRUE(Receive(kNextBase));
  EXPECT_FALSE(ignored_);
  EXPECT_EQ(std::vector<Withdrawal>{Withdrawal(104, QEL_VIDEOPACKETTRACKERREASON_Received)}, notNeeded_);
  // Its bounds reach the packet after it, and everything is complete again.
  EXPECT_EQ(16, EntryOf(105).endDq);
  EXPECT_EQ(tracker_.head, tracker_.lastCompleted);
}

TEST_F(H264SvcPacketTrackerTest, LossesBetweenTheEndOfOneTl0PictureAndTheStartOfTheNextAreNotNeeded) {
  ASSERT_NO_FATAL_FAILURE(StartTwoLayerStream());
  ASSERT_TRUE(Receive(kIdrSpatial));
  ASSERT_TRUE(Receive(kNextBase));  // 102 and 103, of temporal layer 1, lost
  EXPECT_TRUE(needed_.empty());
  EXPECT_EQ(QEL_VIDEOPACKETTRACKERSTATE_NotNeeded, EntryOf(102).state);
  EXPECT_EQ(QEL_VIDEOPACKETTRACKERSTATE_NotNeeded, EntryOf(103).state);
  EXPECT_EQ(tracker_.head, tracker_.lastCompleted);
  // A late one of them is taken in without a word.
  ASSERT_TRUE(Receive(kT1Spatial));
  EXPECT_FALSE(ignored_);
  EXPECT_EQ(QEL_VIDEOPACKETTRACKERSTATE_Received, EntryOf(103).state);
  EXPECT_TRUE(notNeeded_.empty());
}

TEST_F(H264SvcPacketTrackerTest, RequestsOnceFoundUnneededAreWithdrawnAsNotNeeded) {
  ASSERT_NO_FATAL_FAILURE(StartTwoLayerStream());
  ASSERT_TRUE(Receive(kT1Spatial));  // the TL0 picture's spatial layer may be in 101
  EXPECT_EQ((std::vector<QelUint16>{101, 102}), needed_);
  ASSERT_TRUE(Receive(kIdrSpatial));  // it was: 102 only belongs to temporal layer 1
  EXPECT_EQ((std::vector<Withdrawal>{{101, QEL_VIDEOPACKETTRACKERREASON_Received},
                                     {102, QEL_VIDEOPACKETTRACKERREASON_NotNeeded}}),
            notNeeded_);
  EXPECT_EQ(QEL_VIDEOPACKETTRACKERSTATE_NotNeeded, EntryOf(102).state);
  EXPECT_EQ(tracker_.head, tracker_.lastCompleted);
}

TEST_F(H264SvcPacketTrackerTest, TheLateEndOfATl0PictureWithdrawsTheRequestsUpToTheNextStart) {
  ASSERT_NO_FATAL_FAILURE(StartTwoLayerStream());
  ASSERT_TRUE(Receive(kNextBase));
  EXPECT_EQ((std::vector<QelUint16>{101, 102, 103}), needed_);
  ASSERT_TRUE(Receive(kIdrSpatial));  // the end of TL0 picture 0, at its last DQ layer
  EXPECT_EQ((std::vector<Withdrawal>{{101, QEL_VIDEOPACKETTRACKERREASON_Received},
                                     {102, QEL_VIDEOPACKETTRACKERREASON_NotNeeded},
                                     {103, QEL_VIDEOPACKETTRACKERREASON_NotNeeded}}),
            notNeeded_);
  EXPECT_EQ(tracker_.head, tracker_.lastCompleted);
}

TEST_F(H264SvcPacketTrackerTest, AWholeRingWithoutADecodablePointIsReported) {
  Build(4);
  ASSERT_TRUE(Receive({100, 0, 0, false, true, true, 0}));
  ASSERT_TRUE(Receive({101, 0, 0, false, true, true, 1}));
  ASSERT_TRUE(Receive({102, 0, 0, false, true, true, 2}));
  // No slot is left to record a loss before 100.
  EXPECT_FALSE(Receive({103, 0, 0, false, true, true, 3}));
  EXPECT_EQ(3u, notNeeded_.size());
  for (const Withdrawal& w : notNeeded_) EXPECT_EQ(QEL_VIDEOPACKETTRACKERREASON_TentativePurged, w.second);
}

TEST_F(H264SvcPacketTrackerTest, AQuietResetForgetsEverything) {
  ASSERT_NO_FATAL_FAILURE(StartTwoLayerStream());
  ASSERT_TRUE(Receive(kNextBase));
  ASSERT_EQ(3u, needed_.size());
  QelH264SvcPacketTrackerReset(&tracker_, false, false);
  EXPECT_TRUE(notNeeded_.empty());
  EXPECT_FALSE(tracker_.dqValid);
  EXPECT_FALSE(tracker_.hasCompleted);
  EXPECT_EQ(2u, allocator_.liveBlocks());  // the entries and the DQ tables; the SEI copy is gone
  needed_.clear();
  ASSERT_TRUE(Receive(kT1Base));  // a first packet again
  EXPECT_EQ(15u, needed_.size());
}

TEST_F(H264SvcPacketTrackerTest, ReorderedTl0PicturesComplete) {
  Build(16);
  const QelSsei ssei = BaseLayerOnly(allocator_);
  ASSERT_TRUE(Receive({100, 0, 0, true, true, true, 0}, &ssei));
  ASSERT_TRUE(Receive({101, 0, 0, false, true, true, 1}));
  ASSERT_TRUE(Receive({103, 0, 0, false, true, true, 3}));
  ASSERT_TRUE(Receive({104, 0, 0, false, true, true, 4}));
  EXPECT_EQ(std::vector<QelUint16>{102}, needed_);
  ASSERT_TRUE(Receive({102, 0, 0, false, true, true, 2}));
  EXPECT_EQ(std::vector<Withdrawal>{Withdrawal(102, QEL_VIDEOPACKETTRACKERREASON_Received)}, notNeeded_);
  EXPECT_EQ(0, EntryOf(104).startDq);
  EXPECT_EQ(tracker_.head, tracker_.lastCompleted);
}

TEST_F(H264SvcPacketTrackerTest, SequenceNumbersWrap) {
  Build(16);
  const QelSsei ssei = BaseLayerOnly(allocator_);
  ASSERT_TRUE(Receive({65534, 0, 0, true, true, true, 0}, &ssei));
  ASSERT_TRUE(Receive({65535, 0, 0, false, true, true, 1}));
  ASSERT_TRUE(Receive({1, 0, 0, false, true, true, 3}));
  EXPECT_EQ(std::vector<QelUint16>{0}, needed_);
  ASSERT_TRUE(Receive({0, 0, 0, false, true, true, 2}));
  EXPECT_EQ(std::vector<Withdrawal>{Withdrawal(0, QEL_VIDEOPACKETTRACKERREASON_Received)}, notNeeded_);
  EXPECT_EQ(tracker_.head, tracker_.lastCompleted);
}

TEST_F(H264SvcPacketTrackerTest, DuplicatesAndPacketsOlderThanTheRingAreIgnored) {
  Build(16);
  const QelSsei ssei = BaseLayerOnly(allocator_);
  const Packet first = {100, 0, 0, true, true, true, 0};
  ASSERT_TRUE(Receive(first, &ssei));
  ASSERT_TRUE(Receive(first, &ssei));
  EXPECT_TRUE(ignored_);
  ASSERT_TRUE(Receive({84, 0, 0, false, true, true, 0}));
  EXPECT_TRUE(ignored_);
  EXPECT_EQ(100, tracker_.entries[tracker_.head].seq);
  ASSERT_TRUE(Receive({85, 0, 0, false, true, true, 0}));  // the oldest number the ring holds
  EXPECT_FALSE(ignored_);
  EXPECT_TRUE(needed_.empty());
}

TEST_F(H264SvcPacketTrackerTest, AJumpOfAWholeRingStartsAgain) {
  ASSERT_NO_FATAL_FAILURE(StartTwoLayerStream());
  ASSERT_TRUE(Receive(kT1Spatial));
  ASSERT_EQ((std::vector<QelUint16>{101, 102}), needed_);
  needed_.clear();
  ASSERT_TRUE(Receive({119, 1, 0, false, true, true, 7}));
  EXPECT_EQ(
      (std::vector<Withdrawal>{{101, QEL_VIDEOPACKETTRACKERREASON_Purged}, {102, QEL_VIDEOPACKETTRACKERREASON_Purged}}),
      notNeeded_);
  EXPECT_FALSE(tracker_.dqValid);
  EXPECT_EQ(15u, needed_.size());  // started over from a packet that cannot start decoding
  notNeeded_.clear();
  ASSERT_TRUE(Receive({135, 1, 0, false, true, true, 7}));
  EXPECT_EQ(15u, notNeeded_.size());
  for (const Withdrawal& w : notNeeded_) EXPECT_EQ(QEL_VIDEOPACKETTRACKERREASON_TentativePurged, w.second);
}

TEST_F(H264SvcPacketTrackerTest, ALossLeavingTheRingUnrepairedIsWithdrawnAndReported) {
  Build(16);
  const QelSsei ssei = BaseLayerOnly(allocator_);
  ASSERT_TRUE(Receive({100, 0, 0, true, true, true, 0}, &ssei));
  ASSERT_TRUE(Receive({102, 0, 0, false, true, true, 2}));
  EXPECT_EQ(std::vector<QelUint16>{101}, needed_);
  // 101 falls out of the ring, and with it the last complete picture.
  EXPECT_FALSE(Receive({117, 0, 0, false, true, true, 17}));
  EXPECT_EQ(std::vector<Withdrawal>{Withdrawal(101, QEL_VIDEOPACKETTRACKERREASON_Purged)}, notNeeded_);
  EXPECT_FALSE(tracker_.hasCompleted);
}

TEST_F(H264SvcPacketTrackerTest, GapsBeforeTheFirstDecodablePacketAreAskedFor) {
  Build(16);
  ASSERT_TRUE(Receive({100, 0, 0, false, true, true, 0}));
  needed_.clear();
  notNeeded_.clear();
  ASSERT_TRUE(Receive({103, 0, 0, false, true, true, 3}));
  // The three oldest tentative numbers left the ring; 101 and 102 are missing.
  EXPECT_EQ(3u, notNeeded_.size());
  EXPECT_EQ((std::vector<QelUint16>{101, 102}), needed_);
  EXPECT_EQ(100, tracker_.entries[tracker_.lastCompleted].seq);  // the earliest packet
}

TEST_F(H264SvcPacketTrackerTest, AnIntraStartAfterTentativeLossesConfirmsTheLaterOnes) {
  Build(16);
  ASSERT_TRUE(Receive({100, 0, 0, false, true, true, 1}));
  ASSERT_EQ(15u, needed_.size());
  // A late intra start, with its SEI, five numbers earlier; its picture goes
  // on after it.
  const QelSsei ssei = TwoSpatialLayers(allocator_);
  ASSERT_TRUE(Receive({95, 0, 0, true, true, false, 0}, &ssei));
  EXPECT_EQ(QEL_VIDEOPACKETTRACKERSTATE_Missing, EntryOf(97).state);
  EXPECT_EQ(QEL_VIDEOPACKETTRACKERSTATE_NotNeeded, EntryOf(94).state);
  ASSERT_EQ(11u, notNeeded_.size());  // 95 itself, then 94 down to 85
  EXPECT_EQ(Withdrawal(95, QEL_VIDEOPACKETTRACKERREASON_Received), notNeeded_[0]);
  for (std::size_t i = 1; i < notNeeded_.size(); ++i) {
    EXPECT_EQ(Withdrawal(static_cast<QelUint16>(95 - i), QEL_VIDEOPACKETTRACKERREASON_NotNeeded), notNeeded_[i]);
  }
  EXPECT_EQ(15u, needed_.size());  // 96 to 99 were asked for already
  EXPECT_TRUE(tracker_.hasCompleted);
  EXPECT_EQ(0, EntryOf(100).startDq);  // the bounds reach the next TL0 picture
}

TEST_F(H264SvcPacketTrackerTest, ANewerSeiReplacesTheOneInForceAndAnOlderOneDoesNot) {
  Build(16);
  const QelSsei base = BaseLayerOnly(allocator_);
  const QelSsei two = TwoSpatialLayers(allocator_);
  ASSERT_TRUE(Receive({100, 0, 0, true, true, true, 0, 1}, &base));
  ASSERT_TRUE(Receive({102, 0, 0, true, true, false, 0, 2}, &two));
  EXPECT_EQ(16, EntryOf(102).endDq);
  EXPECT_EQ(102, tracker_.sseiSeq);
  ASSERT_TRUE(Receive({101, 0, 0, true, true, true, 0, 1}, &base));
  EXPECT_EQ(102, tracker_.sseiSeq);
  EXPECT_EQ(4u, tracker_.ssei.layerCount);
}

TEST_F(H264SvcPacketTrackerTest, ASeiOnTheNewestPacketReplacesOneFromALatePacket) {
  Build(16);
  ASSERT_TRUE(Receive({100, 0, 0, false, true, true, 1}));
  const QelSsei base = BaseLayerOnly(allocator_);
  ASSERT_TRUE(Receive({95, 0, 0, true, true, true, 0, 1}, &base));
  EXPECT_EQ(95, tracker_.sseiSeq);
  const QelSsei two = TwoSpatialLayers(allocator_);
  ASSERT_TRUE(Receive({101, 0, 0, true, true, false, 0, 2}, &two));
  EXPECT_EQ(101, tracker_.sseiSeq);
  EXPECT_EQ(16, EntryOf(101).endDq);
}

TEST_F(H264SvcPacketTrackerTest, ALatePacketBeforeTheFirstTakesNoBoundsFromNewerOnes) {
  ASSERT_NO_FATAL_FAILURE(StartTwoLayerStream());
  ASSERT_TRUE(Receive({99, 1, 0, false, true, true, 0}));
  EXPECT_EQ(QEL_VIDEOPACKETTRACKERSTATE_Received, EntryOf(99).state);
  EXPECT_EQ(QEL_VIDEOPACKETTRACKER_NO_DQ_ID, EntryOf(99).startDq);
  EXPECT_TRUE(needed_.empty());
}

TEST_F(H264SvcPacketTrackerTest, APacketsDqTableLeavesItsAbsentLayersOut) {
  Build(16);
  const QelSsei ssei = TwoSpatialLayers(allocator_);
  QelDqTable notPresent{};
  notPresent.count = 2;
  notPresent.layerIds[0] = 1;
  notPresent.layerIds[1] = 3;
  ASSERT_TRUE(Receive(kIdrBase, &ssei, &notPresent));
  EXPECT_EQ(0, EntryOf(100).endDq);
  EXPECT_TRUE(EntryOf(100).hasDqTable);
  // A later packet's table is applied with the SEI in force.
  ASSERT_TRUE(Receive({101, 0, 0, false, true, true, 1}, nullptr, &notPresent));
  EXPECT_EQ(0, EntryOf(101).endDq);
  ASSERT_TRUE(Receive({102, 0, 0, false, true, true, 2}, nullptr, nullptr));
  EXPECT_EQ(0, EntryOf(102).endDq);
  EXPECT_EQ(tracker_.head, tracker_.lastCompleted);
}

TEST_F(H264SvcPacketTrackerTest, ContradictionsAreReported) {
  Build(16);
  const QelSsei ssei = BaseLayerOnly(allocator_);
  // An SEI on a packet that is not intra.
  EXPECT_FALSE(Receive({100, 0, 0, false, true, true, 0}, &ssei));
  QelH264SvcPacketTrackerReset(&tracker_, true, false);
  needed_.clear();
  notNeeded_.clear();
  // TL0 index skipping one with nothing lost in between.
  ASSERT_TRUE(Receive({100, 0, 0, true, true, true, 0}, &ssei));
  EXPECT_FALSE(Receive({101, 0, 0, false, true, true, 2}));
  QelH264SvcPacketTrackerReset(&tracker_, true, false);
  // The same found by carrying bounds forward once a loss is repaired.
  ASSERT_TRUE(Receive({200, 0, 0, true, true, true, 0}, &ssei));
  ASSERT_TRUE(Receive({202, 0, 0, false, true, true, 5}));
  EXPECT_FALSE(Receive({201, 0, 0, false, true, true, 1}));
}

TEST_F(H264SvcPacketTrackerTest, ASeiWithoutTl0LayersIsAContradiction) {
  Build(16);
  QelSsei ssei = TwoSpatialLayers(allocator_);
  ssei.layerCount = 0;
  EXPECT_FALSE(Receive(kIdrBase, &ssei));
}

TEST_F(H264SvcPacketTrackerTest, DestructionWithdrawsEveryOpenRequest) {
  Build(16);
  ASSERT_TRUE(Receive({100, 1, 0, false, true, true, 0}));
  ASSERT_EQ(15u, needed_.size());
  QelH264SvcPacketTrackerDestruct(&tracker_);
  built_ = false;
  ASSERT_EQ(15u, notNeeded_.size());
  // The same numbers: asked for newest first, withdrawn in ring order.
  for (std::size_t i = 0; i < needed_.size(); ++i) {
    EXPECT_EQ(Withdrawal(needed_[needed_.size() - 1 - i], QEL_VIDEOPACKETTRACKERREASON_Destructed), notNeeded_[i]);
  }
}

TEST(H264SvcPacketTrackerConstruct, RefusesEmptyAndOversizedRings) {
  CountingAllocator allocator;
  QelH264SvcPacketTracker tracker;
  EXPECT_EQ(nullptr, QelH264SvcPacketTrackerConstruct(&tracker, 0, nullptr, nullptr, nullptr, allocator));
  EXPECT_EQ(nullptr, QelH264SvcPacketTrackerConstruct(&tracker, QEL_VIDEOPACKETTRACKER_MAX_SIZE + 1, nullptr, nullptr,
                                                      nullptr, allocator));
  EXPECT_EQ(0u, allocator.allocations());
}

TEST(H264SvcPacketTrackerConstruct, FailedConstructionLeavesNothing) {
  const std::size_t runs = ForEachRefusal([](RefusingAllocator& allocator) {
    QelH264SvcPacketTracker tracker;
    if (QelH264SvcPacketTrackerConstruct(&tracker, 8, nullptr, nullptr, nullptr, allocator) != nullptr) {
      QelH264SvcPacketTrackerDestruct(&tracker);
    }
  });
  EXPECT_EQ(2u, runs);
}

TEST_F(H264SvcPacketTrackerTest, AFailedSeiCopyIsReported) {
  RefusingAllocator refusing;
  QelSsei ssei = BaseLayerOnly(refusing);
  refusing.RefuseRequest(1);
  Build(16);
  EXPECT_FALSE(Receive({100, 0, 0, true, true, true, 0}, &ssei));
  EXPECT_FALSE(tracker_.dqValid);
}

}  // namespace
