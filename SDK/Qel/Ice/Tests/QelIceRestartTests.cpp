// An ICE restart between two agents of ours: the new instance checks while
// media keeps to the old one, takes over once its checks finish, and the
// old instance is closed one close delay later.
#include "Ice/Tests/QelIceAgentTestSupport.h"
#include "Os/QelMutex.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace {

using qel::test::IceAgent;

// Whether a UDP socket of ours still holds the address.
bool Bound(const std::string& text) {
  const QelSocketAddress address = qel::test::SocketAddressFrom(text);
  sockaddr_storage storage{};
  socklen_t length = sizeof storage;
  QelSocketAddressToSockaddr(&address, &storage, &length);
  const int probe = socket(storage.ss_family, SOCK_DGRAM, 0);
  const bool taken = bind(probe, reinterpret_cast<sockaddr*>(&storage), length) != 0;
  close(probe);
  return taken;
}

// One agent's new instance, driven through its instance reference.
struct Restart {
  Restart(IceAgent* restarting, std::function<QelTime()> now) : agent(restarting), clock(std::move(now)) {}
  Restart(const Restart&) = delete;
  Restart& operator=(const Restart&) = delete;

  IceAgent* agent;
  QelIceInstanceReference instance{};
  // Set by the checking callback, which runs on the network thread.
  std::atomic<QelTime> finishedAt{QEL_TIME_INFINITE};
  std::atomic<bool> success{false};
  std::function<QelTime()> clock;

  ~Restart() { QelSharedPtr_QelIceStreamInstanceRelease(&instance); }
  std::string Credential(bool ufrag) {
    QelString u, p;
    QelStringConstructDefault(&u, QelAllocatorGetDefault());
    QelStringConstructDefault(&p, QelAllocatorGetDefault());
    QelBool lite = false;
    QelIceMediaStreamGetLocalCredentials(&agent->stream, &instance, &u, &p, &lite);
    std::string text = qel::test::Text(ufrag ? &u : &p);
    QelStringDestruct(&u);
    QelStringDestruct(&p);
    return text;
  }
  bool Gather() {
    QelBool complete = false;
    return QelIceMediaStreamStartAddressGathering(
               &agent->stream, &instance, [](QelIceMediaStream*, QelBool, QelBool, QelIceInstanceReference*, void*) {},
               nullptr, &complete) &&
           complete;
  }
  bool Learn(Restart* peer, bool offerer) {
    const std::string ufrag = peer->Credential(true), password = peer->Credential(false);
    return QelIceMediaStreamSetRemoteIceState(&agent->stream, ufrag.c_str(), password.c_str(), false, offerer,
                                              &instance);
  }
  bool LearnCandidates(Restart* peer, QelAllocator* allocator) {
    qel::test::Addresses candidates(allocator);
    return QelIceMediaStreamGetLocalCandidates(&peer->agent->stream, 1, &peer->instance, &candidates.vector, true) &&
           QelIceMediaStreamSetRemoteAddresses(&agent->stream, 1, &instance, &candidates.vector);
  }
  bool StartChecks() {
    return QelIceMediaStreamStartConnectivityChecking(
        &agent->stream, &instance,
        [](QelIceMediaStream*, QelBool ok, QelIceInstanceReference*, void* data) {
          auto* self = static_cast<Restart*>(data);
          self->success = ok;
          self->finishedAt = self->clock();
        },
        this);
  }
  bool finished() const { return finishedAt != QEL_TIME_INFINITE; }
  // Instances of the stream waiting for their retire timer.
  int Retired() {
    qel::MutexLock lock(&agent->session()->lock);
    QelList_QelSharedPtr_QelIceStreamInstance* list = &agent->stream.retiredInstances;
    int count = 0;
    for (auto* node = QelList_QelSharedPtr_QelIceStreamInstanceBegin(list);
         node != QelList_QelSharedPtr_QelIceStreamInstanceEnd(list);
         node = QelList_QelSharedPtr_QelIceStreamInstanceNext(node)) {
      ++count;
    }
    return count;
  }
};

class IceRestartTest : public qel::test::IceAgentTest {};

TEST_F(IceRestartTest, TheNewInstanceTakesOverAndTheOldOneClosesOneCloseDelayLater) {
  IceAgent* a = NewAgent("127.0.0.1:0");
  IceAgent* b = NewAgent("127.0.0.1:0");
  ASSERT_NO_FATAL_FAILURE(Connect(a, b, true, false));
  ASSERT_TRUE(a->success() && b->success());
  const std::string oldA = a->LocalCandidates(1)[0].address, oldB = b->LocalCandidates(1)[0].address;
  const std::string oldPath = a->Selected(1);
  ASSERT_EQ(oldPath, oldA + " -> " + oldB);

  // A restarts; B learns A's new credentials and answers.
  Restart ra(a, [this] { return Now(); }), rb(b, [this] { return Now(); });
  ASSERT_TRUE(ra.Gather());
  ASSERT_TRUE(rb.Learn(&ra, false));
  ASSERT_TRUE(rb.Gather());
  ASSERT_TRUE(ra.Learn(&rb, true));
  ASSERT_TRUE(ra.LearnCandidates(&rb, allocator));
  ASSERT_TRUE(rb.LearnCandidates(&ra, allocator));
  EXPECT_EQ(QelIceMediaStreamGetInstanceNumber(&ra.instance), 2);
  EXPECT_EQ(QelIceMediaStreamGetInstanceNumber(&rb.instance), 2);
  EXPECT_NE(ra.Credential(true), a->Ufrag());
  // Until the new instance has checked, media keeps to the old pair. (Once
  // checks start they may finish at any moment on loopback, so this is
  // looked at before.)
  EXPECT_EQ(a->Selected(1), oldPath);
  ASSERT_TRUE(b->Send(1, "while restarting"));
  Run([&] { return a->Received().size() == 1; }, 1000);
  ASSERT_TRUE(ra.StartChecks());
  ASSERT_TRUE(rb.StartChecks());
  Run([&] { return ra.finished() && rb.finished(); });
  ASSERT_TRUE(ra.finished() && rb.finished());
  EXPECT_TRUE(ra.success);
  EXPECT_TRUE(rb.success);
  EXPECT_EQ(a->Received(), std::vector<std::string>{"while restarting"});

  // The new instance carries media now, over its own sockets.
  const std::string newA = a->LocalCandidates(1)[0].address, newB = b->LocalCandidates(1)[0].address;
  EXPECT_NE(newA, oldA);
  EXPECT_EQ(a->Selected(1), newA + " -> " + newB);
  EXPECT_EQ(b->Selected(1), newB + " -> " + newA);
  EXPECT_EQ(ra.Retired(), 1);
  EXPECT_EQ(rb.Retired(), 1);

  // The old sockets stay open for the close delay of each side (the slack
  // covers the network thread arming the timer a little after it reported).
  QelTime freedA = QEL_TIME_INFINITE, freedB = QEL_TIME_INFINITE;
  Run(
      [&] {
        if (freedA == QEL_TIME_INFINITE && !Bound(oldA)) freedA = Now();
        if (freedB == QEL_TIME_INFINITE && !Bound(oldB)) freedB = Now();
        return freedA != QEL_TIME_INFINITE && freedB != QEL_TIME_INFINITE;
      },
      1500);
  ASSERT_NE(freedA, QEL_TIME_INFINITE);
  ASSERT_NE(freedB, QEL_TIME_INFINITE);
  EXPECT_GE(freedA - ra.finishedAt, 1'000'000'000);
  EXPECT_LT(freedA - ra.finishedAt, 1'050'000'000);
  EXPECT_GE(freedB - rb.finishedAt, 1'000'000'000);
  EXPECT_LT(freedB - rb.finishedAt, 1'050'000'000);
  EXPECT_EQ(ra.Retired(), 0);
  EXPECT_EQ(rb.Retired(), 0);

  // The new instance goes on alone.
  ASSERT_TRUE(a->Send(1, "after the restart"));
  ASSERT_TRUE(b->Send(1, "after the restart"));
  Run([&] { return b->Received().size() == 1 && a->Received().size() == 2; }, 1000);
  EXPECT_EQ(b->Received(), std::vector<std::string>{"after the restart"});
  EXPECT_EQ(a->Received(), (std::vector<std::string>{"while restarting", "after the restart"}));
}

}  // namespace
