// Registration between two SCIP stacks of ours: log-in, refresh, log-out,
// refusal, the server's terminate, a refresher that fails and recovers, and a
// server that vanishes.
#include "ScipSignaling/Tests/QelScipStackTestSupport.h"

#include <chrono>
#include <map>
#include <memory>
#include <thread>

namespace qel::test {
namespace {

class ScipRegistration : public ScipStackTest {
 protected:
  void SetUp() override {
    ScipStackTest::SetUp();
    if (HasFatalFailure()) return;
    server_ = std::make_unique<ScipPeer>("server", transport_, &timers_, heap_);
    client_ = std::make_unique<ScipPeer>("client", transport_, &timers_, heap_);
    ASSERT_TRUE(server_->ok() && client_->ok());
    QelScipSignalingStackSetRegistrationListener(server_->core(), &registrations_.base);
    connection()->table->setListener(connection(), &connectionEvents_.base);
    toClient_ = EntityOf(server_.get(), client_.get());
    ASSERT_NE(toClient_, nullptr);
  }
  void TearDown() override {
    if (toClient_ != nullptr) QelRemoteEntityRelease(toClient_);
    client_.reset();
    server_.reset();
    ScipStackTest::TearDown();
  }
  QelSignalingConnectionHandle* connection() { return client_->connection(); }
  bool LogIn(const char* secret = "good") {
    return SetServer(client_.get(), server_.get(), "alice", secret) &&
           connection()->table->login(connection()) == QEL_SIGNALINGCONNECTIONCALL_Started;
  }
  std::string RegisteredUser() {
    const char* user = connection()->table->registeredUser(connection());
    return user != nullptr ? user : "(none)";
  }

  RegistrationRecorder registrations_{&events_};
  ConnectionRecorder connectionEvents_{&events_};
  std::unique_ptr<ScipPeer> server_;
  std::unique_ptr<ScipPeer> client_;
  QelRemoteEntity* toClient_ = nullptr;
};

TEST_P(ScipRegistration, LogsInWithTheServersUserIdentifierAndTokens) {
  ASSERT_TRUE(LogIn());
  ASSERT_TRUE(events_.WaitFor("login 0"));
  EXPECT_EQ(events_.Count("authorize alice 1"), 1u);
  EXPECT_EQ(RegisteredUser(), "alice-id");
  QelString token;
  QelStringConstructDefault(&token, heap_);
  ASSERT_TRUE(QelScipSignalingConnectionGetAccessToken(&client_->stack()->connection, &token));
  EXPECT_STREQ(QelStringCStr(&token), "access-token");
  ASSERT_TRUE(QelScipSignalingConnectionGetRefreshToken(&client_->stack()->connection, &token));
  EXPECT_STREQ(QelStringCStr(&token), "refresh-token");
  QelStringDestruct(&token);
  QelScipServerSignalingConnector* connector = QelScipSignalingStackFindRegistration_(server_->core(), "alice-id");
  ASSERT_NE(connector, nullptr);
  EXPECT_EQ(QelScipServerConnectorGetState(connector), QEL_SCIPSERVERCONNECTOR_Registered);
  QelScipRefCountedRelease(&connector->base);
  EXPECT_EQ(connection()->table->login(connection()), QEL_SIGNALINGCONNECTIONCALL_NotLoggedOut);
}

TEST_P(ScipRegistration, RefreshesEveryFifteenSecondsWhenNothingElseArrived) {
  ASSERT_TRUE(LogIn());
  ASSERT_TRUE(events_.WaitFor("login 0"));
  const std::size_t aliveAtLogIn = events_.Count("alive alice-id");
  Advance(15 * kSecond - kMs);
  Advance(kMs);  // the first tick: a refresh register goes out
  ASSERT_TRUE(events_.WaitForCount("alive alice-id", aliveAtLogIn + 1));
  // Its answer showed the server alive: the next tick sends nothing.
  Advance(15 * kSecond);
  Advance(15 * kSecond);
  ASSERT_TRUE(events_.WaitForCount("alive alice-id", aliveAtLogIn + 2));
  EXPECT_EQ(events_.Count("authorize alice 1"), 1u);
  EXPECT_EQ(QelScipSignalingConnectionGetState(&client_->stack()->connection), QEL_SCIPCONNECTIONSTATE_LoggedIn);
}

TEST_P(ScipRegistration, LogsOutWithUnregisterAndLeavesNoDialogs) {
  ASSERT_TRUE(LogIn());
  ASSERT_TRUE(events_.WaitFor("login 0"));
  EXPECT_EQ(QelScipSignalingStackGetDialogCount_(server_->core()), 1u);
  EXPECT_EQ(connection()->table->logout(connection()), QEL_SIGNALINGCONNECTIONCALL_Started);
  ASSERT_TRUE(events_.WaitFor("logout 0"));
  ASSERT_TRUE(events_.WaitFor("unregistered alice-id"));
  EXPECT_EQ(RegisteredUser(), "(none)");
  EXPECT_EQ(QelScipSignalingStackGetDialogCount_(client_->core()), 0u);
  EXPECT_EQ(QelScipSignalingStackGetDialogCount_(server_->core()), 0u);
  EXPECT_EQ(QelScipSignalingStackFindRegistration_(server_->core(), "alice-id"), nullptr);
  EXPECT_EQ(connection()->table->logout(connection()), QEL_SIGNALINGCONNECTIONCALL_NotLoggedIn);
}

struct Refusal {
  const char* secret;
  bool listener;
  const char* result;
};

TEST_P(ScipRegistration, RefusedLogInsLeaveNoTrace) {
  const Refusal refusals[] = {{"bad", true, "login 7"}, {"busy", true, "login 10"}, {"good", false, "login 10"}};
  std::map<std::string, std::size_t> seen;
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.secret);
    QelScipSignalingStackSetRegistrationListener(server_->core(), refusal.listener ? &registrations_.base : nullptr);
    ASSERT_TRUE(LogIn(refusal.secret));
    ASSERT_TRUE(events_.WaitForCount(refusal.result, ++seen[refusal.result]));
    EXPECT_EQ(QelScipSignalingConnectionGetState(&client_->stack()->connection), QEL_SCIPCONNECTIONSTATE_LoggedOut);
    EXPECT_EQ(QelScipSignalingStackGetDialogCount_(server_->core()), 0u);
    EXPECT_EQ(QelScipSignalingStackGetDialogCount_(client_->core()), 0u);
    EXPECT_EQ(RegisteredUser(), "(none)");
  }
}

TEST_P(ScipRegistration, ServerTerminateEndsTheRegistration) {
  ASSERT_TRUE(LogIn());
  ASSERT_TRUE(events_.WaitFor("login 0"));
  QelScipServerConnectorHandle* connector = nullptr;
  {
    std::lock_guard<std::mutex> lock(registrations_.mutex);
    connector = registrations_.connectors.at(0);
  }
  QelScipServerSignalingConnector* held = connector->owner;
  QelScipRefCountedAddReference(&held->base);
  connector->table->terminate(connector, 5);
  ASSERT_TRUE(events_.WaitFor("logout 4"));
  EXPECT_EQ(QelScipSignalingConnectionGetState(&client_->stack()->connection), QEL_SCIPCONNECTIONSTATE_LoggedOut);
  EXPECT_EQ(QelScipSignalingStackGetDialogCount_(client_->core()), 0u);
  // The terminate was answered 200, which ends the server's side too.
  for (int i = 0; i < 1000 && QelScipServerConnectorGetState(held) != QEL_SCIPSERVERCONNECTOR_Ended; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(QelScipServerConnectorGetState(held), QEL_SCIPSERVERCONNECTOR_Ended);
  EXPECT_EQ(QelScipSignalingStackGetDialogCount_(server_->core()), 0u);
  QelScipRefCountedRelease(&held->base);
}

TEST_P(ScipRegistration, FailedRefreshStopsTheRefresherAndALogInAgainRecovers) {
  ASSERT_TRUE(LogIn());
  ASSERT_TRUE(events_.WaitFor("login 0"));
  QelScipRegistrationDialog* dialog = client_->stack()->connection.dialog;
  ASSERT_NE(dialog, nullptr);
  // The server forgets the registration, as after a restart.
  QelScipServerSignalingConnector* connector = QelScipSignalingStackFindRegistration_(server_->core(), "alice-id");
  ASSERT_NE(connector, nullptr);
  QelScipServerConnectorEnd_(connector);
  QelScipRefCountedRelease(&connector->base);
  Advance(15 * kSecond);  // the refresh is answered 404
  for (int i = 0; i < 1000 && QelScipDialogRefresherIsActive(&dialog->dialog); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_FALSE(QelScipDialogRefresherIsActive(&dialog->dialog));
  EXPECT_EQ(QelScipSignalingConnectionGetState(&client_->stack()->connection), QEL_SCIPCONNECTIONSTATE_LoggedIn);
  // Log-out is answered 404 too; a new log-in registers afresh.
  EXPECT_EQ(connection()->table->logout(connection()), QEL_SIGNALINGCONNECTIONCALL_Started);
  ASSERT_TRUE(events_.WaitFor("logout 5"));
  EXPECT_EQ(connection()->table->login(connection()), QEL_SIGNALINGCONNECTIONCALL_Started);
  ASSERT_TRUE(events_.WaitForCount("login 0", 2));
  EXPECT_TRUE(QelScipDialogRefresherIsActive(&client_->stack()->connection.dialog->dialog));
}

TEST_P(ScipRegistration, UnregisterToAVanishedServerEndsWithReasonFive) {
  ASSERT_TRUE(LogIn());
  ASSERT_TRUE(events_.WaitFor("login 0"));
  QelRemoteEntityRelease(toClient_);
  toClient_ = nullptr;
  server_->Vanish();
  EXPECT_EQ(connection()->table->logout(connection()), QEL_SIGNALINGCONNECTIONCALL_Started);
  // The clock moves a second at a time, with a pause for the network thread,
  // which on a busy machine may send the request (and start its time-out)
  // only after the first seconds have passed.
  for (int second = 0; second < 300 && events_.Count("logout 5") == 0; ++second) {
    Advance(kSecond);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(events_.WaitFor("logout 5"));
  EXPECT_EQ(QelScipSignalingConnectionGetState(&client_->stack()->connection), QEL_SCIPCONNECTIONSTATE_LoggedOut);
  EXPECT_EQ(QelScipSignalingStackGetDialogCount_(client_->core()), 0u);
}

TEST_P(ScipRegistration, WithoutAServerLogInSucceedsAtOnceAsTheEndpoint) {
  EXPECT_EQ(connection()->table->login(connection()), QEL_SIGNALINGCONNECTIONCALL_Started);
  EXPECT_EQ(events_.All(), std::vector<std::string>{"login 0"});
  EXPECT_EQ(RegisteredUser(), "client");
  EXPECT_FALSE(connection()->table->isSecure(connection()));
  EXPECT_EQ(connection()->table->logout(connection()), QEL_SIGNALINGCONNECTIONCALL_Started);
  EXPECT_EQ(events_.All(), (std::vector<std::string>{"login 0", "logout 0"}));
}

INSTANTIATE_TEST_SUITE_P(Transports, ScipRegistration, ::testing::Values("UDP", "TCP", "TLS"));

}  // namespace
}  // namespace qel::test
