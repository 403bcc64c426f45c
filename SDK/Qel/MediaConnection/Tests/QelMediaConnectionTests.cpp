// A media connection without traffic: handles and the process-wide count,
// construction and its failures, extension identifiers, payload-type
// numbering, the SRTP key it draws, connect refusals and FIR forwarding.
#include "MediaConnection/Tests/QelMediaConnectionTestSupport.h"

#include <cctype>

namespace {

using namespace qel::mediaconnection::test;

const MediaLine kAudio{QEL_MEDIATYPE_Audio, "PCMU", 8000, false, true};

QelRtpSessionOptions Options(QelTimerManager* timers, QelSrtpFactory* srtp, QelAllocator* allocator) {
  QelRtpSessionOptions options{};
  options.rtcpVersion = 1;
  options.rtpReceived = [](QelRtpSession*, const QelRtpPacket*, const QelDataBuffer*, QelBool,
                           const QelTransportAddress*, const QelSocketPacketInfo*) {};
  options.rtcpSubpacketReceived = [](QelRtpSession*, const QelRtcpSubpacket*) {};
  options.error = [](QelRtpSession*, QelInt, QelBool, QelInt) {};
  options.timerManager = timers;
  options.avpfMinInterval = kMinInterval;
  options.srtpFactory = srtp;
  options.allocator = allocator;
  return options;
}

class MediaConnectionUnitTest : public MediaConnectionTest {
 protected:
  bool Construct(QelMediaConnection* connection, QelMediaDescription* description, QelAllocator* allocator) {
    const QelRtpSessionOptions options = Options(timers, srtpFactory, allocator);
    return QelMediaConnectionConstruct(connection, &options, description, nullptr, "cname", "name", 1, nullptr, nullptr,
                                       nullptr, allocator) != nullptr;
  }
  // Replaces the description's extension list by one entry.
  static void SetExtension(QelMediaDescription* description, const char* uri, QelInt id) {
    QelVector_QelMediaExtensionHeader list;
    QelVector_QelMediaExtensionHeaderConstructDefault(&list, QelAllocatorGetDefault());
    QelMediaExtensionHeader entry;
    QelMediaExtensionHeaderConstruct(&entry, uri, id, QelAllocatorGetDefault());
    QelVector_QelMediaExtensionHeaderPushBack(&list, &entry);
    QelMediaExtensionHeaderDestruct(&entry);
    EXPECT_TRUE(QelMediaDescriptionSetExtensionHeaders(description, &list));
    QelVector_QelMediaExtensionHeaderDestruct(&list);
  }
  // The description's codecs under these payload types, in this order.
  static void SetCodecs(QelMediaDescription* description, const std::vector<std::pair<QelInt, std::string>>& codecs) {
    QelVector_QelPayloadFormat formats;
    QelVector_QelPayloadFormatConstructDefault(&formats, QelAllocatorGetDefault());
    for (const auto& [payloadType, name] : codecs) {
      QelPayloadFormat format{payloadType, {}};
      QelMediaCodecCreate(&format.codec, QEL_MEDIATYPE_Video, name.c_str(), QelAllocatorGetDefault());
      format.codec.object->clockRate = 90000;
      QelVector_QelPayloadFormatPushBack(&formats, &format);
      QelMediaCodecDestruct(&format.codec);
    }
    EXPECT_TRUE(QelMediaDescriptionSetPayloadFormats(description, &formats));
    QelVector_QelPayloadFormatDestruct(&formats);
  }
  static std::vector<std::pair<QelInt, std::string>> Numbered(const QelMediaDescription* description) {
    std::vector<std::pair<QelInt, std::string>> numbered;
    for (const QelPayloadFormat* f = description->payloadFormats.begin; f != description->payloadFormats.end; ++f) {
      numbered.emplace_back(f->payloadType, QelStringCStr(&f->codec.object->encodingName));
    }
    return numbered;
  }
};

TEST_F(MediaConnectionUnitTest, HandlesShareOneConnectionAndTheCountFollowsIt) {
  EXPECT_EQ(0, QelMediaConnectionGetCount());
  Description description(transport, kAudio, QelAllocatorGetDefault());
  QelMediaConnection first;
  ASSERT_TRUE(Construct(&first, description.get(), QelAllocatorGetDefault()));
  EXPECT_EQ(1, QelMediaConnectionGetCount());
  QelMediaConnection copy;
  QelMediaConnectionConstructCopy(&copy, &first);
  QelMediaConnection empty;
  QelMediaConnectionConstructDefault(&empty);
  EXPECT_TRUE(QelMediaConnectionEqual(&first, &copy));
  EXPECT_FALSE(QelMediaConnectionEqual(&empty, &empty));
  QelMediaConnectionAssign(&empty, &copy);
  EXPECT_EQ(3, first.impl->referenceCount);
  QelMediaConnectionAssign(&empty, &empty);
  EXPECT_EQ(3, first.impl->referenceCount);
  QelMediaConnection fromImpl;
  ASSERT_NE(nullptr, QelMediaConnectionConstructFromImpl(&fromImpl, first.impl));
  QelMediaConnectionDestruct(&fromImpl);
  QelMediaConnectionDestruct(&first);
  QelMediaConnectionDestruct(&copy);
  EXPECT_EQ(1, QelMediaConnectionGetCount());
  QelMediaConnectionDestruct(&empty);
  EXPECT_EQ(0, QelMediaConnectionGetCount());
}

TEST_F(MediaConnectionUnitTest, AnImplementationBeingDestroyedGivesNoNewHandle) {
  QelMediaConnectionImpl dying{};
  dying.referenceCount = 0;
  QelMediaConnection handle;
  EXPECT_EQ(nullptr, QelMediaConnectionConstructFromImpl(&handle, &dying));
  EXPECT_EQ(nullptr, handle.impl);
}

TEST_F(MediaConnectionUnitTest, ConstructionRefusedAnywhereLeavesNothingBehind) {
  Description description(transport, kAudio, QelAllocatorGetDefault());
  const std::size_t refusals = ForEachRefusal([&](RefusingAllocator& allocator) {
    QelMediaConnection connection;
    if (Construct(&connection, description.get(), allocator)) {
      EXPECT_EQ(1, QelMediaConnectionGetCount());
      QelMediaConnectionDestruct(&connection);
    } else {
      EXPECT_EQ(nullptr, connection.impl);
    }
    EXPECT_EQ(0, QelMediaConnectionGetCount());
  });
  EXPECT_GT(refusals, 5u);
}

TEST_F(MediaConnectionUnitTest, ADescriptionWithoutAnRtcpComponentBuildsNothing) {
  Description description(transport, kAudio, QelAllocatorGetDefault());
  QelVector_QelMediaComponentPopBack(&description.get()->components);
  QelMediaConnection connection;
  EXPECT_FALSE(Construct(&connection, description.get(), QelAllocatorGetDefault()));
  EXPECT_EQ(0, QelMediaConnectionGetCount());
}

struct LocalIdCase {
  QelInt id;
  bool builds;
};

class MediaConnectionLocalIdTest : public MediaConnectionUnitTest, public ::testing::WithParamInterface<LocalIdCase> {};

TEST_P(MediaConnectionLocalIdTest, AProductExtensionNeedsAnIdentifierOf1To14) {
  Description description(transport, kAudio, QelAllocatorGetDefault());
  SetExtension(description.get(), QelRtpExtensionEnergyGetUri(), GetParam().id);
  QelMediaConnection connection;
  ASSERT_EQ(GetParam().builds, Construct(&connection, description.get(), QelAllocatorGetDefault()));
  if (!GetParam().builds) return;
  EXPECT_NE(nullptr, connection.impl->extensionHandlers.slots[GetParam().id - 1].callback);
  QelMediaConnectionDestruct(&connection);
}

INSTANTIATE_TEST_SUITE_P(Ids, MediaConnectionLocalIdTest,
                         ::testing::Values(LocalIdCase{0, false}, LocalIdCase{15, false}, LocalIdCase{1, true},
                                           LocalIdCase{14, true}));

TEST_F(MediaConnectionUnitTest, ExtensionsOfOtherUrisAreSkipped) {
  Description description(transport, kAudio, QelAllocatorGetDefault());
  SetExtension(description.get(), "urn:ietf:params:rtp-hdrext:toffset", 0);
  QelMediaConnection connection;
  ASSERT_TRUE(Construct(&connection, description.get(), QelAllocatorGetDefault()));
  for (const QelRtpExtensionHeaderSlot& slot : connection.impl->extensionHandlers.slots) {
    EXPECT_EQ(nullptr, slot.callback);
  }
  QelMediaConnectionDestruct(&connection);
}

TEST_F(MediaConnectionUnitTest, ConnectLearnsValidRemoteIdsAndIgnoresOthers) {
  Peer a(transport, timers, srtpFactory, kAudio, 1, QelAllocatorGetDefault());
  ASSERT_TRUE(a.Open());
  std::string shouted = QelRtpExtensionTfrcGetUri();
  for (char& c : shouted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Step {
    const char* uri;
    QelInt id;
    QelMediaProfile profile;
    QelUint8 tfrc;
    QelUint8 energy;
    QelUint16 mask;
  };
  const Step steps[] = {
      {QelRtpExtensionTfrcGetUri(), 0, QEL_MEDIAPROFILE_Avpf, 15, 15, 0},
      {QelRtpExtensionTfrcGetUri(), 15, QEL_MEDIAPROFILE_Avpf, 15, 15, 0},
      {QelRtpExtensionTfrcGetUri(), 3, QEL_MEDIAPROFILE_Avp, 15, 15, 0},
      {shouted.c_str(), 3, QEL_MEDIAPROFILE_Avpf, 3, 15, 0x4},
      {QelRtpExtensionEnergyGetUri(), 12, QEL_MEDIAPROFILE_Avpf, 3, 12, 0x4 | 0x800},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.id);
    Description remote(transport, kAudio, QelAllocatorGetDefault());
    remote.get()->profile = step.profile;
    SetExtension(remote.get(), step.uri, step.id);
    QelBool now = false;
    ASSERT_TRUE(QelMediaConnectionConnect(a.connection(), remote.get(), false, true, &now));
    EXPECT_EQ(step.tfrc, a.impl()->extensionIds[QEL_MEDIACONNECTIONEXTENSION_Tfrc]);
    EXPECT_EQ(step.energy, a.impl()->extensionIds[QEL_MEDIACONNECTIONEXTENSION_Energy]);
    EXPECT_EQ(step.mask, a.impl()->extensionIdMask);
  }
}

TEST_F(MediaConnectionUnitTest, SetExtensionIdTakesFivePositionsAndIds1To14) {
  Peer a(transport, timers, srtpFactory, kAudio, 1, QelAllocatorGetDefault());
  EXPECT_FALSE(QelMediaConnectionSetExtensionId(a.connection(), 5, 3));
  EXPECT_FALSE(QelMediaConnectionSetExtensionId(a.connection(), -1, 3));
  EXPECT_FALSE(QelMediaConnectionSetExtensionId(a.connection(), 0, 0));
  EXPECT_FALSE(QelMediaConnectionSetExtensionId(a.connection(), 0, 15));
  EXPECT_TRUE(QelMediaConnectionSetExtensionId(a.connection(), QEL_MEDIACONNECTIONEXTENSION_SelSourceGeneration, 14));
  EXPECT_EQ(14, a.impl()->extensionIds[QEL_MEDIACONNECTIONEXTENSION_SelSourceGeneration]);
  EXPECT_EQ(0x2000, a.impl()->extensionIdMask);
}

TEST_F(MediaConnectionUnitTest, ConnectWithoutAnRtcpComponentFailsAndKeepsTheConnectedFlag) {
  Peer a(transport, timers, srtpFactory, kAudio, 1, QelAllocatorGetDefault());
  Peer b(transport, timers, srtpFactory, kAudio, 2, QelAllocatorGetDefault());
  ASSERT_TRUE(a.Open() && b.Open());
  ASSERT_TRUE(a.ConnectTo(b));
  Description remote(QelAllocatorGetDefault());
  ASSERT_TRUE(QelMediaConnectionGetLocalDescription(b.connection(), remote.get()));
  QelVector_QelMediaComponentPopBack(&remote.get()->components);
  QelBool now = false;
  EXPECT_FALSE(QelMediaConnectionConnect(a.connection(), remote.get(), true, true, &now));
  EXPECT_TRUE(a.impl()->connected);
}

TEST_F(MediaConnectionUnitTest, ConnectOnAStoppedConnectionFails) {
  Peer a(transport, timers, srtpFactory, kAudio, 1, QelAllocatorGetDefault());
  Peer b(transport, timers, srtpFactory, kAudio, 2, QelAllocatorGetDefault());
  ASSERT_TRUE(a.Open() && b.Open());
  QelMediaConnectionEnable(a.connection());
  QelMediaConnectionStop(a.connection());
  EXPECT_FALSE(a.impl()->enabled);
  EXPECT_FALSE(a.ConnectTo(b));
  EXPECT_FALSE(a.impl()->connected);
}

TEST_F(MediaConnectionUnitTest, PayloadTypesWithoutAPeer) {
  struct Case {
    std::vector<std::pair<QelInt, std::string>> before, after;
  };
  std::vector<std::pair<QelInt, std::string>> full;
  for (QelInt type = 96; type <= 127; ++type) full.emplace_back(type, "X" + std::to_string(type));
  std::vector<std::pair<QelInt, std::string>> fullAfter = full;
  full.emplace_back(5, "LAST");
  fullAfter.emplace_back(-1, "LAST");
  const Case cases[] = {
      {{{3, "PCMU"}}, {{0, "PCMU"}}},
      {{{100, "A"}, {7, "B"}, {120, "C"}}, {{100, "A"}, {96, "B"}, {120, "C"}}},
      {{{96, "A"}, {7, "B"}, {96, "C"}}, {{96, "A"}, {97, "B"}, {98, "C"}}},
      {full, fullAfter},
  };
  for (const Case& c : cases) {
    Description description(transport, kAudio, QelAllocatorGetDefault());
    SetCodecs(description.get(), c.before);
    if (c.before.front().second == "PCMU") description.get()->payloadFormats.begin->codec.object->clockRate = 8000;
    QelMediaConnection connection;
    ASSERT_TRUE(Construct(&connection, description.get(), QelAllocatorGetDefault()));
    EXPECT_EQ(c.after, Numbered(&connection.impl->localDescription));
    QelMediaConnectionDestruct(&connection);
  }
}

TEST_F(MediaConnectionUnitTest, PayloadTypesFollowThePeerAndKeepThePreferenceOrder) {
  Peer a(transport, timers, srtpFactory, kAudio, 1, QelAllocatorGetDefault());
  Peer b(transport, timers, srtpFactory, kAudio, 2, QelAllocatorGetDefault());
  ASSERT_TRUE(a.Open() && b.Open());
  Description remote(QelAllocatorGetDefault());
  ASSERT_TRUE(QelMediaConnectionGetLocalDescription(b.connection(), remote.get()));
  SetCodecs(remote.get(), {{96, "B"}, {110, "A"}});
  QelVector_QelMediaCodec codecs;
  QelVector_QelMediaCodecConstructDefault(&codecs, QelAllocatorGetDefault());
  for (const char* name : {"A", "NEW", "B"}) {
    QelMediaCodec codec;
    QelMediaCodecCreate(&codec, QEL_MEDIATYPE_Video, name, QelAllocatorGetDefault());
    codec.object->clockRate = 90000;
    QelVector_QelMediaCodecPushBack(&codecs, &codec);
    QelMediaCodecDestruct(&codec);
  }
  ASSERT_TRUE(QelMediaConnectionSetLocalReceiveMedia(a.connection(), &codecs));
  EXPECT_FALSE(QelMediaConnectionUpdateLocalReceiveMedia(a.connection(), &codecs));
  QelBool now = false;
  ASSERT_TRUE(QelMediaConnectionConnect(a.connection(), remote.get(), true, true, &now));
  const std::vector<std::pair<QelInt, std::string>> expected{{110, "A"}, {97, "NEW"}, {96, "B"}};
  EXPECT_EQ(expected, Numbered(&a.impl()->localDescription));
  QelVector_QelMediaCodecDestruct(&codecs);
}

TEST_F(MediaConnectionUnitTest, TheKeyComesFromTheFirstComponentThatAsksForProtection) {
  Description description(transport, kAudio, QelAllocatorGetDefault());
  QelMediaComponent* rtp = description.get()->components.begin;
  ASSERT_TRUE(QelMediaComponentSetAuthentication(rtp, "", nullptr, 0, 0));
  ASSERT_TRUE(QelMediaComponentSetEncryption(rtp + 1, "AES", "CM", 128));
  QelMediaConnection connection;
  ASSERT_TRUE(Construct(&connection, description.get(), QelAllocatorGetDefault()));
  QelMediaConnectionGenerateKeys_(connection.impl);
  const QelMediaSrtp* srtp = connection.impl->localDescription.srtp;
  ASSERT_NE(nullptr, srtp);
  ASSERT_EQ(1, srtp->keys.end - srtp->keys.begin);
  EXPECT_EQ(16, srtp->keys.begin->keyLength);
  EXPECT_EQ(16u, srtp->keys.begin->key.length);
  EXPECT_EQ(14, srtp->keys.begin->saltLength);
  EXPECT_EQ(14u, srtp->keys.begin->salt.length);
  QelMediaConnectionDestruct(&connection);
}

TEST_F(MediaConnectionUnitTest, WithoutProtectionTheDescriptionKeepsNoKey) {
  Description description(transport, kAudio, QelAllocatorGetDefault());
  QelMediaConnection connection;
  ASSERT_TRUE(Construct(&connection, description.get(), QelAllocatorGetDefault()));
  QelMediaConnectionGenerateKeys_(connection.impl);
  EXPECT_EQ(nullptr, connection.impl->localDescription.srtp);
  QelMediaConnectionDestruct(&connection);
}

TEST_F(MediaConnectionUnitTest, AnOutstandingFirIsNotRequestedTwice) {
  Peer a(transport, timers, srtpFactory, kAudio, 1, QelAllocatorGetDefault());
  ASSERT_TRUE(a.Open());
  ConnectionLog log;
  EXPECT_FALSE(QelMediaConnectionIsSendingFir(a.connection(), 77));
  EXPECT_TRUE(QelMediaConnectionSendFir(a.connection(), 77));
  EXPECT_TRUE(QelMediaConnectionIsSendingFir(a.connection(), 77));
  EXPECT_TRUE(QelMediaConnectionSendFir(a.connection(), 77));
  EXPECT_EQ(1, log.Count(QEL_LOGLEVEL_Info, "Sending FIR for source 77"));
  EXPECT_EQ(1, log.Count(QEL_LOGLEVEL_Debug, "Already sending FIR for source 77"));
  EXPECT_TRUE(QelMediaConnectionClearFir(a.connection(), 77));
  EXPECT_FALSE(QelMediaConnectionIsSendingFir(a.connection(), 77));
}

TEST_F(MediaConnectionUnitTest, TheReceiverMemberStaysWhenItIsTheOnlyLocalMember) {
  Peer a(transport, timers, srtpFactory, kAudio, 1, QelAllocatorGetDefault());
  ASSERT_TRUE(a.Open());
  QelRtcpSession* rtcp = &a.impl()->rtpSession.rtcp;
  EXPECT_EQ(1u, QelRtcpSessionGetNumLocalMembers(rtcp));
  EXPECT_TRUE(QelMediaConnectionRemoveLocalSource(a.connection(), 1, "bye"));
  EXPECT_EQ(1u, QelRtcpSessionGetNumLocalMembers(rtcp));
}

TEST_F(MediaConnectionUnitTest, EnableAndDisableChangeTheFlagAndLogOnlyAChange) {
  Peer a(transport, timers, srtpFactory, kAudio, 1, QelAllocatorGetDefault());
  ConnectionLog log;
  EXPECT_FALSE(a.impl()->enabled);
  QelMediaConnectionEnable(a.connection());
  EXPECT_TRUE(a.impl()->enabled);
  QelMediaConnectionDisable(a.connection());
  QelMediaConnectionDisable(a.connection());
  EXPECT_FALSE(a.impl()->enabled);
  EXPECT_EQ(1, log.Count(QEL_LOGLEVEL_Debug, "audio connection to unknown has been enabled"));
  EXPECT_EQ(1, log.Count(QEL_LOGLEVEL_Debug, "audio connection to unknown has been disabled"));
  QelMediaConnection empty;
  QelMediaConnectionConstructDefault(&empty);
  QelMediaConnectionEnable(&empty);
  QelMediaConnectionDisable(&empty);
}

TEST_F(MediaConnectionUnitTest, AMultiplexedRtcpComponentWithoutCandidatesIsNoSurprise) {
  MediaLine line = kAudio;
  line.rtcpMux = line.rtcpMuxRequired = true;
  Peer a(transport, timers, srtpFactory, line, 1, QelAllocatorGetDefault());
  ASSERT_EQ(nullptr, a.impl()->rtpSession.sockets.rtcpSocket);  // one socket carries both
  ConnectionLog log;
  ASSERT_TRUE(a.Open());
  EXPECT_EQ(0, log.Count(QEL_LOGLEVEL_Warning, "local candidate list for"));
}

TEST_F(MediaConnectionUnitTest, AnUnknownComponentKeepsItsCandidatesWithAWarning) {
  Peer a(transport, timers, srtpFactory, kAudio, 1, QelAllocatorGetDefault());
  QelMediaDescription* local = &a.impl()->localDescription;
  QelMediaComponent third;
  QelMediaComponentConstruct(&third, static_cast<QelMediaComponentKind>(2), &local->components.begin->addresses,
                             QelAllocatorGetDefault());
  QelVector_QelMediaComponentPushBack(&local->components, &third);
  QelMediaComponentDestruct(&third);
  ConnectionLog log;
  {
    qel::MutexLock lock(&a.impl()->lock);
    QelMediaConnectionUpdateConnection_(a.impl());
  }
  EXPECT_EQ(1, log.Count(QEL_LOGLEVEL_Warning, "local candidate list for unknown component is empty"));
  ASSERT_EQ(3, local->components.end - local->components.begin);
  EXPECT_EQ(0, QelTransportAddressGetSocketAddress(local->components.begin[2].addresses.begin)->port);
  EXPECT_NE(0, QelTransportAddressGetSocketAddress(local->components.begin[0].addresses.begin)->port);
}

TEST_F(MediaConnectionUnitTest, AQueuedPacketHoldsItsPartsAndGivesThemBack) {
  CountingAllocator allocator;
  Peer a(transport, timers, srtpFactory, kAudio, 1, QelAllocatorGetDefault());
  QelRtpPacket header;
  QelRtpPacketConstruct(&header, allocator);
  QelDataBuffer payload;
  QelDataBufferConstruct(&payload, 100, allocator);
  QelMediaCodec codec;
  QelMediaCodecCreate(&codec, QEL_MEDIATYPE_Audio, "PCMU", allocator);
  QelList_QelSharedPtr_QelUlpFecPacket fec;
  QelList_QelSharedPtr_QelUlpFecPacketConstruct(&fec, allocator);
  QelMediaConnectionPacket packet;
  ASSERT_NE(nullptr, QelMediaConnectionPacketConstruct(&packet, a.impl(), &header, nullptr, &payload, nullptr, &codec,
                                                       &fec, 9, QEL_TIME_INFINITE, 2, 1, 0, 7, allocator));
  EXPECT_EQ(a.impl(), packet.connection);
  EXPECT_FALSE(packet.hasExtension);
  EXPECT_FALSE(packet.hasFrame);
  EXPECT_TRUE(packet.hasCodec);
  EXPECT_TRUE(packet.hasFecPackets);
  EXPECT_EQ(payload.storage, packet.payload.storage);
  QelMediaCodecDestruct(&codec);
  QelDataBufferDestruct(&payload);
  EXPECT_NE(0u, allocator.liveBlocks());
  QelMediaConnectionPacketDestruct(&packet);
  QelList_QelSharedPtr_QelUlpFecPacketDestruct(&fec);
  QelRtpPacketDestruct(&header);
  allocator.ExpectNoLeaks();
}

}  // namespace
