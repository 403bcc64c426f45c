// The session's side of its streams: the shared pacing timer, foundations
// across streams and gathering over all streams at once.
#include "Ice/Private/QelIceLog.h"
#include "Ice/Tests/QelIceStreamTestSupport.h"

namespace {

using qel::test::IceStreamTest;
using qel::test::LoopbackAddress;
using qel::test::OnGathering;
using qel::test::TestStream;

class IceSessionStreamsTest : public IceStreamTest {
 protected:
  // Collects the WARNING records of the ICE category while it lives.
  struct Warnings {
    QelLogConsumer consumer{};
    std::vector<std::string> texts;
    explicit Warnings(QelAllocator* allocator) {
      QelLogConsumerConstruct(&consumer, Collect, this, allocator);
      QelLogConsumerSetEnabled(&consumer, QEL_LOGLEVEL_Warning, qel::ice::IceCategory(), true);
      QelLogAddConsumer(&consumer);
    }
    ~Warnings() {
      QelLogRemoveConsumer(&consumer);
      QelLogConsumerDestruct(&consumer);
    }
    static QelBool Collect(QelLogConsumer* consumer, const QelLogRecord* record) {
      static_cast<Warnings*>(consumer->userData)->texts.push_back(record->message);
      return true;
    }
  };
  // Both components of a gathered stream selected with the remote foundation.
  void SelectBoth(TestStream* owner, const char* remoteFoundation) {
    for (QelUint component = 1; component <= 2; ++component) {
      QelIceCandidatePair* pair =
          SelectPair(owner, component, Candidates(owner, component)[0], LoopbackAddress(QEL_ADDRESSFAMILY_IPv4, 5004));
      qel::MutexLock lock(&Session()->lock);
      QelTransportAddressSetFoundation(&pair->remote->address, remoteFoundation, allocator);
    }
  }
};

TEST_F(IceSessionStreamsTest, PacedStreamsTakeTurnsAndTheLastFlagStopsTheTimer) {
  TestStream* first = NewLoopbackStream();
  TestStream* second = NewLoopbackStream();
  QelIceMultimediaSessionSetStreamGathering(Session(), &first->stream, true);
  EXPECT_TRUE(QelTimerIsPending(&Session()->pacingTimer));
  QelIceMultimediaSessionSetStreamChecking(Session(), &second->stream, true);
  EXPECT_EQ(Session()->pacedStreamCount, 2u);
  At(20);
  EXPECT_EQ(Session()->nextPacedIndex, 1u);  // the first stream had the tick
  At(40);
  EXPECT_EQ(Session()->nextPacedIndex, 0u);  // then the second
  EXPECT_TRUE(QelTimerIsPending(&Session()->pacingTimer));
  QelIceMultimediaSessionSetStreamGathering(Session(), &first->stream, false);
  QelIceMultimediaSessionSetStreamChecking(Session(), &second->stream, false);
  EXPECT_EQ(Session()->pacedStreamCount, 0u);
  // The next tick finds nothing to pace and does not re-arm.
  At(60);
  EXPECT_EQ(Session()->nextPacedIndex, 0u);
  EXPECT_FALSE(QelTimerIsPending(&Session()->pacingTimer));
}

TEST_F(IceSessionStreamsTest, GatheringOverAllStreamsNeedsAStream) {
  EXPECT_FALSE(QelIceMultimediaSessionDoAddressGathering(Session(), QEL_TIME_INFINITE));
  TestStream* first = NewLoopbackStream();
  TestStream* second = NewLoopbackStream(1);
  EXPECT_TRUE(QelIceMultimediaSessionDoAddressGathering(Session(), QEL_TIME_INFINITE));
  EXPECT_EQ(QelIceMediaStreamGetGatheringState(&first->stream, nullptr), 2);
  EXPECT_EQ(QelIceMediaStreamGetGatheringState(&second->stream, nullptr), 2);
}

TEST_F(IceSessionStreamsTest, OnlyTheFirstCheckingStreamStartsAFoundationPair) {
  TestStream* first = NewLoopbackStream();
  TestStream* second = NewLoopbackStream();
  ASSERT_TRUE(QelIceMediaStreamStartAddressGathering(&first->stream, nullptr, OnGathering, nullptr, nullptr));
  ASSERT_TRUE(QelIceMediaStreamStartAddressGathering(&second->stream, nullptr, OnGathering, nullptr, nullptr));
  SelectPair(first, 1, Candidates(first, 1)[0], LoopbackAddress(QEL_ADDRESSFAMILY_IPv4, 5004));
  QelString local;
  QelString remote;
  QelStringConstructCStr(&local, "H0", allocator);
  QelStringConstructCStr(&remote, "R1", allocator);
  // Before the first stream checks, both may start.
  EXPECT_TRUE(QelIceMultimediaSessionIsFirstForFoundations(Session(), &second->stream, &local, &remote));
  {
    qel::MutexLock lock(&Session()->lock);
    first->stream.current.object->checkingState = QEL_ICEPROGRESS_Running;
  }
  QelIceMultimediaSessionSetStreamCheckingStarted(Session(), &first->stream, true);
  EXPECT_FALSE(QelIceMultimediaSessionIsFirstForFoundations(Session(), &second->stream, &local, &remote));
  EXPECT_TRUE(QelIceMultimediaSessionIsFirstForFoundations(Session(), &first->stream, &local, &remote));
  QelStringAssignCStr(&remote, "R2");
  EXPECT_TRUE(QelIceMultimediaSessionIsFirstForFoundations(Session(), &second->stream, &local, &remote));
  QelStringDestruct(&local);
  QelStringDestruct(&remote);
}

TEST_F(IceSessionStreamsTest, SelectedFoundationsAreComparedAcrossStreams) {
  TestStream* first = NewLoopbackStream();
  TestStream* second = NewLoopbackStream();
  ASSERT_TRUE(QelIceMediaStreamStartAddressGathering(&first->stream, nullptr, OnGathering, nullptr, nullptr));
  ASSERT_TRUE(QelIceMediaStreamStartAddressGathering(&second->stream, nullptr, OnGathering, nullptr, nullptr));
  SelectBoth(first, "R1");
  SelectBoth(second, "R1");
  {
    Warnings warnings(allocator);
    QelIceMultimediaSessionCompareSelectedFoundations(Session(), &first->stream);
    EXPECT_TRUE(warnings.texts.empty());
  }
  SelectBoth(second, "R2");
  {
    Warnings warnings(allocator);
    QelIceMultimediaSessionCompareSelectedFoundations(Session(), &first->stream);
    ASSERT_EQ(warnings.texts.size(), 4u);  // each component of the first against each of the second
    EXPECT_NE(warnings.texts[0].find("selected candidate pair H0/R1"), std::string::npos);
    EXPECT_NE(warnings.texts[0].find("does not match"), std::string::npos);
  }
  // Remote candidates learnt from requests on both sides match.
  SelectBoth(first, "*P0");
  SelectBoth(second, "*P1");
  {
    Warnings warnings(allocator);
    QelIceMultimediaSessionCompareSelectedFoundations(Session(), &first->stream);
    EXPECT_TRUE(warnings.texts.empty());
  }
}

}  // namespace
