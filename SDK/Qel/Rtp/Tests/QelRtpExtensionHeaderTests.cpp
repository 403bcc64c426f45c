// One-byte header extensions: the parser's walk, the writer and the five
// extensions' values, in the one-byte form and inside the two-byte form.
#include "Rtp/Tests/QelRtpTestSupport.h"

namespace {

using namespace qel::test;

class ExtensionTest : public RtpTest {
 protected:
  CountingAllocator allocator;
  QelRtpExtensionHeaderParser parser{};
  QelMediaPayload payload{};
  void SetUp() override {
    RtpTest::SetUp();
    QelRtpExtensionHeaderParserConstruct(&parser);
    QelMediaPayloadConstruct(&payload, allocator);
  }
  void TearDown() override {
    QelMediaPayloadDestruct(&payload);
    RtpTest::TearDown();
  }
  // Registers the five handlers under ids 1 to 5.
  void RegisterAll() {
    ASSERT_TRUE(QelRtpExtensionHeaderParserSetHandler(&parser, 1, QelRtpExtensionEnergyParse, nullptr));
    ASSERT_TRUE(QelRtpExtensionHeaderParserSetHandler(&parser, 2, QelRtpExtensionTfrcParse, nullptr));
    ASSERT_TRUE(QelRtpExtensionHeaderParserSetHandler(&parser, 3, QelRtpExtensionSessionSeqParse, nullptr));
    ASSERT_TRUE(QelRtpExtensionHeaderParserSetHandler(&parser, 4, QelRtpExtensionSelSourceIdentifierParse, nullptr));
    ASSERT_TRUE(QelRtpExtensionHeaderParserSetHandler(&parser, 5, QelRtpExtensionSelSourceGenerationParse, nullptr));
  }
  bool Parse(const Bytes& elements) {
    Buffer buffer(elements, allocator);
    return QelRtpExtensionHeaderParserParseExtension(&parser, buffer, &payload);
  }
  Bytes Entry(QelUint tag) {
    QelMediaPayloadEntry* entry = QelMediaPayloadGetEntry(&payload, tag);
    return entry == nullptr ? Bytes{} : BytesOf(&entry->data);
  }
};

// Records each element a handler saw.
struct Seen {
  std::vector<Bytes> elements;
  static QelBool Handle(QelRtpExtensionHeaderParser*, const QelDataBuffer* element, QelMediaPayload*, void* self) {
    static_cast<Seen*>(self)->elements.push_back(BytesOf(element));
    return true;
  }
};

TEST_F(ExtensionTest, PaddingOnlyYieldsFalse) {
  EXPECT_FALSE(Parse({0, 0, 0, 0}));
  EXPECT_TRUE(Messages(QEL_LOGLEVEL_Debug).empty());
}

TEST_F(ExtensionTest, WalkStopsAndSkipsAsTheElementsSay) {
  Seen seen;
  ASSERT_TRUE(QelRtpExtensionHeaderParserSetHandler(&parser, 1, Seen::Handle, &seen));
  EXPECT_TRUE(Parse({0x00, 0x10, 0xAA}));
  ASSERT_EQ(1u, seen.elements.size());
  EXPECT_EQ(Bytes{0xAA}, seen.elements[0]);

  seen.elements.clear();
  EXPECT_FALSE(Parse({0x05, 0x10, 0xAA}));
  EXPECT_TRUE(seen.elements.empty());
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Debug, "Non-padding extension header byte 5 has ID field 0"));

  EXPECT_FALSE(Parse({0xF0, 0x10, 0xAA}));
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Debug, "Extension ID 15 encountered; terminating parse"));

  EXPECT_FALSE(Parse({0x13, 0xAA, 0xBB}));
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Debug,
                     "Extension header length is wrong: field length is 3, only 2 bytes remain in compound header"));

  EXPECT_TRUE(Parse({0x70, 0x01, 0x10, 0xCC}));
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Debug, "Extension header had unknown ID 7"));
  EXPECT_EQ(Bytes{0xCC}, seen.elements.back());
}

TEST_F(ExtensionTest, HandlerSlotsTakeIdsOneToFourteen) {
  EXPECT_FALSE(QelRtpExtensionHeaderParserSetHandler(&parser, 0, QelRtpExtensionEnergyParse, nullptr));
  EXPECT_FALSE(QelRtpExtensionHeaderParserSetHandler(&parser, 15, QelRtpExtensionEnergyParse, nullptr));
  EXPECT_TRUE(QelRtpExtensionHeaderParserSetHandler(&parser, 14, QelRtpExtensionEnergyParse, nullptr));
}

TEST_F(ExtensionTest, FiveHandlersInTheOneByteForm) {
  RegisterAll();
  Buffer block(allocator);
  QelRtpExtensionEnergy energy{20, true};
  QelRtpExtensionTfrc tfrc{74565, 100};
  QelRtpExtensionSessionSeq sessionSeq{0x1ABCDEF};
  QelRtpExtensionSelSourceIdentifier identifier{};
  ASSERT_TRUE(QelRtpExtensionSelSourceIdentifierSet(&identifier, "abc", 3));
  QelRtpExtensionSelSourceGeneration generation;
  QelRtpExtensionSelSourceGenerationConstruct(&generation, 7, 8, 9);
  ASSERT_TRUE(QelRtpExtensionEnergyWrite(&energy, block, 1));
  ASSERT_TRUE(QelRtpExtensionTfrcWrite(&tfrc, block, 2));
  ASSERT_TRUE(QelRtpExtensionSessionSeqWrite(&sessionSeq, block, 3));
  ASSERT_TRUE(QelRtpExtensionSelSourceIdentifierWrite(&identifier, block, 4));
  ASSERT_TRUE(QelRtpExtensionSelSourceGenerationWrite(&generation, block, 5));
  QelRtpExtensionHeaderPad(block);
  const Bytes wire = BytesOf(block.get());
  EXPECT_EQ(0u, wire.size() % 4);
  EXPECT_EQ((Bytes{0x10, 0x94, 0x26, 0x01, 0x23, 0x45, 0x00, 0x00, 0x00, 0x64, 0x32, 0xAB, 0xCD, 0xEF}),
            Bytes(wire.begin(), wire.begin() + 14));
  ASSERT_TRUE(QelRtpExtensionHeaderParserParseExtension(&parser, block, &payload));

  EXPECT_EQ((Bytes{20, 1}), Entry(QEL_MEDIAPAYLOAD_TAG_ENERGY));
  const Bytes tfrcEntry = Entry(QEL_MEDIAPAYLOAD_TAG_TFRC);
  ASSERT_EQ(8u, tfrcEntry.size());
  QelUint words[2];
  std::memcpy(words, tfrcEntry.data(), 8);
  EXPECT_EQ(74565u, words[0]);
  EXPECT_EQ(100u, words[1]);
  const Bytes seqEntry = Entry(QEL_MEDIAPAYLOAD_TAG_SESSION_SEQ);
  ASSERT_EQ(4u, seqEntry.size());
  QelUint seq;
  std::memcpy(&seq, seqEntry.data(), 4);
  EXPECT_EQ(0xABCDEFu, seq);
  const Bytes ssi = Entry(QEL_MEDIAPAYLOAD_TAG_SEL_SOURCE_IDENTIFIER);
  ASSERT_EQ(20u, ssi.size());
  EXPECT_EQ('a', ssi[0]);
  EXPECT_EQ(0, ssi[3]);
  EXPECT_EQ(3, ssi[16]);
  EXPECT_EQ((Bytes{7, 8, 9}), Entry(QEL_MEDIAPAYLOAD_TAG_SEL_SOURCE_GENERATION));
}

// A table kept from packet to packet (the receive path's) is refilled in
// place: once warm, a packet with the same extensions allocates nothing; an
// extension the packet lacks leaves the table, a block someone still holds is
// left to them, and a second element of one id is still refused.
TEST_F(ExtensionTest, ARefilledTableReusesItsEntries) {
  RegisterAll();
  auto refill = [&](const Bytes& elements) {
    QelMediaPayloadMarkStale(&payload);
    const bool parsed = Parse(elements);
    QelMediaPayloadRemoveStale(&payload);
    return parsed;
  };
  const Bytes tfrcAndSeq = {0x26, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x32, 0x00, 0x00, 0x03};
  const Bytes seqOnly = {0x32, 0x00, 0x00, 0x05};
  ASSERT_TRUE(refill(tfrcAndSeq));
  Buffer wire(tfrcAndSeq, allocator);  // made before counting: the packet's own block
  const std::size_t before = allocator.allocations();
  // Unmarked entries are this packet's own: not overwritten.
  EXPECT_FALSE(QelRtpExtensionHeaderParserParseExtension(&parser, wire, &payload));
  QelMediaPayloadMarkStale(&payload);
  ASSERT_TRUE(QelRtpExtensionHeaderParserParseExtension(&parser, wire, &payload));
  QelMediaPayloadRemoveStale(&payload);
  EXPECT_EQ(before, allocator.allocations());
  EXPECT_EQ(8u, Entry(QEL_MEDIAPAYLOAD_TAG_TFRC).size());

  ASSERT_TRUE(refill(seqOnly));
  EXPECT_TRUE(Entry(QEL_MEDIAPAYLOAD_TAG_TFRC).empty());
  EXPECT_EQ((Bytes{5, 0, 0, 0}), Entry(QEL_MEDIAPAYLOAD_TAG_SESSION_SEQ));

  QelMediaPayloadEntry kept;
  QelMediaPayloadEntryConstructCopy(&kept, QelMediaPayloadGetEntry(&payload, QEL_MEDIAPAYLOAD_TAG_SESSION_SEQ));
  ASSERT_TRUE(refill({0x32, 0x00, 0x00, 0x07}));
  EXPECT_EQ((Bytes{5, 0, 0, 0}), BytesOf(&kept.data));
  EXPECT_EQ((Bytes{7, 0, 0, 0}), Entry(QEL_MEDIAPAYLOAD_TAG_SESSION_SEQ));
  QelMediaPayloadEntryDestruct(&kept);

  EXPECT_TRUE(refill({0x32, 0x00, 0x00, 0x08, 0x32, 0x00, 0x00, 0x09}));
  EXPECT_EQ((Bytes{8, 0, 0, 0}), Entry(QEL_MEDIAPAYLOAD_TAG_SESSION_SEQ));
}

// The two-byte form (RFC 5285 profile 0x100X) is not this parser's: its
// elements read as one-byte elements of other ids and lengths, and the walk
// must stay inside the block whatever they say.
TEST_F(ExtensionTest, TwoByteFormElementsStayInsideTheBlock) {
  RegisterAll();
  // id 1 length 1 (0xAA), id 2 length 7: the one-byte parser sees id 0 with L 1 and stops.
  EXPECT_FALSE(Parse({0x01, 0x01, 0xAA, 0x02, 0x07, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Debug, "Non-padding extension header byte 1 has ID field 0"));
  EXPECT_EQ(nullptr, QelMediaPayloadGetEntry(&payload, QEL_MEDIAPAYLOAD_TAG_ENERGY));
  // A two-byte element whose id byte reads as a one-byte element that runs past the end.
  EXPECT_FALSE(Parse({0x1F, 0x10, 0xAA}));
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Debug,
                     "Extension header length is wrong: field length is 15, only 2 bytes "
                     "remain in compound header"));
}

TEST_F(ExtensionTest, WrongElementLengthsAreRefused) {
  RegisterAll();
  struct Case {
    Bytes elements;
    QelUint tag;
  };
  for (const Case& c : {Case{{0x11, 0x94, 0x00}, QEL_MEDIAPAYLOAD_TAG_ENERGY},
                        Case{{0x25, 1, 2, 3, 4, 5, 6}, QEL_MEDIAPAYLOAD_TAG_TFRC},
                        Case{{0x33, 1, 2, 3, 4}, QEL_MEDIAPAYLOAD_TAG_SESSION_SEQ},
                        Case{{0x51, 1, 2}, QEL_MEDIAPAYLOAD_TAG_SEL_SOURCE_GENERATION}}) {
    EXPECT_FALSE(Parse(c.elements));
    EXPECT_EQ(nullptr, QelMediaPayloadGetEntry(&payload, c.tag));
  }
  // A refused element does not hide an accepted one.
  EXPECT_TRUE(Parse({0x11, 0x94, 0x00, 0x10, 0x85}));
  EXPECT_EQ((Bytes{5, 1}), Entry(QEL_MEDIAPAYLOAD_TAG_ENERGY));
  EXPECT_TRUE(Parse({0x4F, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
  EXPECT_EQ(16, Entry(QEL_MEDIAPAYLOAD_TAG_SEL_SOURCE_IDENTIFIER)[16]);
}

TEST_F(ExtensionTest, WriterLimitsAndPadding) {
  Buffer block(allocator);
  const QelUint8 data[17] = {};
  EXPECT_FALSE(QelRtpExtensionHeaderAddElement(block, 0, data, 1));
  EXPECT_FALSE(QelRtpExtensionHeaderAddElement(block, 15, data, 1));
  EXPECT_FALSE(QelRtpExtensionHeaderAddElement(block, 1, data, 0));
  EXPECT_FALSE(QelRtpExtensionHeaderAddElement(block, 1, data, 17));
  ASSERT_TRUE(QelRtpExtensionHeaderAddElement(block, 1, data, 1));
  ASSERT_TRUE(QelRtpExtensionHeaderAddElement(block, 2, data, 7));
  EXPECT_EQ(10u, block.get()->length);
  QelRtpExtensionHeaderPad(block);
  EXPECT_EQ(12u, block.get()->length);
  EXPECT_EQ(0u, QelRtpExtensionHeaderPadBits(block, true, 32));
  QelUint tfrcHigh = 1u << 24 | 5;
  QelRtpExtensionTfrc tfrc{tfrcHigh, 0};
  Buffer other(allocator);
  ASSERT_TRUE(QelRtpExtensionTfrcWrite(&tfrc, other, 3));
  EXPECT_EQ((Bytes{0x36, 0, 0, 5}), Bytes(other.get()->data, other.get()->data + 4));
}

TEST_F(ExtensionTest, UrisShareTheirBases) {
  EXPECT_TRUE(Matches(QelRtpExtensionEnergyGetUri(), "http://*/022009/extheaders.htm#energy"));
  EXPECT_TRUE(Matches(QelRtpExtensionTfrcGetUri(), "http://*/022009/extheaders.htm#tfrc"));
  EXPECT_TRUE(Matches(QelRtpExtensionSessionSeqGetUri(), "http://*/022009/extheaders.htm#session-seq"));
  EXPECT_TRUE(
      Matches(QelRtpExtensionSelSourceIdentifierGetUri(), "http://*/052012/extheaders.htm#sel-source-identifier"));
  EXPECT_TRUE(
      Matches(QelRtpExtensionSelSourceGenerationGetUri(), "http://*/052012/extheaders.htm#sel-source-generation"));
}

TEST_F(ExtensionTest, ValueHelpers) {
  QelUint8 bytes[3];
  QelRtpExtensionPut24(0x12345678, bytes);
  EXPECT_EQ(0x345678u, QelRtpExtensionGet24(bytes));
  QelRtpExtensionEnergy energy{};
  QelRtpExtensionEnergySetLevel(&energy, 200);
  QelRtpExtensionEnergySetSpeech(&energy, true);
  EXPECT_EQ(200 & 0x7F, QelRtpExtensionEnergyGetLevel(&energy));
  EXPECT_TRUE(QelRtpExtensionEnergyGetSpeech(&energy));
  QelRtpExtensionSelSourceIdentifier identifier{};
  EXPECT_FALSE(QelRtpExtensionSelSourceIdentifierSet(&identifier, "x", 0));
  EXPECT_FALSE(QelRtpExtensionSelSourceIdentifierSet(&identifier, "x", 17));
  EXPECT_TRUE(QelRtpExtensionSelSourceIdentifierSet(&identifier, "x", 1));
  EXPECT_EQ(1u, QelRtpExtensionSelSourceIdentifierGetCount(&identifier));
}

}  // namespace
