// Our agent against aioice, an independent ICE agent, on loopback. The peer
// runs behind a small harness that speaks JSON lines on its standard input
// and output (Tests/Peers/aioice_agent.py).
#include "Ice/Tests/QelIceAgentTestSupport.h"
#include "Support/QelPeerProcess.h"

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using qel::test::IceAgent;

const char kPython[] = "/usr/bin/python3";

bool AioiceInstalled() {
  return access(kPython, X_OK) == 0 && std::system("/usr/bin/python3 -c 'import aioice' >/dev/null 2>&1") == 0;
}

// The harness as a child: lines to its standard input, lines from its
// standard output; killed by its process id when the record goes.
class LinePeer {
 public:
  explicit LinePeer(const std::vector<std::string>& arguments) {
    int in[2], out[2];
    if (pipe(in) != 0) return;
    if (pipe(out) != 0) {
      close(in[0]);
      close(in[1]);
      return;
    }
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    toPeer_ = in[1];
    fromPeer_ = out[0];
  }
  ~LinePeer() {
    if (toPeer_ >= 0) close(toPeer_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (fromPeer_ >= 0) close(fromPeer_);
  }
  LinePeer(const LinePeer&) = delete;
  LinePeer& operator=(const LinePeer&) = delete;

  bool started() const { return pid_ > 0; }
  void Write(const std::string& line) {
    const std::string text = line + "\n";
    ASSERT_EQ(write(toPeer_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  // The next line, or "" after `limitMs` of silence; `idle` runs between polls.
  std::string Read(int limitMs, const std::function<void()>& idle) {
    for (int waited = 0; waited < limitMs; waited += 5) {
      const std::size_t end = buffer_.find('\n');
      if (end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      pollfd p{fromPeer_, POLLIN, 0};
      if (poll(&p, 1, 5) > 0) {
        char chunk[4096];
        const ssize_t n = read(fromPeer_, chunk, sizeof chunk);
        if (n <= 0) return "";
        buffer_.append(chunk, static_cast<std::size_t>(n));
      }
      if (idle) idle();
    }
    return "";
  }

 private:
  pid_t pid_ = -1;
  int toPeer_ = -1;
  int fromPeer_ = -1;
  std::string buffer_;
};

// The few JSON fields the harness sends, read without a JSON library: the
// values are plain strings, booleans and arrays of strings without escapes.
std::string Field(const std::string& json, const std::string& name) {
  const std::string key = "\"" + name + "\": ";
  std::size_t at = json.find(key);
  if (at == std::string::npos) return "";
  at += key.size();
  if (json[at] == '"') return json.substr(at + 1, json.find('"', at + 1) - at - 1);
  const std::size_t end = json.find_first_of(",}", at);
  return json.substr(at, end - at);
}
std::vector<std::string> Strings(const std::string& json, const std::string& name) {
  std::vector<std::string> values;
  std::size_t at = json.find("\"" + name + "\": [");
  if (at == std::string::npos) return values;
  const std::size_t end = json.find(']', at);
  for (at = json.find('"', json.find('[', at)); at != std::string::npos && at < end; at = json.find('"', at + 1)) {
    const std::size_t close = json.find('"', at + 1);
    values.push_back(json.substr(at + 1, close - at - 1));
    at = close;
  }
  return values;
}

class IceAioiceInteropTest : public qel::test::IceAgentTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    if (!AioiceInstalled()) {
      if (qel::test::RunningInCi()) FAIL() << "python3-aioice is missing";
      GTEST_SKIP() << "python3-aioice is not installed";
    }
    IceAgentTest::SetUp();
  }
  const char* Local() const { return GetParam() ? "[::1]:0" : "127.0.0.1:0"; }

  // An aioice candidate attribute ("foundation component udp priority host
  // port typ type") as a remote transport address.
  bool ToAddress(const std::string& text, QelTransportAddress* address) {
    std::istringstream in(text);
    std::string foundation, transport, host, typ, type;
    unsigned component = 0, priority = 0, port = 0;
    in >> foundation >> component >> transport >> priority >> host >> port >> typ >> type;
    const std::string endpoint = host.find(':') != std::string::npos ? "[" + host + "]:" + std::to_string(port)
                                                                     : host + ":" + std::to_string(port);
    if (QelTransportAddressConstructFromString(address, Udp(), endpoint.c_str(), endpoint.size()) == nullptr) {
      return false;
    }
    QelTransportAddressSetFoundation(address, foundation.c_str(), allocator);
    QelTransportAddressSetPriority(address, priority);
    QelUint kind = QEL_TRANSPORTADDRESSTYPE_Host;
    QelTransportAddressTypeFromString(type.c_str(), &kind);
    QelTransportAddressSetType(address, kind);
    return true;
  }
  std::string ToText(const QelTransportAddress* address, QelUint component) {
    const QelSocketAddress* socket = QelTransportAddressGetSocketAddress(address);
    char ip[QEL_IPADDRESS_STRING_SIZE];
    QelIpAddressToString(&socket->address, ip, sizeof ip);
    return std::string(QelStringCStr(QelTransportAddressGetFoundation(address))) + " " + std::to_string(component) +
           " udp " + std::to_string(*QelTransportAddressGetPriority(address)) + " " + ip + " " +
           std::to_string(socket->port) + " typ host";
  }

  // Runs our agent against the harness; returns the harness's "connected"
  // line (or what it said instead).
  std::string Exchange(IceAgent* ours, bool oursOffers, bool peerControlling, QelUint64 peerTieBreaker) {
    std::vector<std::string> arguments{kPython,         QEL_AIOICE_AGENT,
                                       "--controlling", peerControlling ? "1" : "0",
                                       "--tie-breaker", std::to_string(peerTieBreaker)};
    if (GetParam()) arguments.push_back("--ipv6");
    LinePeer peer(arguments);
    EXPECT_TRUE(peer.started());
    const auto idle = [this] { Run([] { return false; }, 1); };
    const std::string gathered = peer.Read(10000, idle);
    EXPECT_EQ(Field(gathered, "event"), "gathered") << gathered;
    EXPECT_TRUE(ours->Gather());
    QelIceMultimediaSessionSetOfferer(ours->session(), oursOffers);
    const std::string ufrag = Field(gathered, "ufrag"), pwd = Field(gathered, "pwd");
    EXPECT_TRUE(
        QelIceMediaStreamSetRemoteIceState(&ours->stream, ufrag.c_str(), pwd.c_str(), false, oursOffers, nullptr));
    qel::test::Addresses remote(allocator);
    for (const std::string& text : Strings(gathered, "candidates")) {
      QelTransportAddress address;
      if (!ToAddress(text, &address)) continue;
      QelVector_QelTransportAddressPushBack(&remote.vector, &address);
      QelTransportAddressDestruct(&address);
    }
    EXPECT_TRUE(QelIceMediaStreamSetRemoteAddresses(&ours->stream, 1, nullptr, &remote.vector));
    qel::test::Addresses local(allocator);
    QelIceMediaStreamGetLocalCandidates(&ours->stream, 1, nullptr, &local.vector, true);
    std::string candidates;
    for (QelSizeT i = 0; i < local.size(); ++i) {
      candidates += (i == 0 ? "\"" : ", \"") + ToText(local.at(i), 1) + "\"";
    }
    peer.Write("{\"ufrag\": \"" + ours->Ufrag() + "\", \"pwd\": \"" + ours->Password() + "\", \"candidates\": [" +
               candidates + "]}");
    EXPECT_TRUE(ours->StartChecks());
    const std::string connected = peer.Read(15000, idle);
    Run([&] { return ours->checked(); }, 5000);
    if (Field(connected, "event") == "connected" && ours->success()) {
      // Media both ways: the harness echoes the first datagram it receives.
      EXPECT_TRUE(ours->Send(1, "hello"));
      EXPECT_EQ(Field(peer.Read(5000, idle), "event"), "echoed");
      Run([&] { return !ours->Received().empty(); }, 2000);
      EXPECT_EQ(ours->Received(), std::vector<std::string>{"echo:hello"});
    }
    return connected;
  }
};

TEST_P(IceAioiceInteropTest, OursControllingAioiceControlled) {
  IceAgent* ours = NewAgent(Local());
  const std::string connected = Exchange(ours, true, false, 1);
  EXPECT_EQ(Field(connected, "event"), "connected") << connected;
  EXPECT_EQ(Field(connected, "controlling"), "false");
  EXPECT_TRUE(ours->success());
  EXPECT_TRUE(ours->controlling());
}

TEST_P(IceAioiceInteropTest, AioiceControllingOursControlled) {
  IceAgent* ours = NewAgent(Local());
  const std::string connected = Exchange(ours, false, true, 1);
  EXPECT_EQ(Field(connected, "event"), "connected") << connected;
  EXPECT_EQ(Field(connected, "controlling"), "true");
  EXPECT_TRUE(ours->success());
  EXPECT_FALSE(ours->controlling());
}

TEST_P(IceAioiceInteropTest, RoleConflictBothControlling) {
  for (const bool oursGreater : {true, false}) {
    IceAgent* ours = NewAgent(Local());
    ours->session()->tieBreaker = oursGreater ? 0x8000000000000000u : 1;
    const std::string connected = Exchange(ours, true, true, 0x4000000000000000u);
    EXPECT_EQ(Field(connected, "event"), "connected") << connected;
    EXPECT_TRUE(ours->success()) << oursGreater;
    EXPECT_EQ(ours->controlling(), oursGreater);
    EXPECT_EQ(Field(connected, "controlling"), oursGreater ? "false" : "true");
  }
}

INSTANTIATE_TEST_SUITE_P(Families, IceAioiceInteropTest, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "IPv6" : "IPv4"); });

}  // namespace
