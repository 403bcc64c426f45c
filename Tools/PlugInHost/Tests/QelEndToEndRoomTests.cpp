// The page's road against real servers: two plug-in hosts load the real
// plug-in module, each runs a page script that logs in to one prosody
// server over secure WebSockets, and the two meet in a room of its MUC
// service. The scripts wait for each other through marks in the run's
// folder; each host's transcript must equal its expected one. The same
// road on the plug-in's test build: two hosts whose users log in to the
// scripted signalling technology meet through the broker the test starts.
#include "Support/QelPeerProcess.h"
#include "Support/QelProsodyFixture.h"
#include "Support/QelScriptedBroker.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string EndToEndRead(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string EndToEndReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); !from.empty() && at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// What differs from run to run: the server's port and folder, times, source
// lines, log categories, the endpoint id (it names the machine), message
// times and the room nicknames the library makes.
std::string EndToEndNormalize(std::string transcript, const std::vector<std::pair<std::string, std::string>>& values) {
  for (const auto& [value, name] : values) transcript = EndToEndReplaceAll(transcript, value, name);
  static const std::pair<std::regex, const char*> kPatterns[] = {
      {std::regex("\"(eventTime|timestamp|time|messageId)\":-?[0-9]+"), "\"$1\":T"},
      {std::regex("\"line\":[0-9]+"), "\"line\":L"},
      {std::regex("\"categoryName\":[0-9]+"), "\"categoryName\":C"},
      {std::regex("\"[0-9A-F]{40}\""), "\"<endpoint id>\""},
      // Nicknames in rooms are random.
      {std::regex("\"id\":\"[0-9a-f]{16}\""), "\"id\":\"<nickname>\""},
  };
  for (const auto& [pattern, replacement] : kPatterns)
    transcript = std::regex_replace(transcript, pattern, replacement);
  return transcript;
}

// A roster entry of the server's own storage, both ways subscribed, so that
// each user finds the other in the roster at log-in.
bool EndToEndWriteRoster(const std::string& data, const std::string& owner, const std::string& contact,
                         const std::string& name) {
  const std::filesystem::path folder = data + "/localhost/roster";
  std::filesystem::create_directories(folder);
  std::ofstream out(folder / (owner + ".dat"));
  out << "return {\n  [false] = { version = 1 };\n  [\"" << contact << "@localhost\"] = { subscription = \"both\"; "
      << "groups = {}; name = \"" << name << "\" };\n};\n";
  return static_cast<bool>(out.flush());
}

// Two hosts on one plug-in module, each running a page script of a folder
// with the run's values put in; files in the run's folder, kept on failure.
class EndToEndHostsTest : public ::testing::Test {
 protected:
  EndToEndHostsTest(std::string plugin, std::string scripts)
      : plugin_(std::move(plugin)), scripts_(std::move(scripts)) {}

  void MakeRunFolder() {
    std::filesystem::create_directories(QEL_END_TO_END_WORK_DIR);
    std::string pattern = std::string(QEL_END_TO_END_WORK_DIR) + "/room-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    run_ = pattern;
  }

  void TearDown() override {
    if (HasFailure()) {
      std::cerr << "The run's files are kept in " << run_ << '\n';
    } else if (!run_.empty()) {
      std::filesystem::remove_all(run_);
    }
  }

  // The script with the run's values put in, in the run's folder.
  std::filesystem::path WriteScript(const std::string& name) {
    std::string script = EndToEndRead(scripts_ + "/" + name + ".script");
    for (const auto& [value, placeholder] : values_) script = EndToEndReplaceAll(script, placeholder, value);
    const std::filesystem::path path = run_ / (name + ".script");
    std::ofstream(path) << script;
    return path;
  }

  std::unique_ptr<qel::test::PeerProcess> StartHost(const std::string& name) {
    const std::filesystem::path script = WriteScript(name);
    return std::make_unique<qel::test::PeerProcess>(
        std::vector<std::string>{QEL_END_TO_END_HOST, "--plugin", plugin_, "--marks", run_.string(), script.string()},
        run_ / (name + ".transcript"), run_ / (name + ".errors"));
  }

  void ExpectTranscript(const std::string& name, qel::test::PeerProcess* host) {
    const int status = host->Wait(std::chrono::seconds(120));
    const std::string transcript = EndToEndNormalize(host->Log(), values_);
    const std::string expected = EndToEndRead(scripts_ + "/" + name + ".expected");
    std::ofstream(run_ / (name + ".normalized")) << transcript;
    EXPECT_EQ(transcript, expected) << name << "'s transcript differs; see " << run_ / (name + ".normalized") << " and "
                                    << run_ / (name + ".errors");
    EXPECT_EQ(status, 0) << name << "'s host ended with " << status << "; see " << run_ / (name + ".errors");
  }

  // Both pages, Alice's and Bob's, to their ends.
  void RunAliceAndBob() {
    std::unique_ptr<qel::test::PeerProcess> alice = StartHost("Alice");
    std::unique_ptr<qel::test::PeerProcess> bob = StartHost("Bob");
    ASSERT_TRUE(alice->started() && bob->started());
    ExpectTranscript("Alice", alice.get());
    ExpectTranscript("Bob", bob.get());
  }

  std::string plugin_;
  std::string scripts_;
  std::filesystem::path run_;
  std::vector<std::pair<std::string, std::string>> values_;
};

class QelEndToEndRoomTest : public EndToEndHostsTest {
 protected:
  QelEndToEndRoomTest() : EndToEndHostsTest(QEL_END_TO_END_PLUGIN, QEL_END_TO_END_SCRIPTS) {}

  void SetUp() override {
    // The road needs its server: missing, the test fails rather than skips.
    ASSERT_EQ(access(qel::test::ProsodyFixture::kProgram, X_OK), 0)
        << qel::test::ProsodyFixture::kProgram << " missing";
    ASSERT_NO_FATAL_FAILURE(MakeRunFolder());
    prosody_ = std::make_unique<qel::test::ProsodyFixture>(run_.string());
    qel::test::ProsodyOptions options;
    options.websocket = true;
    // SCRAM-SHA-1 is the only way in: a log-in by another mechanism fails.
    options.settings = {"http_paths = { websocket = \"/ws-xmpp\" }", "disable_sasl_mechanisms = { \"PLAIN\" }",
                        "Component \"conference.localhost\" \"muc\"",
                        "  modules_enabled = { \"qel_test_roomservice\" }"};
    options.pluginFolder = QEL_END_TO_END_PROSODY_MODULES;
    ASSERT_TRUE(prosody_->Configure(options)) << prosody_->Log();
    for (const char* user : {"alice", "bob"}) ASSERT_TRUE(prosody_->Register(user, "secret")) << prosody_->Log();
    ASSERT_TRUE(EndToEndWriteRoster(prosody_->folder() + "/data", "alice", "bob", "Bob"));
    ASSERT_TRUE(EndToEndWriteRoster(prosody_->folder() + "/data", "bob", "alice", "Alice"));
    ASSERT_TRUE(prosody_->Start()) << prosody_->Log();
    values_ = {{std::to_string(prosody_->httpsPort()), "@PORT@"}, {prosody_->folder() + "/certificate.pem", "@CA@"}};
  }

  void TearDown() override {
    if (HasFailure() && prosody_ != nullptr) std::ofstream(run_ / "prosody.log") << prosody_->Log();
    prosody_.reset();
    EndToEndHostsTest::TearDown();
  }

  std::unique_ptr<qel::test::ProsodyFixture> prosody_;
};

TEST_F(QelEndToEndRoomTest, TwoPagesMeetInARoomAndChat) { RunAliceAndBob(); }

// The hosts learn the broker's socket from the environment they inherit.
class QelDoublesRoomTest : public EndToEndHostsTest {
 protected:
  QelDoublesRoomTest() : EndToEndHostsTest(QEL_DOUBLES_PLUGIN, QEL_DOUBLES_SCRIPTS) {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MakeRunFolder());
    broker_ = std::make_unique<qel::test::ScriptedBroker>((run_ / "broker.sock").string());
    ASSERT_TRUE(broker_->Listening()) << broker_->Path();
    setenv("QEL_SCRIPTED_BROKER", broker_->Path().c_str(), 1);
  }

  void TearDown() override {
    unsetenv("QEL_SCRIPTED_BROKER");
    broker_.reset();
    EndToEndHostsTest::TearDown();
  }

  std::unique_ptr<qel::test::ScriptedBroker> broker_;
};

TEST_F(QelDoublesRoomTest, TwoPagesMeetThroughTheBrokerAndChat) { RunAliceAndBob(); }

}  // namespace
