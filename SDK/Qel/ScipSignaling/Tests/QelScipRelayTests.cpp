// Registration over datagrams through the seeded impairment relay (a Python
// tool): a lost register is sent again and the log-in completes.
#include "ScipSignaling/Tests/QelScipStackTestSupport.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace qel::test {
namespace {

constexpr const char* kPython = "/usr/bin/python3";

// The relay between the client and the server, dropping the first datagrams
// the client sends; stopped by its process id when the test ends.
class Relay {
 public:
  Relay(QelUint16 target, const char* dropFirst) {
    int output[2];
    if (pipe(output) != 0) return;
    const std::string targetText = "127.0.0.1:" + std::to_string(target);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(output[1], STDOUT_FILENO);
      close(output[0]);
      execl(kPython, kPython, QEL_IMPAIRMENT_RELAY, "--listen", "127.0.0.1:0", "--target", targetText.c_str(),
            "--drop-first", dropFirst, "--direction", "up", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(output[1]);
    FILE* lines = fdopen(output[0], "r");
    char line[64] = "";
    if (lines != nullptr && fgets(line, sizeof line, lines) != nullptr) {
      port_ = static_cast<QelUint16>(std::atoi(line + 6));  // "READY <port>"
    }
    if (lines != nullptr) fclose(lines);
  }
  ~Relay() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  QelUint16 port() const { return port_; }

 private:
  pid_t pid_ = -1;
  QelUint16 port_ = 0;
};

class ScipRelayInterop : public ScipStackTest {
 protected:
  void SetUp() override {
    ScipStackTest::SetUp();
    if (HasFatalFailure()) return;
    if (access(kPython, X_OK) != 0) {
      if (std::getenv("CI") != nullptr && std::string(std::getenv("CI")) == "true") FAIL() << kPython << " missing";
      GTEST_SKIP() << kPython << " missing";
    }
  }
};

TEST_P(ScipRelayInterop, LostRegisterIsSentAgainAndTheLogInCompletes) {
  ScipPeer server("server", transport_, &timers_, heap_);
  ScipPeer client("client", transport_, &timers_, heap_);
  ASSERT_TRUE(server.ok() && client.ok());
  RegistrationRecorder registrations(&events_);
  QelScipSignalingStackSetRegistrationListener(server.core(), &registrations.base);
  ConnectionRecorder connectionEvents(&events_);
  client.connection()->table->setListener(client.connection(), &connectionEvents.base);
  Relay relay(server.port(), "1");
  ASSERT_NE(relay.port(), 0);
  ASSERT_TRUE(SetServer(&client, &server, "alice", "good", relay.port()));
  ASSERT_EQ(client.connection()->table->login(client.connection()), QEL_SIGNALINGCONNECTIONCALL_Started);
  Advance(1999 * kMs);
  EXPECT_EQ(events_.Count("authorize alice 1"), 0u);
  Advance(kMs);  // the first retransmission
  ASSERT_TRUE(events_.WaitFor("login 0"));
  EXPECT_STREQ(client.connection()->table->registeredUser(client.connection()), "alice-id");
  EXPECT_EQ(client.connection()->table->logout(client.connection()), QEL_SIGNALINGCONNECTIONCALL_Started);
  ASSERT_TRUE(events_.WaitFor("logout 0"));
  ASSERT_TRUE(events_.WaitFor("unregistered alice-id"));
}

INSTANTIATE_TEST_SUITE_P(Datagrams, ScipRelayInterop, ::testing::Values("UDP"));

}  // namespace
}  // namespace qel::test
