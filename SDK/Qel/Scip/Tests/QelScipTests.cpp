// What the session control binding does beyond the conformance test: whole
// packets as clients and servers send them, read and written back byte for
// byte with long and short element names, and the reading rules of the
// schema (rows passed over, kept elements, attribute defaults).
#include "Scip/QelScip.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::test::CountingAllocator;

constexpr char kScip[] = "http://www.zoket.com/ns/QelScip.xsd";
#define PACKET "<packet xmlns=\"http://www.zoket.com/ns/QelScip.xsd\" srcUri=\"c@x\" dstUri=\"s@x\" version=\"1\">"
#define COMMANDS PACKET "<request transactionId=\"3\"><commands atomic=\"0\" version=\"1\"><from>c@x</from>"
#define REQUEST COMMANDS "<command>"
#define DIALOG "<dialogId xmlns=\"http://www.zoket.com/ns/QelProtocol.xsd\"><local>5</local></dialogId>"
// Inside a session command the capabilities' children declare their own
// namespace.
#define VERU " xmlns=\"http://www.zoket.com/ns/QelVeru.xsd\""
#define END_REQUEST "</command></commands></request></packet>"
#define RESPONSE \
  PACKET "<response transactionId=\"3\"><replies version=\"1\"><from>s@x</from><reply result=\"200\">" DIALOG
#define END_RESPONSE "</reply></replies></response></packet>"

std::string Written(const QelScipPacket* packet, QelUint flags, QelAllocator* allocator) {
  QelString output;
  QelStringConstructDefault(&output, allocator);
  EXPECT_TRUE(QelScipPacketSerializeElement(packet, "", flags, &output));
  std::string text(QelStringCStr(&output), output.length);
  QelStringDestruct(&output);
  return text;
}

TEST(QelScip, ThePacketIsTheOneRootInTheProductsScipNamespace) {
  EXPECT_STREQ(QelXsdGenElement_QelScip_packet.name, "packet");
  EXPECT_STREQ(QelXsdGenElement_QelScip_packet.namespaceUri, kScip);
  EXPECT_EQ(QelXsdBinding_QelScip.elementCount, 1u);
}

// A packet as read, and as written back with long names (flags 0) and with
// short names (any non-zero low byte).
struct Packet {
  const char* what;
  const char* read;
  const char* longForm;
  const char* shortForm;
};

const Packet kPackets[] = {
    {"a session initiation: every member with a short name but to",
     REQUEST DIALOG "<sInit><dt>Ann</dt><conf>c1</conf><conf>c2</conf><exp>60</exp><ff>true</ff><to>b@x</to>"
                    "<epId>e</epId></sInit>" END_REQUEST,
     REQUEST DIALOG "<sessionInitiate><displayText>Ann</displayText><conferenceList>c1</conferenceList>"
                    "<conferenceList>c2</conferenceList><expires>60</expires><focusFlag>true</focusFlag><to>b@x</to>"
                    "<endpointId>e</endpointId></sessionInitiate>" END_REQUEST,
     REQUEST DIALOG "<sInit><dt>Ann</dt><conf>c1</conf><conf>c2</conf><exp>60</exp><ff>true</ff><to>b@x</to>"
                    "<epId>e</epId></sInit>" END_REQUEST},
    {"an offer's capabilities: their children match by name in any namespace",
     REQUEST DIALOG "<sInit><dt>Ann</dt><caps><con id=\"1\" type=\"audio\" profile=\"AVPF\"/>"
                    "<receiveSources enabled=\"false\"><sid>4</sid></receiveSources><bw>512</bw></caps>"
                    "<ff>true</ff></sInit>" END_REQUEST,
     REQUEST DIALOG "<sessionInitiate><displayText>Ann</displayText><capabilities><connections" VERU
                    " id=\"1\" type=\"audio\" profile=\"AVPF\" optional=\"false\"></connections><receiveSources" VERU
                    " enabled=\"false\"><sourceId>4</sourceId></receiveSources><bandwidth" VERU
                    ">512</bandwidth></capabilities>"
                    "<focusFlag>true</focusFlag></sessionInitiate>" END_REQUEST,
     REQUEST DIALOG "<sInit><dt>Ann</dt><caps><con" VERU
                    " id=\"1\" type=\"audio\" profile=\"AVPF\" optional=\"false\"></con>"
                    "<rxsrc" VERU " enabled=\"false\"><sid>4</sid></rxsrc><bw" VERU
                    ">512</bw></caps><ff>true</ff></sInit>" END_REQUEST},
    {"capabilities before the display text leave the display text kept raw",
     REQUEST DIALOG "<sInit><caps><bw>1</bw></caps><dt>Ann</dt></sInit>" END_REQUEST,
     REQUEST DIALOG "<sessionInitiate><displayText></displayText><capabilities><bandwidth" VERU
                    ">1</bandwidth></capabilities><dt>Ann</dt></sessionInitiate>" END_REQUEST,
     REQUEST DIALOG "<sInit><dt></dt><caps><bw" VERU ">1</bw></caps><dt>Ann</dt></sInit>" END_REQUEST},
    {"an update carries capabilities only",
     REQUEST DIALOG "<sessionUpdate><capabilities><ir>true</ir></capabilities></sessionUpdate>" END_REQUEST,
     REQUEST DIALOG "<sessionUpdate><capabilities><iceRestartSupported" VERU
                    ">true</iceRestartSupported></capabilities></sessionUpdate>" END_REQUEST,
     REQUEST DIALOG "<sUpd><caps><ir" VERU ">true</ir></caps></sUpd>" END_REQUEST},
    {"a register with an access token; the type given overrides password",
     REQUEST DIALOG "<register><credentials type=\"accessToken\" key=\"k&amp;1\"/></register>" END_REQUEST,
     REQUEST DIALOG "<register><credentials type=\"accessToken\" key=\"k&amp;1\"></credentials></register>" END_REQUEST,
     REQUEST DIALOG "<reg><cred type=\"accessToken\" key=\"k&amp;1\"></cred></reg>" END_REQUEST},
    {"credentials with only a key read as a password", REQUEST DIALOG "<reg><cred key=\"k\"/></reg>" END_REQUEST,
     REQUEST DIALOG "<register><credentials type=\"password\" key=\"k\"></credentials></register>" END_REQUEST,
     REQUEST DIALOG "<reg><cred type=\"password\" key=\"k\"></cred></reg>" END_REQUEST},
    {"a subscription: its endpointId has no short name",
     REQUEST DIALOG "<subscribe suppressIfMatch=\"a&quot;b\"><resource>r1</resource><rsrc>r2</rsrc><pkg>p</pkg>"
                    "<dur>30</dur><endpointId>e</endpointId></subscribe>" END_REQUEST,
     REQUEST DIALOG "<subscribe suppressIfMatch=\"a&quot;b\"><resource>r1</resource><resource>r2</resource>"
                    "<package>p</package><duration>30</duration><endpointId>e</endpointId></subscribe>" END_REQUEST,
     REQUEST DIALOG "<sub suppressIfMatch=\"a&quot;b\"><rsrc>r1</rsrc><rsrc>r2</rsrc><pkg>p</pkg><dur>30</dur>"
                    "<endpointId>e</endpointId></sub>" END_REQUEST},
    {"a notify keeps its event's markup and writes it back unescaped",
     REQUEST DIALOG "<noti><rsrc>r</rsrc><pkg>p</pkg><evt><a x=\"1\">t<b/></a></evt><et>7</et></noti>" END_REQUEST,
     REQUEST DIALOG "<notify><resource>r</resource><package>p</package><event><a x=\"1\">t<b></b></a></event>"
                    "<eTag>7</eTag></notify>" END_REQUEST,
     REQUEST DIALOG "<noti><rsrc>r</rsrc><pkg>p</pkg><evt><a x=\"1\">t<b></b></a></evt><et>7</et></noti>" END_REQUEST},
    {"a generic command with its protocol",
     REQUEST DIALOG "<genCmd protocol=\"x\"><cnt><q/></cnt></genCmd>" END_REQUEST,
     REQUEST DIALOG "<genericCommand protocol=\"x\"><content><q></q></content></genericCommand>" END_REQUEST,
     REQUEST DIALOG "<genCmd protocol=\"x\"><cnt><q></q></cnt></genCmd>" END_REQUEST},
    {"a session termination: who has no short name",
     REQUEST DIALOG "<sTerm><who>b@x</who><rsn>2</rsn></sTerm>" END_REQUEST,
     REQUEST DIALOG "<sessionTerminate><who>b@x</who><reason>2</reason></sessionTerminate>" END_REQUEST,
     REQUEST DIALOG "<sTerm><who>b@x</who><rsn>2</rsn></sTerm>" END_REQUEST},
    {"an isFocus attribute on a command is skipped",
     COMMANDS "<command isFocus=\"true\">" DIALOG "<term><reason>1</reason></term>" END_REQUEST,
     COMMANDS "<command>" DIALOG "<terminate><reason>1</reason></terminate>" END_REQUEST,
     COMMANDS "<command>" DIALOG "<term><reason>1</reason></term>" END_REQUEST},
    {"an atomic outside its values reads as 0; unparsed attributes are skipped",
     PACKET "<request transactionId=\"4\" unparsed=\"u\"><commands atomic=\"7\" version=\"1\" to=\"t\" from=\"f\">"
            "<from>c@x</from><command>" DIALOG "<unreg/>" END_REQUEST,
     PACKET "<request transactionId=\"4\"><commands atomic=\"0\" version=\"1\" to=\"t\" from=\"f\"><from>c@x</from>"
            "<command>" DIALOG "<unregister></unregister>" END_REQUEST,
     PACKET "<request transactionId=\"4\"><commands atomic=\"0\" version=\"1\" to=\"t\" from=\"f\"><from>c@x</from>"
            "<command>" DIALOG "<unreg></unreg>" END_REQUEST},
    {"an answer keeps an unknown element and every element after it raw",
     REQUEST DIALOG "<sAns><dt>Bo</dt><x y=\"1\"/><exp>60</exp></sAns>" END_REQUEST,
     REQUEST DIALOG
     "<sessionAnswer><displayText>Bo</displayText><x y=\"1\"></x><exp>60</exp></sessionAnswer>" END_REQUEST,
     REQUEST DIALOG "<sAns><dt>Bo</dt><x y=\"1\"></x><exp>60</exp></sAns>" END_REQUEST},
    {"a register acknowledgement with its tokens",
     RESPONSE "<duration>60</duration><regAck><uid>u</uid><atoken>a</atoken><rtoken>r</rtoken></regAck>" END_RESPONSE,
     RESPONSE "<duration>60</duration><registerAck><userId>u</userId><accessToken>a</accessToken>"
              "<refreshToken>r</refreshToken></registerAck>" END_RESPONSE,
     RESPONSE "<duration>60</duration><regAck><uid>u</uid><atoken>a</atoken><rtoken>r</rtoken></regAck>" END_RESPONSE},
    {"an update acknowledgement with the answering capabilities",
     RESPONSE "<sUpdAck><caps><sup>x</sup></caps></sUpdAck>" END_RESPONSE,
     RESPONSE "<sessionUpdateAck><capabilities><supports" VERU
              ">x</supports></capabilities></sessionUpdateAck>" END_RESPONSE,
     RESPONSE "<sUpdAck><caps><sup" VERU ">x</sup></caps></sUpdAck>" END_RESPONSE},
    {"a failed reply with its error text and a subscribe acknowledgement",
     RESPONSE "<errorInfo>no</errorInfo><subAck><dur>0</dur></subAck>" END_RESPONSE,
     RESPONSE "<errorInfo>no</errorInfo><subscribeAck><duration>0</duration></subscribeAck>" END_RESPONSE,
     RESPONSE "<errorInfo>no</errorInfo><subAck><dur>0</dur></subAck>" END_RESPONSE},
    {"an ack, a request, an unknown element and a response stay in document order",
     PACKET
     "<ack>7</ack><request transactionId=\"1\"><commands version=\"1\"><from>c</from><command>" DIALOG
     "<sRej/></command></commands></request><z a=\"b\">t</z><response transactionId=\"2\"><replies version=\"1\">"
     "<from>s</from><verMis id=\"i\" currentVersion=\"2\"/></replies></response></packet>",
     PACKET
     "<ack>7</ack><request transactionId=\"1\"><commands atomic=\"0\" version=\"1\"><from>c</from><command>" DIALOG
     "<sessionReject></sessionReject></command></commands></request><z a=\"b\">t</z><response transactionId=\"2\">"
     "<replies version=\"1\"><from>s</from><versionMismatch id=\"i\" currentVersion=\"2\"></versionMismatch>"
     "</replies></response></packet>",
     PACKET
     "<ack>7</ack><request transactionId=\"1\"><commands atomic=\"0\" version=\"1\"><from>c</from><command>" DIALOG
     "<sRej></sRej></command></commands></request><z a=\"b\">t</z><response transactionId=\"2\">"
     "<replies version=\"1\"><from>s</from><verMis id=\"i\" currentVersion=\"2\"></verMis>"
     "</replies></response></packet>"},
    {"a request without its commands: they are written as an empty commands element reads",
     PACKET "<request transactionId=\"3\"/></packet>",
     PACKET "<request transactionId=\"3\"><commands atomic=\"0\" version=\"0\"><from></from></commands></request>"
            "</packet>",
     PACKET "<request transactionId=\"3\"><commands atomic=\"0\" version=\"0\"><from></from></commands></request>"
            "</packet>"},
};

TEST(QelScip, PacketsAreWrittenBackByteForByteInLongAndShortNames) {
  for (const Packet& packet : kPackets) {
    SCOPED_TRACE(packet.what);
    CountingAllocator allocator;
    QelScipPacket* read = QelScipPacketConstructFromXmlString(packet.read, 0, allocator);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(Written(read, 0, allocator), packet.longForm);
    EXPECT_EQ(Written(read, 0x101, allocator), packet.shortForm);
    QelScipPacketDelete(read);
    // The long form reads back to the same records.
    QelScipPacket* again = QelScipPacketConstructFromXmlString(packet.longForm, 0, allocator);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Written(again, 1, allocator), packet.shortForm);
    QelScipPacketDelete(again);
  }
}

TEST(QelScip, APacketWithoutChildrenHoldsNoChoicesAndNoVia) {
  CountingAllocator allocator;
  QelScipPacket* packet =
      QelScipPacketConstructFromXmlString("<packet srcUri=\"a\" dstUri=\"b\" version=\"2\"/>", 0, allocator);
  ASSERT_NE(packet, nullptr);
  // The list of choices is optional: absent, or present and empty.
  const QelVector_QelScipPacketContent* choices = QelScipPacketGetContent(packet);
  EXPECT_TRUE(choices == nullptr || QelVector_QelScipPacketContentSize(choices) == 0u);
  EXPECT_EQ(QelScipPacketAttrsGetVia(QelScipPacketGetAttributes(packet)), nullptr);
  EXPECT_EQ(Written(packet, 0, allocator),
            std::string("<packet xmlns=\"") + kScip + "\" srcUri=\"a\" dstUri=\"b\" version=\"2\"></packet>");
  QelScipPacketDelete(packet);
}

}  // namespace

namespace {

TEST(QelScip, CommandsAreOfVersionOne) {
  EXPECT_EQ(QelScipGetVersion(), 1u);
  CountingAllocator allocator;
  for (const QelUint version : {1u, 2u}) {
    QelScipPacket packet;
    ASSERT_NE(QelScipPacketConstructCStr(&packet, "a", "b", version, allocator), nullptr);
    EXPECT_EQ(QelScipPacketIsVersionSupported(&packet), version == 1u);
    QelScipPacketDestruct(&packet);
  }
}

TEST(QelScip, AChoiceIndexNamesItsCommandOrKeptMarkup) {
  const struct {
    QelUint index;
    const char* name;
  } kCases[] = {{0, "Unknown enum"},    {1, "sessionInitiate"}, {5, "sessionTerminate"}, {7, "register"},
                {13, "genericCommand"}, {14, "unparsed"},       {15, "Unknown enum"}};
  for (const auto& c : kCases) EXPECT_STREQ(QelScipCommandContentChoiceToCStr(c.index), c.name) << c.index;
  EXPECT_STREQ(QelScipPacketContentKindToString(3), "ack");
  EXPECT_STREQ(QelScipPacketContentKindToString(4), "unparsed");
  EXPECT_STREQ(QelScipRepliesContentChoiceKindToString(1), "reply");
  EXPECT_STREQ(QelScipReplyContentChoiceKindToString(5), "Unknown enum");
}

TEST(QelScip, APacketIsParsedWithOrWithoutFlagsAndFreed) {
  CountingAllocator allocator;
  EXPECT_EQ(QelScipPacketParseString(nullptr, 0, allocator), nullptr);
  EXPECT_EQ(QelScipPacketParseStringDefault("<notAPacket/>", allocator), nullptr);
  const char text[] = PACKET "<ack>9</ack></packet>";
  QelScipPacket* packet = QelScipPacketParseBuffer(text, sizeof text - 1, 0, allocator);
  ASSERT_NE(packet, nullptr);
  const QelVector_QelScipPacketContent* items = QelScipPacketGetContent(packet);
  ASSERT_NE(items, nullptr);
  ASSERT_EQ(QelVector_QelScipPacketContentSize(items), 1u);
  EXPECT_EQ(QelScipPacketContentGetKind(items->begin), 3u);
  QelScipPacketFree(packet);
  EXPECT_EQ(allocator.liveBlocks(), 0u);
}

}  // namespace

namespace {

// How the stack answers a registration: a reply of result 200 with the
// register acknowledgement as its choice, behind the dialog's header info.
TEST(QelScip, AnAcceptedRegistrationIsAnsweredWithItsAcknowledgement) {
  CountingAllocator allocator;
  QelScipRegisterAck registerAck;
  QelScipReplyContentChoice ack;
  QelScipReply reply;
  QelProtocolHeaderInfo header;
  ASSERT_NE(QelScipRegisterAckConstructCStr(&registerAck, "u", allocator), nullptr);
  ASSERT_NE(QelScipRegisterAckSetAccessTokenCStr(&registerAck, "a"), nullptr);
  ASSERT_NE(QelScipReplyContentChoiceConstructRegisterAck(&ack, &registerAck, allocator), nullptr);
  ASSERT_NE(QelScipReplyConstructCStr(&reply, 200, allocator), nullptr);
  ASSERT_NE(QelProtocolHeaderInfoConstruct(&header, allocator), nullptr);
  ASSERT_NE(QelScipReplySetHeaderInfo(&reply, &header), nullptr);
  ASSERT_NE(QelScipReplySetAck(&reply, &ack), nullptr);
  QelString output;
  QelStringConstructDefault(&output, allocator);
  ASSERT_TRUE(QelScipReplySerialize(&reply, "reply", "", "", kScip, 1, &output));
  const std::string text(QelStringCStr(&output), output.length);
  EXPECT_EQ(text.rfind("<reply result=\"200\">", 0), 0u) << text;
  EXPECT_NE(text.find("<regAck><uid>u</uid><atoken>a</atoken></regAck></reply>"), std::string::npos) << text;
  QelStringDestruct(&output);
  QelScipReplyDestruct(&reply);
  QelProtocolHeaderInfoDestruct(&header);
  QelScipReplyContentChoiceDestruct(&ack);
  QelScipRegisterAckDestruct(&registerAck);
  EXPECT_EQ(allocator.liveBlocks(), 0u);
}

}  // namespace
