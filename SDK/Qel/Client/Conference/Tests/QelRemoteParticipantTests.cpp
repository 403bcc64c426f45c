#include "Client/Conference/QelRemoteParticipant.h"

#include "Client/Conference/Tests/QelConferenceTestOwner.h"
#include "Media/QelMediaCodec.h"
#include "MediaSession/QelClientReceiver.h"
#include "Support/QelFakeConferenceMedia.h"
#include "Support/QelRecordingConferenceListeners.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using qel::test::ConferenceTable;
using qel::test::ConferenceTestOwner;
using qel::test::FakeConferenceMedia;
using qel::test::RecordingRoomListeners;

namespace {

class RemoteParticipantTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (QelActionToken& token : tokens_) QelSharedPtr_QelActionTokenImplDestruct(&token);
    media_.reset();
    owner_.reset();
    descriptions_.clear();
    EXPECT_EQ(allocator_.liveBlocks(), 0u);
  }

  // Descriptions of ("id", type) pairs.
  QelVector_QelSourceDescription* Descriptions(std::vector<std::pair<const char*, QelSourceType>> sources) {
    auto& vector = descriptions_.emplace_back();
    QelVector_QelSourceDescriptionConstructDefault(vector.get(), allocator_);
    for (const auto& [id, type] : sources) {
      QelString text;
      QelStringConstructCStr(&text, id, allocator_);
      QelSourceDescription description;
      QelSourceDescriptionConstruct(&description, type, &text, allocator_);
      QelVector_QelSourceDescriptionPushBack(vector.get(), &description);
      QelSourceDescriptionDestruct(&description);
      QelStringDestruct(&text);
    }
    return vector.get();
  }

  QelRemoteParticipant Make(const char* id, const QelVector_QelSourceDescription* sources = nullptr) {
    QelRemoteParticipant participant{};
    EXPECT_TRUE(QelRemoteParticipantConstruct(&participant, id, nullptr, nullptr, nullptr, false, sources,
                                              media_->Media(), listeners_.RemoteSources(), allocator_));
    return participant;
  }

  static std::vector<std::string> Ids(const QelVector_QelRemoteSource* sources) {
    std::vector<std::string> ids;
    for (const QelRemoteSource* s = sources->begin; s != sources->end; ++s) ids.push_back(QelRemoteSourceGetId(s));
    return ids;
  }

  std::vector<std::string> SourceIds(const QelRemoteParticipant* participant) {
    QelVector_QelRemoteSource sources;
    QelVector_QelRemoteSourceConstructDefault(&sources, allocator_);
    QelRemoteParticipantGetSources(participant, &sources);
    std::vector<std::string> ids = Ids(&sources);
    QelVector_QelRemoteSourceDestruct(&sources);
    return ids;
  }

  // The owner's root token, kept until tear-down.
  QelActionToken* OwnerToken() {
    QelActionToken& token = tokens_.emplace_back();
    EXPECT_TRUE(QelActionTokenConstructRoot(&token, owner_->Weak(), ConferenceTestOwner::OwnerStart,
                                            ConferenceTestOwner::OwnerEnd, allocator_));
    return &token;
  }

  // Takes the participant's sources out and drops it, as owners do.
  static void Drop(QelRemoteParticipant* participant, QelAllocator* allocator) {
    QelVector_QelRemoteSource removed;
    QelVector_QelRemoteSourceConstructDefault(&removed, allocator);
    QelRemoteParticipantRemoveAllSources(participant, &removed);
    for (QelRemoteSource* s = removed.begin; s != removed.end; ++s) QelRemoteSourceWithdraw(s);
    QelVector_QelRemoteSourceDestruct(&removed);
    QelRemoteParticipantWithdrawMedia(participant);
    QelRemoteParticipantWithdraw(participant);
    QelSharedPtr_QelRemoteParticipantImplDestruct(participant);
  }

  struct DescriptionVector {
    DescriptionVector() : vector(new QelVector_QelSourceDescription{}) {}
    DescriptionVector(DescriptionVector&&) = default;
    ~DescriptionVector() {
      if (vector) QelVector_QelSourceDescriptionDestruct(vector.get());
    }
    QelVector_QelSourceDescription* get() { return vector.get(); }
    std::unique_ptr<QelVector_QelSourceDescription> vector;
  };

  qel::test::CountingAllocator allocator_;
  std::unique_ptr<ConferenceTestOwner> owner_ = std::make_unique<ConferenceTestOwner>(allocator_);
  std::unique_ptr<FakeConferenceMedia> media_ = std::make_unique<FakeConferenceMedia>();
  RecordingRoomListeners listeners_;
  std::vector<DescriptionVector> descriptions_;
  std::vector<QelActionToken> tokens_;
};

TEST_F(RemoteParticipantTest, NameFallsBackOnTheContactThenTheId) {
  QelString contactId;
  QelStringConstructCStr(&contactId, "alice@example.org", allocator_);
  QelContact named;
  QelContactConstruct(&named, &contactId, allocator_);
  QelStringAssignCStr(&named.name, "Alice A.");
  QelContact unnamed;
  QelContactConstruct(&unnamed, &contactId, allocator_);
  struct Case {
    const char* displayName;
    const QelContact* contact;
    const char* expected;
  };
  const Case cases[] = {
      {"Given", &named, "Given"},
      {"", &named, "Alice A."},
      {nullptr, &unnamed, "alice-1"},
      {nullptr, nullptr, "alice-1"},
  };
  for (const Case& c : cases) {
    QelRemoteParticipant participant{};
    ASSERT_TRUE(QelRemoteParticipantConstruct(&participant, "alice-1", c.displayName, nullptr, c.contact, false,
                                              nullptr, media_->Media(), listeners_.RemoteSources(), allocator_));
    EXPECT_STREQ(QelRemoteParticipantGetName(&participant), c.expected);
    EXPECT_EQ(QelRemoteParticipantGetContact(&participant) != nullptr, c.contact != nullptr);
    EXPECT_EQ(QelRemoteParticipantGetUserId(&participant), nullptr);
    QelSharedPtr_QelRemoteParticipantImplDestruct(&participant);
  }
  QelContactDestruct(&unnamed);
  QelContactDestruct(&named);
  QelStringDestruct(&contactId);
}

TEST_F(RemoteParticipantTest, EmptyIdIsRefused) {
  QelRemoteParticipant participant{};
  EXPECT_FALSE(QelRemoteParticipantConstruct(&participant, "", "Name", nullptr, nullptr, false, nullptr,
                                             media_->Media(), listeners_.RemoteSources(), allocator_));
}

// A participant whose initial source the session refuses is not made, and
// nothing it registered stays behind.
TEST_F(RemoteParticipantTest, RefusedInitialSourceReleasesTheWholeParticipant) {
  media_->RefuseType(QEL_SOURCETYPE_InteractiveOther);
  QelRemoteParticipant participant{};
  EXPECT_FALSE(QelRemoteParticipantConstruct(
      &participant, "bob", nullptr, nullptr, nullptr, false,
      Descriptions({{"1", QEL_SOURCETYPE_InteractiveAudio}, {"2", QEL_SOURCETYPE_InteractiveOther}}), media_->Media(),
      listeners_.RemoteSources(), allocator_));
  EXPECT_TRUE(media_->Registered().empty());
  EXPECT_EQ(media_->History(), (std::vector<std::string>{"+1", "-1"}));
}

TEST_F(RemoteParticipantTest, UpdateFollowsTheNewDescriptions) {
  media_->RefuseType(QEL_SOURCETYPE_InteractiveOther);
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, QelSourceType>> next;
    std::vector<std::string> list, added, removed, updated, registered;
  };
  const Case cases[] = {
      {"same sources in another order",
       {{"2", QEL_SOURCETYPE_InteractiveVideo}, {"1", QEL_SOURCETYPE_InteractiveAudio}},
       {"2", "1"},
       {},
       {},
       {"2", "1"},
       {"1", "2"}},
      {"empty", {}, {}, {}, {"1", "2"}, {}, {}},
      {"one kept, one new, one refused",
       {{"3", QEL_SOURCETYPE_InteractiveOther},
        {"1", QEL_SOURCETYPE_InteractiveAudio},
        {"4", QEL_SOURCETYPE_NoninteractiveVideo}},
       {"1", "4"},
       {"4"},
       {"2"},
       {"1"},
       {"1", "4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QelRemoteParticipant participant =
        Make("bob", Descriptions({{"1", QEL_SOURCETYPE_InteractiveAudio}, {"2", QEL_SOURCETYPE_InteractiveVideo}}));
    QelVector_QelRemoteSource before, added, removed, updated;
    for (auto* v : {&before, &added, &removed, &updated}) QelVector_QelRemoteSourceConstructDefault(v, allocator_);
    QelRemoteParticipantGetSources(&participant, &before);
    QelRemoteParticipantUpdateSources(&participant, Descriptions(c.next), &added, &removed, &updated);
    EXPECT_EQ(SourceIds(&participant), c.list);
    EXPECT_EQ(Ids(&added), c.added);
    EXPECT_EQ(Ids(&removed), c.removed);
    EXPECT_EQ(Ids(&updated), c.updated);
    EXPECT_EQ(media_->Registered(), c.registered);
    // An updated source is the same object as before.
    for (const QelRemoteSource* u = updated.begin; u != updated.end; ++u) {
      bool same = false;
      for (const QelRemoteSource* b = before.begin; b != before.end; ++b) same = same || b->object == u->object;
      EXPECT_TRUE(same) << QelRemoteSourceGetId(u);
    }
    for (auto* v : {&before, &added, &removed, &updated}) QelVector_QelRemoteSourceDestruct(v);
    Drop(&participant, allocator_);
  }
}

TEST_F(RemoteParticipantTest, FlagsReportOnlyAChange) {
  QelRemoteParticipant participant = Make("carol");
  EXPECT_FALSE(QelRemoteParticipantSetFlags(&participant, false, false, true));
  EXPECT_TRUE(QelRemoteParticipantSetFlags(&participant, true, false, true));
  EXPECT_TRUE(QelRemoteParticipantIsRecording(&participant));
  EXPECT_FALSE(QelRemoteParticipantSetFlags(&participant, true, false, true));
  QelSharedPtr_QelRemoteParticipantImplDestruct(&participant);
}

// A media without receivers answers no receiver question, so nothing is
// read from uninitialised outputs.
TEST_F(RemoteParticipantTest, ReceiverQuestionsFailWithoutAReceiver) {
  QelRemoteParticipant participant = Make("dave", Descriptions({{"1", QEL_SOURCETYPE_InteractiveVideo}}));
  QelVector_QelRemoteSource sources;
  QelVector_QelRemoteSourceConstructDefault(&sources, allocator_);
  QelRemoteParticipantGetSources(&participant, &sources);
  ASSERT_EQ(sources.end - sources.begin, 1);
  QelClientReceiverStatistics statistics{};
  QelMediaCodec codec{};
  EXPECT_FALSE(QelRemoteSourceGetStatistics(sources.begin, &statistics));
  EXPECT_FALSE(QelRemoteSourceGetMediaCodec(sources.begin, &codec));
  EXPECT_EQ(codec.ref, nullptr);
  EXPECT_FALSE(QelRemoteSourceSetSelected(sources.begin, true));
  QelVector_QelRemoteSourceDestruct(&sources);
  Drop(&participant, allocator_);
}

TEST_F(RemoteParticipantTest, AnnouncesOnceAndHidesTheTokenAfterWithdrawal) {
  QelRemoteParticipant participant = Make("dave");
  QelActionToken* ownerToken = OwnerToken();
  QelRemoteParticipantAnnounce(&participant, ownerToken, ConferenceTestOwner::ParticipantStart,
                               ConferenceTestOwner::ParticipantEnd, allocator_);
  QelRemoteParticipantAnnounce(&participant, ownerToken, ConferenceTestOwner::ParticipantStart,
                               ConferenceTestOwner::ParticipantEnd, allocator_);
  QelActionToken token{};
  ASSERT_TRUE(QelRemoteParticipantGetAnnouncement(&participant, &token));
  QelSharedPtr_QelActionTokenImplDestruct(&token);
  QelRemoteParticipantWithdraw(&participant);
  EXPECT_FALSE(QelRemoteParticipantGetAnnouncement(&participant, &token));
  QelRemoteParticipantAnnounce(&participant, ownerToken, ConferenceTestOwner::ParticipantStart,
                               ConferenceTestOwner::ParticipantEnd, allocator_);
  EXPECT_EQ(owner_->Reports(), (std::vector<std::string>{"+owner", "+participant:dave", "-participant:dave"}));
  QelSharedPtr_QelRemoteParticipantImplDestruct(&participant);
}

// The whole chain: removals come sources first, then media, then the
// participant, then the owner, whatever order the holders let go in; and a
// queued event holding a source's token delays that source's removal.
TEST_F(RemoteParticipantTest, RemovalsArriveInDependencyOrderAndWaitForQueuedHolders) {
  QelActionToken ownerRoot{};
  ASSERT_TRUE(QelActionTokenConstructRoot(&ownerRoot, owner_->Weak(), ConferenceTestOwner::OwnerStart,
                                          ConferenceTestOwner::OwnerEnd, allocator_));
  QelActionToken ownerMedia{};
  ASSERT_TRUE(QelActionTokenConstruct(&ownerMedia, &ownerRoot, nullptr, nullptr, nullptr, nullptr, allocator_));
  QelRemoteParticipant participant =
      Make("erin", Descriptions({{"10", QEL_SOURCETYPE_InteractiveAudio}, {"11", QEL_SOURCETYPE_InteractiveVideo}}));
  QelRemoteParticipantAnnounce(&participant, &ownerRoot, ConferenceTestOwner::ParticipantStart,
                               ConferenceTestOwner::ParticipantEnd, allocator_);
  QelActionToken joined{}, media{};
  ASSERT_TRUE(QelRemoteParticipantGetAnnouncement(&participant, &joined));
  QelRemoteParticipantAnnounceMedia(&participant, &joined, &ownerMedia, ConferenceTestOwner::MediaStart,
                                    ConferenceTestOwner::MediaEnd, false, false, true, allocator_);
  ASSERT_TRUE(QelRemoteParticipantGetMediaAnnouncement(&participant, &media));
  QelVector_QelRemoteSource sources;
  QelVector_QelRemoteSourceConstructDefault(&sources, allocator_);
  QelRemoteParticipantGetSources(&participant, &sources);
  for (QelRemoteSource* s = sources.begin; s != sources.end; ++s) {
    QelRemoteSourceAnnounce(s, &joined, &media, ConferenceTestOwner::SourceStart, ConferenceTestOwner::SourceEnd,
                            allocator_);
  }
  QelSharedPtr_QelActionTokenImplDestruct(&joined);
  QelSharedPtr_QelActionTokenImplDestruct(&media);
  // An event queued for source 11 holds its token.
  QelActionToken queued{};
  ASSERT_TRUE(QelRemoteSourceGetAnnouncement(&sources.begin[1], &queued));
  QelVector_QelRemoteSourceDestruct(&sources);

  QelSharedPtr_QelActionTokenImplDestruct(&ownerMedia);
  QelSharedPtr_QelActionTokenImplDestruct(&ownerRoot);
  Drop(&participant, allocator_);
  EXPECT_EQ(owner_->Reports(), (std::vector<std::string>{"+owner", "+participant:erin", "+media:erin", "+source:10",
                                                         "+source:11", "-source:10"}));
  QelSharedPtr_QelActionTokenImplDestruct(&queued);
  EXPECT_EQ(owner_->Reports(),
            (std::vector<std::string>{"+owner", "+participant:erin", "+media:erin", "+source:10", "+source:11",
                                      "-source:10", "-source:11", "-media:erin", "-participant:erin", "-owner"}));
  EXPECT_TRUE(media_->Registered().empty());
  EXPECT_EQ(listeners_.Log().SlotsOf(ConferenceTable::RemoteSourceOwner), (std::vector<int>{4, 4}));
}

// An update reassigns a source's description on one thread while another
// reads it: each copy is one whole description (name and SSRC belong
// together), and the id a reader holds stays valid and unchanged. The two
// names differ in length so the text moves between blocks.
TEST_F(RemoteParticipantTest, StressDescriptionReadWhileAnUpdateReassignsIt) {
  const std::string longName(48, 'n');
  const std::pair<std::string, QelUint> versions[] = {{"a", 1}, {longName, 2}};
  std::vector<QelVector_QelSourceDescription*> lists;
  for (const auto& [name, ssrc] : versions) {
    QelVector_QelSourceDescription* list = Descriptions({{"7", QEL_SOURCETYPE_InteractiveVideo}});
    QelStringAssignCStr(&list->begin->name, name.c_str());
    QelSourceDescriptionSetPrimarySsrc(list->begin, ssrc);
    lists.push_back(list);
  }
  QelRemoteParticipant participant = Make("bob", lists[0]);
  QelVector_QelRemoteSource sources;
  QelVector_QelRemoteSourceConstructDefault(&sources, allocator_);
  QelRemoteParticipantGetSources(&participant, &sources);
  ASSERT_EQ(sources.end - sources.begin, 1);
  const QelRemoteSource* source = sources.begin;
  const char* heldId = QelRemoteSourceGetId(source);
  std::atomic<bool> done{false};
  std::thread updater([&] {
    for (int i = 0; i < 2000; ++i) {
      QelVector_QelRemoteSource added, removed, updated;
      for (auto* v : {&added, &removed, &updated}) QelVector_QelRemoteSourceConstructDefault(v, allocator_);
      QelRemoteParticipantUpdateSources(&participant, lists[i % 2], &added, &removed, &updated);
      for (auto* v : {&added, &removed, &updated}) QelVector_QelRemoteSourceDestruct(v);
    }
    done = true;
  });
  int torn = 0, reads = 0;
  while (!done || reads == 0) {
    ++reads;
    QelSourceDescription copy;
    if (QelRemoteSourceCopySourceDescription(source, &copy) == nullptr) {
      ++torn;
      continue;
    }
    const std::pair<std::string, QelUint> seen{QelStringCStr(&copy.name), copy.ssrcs.begin->ssrc};
    torn += seen != versions[0] && seen != versions[1];
    QelSourceDescriptionDestruct(&copy);
    torn += std::string(heldId) != "7" || QelRemoteSourceGetType(source) != QEL_SOURCETYPE_InteractiveVideo;
  }
  updater.join();
  EXPECT_EQ(torn, 0) << "of " << reads << " reads";
  EXPECT_EQ(heldId, QelRemoteSourceGetId(source));
  QelVector_QelRemoteSourceDestruct(&sources);
  Drop(&participant, allocator_);
}

// Queued holders on other threads while the owner withdraws: every report
// exactly once, the ends in dependency order.
TEST_F(RemoteParticipantTest, StressWithdrawWhileQueuedEventsReleaseOnOtherThreads) {
  for (int round = 0; round < 40; ++round) {
    auto owner = std::make_unique<ConferenceTestOwner>(allocator_);
    QelActionToken root{};
    ASSERT_TRUE(QelActionTokenConstructRoot(&root, owner->Weak(), nullptr, ConferenceTestOwner::OwnerEnd, allocator_));
    QelRemoteParticipant participant = Make("p", Descriptions({{"1", QEL_SOURCETYPE_InteractiveAudio}}));
    QelRemoteParticipantAnnounce(&participant, &root, ConferenceTestOwner::ParticipantStart,
                                 ConferenceTestOwner::ParticipantEnd, allocator_);
    QelActionToken joined{};
    ASSERT_TRUE(QelRemoteParticipantGetAnnouncement(&participant, &joined));
    QelVector_QelRemoteSource sources;
    QelVector_QelRemoteSourceConstructDefault(&sources, allocator_);
    QelRemoteParticipantGetSources(&participant, &sources);
    QelRemoteSourceAnnounce(sources.begin, &joined, nullptr, ConferenceTestOwner::SourceStart,
                            ConferenceTestOwner::SourceEnd, allocator_);
    std::vector<QelActionToken> queued(4);
    for (QelActionToken& q : queued) ASSERT_TRUE(QelRemoteSourceGetAnnouncement(sources.begin, &q));
    QelVector_QelRemoteSourceDestruct(&sources);
    QelSharedPtr_QelActionTokenImplDestruct(&joined);
    std::vector<std::thread> threads;
    for (QelActionToken& q : queued) threads.emplace_back([&q] { QelSharedPtr_QelActionTokenImplDestruct(&q); });
    QelSharedPtr_QelActionTokenImplDestruct(&root);
    Drop(&participant, allocator_);
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(owner->Reports(),
              (std::vector<std::string>{"+participant:p", "+source:1", "-source:1", "-participant:p", "-owner"}));
  }
}

}  // namespace
