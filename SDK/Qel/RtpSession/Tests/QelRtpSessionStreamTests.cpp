// Two of our RTP sessions over TCP on loopback: B connects to A's listening
// sockets, A takes the connections it accepts as its paths, and RTP and RTCP
// travel framed with their 2-byte lengths, with and without multiplexing; a
// stop meeting a delivery leaves the connection's buffer and framer to it.
#include "RtpSession/Tests/QelRtpSessionTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace {

using namespace qel::test;

constexpr QelUint kRtpSessionStreamSsrcA = 0xA2A2A2A2;
constexpr QelUint kRtpSessionStreamSsrcB = 0xB2B2B2B2;

class RtpSessionStreamTest : public RtpSessionTest, public ::testing::WithParamInterface<bool> {};

TEST_P(RtpSessionStreamTest, AcceptedConnectionsCarryFramedRtpAndRtcpBothWays) {
  const bool mux = GetParam();
  CountingAllocator allocator;
  {
    Description descriptionA(allocator, mux), descriptionB(allocator, mux);
    Endpoint a(tcpTransport, timers, nullptr, descriptionA.get(), descriptionB.get(), kRtpSessionStreamSsrcA,
               allocator);
    Endpoint b(tcpTransport, timers, nullptr, descriptionB.get(), descriptionA.get(), kRtpSessionStreamSsrcB,
               allocator);
    ASSERT_TRUE(a.constructed() && b.constructed());
    EXPECT_TRUE(a.session()->sockets.streamFraming);
    EXPECT_EQ(mux, a.session()->sockets.rtcpSocket == nullptr);
    ASSERT_TRUE(QelRtpSessionStart(a.session(), nullptr, descriptionB.get(), nullptr, nullptr));
    ASSERT_TRUE(QelRtpSessionStart(b.session(), nullptr, descriptionA.get(), nullptr, nullptr));

    Addresses rtp(tcpTransport, "127.0.0.1:" + std::to_string(a.Port(false)), allocator);
    Addresses rtcp(tcpTransport, "127.0.0.1:" + std::to_string(a.Port(true)), allocator);
    QelBool connectedNow = true;
    ASSERT_TRUE(QelRtpSessionSetDestinations(b.session(), rtp.get(), rtcp.get(), descriptionA.get(), false, nullptr,
                                             nullptr, &connectedNow));
    EXPECT_FALSE(connectedNow);  // TCP connects later
    ASSERT_TRUE(b.WaitFor([](const Endpoint::Seen& seen) { return !seen.connections.empty(); }));
    EXPECT_EQ(std::vector<bool>{true}, b.Snapshot().connections);
    EXPECT_TRUE(a.WaitFor([&](const Endpoint::Seen&) {
      QelMutexLock(&a.session()->mutex);
      const QelRtpSessionSockets* s = &a.session()->sockets;
      const bool both = s->rtpConnection != nullptr && (mux || s->rtcpConnection != nullptr);
      QelMutexUnlock(&a.session()->mutex);
      return both;
    }));
    EXPECT_TRUE(a.session()->sockets.accepted);
    // A keeps the connections it accepted whatever it is told.
    QelTransportConnection* accepted = a.session()->sockets.rtpConnection;
    Addresses elsewhere(tcpTransport, "127.0.0.1:9", allocator);
    EXPECT_TRUE(QelRtpSessionSetDestinations(a.session(), elsewhere.get(), nullptr, descriptionB.get(), false, nullptr,
                                             nullptr, nullptr));
    EXPECT_EQ(accepted, a.session()->sockets.rtpConnection);

    for (QelUint16 seq = 1; seq <= 20; ++seq) {
      ASSERT_TRUE(b.Send(seq));
      ASSERT_TRUE(a.Send(seq));
    }
    for (Endpoint* endpoint : {&a, &b}) {
      EXPECT_TRUE(endpoint->WaitFor([](const Endpoint::Seen& seen) { return seen.sequences.size() == 20; }));
      EXPECT_TRUE(endpoint->WaitFor([](const Endpoint::Seen& seen) { return !seen.blocks.empty(); }));
      const Endpoint::Seen seen = endpoint->Snapshot();
      EXPECT_EQ(1, seen.sequences.front());
      EXPECT_EQ(20, seen.sequences.back());
      EXPECT_EQ(0, seen.errors);
    }
    // B's stop says BYE on the connection before closing it.
    QelRtpSessionStop(b.session(), "done");
    EXPECT_TRUE(a.WaitFor([](const Endpoint::Seen& seen) { return seen.byes.count(kRtpSessionStreamSsrcB) != 0; }));
  }
  allocator.ExpectNoLeaks();
}

INSTANTIATE_TEST_SUITE_P(Multiplexing, RtpSessionStreamTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Muxed" : "SeparateRtcp";
                         });

// A plain TCP client that connects to a port on loopback and writes its
// bytes in one call, so that they arrive in one read.
class OneWriteClient {
 public:
  OneWriteClient(QelUint16 port, const Bytes& bytes) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    remote.sin_port = htons(port);
    written_ = fd_ >= 0 && connect(fd_, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0 &&
               write(fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
  ~OneWriteClient() {
    if (fd_ >= 0) close(fd_);
  }
  OneWriteClient(const OneWriteClient&) = delete;
  OneWriteClient& operator=(const OneWriteClient&) = delete;
  bool written() const { return written_; }
  // Whether the far end closed or refused the connection within `ms`,
  // skipping what it sent.
  bool Closed(int ms = 10000) {
    char scratch[256];
    for (;;) {
      pollfd entry{fd_, POLLIN, 0};
      if (poll(&entry, 1, ms) != 1) return false;
      if (read(fd_, scratch, sizeof scratch) <= 0) return true;
    }
  }
  void Close() {
    close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  bool written_ = false;
};

// An RTP packet of PCMU with 20 bytes of payload behind its 2-byte length.
void AppendFramedRtp(Bytes* out, QelUint16 seq) {
  Bytes packet = {0x80, 0x00, static_cast<QelUint8>(seq >> 8), static_cast<QelUint8>(seq), 0, 0, 0, 0, 0xC2, 0xC2,
                  0xC2, 0xC2};
  packet.resize(packet.size() + 20, 0xFF);
  out->push_back(static_cast<QelUint8>(packet.size() >> 8));
  out->push_back(static_cast<QelUint8>(packet.size()));
  out->insert(out->end(), packet.begin(), packet.end());
}

enum class Stopper { OwnerThread, Delivery };

class RtpSessionStreamStopTest : public RtpSessionTest, public ::testing::WithParamInterface<Stopper> {};

// Two frames reach an accepted connection in one read, and the session stops
// while the first is delivered: from the owner's thread, whose stop takes the
// connection's buffer and framer from the session and waits for the
// delivery, or from the delivery itself, whose stop frees them at once. The
// owner's thread and the delivery meet through relaxed flags, which order
// nothing for a race detector: whatever the delivery reads of the session
// afterwards it reads under the mutex, and it keeps off the session's fields
// and off the freed buffer. The rest of the read goes nowhere.
TEST_P(RtpSessionStreamStopTest, StopMeetingADeliveryLeavesTheRestOfTheReadUndelivered) {
  const Stopper stopper = GetParam();
  CountingAllocator allocator;
  {
    // 1: the first frame is delivered; 2: the owner's stop let go of the
    // connection (told relaxed); 3: the delivery's own stop returned.
    std::atomic<int> stage{0};
    const auto reach = [&stage](int wanted) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (stage.load(std::memory_order_acquire) != wanted && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
      return stage.load(std::memory_order_acquire) == wanted;
    };
    Description descriptionA(allocator, false), descriptionB(allocator, false);
    Endpoint a(tcpTransport, timers, nullptr, descriptionA.get(), descriptionB.get(), kRtpSessionStreamSsrcA,
               allocator);
    ASSERT_TRUE(a.constructed());
    a.onRtp = [&](Endpoint* endpoint, const QelRtpPacket*) {
      int idle = 0;
      if (!stage.compare_exchange_strong(idle, 1, std::memory_order_relaxed)) return;
      if (stopper == Stopper::OwnerThread) {
        reach(2);
        return;
      }
      QelRtpSessionStop(endpoint->session(), "done");
      stage.store(3, std::memory_order_release);
    };
    ASSERT_TRUE(QelRtpSessionStart(a.session(), nullptr, descriptionB.get(), nullptr, nullptr));
    Bytes twoFrames;
    AppendFramedRtp(&twoFrames, 1);
    AppendFramedRtp(&twoFrames, 2);
    OneWriteClient client(a.Port(false), twoFrames);
    ASSERT_TRUE(client.written());
    if (stopper == Stopper::OwnerThread) {
      ASSERT_TRUE(reach(1));
      std::thread stop([&] { QelRtpSessionStop(a.session(), "done"); });
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      bool detached = false;
      while (!detached && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
        QelMutexLock(&a.session()->mutex);
        detached = a.session()->sockets.rtpConnection == nullptr;
        QelMutexUnlock(&a.session()->mutex);
      }
      stage.store(2, std::memory_order_relaxed);
      stop.join();
      ASSERT_TRUE(detached);
    } else {
      ASSERT_TRUE(reach(3));
      // The connection closes only once the delivery has returned.
      ASSERT_TRUE(client.Closed());
    }
    EXPECT_EQ(std::vector<QelUint16>{1}, a.Snapshot().sequences);
  }
  allocator.ExpectNoLeaks();
}

INSTANTIATE_TEST_SUITE_P(Stoppers, RtpSessionStreamStopTest, ::testing::Values(Stopper::OwnerThread, Stopper::Delivery),
                         [](const ::testing::TestParamInfo<Stopper>& info) {
                           return info.param == Stopper::OwnerThread ? "OwnersThread" : "TheDeliveryItself";
                         });

// Gives blocks back to a counting allocator. Once armed, the first block
// given back on the chosen side (the test's thread or another) waits for
// `pause` first, holding that thread where the session gives it back.
class PausingAllocator {
 public:
  enum class Side { TestThread, OtherThread };
  explicit PausingAllocator(CountingAllocator& counting) : counting_(counting) {
    QelAllocatorConstruct(&record_, Allocate, Deallocate, static_cast<QelSizeT>(-1), this);
  }
  PausingAllocator(const PausingAllocator&) = delete;
  PausingAllocator& operator=(const PausingAllocator&) = delete;
  QelAllocator* get() { return &record_; }

  void Arm(Side side, std::function<void()> pause) {
    side_ = side;
    pause_ = std::move(pause);
    armed_.store(true);
  }
  bool paused() const { return paused_.load(); }
  bool resumed() const { return resumed_.load(); }

 private:
  static void* Allocate(QelAllocator* allocator, QelSizeT size) {
    return QelAllocatorAllocate(static_cast<PausingAllocator*>(allocator->context)->counting_, size);
  }
  static void Deallocate(QelAllocator* allocator, void* block, QelSizeT size) {
    auto* self = static_cast<PausingAllocator*>(allocator->context);
    const bool onTestThread = std::this_thread::get_id() == self->testThread_;
    if (self->armed_.load() && onTestThread == (self->side_ == Side::TestThread) && !self->paused_.exchange(true)) {
      self->pause_();
      self->resumed_.store(true);
    }
    QelAllocatorDeallocate(self->counting_, block, size);
  }

  CountingAllocator& counting_;
  QelAllocator record_;
  const std::thread::id testThread_ = std::this_thread::get_id();
  Side side_ = Side::TestThread;
  std::function<void()> pause_;
  std::atomic<bool> armed_{false};
  std::atomic<bool> paused_{false};
  std::atomic<bool> resumed_{false};
};

// Polls `done` for up to 10 s.
template <class Predicate>
bool Eventually(Predicate done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

bool HasRtpConnection(Endpoint& endpoint) {
  QelMutexLock(&endpoint.session()->mutex);
  const bool has = endpoint.session()->sockets.rtpConnection != nullptr;
  QelMutexUnlock(&endpoint.session()->mutex);
  return has;
}

class RtpSessionStreamCloseTest : public RtpSessionTest {};

// The peer closes the accepted connection and the session is destroyed
// while the network thread still gives back what the connection had: the
// destruction waits until the session is done with it.
TEST_F(RtpSessionStreamCloseTest, DestructionWaitsForAClosedConnectionsTeardown) {
  CountingAllocator counting;
  {
    PausingAllocator allocator(counting);
    Description descriptionA(allocator.get(), false), descriptionB(allocator.get(), false);
    auto a = std::make_unique<Endpoint>(tcpTransport, timers, nullptr, descriptionA.get(), descriptionB.get(),
                                        kRtpSessionStreamSsrcA, allocator.get());
    ASSERT_TRUE(a->constructed());
    ASSERT_TRUE(QelRtpSessionStart(a->session(), nullptr, descriptionB.get(), nullptr, nullptr));
    OneWriteClient client(a->Port(false), Bytes{});
    ASSERT_TRUE(client.written());
    ASSERT_TRUE(Eventually([&] { return HasRtpConnection(*a); }));
    allocator.Arm(PausingAllocator::Side::OtherThread,
                  [] { std::this_thread::sleep_for(std::chrono::milliseconds(200)); });
    client.Close();
    ASSERT_TRUE(Eventually([&] { return allocator.paused(); }));
    a.reset();
    EXPECT_TRUE(allocator.resumed()) << "the session was destroyed while the network thread was still in it";
  }
  counting.ExpectNoLeaks();
}

// A second peer connects while a stop gives back the first connection's
// parts, before it stops the listening socket: the stopped session refuses
// it rather than keep a connection that would outlive it.
TEST_F(RtpSessionStreamCloseTest, ConnectionAcceptedDuringAStopIsRefused) {
  CountingAllocator counting;
  {
    PausingAllocator allocator(counting);
    Description descriptionA(allocator.get(), false), descriptionB(allocator.get(), false);
    Endpoint a(tcpTransport, timers, nullptr, descriptionA.get(), descriptionB.get(), kRtpSessionStreamSsrcA,
               allocator.get());
    ASSERT_TRUE(a.constructed());
    ASSERT_TRUE(QelRtpSessionStart(a.session(), nullptr, descriptionB.get(), nullptr, nullptr));
    OneWriteClient first(a.Port(false), Bytes{});
    ASSERT_TRUE(first.written());
    ASSERT_TRUE(Eventually([&] { return HasRtpConnection(a); }));
    std::unique_ptr<OneWriteClient> second;
    bool secondRefused = false;
    allocator.Arm(PausingAllocator::Side::TestThread, [&] {
      second = std::make_unique<OneWriteClient>(a.Port(false), Bytes{});
      Eventually([&] {
        secondRefused = second->Closed(0);
        return secondRefused || HasRtpConnection(a);
      });
    });
    QelRtpSessionStop(a.session(), "done");
    ASSERT_TRUE(allocator.resumed());
    EXPECT_TRUE(secondRefused);
    EXPECT_FALSE(HasRtpConnection(a));
  }
  counting.ExpectNoLeaks();
}

}  // namespace
