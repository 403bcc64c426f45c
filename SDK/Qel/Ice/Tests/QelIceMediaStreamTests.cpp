// The ICE media stream: construction, instances, ICE restarts and the remote
// ICE state.
#include "Ice/Tests/QelIceStreamTestSupport.h"

namespace {

using qel::test::IceStreamTest;
using qel::test::LoopbackAddress;
using qel::test::OnGathering;
using qel::test::TestStream;

class IceMediaStreamTest : public IceStreamTest {
 protected:
  // Pretends that the current instance's checks completed: it carries media.
  void MakeCurrentActive(TestStream* owner) {
    qel::MutexLock lock(&Session()->lock);
    QelSharedPtr_QelIceStreamInstanceAssign(&owner->stream.active, &owner->stream.current);
    owner->stream.current.object->checkingState = QEL_ICEPROGRESS_Finished;
  }
  // A STUN server that never answers keeps server-reflexive candidates
  // pending, so gathering stays open.
  void UseSilentStunServer() { ASSERT_TRUE(QelIceMultimediaSessionSetStunServer(Session(), "127.0.0.1", 9)); }
};

TEST_F(IceMediaStreamTest, ConstructionRefusesZeroComponentsAndNoInterfaces) {
  QelVector_QelTransportAddress interfaces;
  QelVector_QelTransportAddressConstructDefault(&interfaces, allocator);
  QelIceMediaStream stream{};
  EXPECT_EQ(QelIceMediaStreamConstruct(&stream, 2, SharedSession(), &interfaces, nullptr, qel::test::OnPacket,
                                       qel::test::OnComponentClosed, nullptr, allocator),
            nullptr);
  QelSocketAddress loopback = LoopbackAddress(QEL_ADDRESSFAMILY_IPv4);
  QelTransportAddress entry;
  ASSERT_NE(QelTransportAddressConstructFromSocketAddress(&entry, Udp(), &loopback), nullptr);
  ASSERT_TRUE(QelVector_QelTransportAddressPushBack(&interfaces, &entry));
  QelTransportAddressDestruct(&entry);
  EXPECT_EQ(QelIceMediaStreamConstruct(&stream, 0, SharedSession(), &interfaces, nullptr, qel::test::OnPacket,
                                       qel::test::OnComponentClosed, nullptr, allocator),
            nullptr);
  QelVector_QelTransportAddressDestruct(&interfaces);
  EXPECT_EQ(Session()->streamCount, 0u);
}

TEST_F(IceMediaStreamTest, RegistersWithTheSessionInSlotOrder) {
  TestStream* first = NewLoopbackStream();
  TestStream* second = NewLoopbackStream();
  EXPECT_EQ(first->stream.sessionIndex, 0u);
  EXPECT_EQ(second->stream.sessionIndex, 1u);
  EXPECT_EQ(Session()->streamCount, 2u);
  EXPECT_EQ(QelIceMediaStreamGetNumComponents(&first->stream), 2u);
  QelIceInstanceReference current{};
  ASSERT_TRUE(QelIceMediaStreamGetCurrentInstance(&first->stream, &current));
  EXPECT_EQ(QelIceMediaStreamGetInstanceNumber(&current), 1);
  // An instance of another stream is refused.
  EXPECT_EQ(QelIceMediaStreamGetGatheringState(&second->stream, &current), 3);
  QelSharedPtr_QelIceStreamInstanceRelease(&current);
}

TEST_F(IceMediaStreamTest, NullReferenceNamesTheActiveInstanceOnceThereIsOne) {
  TestStream* owner = NewLoopbackStream();
  ASSERT_TRUE(QelIceMediaStreamStartAddressGathering(&owner->stream, nullptr, OnGathering, nullptr, nullptr));
  EXPECT_EQ(QelIceMediaStreamGetGatheringState(&owner->stream, nullptr), 2);
  MakeCurrentActive(owner);
  ASSERT_TRUE(QelIceMediaStreamSetRemoteIceState(&owner->stream, "ruf1", "remote-password-1", false, true, nullptr));
  QelIceInstanceReference fresh{};
  ASSERT_TRUE(QelIceMediaStreamSetRemoteIceState(&owner->stream, "ruf2", "remote-password-2", false, true, &fresh));
  EXPECT_EQ(QelIceMediaStreamGetInstanceNumber(&fresh), 2);
  // Instance 1 still carries media and answers for the null reference.
  EXPECT_EQ(QelIceMediaStreamGetCheckingState(&owner->stream, nullptr), 2);
  EXPECT_EQ(QelIceMediaStreamGetCheckingState(&owner->stream, &fresh), 0);
  // A remote restart makes the local side the answerer: controlled.
  EXPECT_FALSE(QelIceMediaStreamIsControlling(&owner->stream, &fresh));
  EXPECT_FALSE(QelIceMultimediaSessionGetOfferer(Session()));
  QelSharedPtr_QelIceStreamInstanceRelease(&fresh);
}

TEST_F(IceMediaStreamTest, SameRemoteStateTwiceIsAcceptedAndADifferentOneRefused) {
  TestStream* owner = NewLoopbackStream();
  ASSERT_TRUE(QelIceMediaStreamSetRemoteIceState(&owner->stream, "ruf1", "remote-password-1", false, true, nullptr));
  EXPECT_TRUE(QelIceMediaStreamSetRemoteIceState(&owner->stream, "ruf1", "remote-password-1", false, true, nullptr));
  QelIceInstanceReference current{};
  ASSERT_TRUE(QelIceMediaStreamGetCurrentInstance(&owner->stream, &current));
  EXPECT_FALSE(QelIceMediaStreamSetRemoteIceState(&owner->stream, "ruf9", "remote-password-9", false, true, &current));
  QelString ufrag;
  QelString password;
  QelStringConstructDefault(&ufrag, allocator);
  QelStringConstructDefault(&password, allocator);
  QelBool lite = true;
  ASSERT_TRUE(QelIceMediaStreamGetRemoteIceState(&owner->stream, &current, &ufrag, &password, &lite));
  EXPECT_STREQ(QelStringCStr(&ufrag), "ruf1");
  EXPECT_STREQ(QelStringCStr(&password), "remote-password-1");
  EXPECT_FALSE(lite);
  EXPECT_TRUE(QelIceMediaStreamIsControlling(&owner->stream, &current));
  QelStringDestruct(&ufrag);
  QelStringDestruct(&password);
  QelSharedPtr_QelIceStreamInstanceRelease(&current);
}

TEST_F(IceMediaStreamTest, PeerWithoutIceHasEmptyCredentials) {
  TestStream* owner = NewLoopbackStream();
  ASSERT_TRUE(QelIceMediaStreamSetRemoteIceState(&owner->stream, nullptr, nullptr, false, false, nullptr));
  QelString ufrag;
  QelString password;
  QelStringConstructCStr(&ufrag, "stale", allocator);
  QelStringConstructCStr(&password, "stale", allocator);
  QelBool lite = true;
  ASSERT_TRUE(QelIceMediaStreamGetRemoteIceState(&owner->stream, nullptr, &ufrag, &password, &lite));
  EXPECT_EQ(QelStringLength(&ufrag), 0u);
  EXPECT_EQ(QelStringLength(&password), 0u);
  EXPECT_FALSE(lite);
  EXPECT_EQ(owner->stream.current.object->remoteFullIce, 0);
  QelStringDestruct(&ufrag);
  QelStringDestruct(&password);
}

TEST_F(IceMediaStreamTest, StartingGatheringTwiceFailsButAnEmptyReferenceRestarts) {
  UseSilentStunServer();
  TestStream* owner = NewLoopbackStream();
  QelBool complete = true;
  ASSERT_TRUE(QelIceMediaStreamStartAddressGathering(&owner->stream, nullptr, OnGathering, nullptr, &complete));
  EXPECT_FALSE(complete);
  EXPECT_FALSE(QelIceMediaStreamStartAddressGathering(&owner->stream, nullptr, OnGathering, nullptr, nullptr));
  QelString oldUfrag;
  QelStringConstructDefault(&oldUfrag, allocator);
  QelStringAssign(&oldUfrag, &Session()->localUfrag);

  QelIceInstanceReference restarted{};
  ASSERT_TRUE(QelIceMediaStreamStartAddressGathering(&owner->stream, &restarted, OnGathering, nullptr, nullptr));
  EXPECT_EQ(QelIceMediaStreamGetInstanceNumber(&restarted), 2);
  EXPECT_FALSE(QelStringEqual(&oldUfrag, &Session()->localUfrag));
  {
    std::lock_guard<std::mutex> lock(owner->events.mutex);
    int endsOfFirst = 0;
    for (const auto& report : owner->events.gathering) {
      if (report.instance == 1 && report.complete) {
        ++endsOfFirst;
        EXPECT_FALSE(report.success);
      }
    }
    EXPECT_EQ(endsOfFirst, 1);
  }
  EXPECT_EQ(
      QelList_QelSharedPtr_QelIceStreamInstanceBegin(&owner->stream.retiredInstances)->element.object->instanceNumber,
      1u);
  // One close delay later the replaced instance leaves the retired list.
  At(1000);
  EXPECT_EQ(QelList_QelSharedPtr_QelIceStreamInstanceBegin(&owner->stream.retiredInstances),
            QelList_QelSharedPtr_QelIceStreamInstanceEnd(&owner->stream.retiredInstances));
  QelStringDestruct(&oldUfrag);
  QelSharedPtr_QelIceStreamInstanceRelease(&restarted);
}

TEST_F(IceMediaStreamTest, ActiveComponentCountChangesOnlyBeforeChecking) {
  TestStream* owner = NewLoopbackStream();
  EXPECT_FALSE(QelIceMediaStreamSetActiveComponentCount(&owner->stream, nullptr, 0));
  EXPECT_FALSE(QelIceMediaStreamSetActiveComponentCount(&owner->stream, nullptr, 3));
  EXPECT_TRUE(QelIceMediaStreamSetActiveComponentCount(&owner->stream, nullptr, 1));
  EXPECT_EQ(QelIceMediaStreamGetActiveComponentCount(&owner->stream, nullptr), 1u);
  {
    qel::MutexLock lock(&Session()->lock);
    owner->stream.current.object->checkingState = QEL_ICEPROGRESS_Running;
  }
  EXPECT_FALSE(QelIceMediaStreamSetActiveComponentCount(&owner->stream, nullptr, 2));
  EXPECT_TRUE(QelIceMediaStreamSetActiveComponentCount(&owner->stream, nullptr, 1));
}

TEST_F(IceMediaStreamTest, ResetStartsAFreshInstance) {
  TestStream* owner = NewLoopbackStream();
  ASSERT_TRUE(QelIceMediaStreamStartAddressGathering(&owner->stream, nullptr, OnGathering, nullptr, nullptr));
  ASSERT_TRUE(QelIceMediaStreamReset(&owner->stream));
  EXPECT_EQ(QelIceMediaStreamGetGatheringState(&owner->stream, nullptr), 0);
  EXPECT_EQ(owner->stream.current.object->instanceNumber, 2u);
  EXPECT_EQ(owner->stream.active.object, nullptr);
}

}  // namespace
