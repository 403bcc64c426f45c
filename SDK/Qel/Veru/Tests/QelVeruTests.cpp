// What the media-description binding does beyond the conformance test: a
// whole connection read and written back byte for byte in both name forms,
// the enumerations' texts, the attributes the reader starts with, and the
// children whose short name is their long one.
#include "Support/QelTestAllocators.h"
#include "Veru/QelVeru.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using qel::test::CountingAllocator;

constexpr char kVeru[] = "http://www.zoket.com/ns/QelVeru.xsd";
const std::string kPayloadDeclaration = " xmlns=\"http://www.zoket.com/ns/QelProtocol.xsd\"";

std::string Written(const std::function<bool(QelString*)>& write, QelAllocator* allocator) {
  QelString output;
  QelStringConstructDefault(&output, allocator);
  EXPECT_TRUE(write(&output));
  std::string text(QelStringCStr(&output), output.length);
  QelStringDestruct(&output);
  return text;
}

// As a document: the element declares the namespace, in force inside it.
std::string WrittenConnection(const QelVeruConnection* connection, bool shortNames, QelAllocator* allocator) {
  return Written(
      [&](QelString* o) {
        return QelVeruConnectionSerialize(connection, shortNames ? "con" : "connections", "", kVeru, kVeru,
                                          shortNames ? 1 : 0, o);
      },
      allocator);
}

// An audio connection as an offer carries it: one ICE component with two
// candidates, encryption and authentication, one payload format with its
// parameters and feedback, an SRTP key with its identifier, a header
// extension, and a child a later version added.
std::string AudioConnection(bool shortNames) {
  const auto n = [shortNames](const char* longName, const char* shortName) {
    return std::string(shortNames ? shortName : longName);
  };
  const auto element = [](const std::string& name, const std::string& text) {
    return "<" + name + ">" + text + "</" + name + ">";
  };
  const std::string payload = kPayloadDeclaration;
  return std::string("<") + n("connections", "con") + " xmlns=\"" + kVeru +
         "\" id=\"1\" type=\"audio\" profile=\"AVPF\" optional=\"false\">" +  //
         "<" + n("component", "comp") + " type=\"rtp\">" +                    //
         "<" + n("address", "addr") +
         " foundation=\"1\" transport=\"UDP\" priority=\"2130706431\" type=\"host\" defaultAddr=\"true\">" +
         element(n("value", "val"), "192.0.2.1:5004") + "</" + n("address", "addr") + ">" +  //
         "<" + n("address", "addr") +
         " foundation=\"2\" transport=\"TCP\" priority=\"1000\" type=\"srflx\" related=\"192.0.2.1:5004\""
         " connectionMode=\"Simultaneous Open\">" +
         element(n("value", "val"), "198.51.100.7:9") + "</" + n("address", "addr") + ">" +  //
         "<" + n("encryption", "enc") + ">" + element(n("method", "meth"), "AES") + element("mode", "CM") +
         element(n("keyLength", "kl"), "128") + "</" + n("encryption", "enc") + ">" +  //
         "<" + n("authentication", "auth") + ">" + element(n("method", "meth"), "HMAC-SHA1") +
         element(n("tagLength", "tl"), "80") + "</" + n("authentication", "auth") + ">" +  //
         "</" + n("component", "comp") + ">" +                                             //
         element(n("username", "un"), "u&amp;1") + element(n("password", "pw"), "p&lt;w") +
         element("lite", "false") +  //
         "<" + n("receiveMedia", "rcv") + " id=\"111\" name=\"opus\" type=\"audio\">" +
         element(n("clockRate", "cr"), "48000") +  //
         "<" + n("properties", "prop") + ">" + "<name" + payload + ">useinbandfec</name><value" + payload +
         ">1</value>" + "</" + n("properties", "prop") + ">" +  //
         "<" + n("feedbackMessages", "fbmsg") + ">" + element(n("name", "nm"), "nack") + "<" + n("attributes", "atts") +
         ">" + "<name" + payload + ">type</name><value" + payload + ">pli</value>" + "</" + n("attributes", "atts") +
         ">" + "</" + n("feedbackMessages", "fbmsg") + ">" +  //
         element(n("bindings", "bnds"), "96") + element(n("bindings", "bnds"), "97") +
         element(n("channels", "chns"), "2") + element("apt", "110") + "</" + n("receiveMedia", "rcv") + ">" +  //
         "<srtp><keys>" + element("salt", "c2FsdA==") + element(n("key", "k"), "a2V5") +
         element(n("lifeTime", "lt"), "1048576") + element("mki", "1") + element(n("length", "len"), "4") +
         element(n("keyDerivationRate", "kdr"), "0") + element(n("replayWindowSize", "rws"), "64") +
         "</keys></srtp>" +  //
         "<" + n("extHeaders", "eh") + " direction=\"sendonly\">" +
         element("uri", "urn:ietf:params:rtp-hdrext:ssrc-audio-level") + element("id", "1") + "</" +
         n("extHeaders", "eh") + ">" +  //
         element("rtcpMux", "true") +   //
         "<future a=\"1\" xmlns=\"urn:later\">kept</future>" + "</" + n("connections", "con") + ">";
}

TEST(QelVeru, AConnectionIsReadAndWrittenBackByteForByteInBothNameForms) {
  CountingAllocator allocator;
  for (const bool shortNames : {false, true}) {
    const std::string text = AudioConnection(shortNames);
    QelVeruConnection* read = QelVeruConnectionConstructFromXmlString(text.c_str(), 0, allocator);
    ASSERT_NE(read, nullptr) << text;
    EXPECT_EQ(WrittenConnection(read, shortNames, allocator), text);
    QelVeruConnectionDelete(read);
  }
  EXPECT_EQ(allocator.liveBlocks(), 0u);
}

// The attributes a reader fills in when the element leaves them out, and the
// enumerations read back from their texts.
TEST(QelVeru, ReadingStartsWithTheSchemasAttributeDefaults) {
  CountingAllocator allocator;
  const std::string text = std::string("<connections xmlns=\"") + kVeru +
                           "\" id=\"3\" type=\"video\" profile=\"AVPF\"><extHeaders><uri>u</uri><id>2</id>"
                           "</extHeaders></connections>";
  QelVeruConnection* read = QelVeruConnectionConstructFromXmlString(text.c_str(), 0, allocator);
  ASSERT_NE(read, nullptr);
  const QelVeruConnectionAttrs* attributes = QelVeruConnectionGetAttributes(read);
  ASSERT_NE(QelVeruConnectionAttrsGetOptional(attributes), nullptr);
  EXPECT_FALSE(*QelVeruConnectionAttrsGetOptional(attributes));
  EXPECT_EQ(*QelVeruConnectionAttrsGetProfile(attributes), 1u);
  const QelVector_QelVeruRtpExtensionHeader* headers =
      QelVeruConnectionContentGetExtHeaders(QelVeruConnectionGetContent(read));
  ASSERT_NE(headers, nullptr);
  ASSERT_EQ(QelVector_QelVeruRtpExtensionHeaderSize(headers), 1u);
  const QelVeruDirection* direction = QelVeruRtpExtensionHeaderAttrsGetDirection(QelVeruRtpExtensionHeaderGetAttributes(
      QelVector_QelVeruRtpExtensionHeaderAt(const_cast<QelVector_QelVeruRtpExtensionHeader*>(headers), 0)));
  ASSERT_NE(direction, nullptr);
  EXPECT_STREQ(QelVeruDirectionGetName(direction), "sendrecv");
  QelVeruConnectionDelete(read);

  const std::string source = std::string("<rxsrc xmlns=\"") + kVeru + "\"><sid>7</sid></rxsrc>";
  QelVeruReceiveSource* receive = QelVeruReceiveSourceConstructFromXmlString(source.c_str(), 0, allocator);
  ASSERT_NE(receive, nullptr);
  const QelBool* enabled = QelVeruReceiveSourceAttrsGetEnabled(QelVeruReceiveSourceGetAttributes(receive));
  ASSERT_NE(enabled, nullptr);
  EXPECT_TRUE(*enabled);
  QelVeruReceiveSourceDelete(receive);
  EXPECT_EQ(allocator.liveBlocks(), 0u);
}

// The reader ignores the conversion's result; a text that names no value
// leaves the value as it was.
TEST(QelVeru, EnumerationTextsMatchExactlyAndUnknownValuesReadError) {
  struct Case {
    const char* text;
    QelUint value;
  };
  const Case cases[] = {{"Active", 0}, {"Simultaneous Open", 2}, {"active", 9}, {"Active ", 9}, {"", 9}};
  CountingAllocator allocator;
  for (const Case& c : cases) {
    QelString text;
    QelStringConstructCStr(&text, c.text, allocator);
    QelVeruConnectionMode mode = 9;
    QelVeruConnectionModeFromString(&mode, &text);
    EXPECT_EQ(mode, c.value) << c.text;
    QelStringDestruct(&text);
  }
  const QelUint three = 3, one = 1, four = 4;
  EXPECT_STREQ(QelVeruConnectionModeGetName(&three), "ERROR!");
  EXPECT_STREQ(QelVeruProfileGetName(&one), "AVPF");
  EXPECT_STREQ(QelVeruDirectionGetName(&four), "ERROR!");
}

// An out-of-range value is written as an empty attribute; the raw "unparsed"
// text goes out unescaped, the value escaped.
TEST(QelVeru, AnAddressWritesAnUnknownModeEmptyAndItsRawTextUnchanged) {
  CountingAllocator allocator;
  QelVeruAddress address;
  ASSERT_NE(QelVeruAddressConstructWithValueCStr(&address, "a<b&c", allocator), nullptr);
  const QelVeruConnectionMode unknown = 3;
  ASSERT_NE(QelVeruAddressSetConnectionMode(&address, unknown), nullptr);
  ASSERT_NE(QelVeruAddressSetUnparsedCStr(&address, "x=\"<\""), nullptr);
  EXPECT_EQ(
      Written([&](QelString* o) { return QelVeruAddressSerialize(&address, "addr", "", "", kVeru, 1, o); }, allocator),
      "<addr connectionMode=\"\" unparsed=\"x=\"<\"\"><val>a&lt;b&amp;c</val></addr>");
  // Without an element name only the children remain.
  EXPECT_EQ(
      Written([&](QelString* o) { return QelVeruAddressSerialize(&address, "", "", "", kVeru, 0, o); }, allocator),
      "<value>a&lt;b&amp;c</value>");
  QelVeruAddressDestruct(&address);
  EXPECT_EQ(allocator.liveBlocks(), 0u);
}

// Records as the program builds them, written where the namespace is in
// force: required members always appear, an attribute with a schema default
// only once set, and some children keep their long name in the short form.
TEST(QelVeru, BuiltRecordsWriteTheirRequiredPartsAndFixedShortNames) {
  CountingAllocator allocator;
  QelVeruEncryption encryption;
  QelVeruMedia media;
  QelVeruMasterKey key;
  QelVeruConnection connection;
  QelVeruReceiveSource source;
  ASSERT_NE(QelVeruEncryptionConstruct(&encryption, allocator), nullptr);
  ASSERT_NE(QelVeruMediaConstruct(&media, allocator), nullptr);
  ASSERT_NE(QelVeruMasterKeyConstruct(&key, allocator), nullptr);
  ASSERT_NE(QelVeruConnectionConstruct(&connection, allocator), nullptr);
  ASSERT_NE(QelVeruReceiveSourceConstruct(&source, allocator), nullptr);
  ASSERT_NE(QelVeruEncryptionSetModeCStr(&encryption, "CM"), nullptr);
  ASSERT_NE(QelVeruReceiveSourceSetSourceId(&source, 7), nullptr);
  ASSERT_NE(QelVeruReceiveSourceSetEnabled(&source, false), nullptr);
  QelVeruMasterKeyMkiSequence mki;
  ASSERT_NE(QelVeruMasterKeyMkiSequenceConstructWithMkiLengthCStr(&mki, "1", 4, allocator), nullptr);
  ASSERT_NE(QelVeruMasterKeySetMkiSequence(&key, &mki), nullptr);
  ASSERT_NE(QelVeruMasterKeySetKeyDerivationRate(&key, 0), nullptr);
  QelVeruMasterKeyMkiSequenceDestruct(&mki);
  using Writer = std::function<bool(const char*, QelUint, QelString*)>;
  const struct {
    Writer write;
    const char* name;
    QelUint flags;
    const char* expected;
  } cases[] = {
      {[&](const char* n, QelUint f, QelString* o) {
         return QelVeruEncryptionSerialize(&encryption, n, "", "", kVeru, f, o);
       },
       "enc", 1, "<enc><meth></meth><mode>CM</mode></enc>"},
      {[&](const char* n, QelUint f, QelString* o) { return QelVeruMediaSerialize(&media, n, "", "", kVeru, f, o); },
       "media", 0, "<media id=\"0\" name=\"\"></media>"},
      {[&](const char* n, QelUint f, QelString* o) { return QelVeruMasterKeySerialize(&key, n, "", "", kVeru, f, o); },
       "keys", 1, "<keys><salt></salt><k></k><mki>1</mki><len>4</len><kdr>0</kdr></keys>"},
      {[&](const char* n, QelUint f, QelString* o) {
         return QelVeruConnectionSerialize(&connection, n, "", "", kVeru, f, o);
       },
       "connections", 0, "<connections id=\"0\" type=\"\" profile=\"AVP\"></connections>"},
      {[&](const char* n, QelUint f, QelString* o) {
         return QelVeruReceiveSourceSerialize(&source, n, "", "", kVeru, f, o);
       },
       "rxsrc", 1, "<rxsrc enabled=\"false\"><sid>7</sid></rxsrc>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Written([&](QelString* o) { return c.write(c.name, c.flags, o); }, allocator), c.expected);
  }
  QelVeruEncryptionDestruct(&encryption);
  QelVeruMediaDestruct(&media);
  QelVeruMasterKeyDestruct(&key);
  QelVeruConnectionDestruct(&connection);
  QelVeruReceiveSourceDestruct(&source);
  EXPECT_EQ(allocator.liveBlocks(), 0u);
}

// A connection-mode text that names no value leaves no indeterminate value:
// the attribute holds the first value, as every enumeration starts.
TEST(QelVeru, AnUnknownConnectionModeIsReadAsTheFirstValue) {
  CountingAllocator allocator;
  const std::string text = std::string("<con xmlns=\"") + kVeru +
                           "\" id=\"0\" type=\"\" profile=\"AVP\"><comp type=\"rtp\"><addr connectionMode=\"passive\">"
                           "<val>v</val></addr></comp></con>";
  QelVeruConnection* read = QelVeruConnectionConstructFromXmlString(text.c_str(), 0, allocator);
  ASSERT_NE(read, nullptr);
  const QelVector_QelVeruComponent* components =
      QelVeruConnectionContentGetComponent(QelVeruConnectionGetContent(read));
  ASSERT_NE(components, nullptr);
  const QelVector_QelVeruAddress* addresses = QelVeruComponentContentGetAddress(
      QelVeruComponentGetContent(QelVector_QelVeruComponentAt(const_cast<QelVector_QelVeruComponent*>(components), 0)));
  ASSERT_NE(addresses, nullptr);
  const QelVeruConnectionMode* mode = QelVeruAddressAttrsGetConnectionMode(
      QelVeruAddressGetAttributes(QelVector_QelVeruAddressAt(const_cast<QelVector_QelVeruAddress*>(addresses), 0)));
  ASSERT_NE(mode, nullptr);
  EXPECT_STREQ(QelVeruConnectionModeGetName(mode), "Active");
  EXPECT_NE(WrittenConnection(read, true, allocator).find("<addr connectionMode=\"Active\"><val>v</val></addr>"),
            std::string::npos);
  QelVeruConnectionDelete(read);
  EXPECT_EQ(allocator.liveBlocks(), 0u);
}

}  // namespace
