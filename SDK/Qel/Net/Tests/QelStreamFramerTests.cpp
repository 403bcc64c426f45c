// Both stream framers in both modes: the wire examples, every split of a
// stream, malformed input, the owner's message bound, output framing, and a
// callback that destroys its framer.
#include "Net/QelPacketStreamFramer.h"
#include "Net/QelRtpStreamFramer.h"
#include "Net/Tests/QelFramerTestSupport.h"
#include "Net/Tests/QelNetTestSupport.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using qel::test::Feed;
using qel::test::FramerOutput;

std::string Bytes(std::initializer_list<int> values) {
  std::string text;
  for (int value : values) text.push_back(static_cast<char>(value));
  return text;
}

std::string Fragment(const std::string& payload, bool last) {
  const std::size_t n = payload.size();
  return Bytes({0x4C, 0x4D, 0, last ? 0 : 1, static_cast<int>(n >> 24 & 0xFF), static_cast<int>(n >> 16 & 0xFF),
                static_cast<int>(n >> 8 & 0xFF), static_cast<int>(n & 0xFF)}) +
         payload;
}

std::string RtpPacket(const std::string& payload) {
  return Bytes({static_cast<int>(payload.size() >> 8), static_cast<int>(payload.size() & 0xFF)}) + payload;
}

// One framer of either kind in either mode.
class Framer {
 public:
  Framer(bool packetStream, bool completeOnly, QelAllocator* allocator) : packetStream_(packetStream) {
    if (packetStream) {
      QelPacketStreamFramerConstruct(&packet_, completeOnly, allocator);
    } else {
      QelRtpStreamFramerConstruct(&rtp_, completeOnly, allocator);
    }
  }
  ~Framer() {
    if (packetStream_) {
      QelPacketStreamFramerDestruct(&packet_);
    } else {
      QelRtpStreamFramerDestruct(&rtp_);
    }
  }
  QelStreamFramer* get() { return packetStream_ ? &packet_.base : &rtp_.base; }
  QelPacketStreamFramer packet_;
  QelRtpStreamFramer rtp_;

 private:
  bool packetStream_;
};

auto Whole() {
  return [](std::size_t) { return std::size_t{0}; };
}

class FramerTest : public qel::test::NetTest {
 protected:
  void TearDown() override {
    allocator_.ExpectNoLeaks();
    NetTest::TearDown();
  }
  qel::test::CountingAllocator allocator_;
};

TEST_F(FramerTest, PacketStreamExampleInEverySplit) {
  const std::string stream = Bytes({0x4C, 0x4D, 0, 0, 0, 0, 0, 3, 0x61, 0x62, 0x63});
  for (std::size_t split = 1; split <= stream.size(); ++split) {
    Framer framer(true, true, allocator_);
    bool first = true;
    const FramerOutput output = Feed(framer.get(), stream, [&](std::size_t) {
      const std::size_t piece = first ? split : 0;
      first = false;
      return piece;
    });
    EXPECT_FALSE(output.failed);
    EXPECT_EQ(output.messages, std::vector<std::string>{"abc"}) << split;
  }
}

TEST_F(FramerTest, PacketStreamFragmentsJoinOrArriveInPieces) {
  const std::string stream = Fragment("ab", false) + Fragment("c", true);
  Framer complete(true, true, allocator_);
  FramerOutput whole = Feed(complete.get(), stream, Whole());
  EXPECT_EQ(whole.pieces, std::vector<std::string>{"abc"});
  Framer partial(true, false, allocator_);
  FramerOutput pieces = Feed(partial.get(), stream, Whole());
  EXPECT_EQ(pieces.pieces, (std::vector<std::string>{"ab", "c"}));
  EXPECT_EQ(pieces.complete, (std::vector<bool>{false, true}));
}

TEST_F(FramerTest, AnEmptyLastFragmentStillEndsItsMessageInPartialMode) {
  const std::string stream = Fragment("ab", false) + Fragment("", true) + Fragment("", true);
  Framer partial(true, false, allocator_);
  EXPECT_EQ(Feed(partial.get(), stream, Whole()).messages, (std::vector<std::string>{"ab", ""}));
  Framer complete(true, true, allocator_);
  EXPECT_EQ(Feed(complete.get(), stream, Whole()).messages, (std::vector<std::string>{"ab", ""}));
}

TEST_F(FramerTest, MalformedPacketStreamHeaders) {
  const std::string cases[] = {
      Bytes({0x4C, 0x4D, 1, 0, 0, 0, 0, 0}),
      Bytes({0x4C, 0x4D, 0, 2, 0, 0, 0, 0}),
      Bytes({0x4D, 0x4D, 0, 0, 0, 0, 0, 0}),
  };
  for (bool completeOnly : {false, true}) {
    for (const std::string& header : cases) {
      Framer framer(true, completeOnly, allocator_);
      const FramerOutput output = Feed(framer.get(), Fragment("ok", true) + header, Whole());
      EXPECT_TRUE(output.failed);
      EXPECT_EQ(output.messages, std::vector<std::string>{"ok"});
    }
  }
}

TEST_F(FramerTest, MessagesOverTheOwnersBoundAreMalformed) {
  for (bool completeOnly : {false, true}) {
    Framer framer(true, completeOnly, allocator_);
    QelPacketStreamFramerSetMaxMessageSize(&framer.packet_, 4);
    EXPECT_FALSE(Feed(framer.get(), Fragment("abcd", true), Whole()).failed);
    // A length past the bound fails before its payload is waited for.
    EXPECT_TRUE(Feed(framer.get(), Bytes({0x4C, 0x4D, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}), Whole()).failed);
  }
  for (bool completeOnly : {false, true}) {
    // Empty continuation fragments count their headers against the bound.
    Framer framer(true, completeOnly, allocator_);
    QelPacketStreamFramerSetMaxMessageSize(&framer.packet_, 16);
    std::string endless;
    for (int i = 0; i < 4; ++i) endless += Fragment("", false);
    EXPECT_TRUE(Feed(framer.get(), endless, Whole()).failed) << completeOnly;
    EXPECT_LE(QelStringLength(&framer.packet_.receiveBuffer), 32u);
  }
  for (bool completeOnly : {false, true}) {
    Framer framer(false, completeOnly, allocator_);
    QelRtpStreamFramerSetMaxMessageSize(&framer.rtp_, 1500);
    EXPECT_FALSE(Feed(framer.get(), RtpPacket(std::string(1500, 'x')), Whole()).failed);
    EXPECT_TRUE(Feed(framer.get(), Bytes({0x05, 0xDD}), Whole()).failed);
  }
}

TEST_F(FramerTest, RtpStreamExample) {
  const std::string stream = Bytes({0, 2, 0x41, 0x42, 0, 1, 0x43});
  for (bool completeOnly : {false, true}) {
    Framer framer(false, completeOnly, allocator_);
    EXPECT_EQ(Feed(framer.get(), stream, [](std::size_t) { return std::size_t{1}; }).messages,
              (std::vector<std::string>{"AB", "C"}));
  }
}

// Streams of many messages; every split gives the same messages as the whole.
std::string PacketStream(std::mt19937* random) {
  std::string stream;
  for (int message = 0; message < 20; ++message) {
    const int fragments = 1 + static_cast<int>((*random)() % 4);
    for (int f = 0; f < fragments; ++f) {
      stream += Fragment(std::string((*random)() % 40, static_cast<char>('a' + message)), f + 1 == fragments);
    }
  }
  return stream;
}

std::string RtpStream(std::mt19937* random) {
  std::string stream;
  for (int packet = 0; packet < 20; ++packet) {
    stream += RtpPacket(std::string(1 + (*random)() % 300, static_cast<char>('a' + packet)));
  }
  return stream;
}

TEST_F(FramerTest, EverySplitGivesTheSameMessages) {
  std::mt19937 random(7);
  for (bool packetStream : {true, false}) {
    const std::string stream = packetStream ? PacketStream(&random) : RtpStream(&random);
    for (bool completeOnly : {false, true}) {
      Framer reference(packetStream, completeOnly, allocator_);
      const FramerOutput whole = Feed(reference.get(), stream, Whole());
      ASSERT_EQ(whole.messages.size(), 20u);
      Framer byByte(packetStream, completeOnly, allocator_);
      EXPECT_EQ(Feed(byByte.get(), stream, [](std::size_t) { return std::size_t{1}; }).messages, whole.messages);
      for (int round = 0; round < 20; ++round) {
        Framer chunks(packetStream, completeOnly, allocator_);
        const FramerOutput split = Feed(chunks.get(), stream, [&](std::size_t) { return 1 + random() % 97; });
        EXPECT_EQ(split.messages, whole.messages);
        EXPECT_TRUE(split.partial.empty());
      }
    }
  }
}

struct Sent {
  std::string bytes;
  std::size_t pieces = 0;
  static QelBool Send(void*, const QelTransportBuffer* buffers, QelSizeT count, void* userData) {
    Sent* self = static_cast<Sent*>(userData);
    self->pieces = count;
    for (QelSizeT i = 0; i < count; ++i)
      self->bytes.append(static_cast<const char*>(buffers[i].data), buffers[i].length);
    return true;
  }
};

TEST_F(FramerTest, PacketStreamOutputIsOneFragmentPerCall) {
  Framer framer(true, true, allocator_);
  QelStreamFramer* f = framer.get();
  std::vector<QelTransportBuffer> pieces(20, QelTransportBuffer{"x", 1});
  Sent sent;
  ASSERT_TRUE(f->output(f, f->framer, pieces.data(), 2, false, Sent::Send, &sent));
  ASSERT_TRUE(f->output(f, f->framer, pieces.data(), 20, true, Sent::Send, &sent));
  EXPECT_EQ(sent.pieces, 21u);
  EXPECT_EQ(sent.bytes, Fragment("xx", false) + Fragment(std::string(20, 'x'), true));
  EXPECT_EQ(Feed(f, sent.bytes, Whole()).messages, std::vector<std::string>{std::string(22, 'x')});
}

TEST_F(FramerTest, RtpStreamOutputCollectsPiecesBehindOneLength) {
  Framer framer(false, true, allocator_);
  QelStreamFramer* f = framer.get();
  const QelTransportBuffer a{"ab", 2}, b{"c", 1}, c{"de", 2};
  Sent sent;
  ASSERT_TRUE(f->output(f, f->framer, &a, 1, false, Sent::Send, &sent));
  ASSERT_TRUE(f->output(f, f->framer, &b, 1, false, Sent::Send, &sent));
  EXPECT_TRUE(sent.bytes.empty());
  ASSERT_TRUE(f->output(f, f->framer, &c, 1, true, Sent::Send, &sent));
  EXPECT_EQ(sent.bytes, RtpPacket("abcde"));
}

TEST_F(FramerTest, AnOversizedRtpPacketLeavesNothingForTheNext) {
  Framer framer(false, true, allocator_);
  QelStreamFramer* f = framer.get();
  const std::string big(65535, 'x');
  const QelTransportBuffer head{big.data(), big.size()}, one{"y", 1};
  Sent sent;
  ASSERT_TRUE(f->output(f, f->framer, &head, 1, false, Sent::Send, &sent));
  EXPECT_FALSE(f->output(f, f->framer, &one, 1, true, Sent::Send, &sent));
  ASSERT_TRUE(f->output(f, f->framer, &one, 1, true, Sent::Send, &sent));
  EXPECT_EQ(sent.bytes, RtpPacket("y"));
}

TEST_F(FramerTest, ACallbackMayDestroyItsFramer) {
  for (bool packetStream : {true, false}) {
    for (bool completeOnly : {false, true}) {
      auto* framer = new Framer(packetStream, completeOnly, allocator_);
      struct Owner {
        Framer* framer;
        int calls = 0;
      } owner{framer};
      auto destroy = [](void*, const void*, QelSizeT, QelUint8, QelInt, void* data) {
        Owner* o = static_cast<Owner*>(data);
        ++o->calls;
        delete o->framer;
      };
      const std::string stream =
          packetStream ? Fragment("a", true) + Fragment("b", true) : RtpPacket("a") + RtpPacket("b");
      QelStreamFramer* f = framer->get();
      EXPECT_TRUE(f->input(f, f->framer, stream.data(), stream.size(), nullptr, destroy, &owner));
      EXPECT_EQ(owner.calls, 1);
    }
  }
}

TEST_F(FramerTest, ResetForgetsPartialInput) {
  Framer framer(true, true, allocator_);
  QelStreamFramer* f = framer.get();
  const std::string half = Fragment("abc", true).substr(0, 9);
  EXPECT_TRUE(Feed(f, half, Whole()).messages.empty());
  f->reset(f, f->framer);
  EXPECT_EQ(Feed(f, Fragment("z", true), Whole()).messages, std::vector<std::string>{"z"});
}

TEST_F(FramerTest, RefusedMemoryFailsTheInput) {
  qel::test::RefusingAllocator refusing(1);
  Framer framer(true, true, refusing);
  EXPECT_TRUE(Feed(framer.get(), Fragment("abc", true), Whole()).failed);
}

}  // namespace
