// Remote sources of a room's participant registered with a real media
// session: the session makes a receiver for each source its lines carry,
// refuses the others, drops them when they are taken out, and gives every
// registration back when its receiver goes.
#include "Client/Conference/QelConferenceSessionMedia.h"

#include "Client/Conference/QelRemoteParticipant.h"
#include "MediaSession/Tests/QelSessionPairParts.h"
#include "Support/QelRecordingConferenceListeners.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

namespace {

class ConferenceSessionMediaTest : public qel::test::SessionPairTest {};

QelSourceDescription* SessionMediaDescription(QelSourceDescription* description, const char* id, QelSourceType type,
                                              QelUint ssrc, QelAllocator* allocator) {
  QelString text;
  QelStringConstructCStr(&text, id, allocator);
  QelSourceDescriptionConstruct(description, type, &text, allocator);
  QelStringDestruct(&text);
  QelSourceSsrc entry;
  QelSourceSsrcConstruct(&entry, ssrc);
  QelVector_QelSourceSsrcPushBack(&description->ssrcs, &entry);
  QelSourceSsrcDestruct(&entry);
  return description;
}

TEST_F(ConferenceSessionMediaTest, SourcesGetReceiversOnTheSessionsLines) {
  qel::test::CountingAllocator allocator;
  {
    qel::test::TestSession session("alice", false, &registry, srtp, timers, allocator);
    ASSERT_TRUE(session.constructed());
    session.get()->callbacks.receiverDestroyed = QelConferenceSessionMediaReceiverDestroyed;
    ASSERT_TRUE(session.SetLines(transport, {QEL_MEDIATYPE_Audio}));
    QelConferenceSessionMedia media;
    qel::test::RecordingRoomListeners owner;
    QelRemoteParticipant participant{};
    ASSERT_TRUE(QelRemoteParticipantConstruct(&participant, "bob", "Bob", nullptr, nullptr, false, nullptr,
                                              QelConferenceSessionMediaConstruct(&media, session.get()),
                                              owner.RemoteSources(), allocator));
    QelSourceDescription audio, video;
    SessionMediaDescription(&audio, "11", QEL_SOURCETYPE_InteractiveAudio, 11, allocator);
    SessionMediaDescription(&video, "12", QEL_SOURCETYPE_InteractiveVideo, 12, allocator);
    QelRemoteSource source{};
    EXPECT_TRUE(QelRemoteParticipantAddSourceFromDescription(&participant, &audio, &source));
    QelSharedPtr_QelRemoteSourceImplDestruct(&source);
    EXPECT_FALSE(QelRemoteParticipantAddSourceFromDescription(&participant, &video, &source)) << "no video line";

    QelVector_QelRemoteSource removed;
    QelVector_QelRemoteSourceConstructDefault(&removed, allocator);
    QelRemoteParticipantRemoveAllSources(&participant, &removed);
    EXPECT_EQ(removed.end - removed.begin, 1);
    QelVector_QelRemoteSourceDestruct(&removed);
    QelSharedPtr_QelRemoteParticipantImplDestruct(&participant);
    QelSourceDescriptionDestruct(&video);
    QelSourceDescriptionDestruct(&audio);
    QelClientMediaSessionStop(session.get());
    // The source, its registration and the participant are all gone.
    EXPECT_EQ(owner.Log().SlotsOf(qel::test::ConferenceTable::RemoteSourceOwner), (std::vector<int>{4, 4}));
  }
  EXPECT_EQ(allocator.liveBlocks(), 0u);
}

}  // namespace
