// Sessions between two SCIP stacks of ours: offered, answered, accepted,
// re-offered, updated with generic commands and terminated; refused by the
// acceptor; ended by a peer that vanished.
#include "ScipSignaling/Tests/QelScipStackTestSupport.h"

#include <functional>
#include <memory>
#include <string>

namespace qel::test {
namespace {

// The embedding code's side of one session.
struct SessionRecorder {
  QelSignalingSessionListener base;
  Events* events;
  std::string name;
};

SessionRecorder* RecorderOf(QelSignalingSessionListener* listener) {
  return reinterpret_cast<SessionRecorder*>(listener);
}
void Add(QelSignalingSessionListener* listener, const std::string& event) {
  RecorderOf(listener)->events->Add(RecorderOf(listener)->name + " " + event);
}
void Accepted(QelSignalingSessionListener* l, QelSignalingSessionHandle*) { Add(l, "accepted"); }
void Terminated(QelSignalingSessionListener* l, QelSignalingSessionHandle*, QelInt reason) {
  Add(l, "terminated " + std::to_string(reason));
}
void TerminateCompleted(QelSignalingSessionListener* l, QelSignalingSessionHandle*) { Add(l, "terminate completed"); }
void RemoteUpdated(QelSignalingSessionListener* l, QelSignalingSessionHandle*, QelBool offer) {
  Add(l, std::string("remote updated ") + (offer ? "offer" : "answer"));
}
void ReinitiateCompleted(QelSignalingSessionListener* l, QelSignalingSessionHandle*, QelBool accepted) {
  Add(l, std::string("re-initiate ") + (accepted ? "accepted" : "rejected"));
}
void ShowSource(QelSignalingSessionListener* l, QelSignalingSessionHandle*, const char* source,
                const QelProtocolShowParameters*) {
  Add(l, std::string("show ") + source);
}
void HideSource(QelSignalingSessionListener* l, QelSignalingSessionHandle*, const char* source) {
  Add(l, std::string("hide ") + source);
}
void Generic(QelSignalingSessionListener* l, QelSignalingSessionHandle*, const char* protocol, const char* content,
             QelSizeT length) {
  Add(l, std::string("generic ") + protocol + " " + std::string(content, length));
}
void PeerAlive(QelSignalingSessionListener* l, QelSignalingSessionHandle*) { Add(l, "alive"); }
QelTime RefreshDuration(QelSignalingSessionListener*, QelSignalingSessionHandle*) { return 60 * kSecond; }
const QelSignalingSessionListenerOps kSessionOps = {
    Accepted,   Terminated, TerminateCompleted, RemoteUpdated,  ReinitiateCompleted, ShowSource,
    HideSource, Generic,    PeerAlive,          RefreshDuration};

// Decides on incoming sessions: keeps the first with a reference and its own
// listener, answering with the configured result.
struct Acceptor {
  QelSignalingStackListener base;
  QelInt result = 0;
  SessionRecorder* listener = nullptr;
  QelSignalingSessionHandle* session = nullptr;
  std::function<void()> during;  // runs while the session is decided on
};
QelInt SessionInitiated(QelSignalingStackListener* base, void* session, QelBool) {
  auto* acceptor = reinterpret_cast<Acceptor*>(base);
  auto* handle = static_cast<QelSignalingSessionHandle*>(session);
  if (acceptor->result == 0 && acceptor->session == nullptr) {
    QelScipSessionDialogAddReference(handle);
    acceptor->session = handle;
    handle->table->setListener(handle, &acceptor->listener->base);
  }
  if (acceptor->during) acceptor->during();
  acceptor->listener->events->Add("bob initiated");
  return acceptor->result;
}
const QelSignalingStackListenerOps kAcceptorOps = {SessionInitiated};

// A field of the session read under its lock.
template <class Read>
auto WithLock(QelScipSessionDialog* session, Read read) {
  qel::MutexLock lock(&session->lock);
  return read();
}

class ScipSession : public ScipStackTest {
 protected:
  void SetUp() override {
    ScipStackTest::SetUp();
    if (HasFatalFailure()) return;
    QelScipSignalingSetVuduStackFactory(CreateVuduRecorder);
    alice_ = std::make_unique<ScipPeer>("alice", transport_, &timers_, heap_);
    bob_ = std::make_unique<ScipPeer>("bob", transport_, &timers_, heap_);
    ASSERT_TRUE(alice_->ok() && bob_->ok());
    toAlice_ = EntityOf(bob_.get(), alice_.get());
    ASSERT_NE(toAlice_, nullptr);
    acceptor_.base.ops = &kAcceptorOps;
    acceptor_.listener = &bobEvents_;
    QelSignalingStackHandle* bobStack = QelScipSignalingStackGetInterface(bob_->stack());
    bobStack->table->setSessionListener(bobStack, &acceptor_.base);
    // Without a server the log-in only makes the stack an endpoint.
    ASSERT_EQ(alice_->connection()->table->login(alice_->connection()), QEL_SIGNALINGCONNECTIONCALL_Started);
  }
  void TearDown() override {
    if (aliceSession_ != nullptr) {
      aliceSession_->table->stop(aliceSession_);
      QelScipSessionDialogRelease(aliceSession_);
    }
    if (acceptor_.session != nullptr) {
      acceptor_.session->table->stop(acceptor_.session);
      QelScipSessionDialogRelease(acceptor_.session);
    }
    if (toAlice_ != nullptr) QelRemoteEntityRelease(toAlice_);
    alice_.reset();
    bob_.reset();
    QelScipSignalingSetVuduStackFactory(nullptr);
    ScipStackTest::TearDown();
  }
  QelSessionDescription Description(QelInt bandwidth) {
    QelSessionDescription description;
    QelSessionDescriptionConstruct(&description, heap_);
    description.bandwidth = bandwidth;
    return description;
  }
  // Alice offers a session to Bob.
  bool Offer() {
    QelSignalingStackHandle* stack = QelScipSignalingStackGetInterface(alice_->stack());
    QelUri uri;
    if (QelUriConstructCStr(&uri, bob_->uri().c_str(), heap_) == nullptr) return false;
    aliceSession_ = static_cast<QelSignalingSessionHandle*>(stack->table->createSession(stack, "bob", &uri, nullptr));
    QelUriDestruct(&uri);
    if (aliceSession_ == nullptr) return false;
    QelSessionDescription offer = Description(512000);
    aliceSession_->table->setLocalCapabilities(aliceSession_, &offer);  // kept for the initiate
    QelSessionDescriptionDestruct(&offer);
    return aliceSession_->table->initiate(aliceSession_, &aliceEvents_.base);
  }
  bool Answer(QelInt bandwidth) {
    QelSessionDescription answer = Description(bandwidth);
    const bool set = acceptor_.session->table->setLocalCapabilities(acceptor_.session, &answer);
    QelSessionDescriptionDestruct(&answer);
    return set;
  }
  QelInt RemoteBandwidth(QelSignalingSessionHandle* session) {
    QelSessionDescription remote = Description(0);
    const bool got = session->table->remoteDescription(session, &remote);
    const QelInt bandwidth = got ? remote.bandwidth : -1;
    QelSessionDescriptionDestruct(&remote);
    return bandwidth;
  }
  bool NoDialogs(ScipPeer* peer) {
    return WaitUntil([&] { return QelScipSignalingStackGetDialogCount_(peer->core()) == 0; });
  }
  bool SetUpSession() {
    return Offer() && events_.WaitFor("bob initiated") && Answer(256000) &&
           events_.WaitFor("alice remote updated answer") && acceptor_.session->table->accept(acceptor_.session) &&
           events_.WaitFor("alice accepted");
  }

  std::unique_ptr<ScipPeer> alice_;
  std::unique_ptr<ScipPeer> bob_;
  QelRemoteEntity* toAlice_ = nullptr;
  SessionRecorder aliceEvents_{{&kSessionOps}, &events_, "alice"};
  SessionRecorder bobEvents_{{&kSessionOps}, &events_, "bob"};
  Acceptor acceptor_;
  QelSignalingSessionHandle* aliceSession_ = nullptr;
  bool terminated_ = false;
  bool accepted_ = false;
};

TEST_P(ScipSession, IsOfferedAnsweredAndAccepted) {
  ASSERT_TRUE(SetUpSession());
  EXPECT_EQ(QelScipSessionGetState(aliceSession_->owner), QEL_SCIPSESSION_Active);
  EXPECT_EQ(QelScipSessionGetState(acceptor_.session->owner), QEL_SCIPSESSION_Active);
  EXPECT_EQ(RemoteBandwidth(aliceSession_), 256000);
  EXPECT_EQ(RemoteBandwidth(acceptor_.session), 512000);
  QelString name;
  QelStringConstructDefault(&name, heap_);
  ASSERT_TRUE(acceptor_.session->table->remoteName(acceptor_.session, &name));
  EXPECT_STREQ(QelStringCStr(&name), "alice");  // the initiator named itself
  QelStringDestruct(&name);
}

TEST_P(ScipSession, IsReofferedAndTheReofferAccepted) {
  ASSERT_TRUE(SetUpSession());
  QelSessionDescription reoffer = Description(1000000);
  EXPECT_TRUE(aliceSession_->table->setLocalCapabilities(aliceSession_, &reoffer));
  QelSessionDescriptionDestruct(&reoffer);
  ASSERT_TRUE(events_.WaitFor("bob remote updated offer"));
  EXPECT_EQ(RemoteBandwidth(acceptor_.session), 1000000);
  ASSERT_TRUE(Answer(128000));
  ASSERT_TRUE(events_.WaitForCount("alice remote updated answer", 2));
  EXPECT_EQ(RemoteBandwidth(aliceSession_), 128000);
  EXPECT_TRUE(acceptor_.session->table->acceptUpdate(acceptor_.session, true));
  ASSERT_TRUE(events_.WaitFor("alice re-initiate accepted"));
}

TEST_P(ScipSession, CarriesGenericCommandsWithTheirResult) {
  ASSERT_TRUE(SetUpSession());
  EXPECT_TRUE(aliceSession_->table->sendGenericCommand(aliceSession_, "chat", "hello"));
  ASSERT_TRUE(events_.WaitFor("bob generic chat hello"));
  static Events* results;
  results = &events_;
  EXPECT_TRUE(acceptor_.session->table->sendGenericCommandWithResult(
      acceptor_.session, "chat", "back", nullptr,
      [](QelSignalingSessionHandle*, void*, QelBool ok) { results->Add(ok ? "result ok" : "result failed"); },
      nullptr));
  ASSERT_TRUE(events_.WaitFor("alice generic chat back"));
  ASSERT_TRUE(events_.WaitFor("result ok"));
}

TEST_P(ScipSession, TerminateEndsBothSides) {
  ASSERT_TRUE(SetUpSession());
  EXPECT_TRUE(aliceSession_->table->terminate(aliceSession_));
  ASSERT_TRUE(events_.WaitFor("bob terminated 7"));
  ASSERT_TRUE(events_.WaitFor("alice terminate completed"));
  EXPECT_EQ(QelScipSessionGetState(aliceSession_->owner), QEL_SCIPSESSION_Terminated);
  EXPECT_EQ(QelScipSessionGetState(acceptor_.session->owner), QEL_SCIPSESSION_Terminated);
  EXPECT_TRUE(NoDialogs(alice_.get()));
  EXPECT_TRUE(NoDialogs(bob_.get()));
  EXPECT_FALSE(aliceSession_->table->terminate(aliceSession_));
}

TEST_P(ScipSession, TerminateWhileInitiatingWaitsForTheAnswer) {
  // Alice ends the session while Bob decides on it: nothing is sent, and
  // Bob's answer (busy) completes her end.
  acceptor_.result = 2;
  acceptor_.during = [this] { terminated_ = aliceSession_->table->terminate(aliceSession_); };
  ASSERT_TRUE(Offer());
  ASSERT_TRUE(events_.WaitFor("alice terminate completed"));
  EXPECT_TRUE(terminated_);
  EXPECT_TRUE(WaitUntil([&] { return QelScipSessionGetState(aliceSession_->owner) == QEL_SCIPSESSION_Terminated; }));
  EXPECT_EQ(events_.Count("alice terminated 4"), 0u);
  EXPECT_TRUE(NoDialogs(alice_.get()));
}

TEST_P(ScipSession, StoppedWhileInitiatingEndsThePeersDialogOnceAcknowledged) {
  // Alice stops her session while Bob decides on it. His acknowledgement
  // then starts nothing on her side, and his dialog is ended.
  acceptor_.during = [this] { aliceSession_->table->stop(aliceSession_); };
  ASSERT_TRUE(Offer());
  ASSERT_TRUE(events_.WaitFor("bob terminated 7"));
  EXPECT_EQ(QelScipSessionGetState(aliceSession_->owner), QEL_SCIPSESSION_Terminated);
  EXPECT_FALSE(QelScipDialogRefresherIsActive(&aliceSession_->owner->dialog));
  EXPECT_TRUE(NoDialogs(alice_.get()));
  EXPECT_TRUE(NoDialogs(bob_.get()));
  EXPECT_EQ(events_.Count("alice terminated 7"), 0u) << "a stopped session reports nothing";
}

TEST_P(ScipSession, UpdateRefusedDuringTheSetUpIsRetriedThriceSpacedThenFails) {
  ASSERT_TRUE(Offer());
  ASSERT_TRUE(events_.WaitFor("bob initiated"));
  ASSERT_TRUE(Answer(256000));  // Bob now waits for his own accept
  ASSERT_TRUE(events_.WaitFor("alice remote updated answer"));
  // With Alice's session gone every update of Bob's is refused (unknown
  // dialog). Her way to Bob stays: a connection nobody holds would close.
  // Stopped only once Bob's acknowledgement of her initiate is in: a later
  // one would end Bob's dialog.
  std::unique_ptr<QelRemoteEntity, void (*)(QelRemoteEntity*)> toBob(EntityOf(alice_.get(), bob_.get()),
                                                                     QelRemoteEntityRelease);
  ASSERT_NE(toBob, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return QelScipDialogRefresherIsActive(&aliceSession_->owner->dialog); }));
  aliceSession_->table->stop(aliceSession_);
  QelScipSessionDialog* bob = acceptor_.session->owner;
  auto statistics = [&] {
    QelTransactionStatistics statistics;
    QelTransactionManagerGetStatistics(&bob->dialog.entity->transactions, &statistics);
    return statistics;
  };
  auto updatesSent = [&] { return statistics().requestsSent; };
  auto retryArmed = [&] { return WithLock(bob, [&] { return bob->updateRetryArmed != 0; }); };
  auto failed = [&] { return WithLock(bob, [&] { return bob->outUpdatePending == 0 && bob->updateRetryArmed == 0; }); };
  // Bob's answer counts once its write or its response is reported.
  ASSERT_TRUE(WaitUntil([&] { return statistics().responsesReceived == 1; }));
  const QelUint before = updatesSent();
  ASSERT_TRUE(Answer(128000));  // an update, the set-up still running
  // The first and three retries, each a refresher's tick (a quarter of the
  // listener's 60 s) after the last refusal; then the update has failed.
  for (QelUint sent = 1; sent <= 3; ++sent) {
    ASSERT_TRUE(WaitUntil([&] { return updatesSent() - before == sent && retryArmed(); })) << sent;
    Advance(14 * kSecond);
    EXPECT_EQ(updatesSent() - before, sent) << "retried before the refresher's spacing";
    Advance(kSecond);
  }
  ASSERT_TRUE(WaitUntil([&] { return updatesSent() - before == 4 && failed(); }));
  Advance(60 * kSecond);
  EXPECT_EQ(updatesSent() - before, 4u);
  EXPECT_EQ(WithLock(bob, [&] { return bob->updateRetries; }), 0u);
  EXPECT_EQ(QelScipSessionGetState(bob), QEL_SCIPSESSION_WaitLocalAccept);
}

TEST_P(ScipSession, BusyAcceptorRefusesTheInitiate) {
  acceptor_.result = 2;
  ASSERT_TRUE(Offer());
  ASSERT_TRUE(events_.WaitFor("alice terminated 4"));  // remote is busy
  EXPECT_TRUE(NoDialogs(bob_.get()));
  EXPECT_TRUE(NoDialogs(alice_.get()));
}

TEST_P(ScipSession, VanishedPeerEndsTheSessionWhenItsRefreshFails) {
  ASSERT_TRUE(SetUpSession());
  acceptor_.session->table->stop(acceptor_.session);
  QelScipSessionDialogRelease(acceptor_.session);
  acceptor_.session = nullptr;
  QelRemoteEntityRelease(toAlice_);
  toAlice_ = nullptr;
  bob_->Vanish();
  // Alice's refresh goes unanswered; her terminate then finds nobody.
  for (int second = 0; second < 46; ++second) Advance(kSecond);
  EXPECT_TRUE(aliceSession_->table->terminate(aliceSession_));
  for (int second = 0; second < 31 && events_.Count("alice terminate completed") == 0; ++second) Advance(kSecond);
  ASSERT_TRUE(events_.WaitFor("alice terminate completed"));
  EXPECT_TRUE(NoDialogs(alice_.get()));
}

TEST_P(ScipSession, AcceptDuringTheAcceptorsCallWaitsForTheLocalDescription) {
  acceptor_.during = [this] { accepted_ = acceptor_.session->table->accept(acceptor_.session); };
  ASSERT_TRUE(Offer());
  ASSERT_TRUE(events_.WaitFor("bob initiated"));
  EXPECT_TRUE(accepted_);
  EXPECT_EQ(QelScipSessionGetState(acceptor_.session->owner), QEL_SCIPSESSION_DelayAccept);
  ASSERT_TRUE(Answer(64000));  // the answer, then the accept
  ASSERT_TRUE(events_.WaitFor("alice accepted"));
  EXPECT_EQ(events_.Count("alice remote updated answer"), 1u);
  EXPECT_EQ(QelScipSessionGetState(acceptor_.session->owner), QEL_SCIPSESSION_Active);
}

TEST_P(ScipSession, SecondReofferWaitsForTheFirstToBeAccepted) {
  ASSERT_TRUE(SetUpSession());
  QelSessionDescription reoffer = Description(1000000);
  EXPECT_TRUE(aliceSession_->table->setLocalCapabilities(aliceSession_, &reoffer));
  reoffer.bandwidth = 2000000;
  EXPECT_TRUE(aliceSession_->table->setLocalCapabilities(aliceSession_, &reoffer));  // postponed
  QelSessionDescriptionDestruct(&reoffer);
  ASSERT_TRUE(events_.WaitFor("bob remote updated offer"));
  EXPECT_EQ(RemoteBandwidth(acceptor_.session), 1000000);
  ASSERT_TRUE(Answer(128000));
  ASSERT_TRUE(events_.WaitForCount("alice remote updated answer", 2));
  EXPECT_TRUE(acceptor_.session->table->acceptUpdate(acceptor_.session, true));
  ASSERT_TRUE(events_.WaitFor("alice re-initiate accepted"));
  ASSERT_TRUE(events_.WaitForCount("bob remote updated offer", 2));  // the postponed re-offer
  EXPECT_EQ(RemoteBandwidth(acceptor_.session), 2000000);
}

TEST_P(ScipSession, ReofferWhileTheLastIsUnansweredIsRefused421) {
  ASSERT_TRUE(SetUpSession());
  QelSessionDescription reoffer = Description(1000000);
  EXPECT_TRUE(aliceSession_->table->setLocalCapabilities(aliceSession_, &reoffer));
  QelSessionDescriptionDestruct(&reoffer);
  ASSERT_TRUE(events_.WaitFor("bob remote updated offer"));
  QelRemoteEntity* toBob = EntityOf(alice_.get(), bob_.get());
  const QelUint aliceDialog = aliceSession_->owner->dialog.localId;
  const QelUint bobDialog = acceptor_.session->owner->dialog.localId;
  std::vector<QelScipCommand> commands = {MakeOffer(aliceDialog, bobDialog, heap_)};
  EXPECT_EQ(SendRaw(alice_.get(), toBob, commands, 0), std::vector<QelUint>{421});
  QelScipCommandDestruct(&commands[0]);
  EXPECT_EQ(acceptor_.session->owner->inUpdateState, QEL_SCIPUPDATE_WaitLocalAnswer);
  QelRemoteEntityRelease(toBob);
}

TEST_P(ScipSession, GenericCommandsOfVuduGoToTheVuduStackOthersToTheListener) {
  ASSERT_TRUE(SetUpSession());
  QelRemoteEntity* toBob = EntityOf(alice_.get(), bob_.get());
  const QelUint aliceDialog = aliceSession_->owner->dialog.localId;
  const QelUint bobDialog = acceptor_.session->owner->dialog.localId;
  std::vector<QelScipCommand> commands = {MakeGeneric("VUDU", "tunnelled", aliceDialog, bobDialog, heap_),
                                          MakeGeneric("vudu", "listened", aliceDialog, bobDialog, heap_)};
  EXPECT_EQ(SendRaw(alice_.get(), toBob, commands, 0), (std::vector<QelUint>{200, 200}));
  for (QelScipCommand& command : commands) QelScipCommandDestruct(&command);
  EXPECT_EQ(events_.Count("vudu packet tunnelled"), 1u);
  EXPECT_EQ(events_.Count("bob generic vudu listened"), 1u);
  QelRemoteEntityRelease(toBob);
}

TEST_P(ScipSession, ShowsAndHidesThePeersSourcesOnlyWhileActive) {
  ASSERT_TRUE(Offer());
  EXPECT_FALSE(aliceSession_->table->showSource(aliceSession_, "12", nullptr));
  ASSERT_TRUE(events_.WaitFor("bob initiated"));
  ASSERT_TRUE(Answer(256000));
  ASSERT_TRUE(acceptor_.session->table->accept(acceptor_.session));
  ASSERT_TRUE(events_.WaitFor("alice accepted"));
  EXPECT_TRUE(aliceSession_->table->showSource(aliceSession_, "12", nullptr));
  ASSERT_TRUE(events_.WaitFor("bob show 12"));
  EXPECT_TRUE(aliceSession_->table->hideSource(aliceSession_, "12"));
  ASSERT_TRUE(events_.WaitFor("bob hide 12"));
  EXPECT_EQ(events_.Count("bob remote updated offer"), 0u);  // not re-offers
}

TEST_P(ScipSession, CarriesTheLocalIdentitiesInTheOfferAndTheAnswer) {
  QelVector_QelSessionProperty identities;
  QelVector_QelSessionPropertyConstructDefault(&identities, heap_);
  QelSessionProperty property;
  QelSessionPropertyConstructCStr(&property, "client", "7.1", heap_);
  QelVector_QelSessionPropertyPushBack(&identities, &property);
  QelSessionPropertyDestruct(&property);
  acceptor_.during = [&] { acceptor_.session->table->setLocalIdentities(acceptor_.session, &identities); };
  QelSignalingStackHandle* stack = QelScipSignalingStackGetInterface(alice_->stack());
  QelUri uri;
  ASSERT_NE(QelUriConstructCStr(&uri, bob_->uri().c_str(), heap_), nullptr);
  aliceSession_ = static_cast<QelSignalingSessionHandle*>(stack->table->createSession(stack, "bob", &uri, nullptr));
  QelUriDestruct(&uri);
  ASSERT_NE(aliceSession_, nullptr);
  aliceSession_->table->setLocalIdentities(aliceSession_, &identities);
  ASSERT_TRUE(aliceSession_->table->initiate(aliceSession_, &aliceEvents_.base));
  ASSERT_TRUE(events_.WaitFor("bob initiated"));
  EXPECT_TRUE(acceptor_.session->table->hasRemoteIdentity(acceptor_.session, "client", "7.1"));
  ASSERT_TRUE(Answer(1));
  ASSERT_TRUE(events_.WaitFor("alice remote updated answer"));
  EXPECT_TRUE(aliceSession_->table->hasRemoteIdentity(aliceSession_, "client", "7.1"));
  EXPECT_FALSE(aliceSession_->table->hasRemoteIdentity(aliceSession_, "client", "7.2"));
  QelVector_QelSessionPropertyDestruct(&identities);
}

INSTANTIATE_TEST_SUITE_P(Transports, ScipSession, ::testing::Values("UDP", "TCP", "TLS"));

}  // namespace
}  // namespace qel::test
