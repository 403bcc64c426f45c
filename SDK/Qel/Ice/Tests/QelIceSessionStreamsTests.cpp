// The session's side of its streams: the shared pacing timer, foundations
// across streams and gathering over all streams at once.
#include "Ice/Tests/QelIceStreamTestSupport.h"
#include "Ice/Tests/QelStunRawSocket.h"

namespace {

using qel::test::IceStreamTest;
using qel::test::LoopbackAddress;
using qel::test::OnGathering;
using qel::test::TestStream;

class IceSessionStreamsTest : public IceStreamTest {};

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

}  // namespace
