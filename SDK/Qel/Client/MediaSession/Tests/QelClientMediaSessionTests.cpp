// The session object: construction, connections, gathering, connecting and
// stopping, without media.
#include "MediaSession/Tests/QelSessionPairParts.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

namespace {

using qel::test::SessionRecord;
using qel::test::TestSession;

class ClientMediaSession : public qel::test::SessionPairTest {};

TEST_F(ClientMediaSession, ConstructsWithItsDefaultsAndStops) {
  qel::test::CountingAllocator allocator;
  {
    TestSession session("alice", false, &registry, srtp, timers, allocator);
    ASSERT_TRUE(session.constructed());
    QelClientMediaSession* s = session.get();
    EXPECT_EQ(100000000u, QelClientMediaSessionGetMaxSendBandwidth(s));
    EXPECT_EQ(100000000u, QelClientMediaSessionGetRemoteMaxBandwidth(s));
    EXPECT_EQ(100000000u, QelClientMediaSessionGetOwnerBandwidth(s));
    EXPECT_EQ(-1, QelClientMediaSessionGetAvailableBandwidth(s));
    for (QelUint category = 0; category < 3; ++category) {
      EXPECT_EQ(0u, QelClientMediaSessionGetTargetBitRate(s, category));
    }
    EXPECT_EQ(-1, QelClientMediaSessionGetConnectionPrecedence(s, 1, 3));
    EXPECT_FALSE(QelResourceManagerIsEnabled(QelClientMediaSessionGetResourceManager(s)));
    EXPECT_FALSE(QelClientMediaSessionSetStunServer(s, "localhost", 3478));  // no ICE
    QelClientMediaSessionStop(s);
  }
  EXPECT_EQ(0u, allocator.liveBlocks());
}

TEST_F(ClientMediaSession, GatheringOnSocketsCompletesAtOnce) {
  TestSession session("alice", false, &registry, srtp, timers, QelAllocatorGetDefault());
  ASSERT_TRUE(session.constructed());
  ASSERT_TRUE(session.SetLines(transport, {QEL_MEDIATYPE_Audio, QEL_MEDIATYPE_Video}));
  ASSERT_TRUE(QelClientMediaSessionGatherAddresses(session.get()));
  // Slot 10 ran before the call returned.
  EXPECT_EQ(1, session.record().gathered);
  QelVector_QelMediaDescription described;
  QelVector_QelMediaDescriptionConstructDefault(&described, QelAllocatorGetDefault());
  ASSERT_TRUE(QelClientMediaSessionGetMediaDescriptions(session.get(), &described));
  ASSERT_EQ(2, described.end - described.begin);
  EXPECT_EQ(1, described.begin[0].id);
  EXPECT_EQ(QEL_MEDIATYPE_Video, described.begin[1].mediaType);
  QelVector_QelMediaDescriptionDestruct(&described);
  QelClientMediaSessionStop(session.get());
}

TEST_F(ClientMediaSession, PrecedenceReachesTheConnectionsOfItsMediaType) {
  TestSession session("alice", false, &registry, srtp, timers, QelAllocatorGetDefault());
  ASSERT_TRUE(session.SetLines(transport, {QEL_MEDIATYPE_Audio, QEL_MEDIATYPE_Video}));
  QelClientMediaSessionSetPrecedence(session.get(), QEL_MEDIATYPE_Video, 1, 2, 3, 4);
  QelClientMediaSessionSetPrecedence(session.get(), 7, 9, 9, 9, 9);  // no such media type: nothing
  EXPECT_EQ(-1, QelClientMediaSessionGetConnectionPrecedence(session.get(), 1, 3));
  EXPECT_EQ(4, QelClientMediaSessionGetConnectionPrecedence(session.get(), 2, 3));
  EXPECT_EQ(2, QelClientMediaSessionGetConnectionPrecedence(session.get(), 2, 1));
  EXPECT_EQ(-1, QelClientMediaSessionGetConnectionPrecedence(session.get(), 3, 0));
}

TEST_F(ClientMediaSession, TwoSessionsConnectOverSocketsAndDisconnect) {
  TestSession alice("alice", false, &registry, srtp, timers, QelAllocatorGetDefault());
  TestSession bob("bob", false, &registry, srtp, timers, QelAllocatorGetDefault());
  ASSERT_TRUE(alice.SetLines(transport, {QEL_MEDIATYPE_Audio}));
  ASSERT_TRUE(bob.SetLines(transport, {QEL_MEDIATYPE_Audio}));
  ASSERT_TRUE(alice.Gather());
  ASSERT_TRUE(bob.Gather());
  ASSERT_TRUE(alice.ConnectTo(bob));
  ASSERT_TRUE(bob.ConnectTo(alice));
  // Every destination was set at once: slot 11 once, with success.
  ASSERT_EQ(1u, alice.record().connectivity.size());
  EXPECT_TRUE(alice.record().connectivity.front());
  QelClientMediaSessionDisconnect(alice.get());
  QelClientMediaSessionDisconnect(bob.get());
}

TEST_F(ClientMediaSession, ARemoteAnswerWithoutALineRemovesItsConnection) {
  TestSession alice("alice", false, &registry, srtp, timers, QelAllocatorGetDefault());
  TestSession bob("bob", false, &registry, srtp, timers, QelAllocatorGetDefault());
  ASSERT_TRUE(alice.SetLines(transport, {QEL_MEDIATYPE_Audio, QEL_MEDIATYPE_Video}));
  ASSERT_TRUE(bob.SetLines(transport, {QEL_MEDIATYPE_Audio}));
  ASSERT_TRUE(alice.Gather());
  ASSERT_TRUE(bob.Gather());
  ASSERT_TRUE(alice.ConnectTo(bob));
  QelVector_QelMediaConnection connections;
  QelVector_QelMediaConnectionConstructDefault(&connections, QelAllocatorGetDefault());
  ASSERT_TRUE(QelClientMediaSessionGetMediaConnections(alice.get(), &connections));
  ASSERT_EQ(1, connections.end - connections.begin);
  // The survivor receives the codecs of both former lines.
  QelVector_QelMediaCodec codecs;
  QelVector_QelMediaCodecConstructDefault(&codecs, QelAllocatorGetDefault());
  QelMediaDescription local;
  QelMediaDescriptionConstruct(&local, 0, QEL_MEDIATYPE_Audio, QEL_MEDIAPROFILE_Avpf, QelAllocatorGetDefault());
  ASSERT_TRUE(QelMediaConnectionGetLocalDescription(connections.begin, &local));
  ASSERT_TRUE(QelMediaDescriptionGetMediaCodecs(&local, &codecs));
  EXPECT_EQ(4, codecs.end - codecs.begin);  // FAKEA, FAKEV, rtx, ulpfec
  QelMediaDescriptionDestruct(&local);
  QelVector_QelMediaCodecDestruct(&codecs);
  QelVector_QelMediaConnectionDestruct(&connections);
}

}  // namespace
