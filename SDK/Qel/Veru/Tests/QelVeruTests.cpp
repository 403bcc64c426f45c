// What the media-description binding does beyond the conformance test: a
// whole capabilities document read and written back byte for byte in both
// name forms, the enumerations' texts, the attributes the reader starts with,
// the children whose short name is their long one, and the extension items.
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"
#include "Veru/QelVeru.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::Written;

constexpr char kVeru[] = "http://www.zoket.com/ns/QelVeru.xsd";
const std::string kPayloadDeclaration = " xmlns=\"http://www.zoket.com/ns/QelProtocol.xsd\"";

// A standalone document: the capabilities element, which has no short name,
// declares the namespace; everything inside follows the flags.
std::string WrittenDocument(const QelVeruCapabilities* capabilities, bool shortNames, QelAllocator* allocator) {
  return Written([&](QelString* o) { return QelVeruCapabilitiesEncodeRoot(capabilities, shortNames ? 1 : 0, o); },
                 allocator);
}

std::string Document(const std::string& content) {
  return std::string("<capabilities xmlns=\"") + kVeru + "\">" + content + "</capabilities>";
}

QelVeruCapabilities* ReadDocument(const std::string& text, QelAllocator* allocator) {
  return QelVeruCapabilitiesConstructFromXmlString(text.c_str(), 0, allocator);
}

const QelVeruCapabilitiesContent* ContentOf(const QelVeruCapabilities* capabilities) {
  return QelVeruCapabilitiesGetContent(capabilities);
}

QelVeruConnection* FirstConnection(const QelVeruCapabilities* capabilities) {
  const QelVector_QelVeruConnection* connections = QelVeruCapabilitiesContentGetConnections(ContentOf(capabilities));
  if (connections == nullptr || QelVector_QelVeruConnectionSize(connections) == 0) return nullptr;
  return QelVector_QelVeruConnectionAt(const_cast<QelVector_QelVeruConnection*>(connections), 0);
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
  return std::string("<") + n("connections", "con") +
         " id=\"1\" type=\"audio\" profile=\"AVPF\" optional=\"false\">" +  //
         "<" + n("component", "comp") + " type=\"rtp\">" +                  //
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
    const std::string text = Document(AudioConnection(shortNames));
    QelVeruCapabilities* read = ReadDocument(text, allocator);
    ASSERT_NE(read, nullptr) << text;
    EXPECT_EQ(WrittenDocument(read, shortNames, allocator), text);
    QelVeruCapabilitiesDelete(read);
  }
  EXPECT_EQ(allocator.liveBlocks(), 0u);
}

// The attributes a reader fills in when the element leaves them out, and the
// enumerations read back from their texts.
TEST(QelVeru, ReadingStartsWithTheSchemasAttributeDefaults) {
  CountingAllocator allocator;
  const std::string text = Document(
      "<connections id=\"3\" type=\"video\" profile=\"AVPF\"><extHeaders><uri>u</uri><id>2</id>"
      "</extHeaders></connections><rxsrc><sid>7</sid></rxsrc>");
  QelVeruCapabilities* document = ReadDocument(text, allocator);
  ASSERT_NE(document, nullptr);
  QelVeruConnection* read = FirstConnection(document);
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

  const QelVector_QelVeruReceiveSource* sources = QelVeruCapabilitiesContentGetReceiveSources(ContentOf(document));
  ASSERT_NE(sources, nullptr);
  ASSERT_EQ(QelVector_QelVeruReceiveSourceSize(sources), 1u);
  const QelBool* enabled = QelVeruReceiveSourceAttrsGetEnabled(QelVeruReceiveSourceGetAttributes(
      QelVector_QelVeruReceiveSourceAt(const_cast<QelVector_QelVeruReceiveSource*>(sources), 0)));
  ASSERT_NE(enabled, nullptr);
  EXPECT_TRUE(*enabled);
  QelVeruCapabilitiesDelete(document);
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
  ASSERT_NE(QelVeruMasterKeySetMki(&key, &mki), nullptr);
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
  const std::string text = Document(
      "<con id=\"0\" type=\"\" profile=\"AVP\"><comp type=\"rtp\"><addr connectionMode=\"passive\">"
      "<val>v</val></addr></comp></con>");
  QelVeruCapabilities* document = ReadDocument(text, allocator);
  ASSERT_NE(document, nullptr);
  QelVeruConnection* read = FirstConnection(document);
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
  EXPECT_NE(WrittenDocument(document, true, allocator).find("<addr connectionMode=\"Active\"><val>v</val></addr>"),
            std::string::npos);
  QelVeruCapabilitiesDelete(document);
  EXPECT_EQ(allocator.liveBlocks(), 0u);
}

// Everything capabilities hold besides connections: the supports text, the
// sources sent, the sources wanted, the extension items in document order,
// the bandwidth, the ICE restart flag and a child a later version added.
std::string CapabilitiesContent(bool shortNames) {
  const auto n = [shortNames](const char* longName, const char* shortName) {
    return std::string(shortNames ? shortName : longName);
  };
  const auto element = [](const std::string& name, const std::string& text) {
    return "<" + name + ">" + text + "</" + name + ">";
  };
  return element(n("supports", "sup"), "ice,srtp") +                                                         //
         "<" + n("connections", "con") + " id=\"2\" type=\"video\" profile=\"AVP\" optional=\"false\"></" +  //
         n("connections", "con") + ">" +                                                                     //
         "<" + n("sources", "src") + " id=\"5\" name=\"cam\"></" + n("sources", "src") + ">" +               //
         "<" + n("receiveSources", "rxsrc") + " enabled=\"false\">" + element(n("sourceId", "sid"), "9") + "</" +
         n("receiveSources", "rxsrc") + ">" +  //
         "<" + n("extensions", "ext") + ">" + "<command id=\"c1\"></command>" + "<later xmlns=\"urn:later\">k</later>" +
         "<body id=\"b1\"><command>go</command></body>" + "</" + n("extensions", "ext") + ">" +  //
         element(n("bandwidth", "bw"), "2048") +                                                 //
         element(n("iceRestartSupported", "ir"), "true") +                                       //
         "<future xmlns=\"urn:later\">kept</future>";
}

TEST(QelVeru, WholeCapabilitiesAreReadAndWrittenBackByteForByteInBothNameForms) {
  CountingAllocator allocator;
  for (const bool shortNames : {false, true}) {
    const std::string text = Document(CapabilitiesContent(shortNames) + AudioConnection(shortNames));
    QelVeruCapabilities* read = ReadDocument(text, allocator);
    ASSERT_NE(read, nullptr) << text;
    EXPECT_EQ(WrittenDocument(read, shortNames, allocator), text);
    QelVeruCapabilitiesDelete(read);
  }
  EXPECT_EQ(allocator.liveBlocks(), 0u);
}

// The document element has no short name; a standalone "caps" is no document.
TEST(QelVeru, OnlyTheLongDocumentElementIsAVeruDocument) {
  CountingAllocator allocator;
  const std::string text = std::string("<caps xmlns=\"") + kVeru + "\"></caps>";
  EXPECT_EQ(ReadDocument(text, allocator), nullptr);
  EXPECT_EQ(QelVeruCapabilitiesConstructFromXmlString(nullptr, 0, allocator), nullptr);
  EXPECT_EQ(allocator.liveBlocks(), 0u);
}

// A command, an unknown element and a body are three items in that order;
// the body's command is its text, the command item a record of its own.
TEST(QelVeru, ExtensionItemsKeepTheirKindAndOrder) {
  CountingAllocator allocator;
  QelVeruCapabilities* read = ReadDocument(
      Document(
          "<ext><command id=\"c1\"/><other a=\"1\"><x/></other><body id=\"b1\"><command>go</command></body></ext>"),
      allocator);
  ASSERT_NE(read, nullptr);
  const QelVeruExtension* extension = QelVeruCapabilitiesContentGetExtensions(ContentOf(read));
  ASSERT_NE(extension, nullptr);
  auto* items = const_cast<QelVector_QelVeruExtensionContent*>(QelVeruExtensionGetContent(extension));
  ASSERT_EQ(QelVector_QelVeruExtensionContentSize(items), 3u);
  const QelUint expected[] = {2, 4, 1};
  for (QelSizeT i = 0; i < 3; ++i) {
    EXPECT_EQ(QelVeruExtensionContentGetChoice(QelVector_QelVeruExtensionContentAt(items, i)), expected[i]) << i;
  }
  const QelString* raw = QelVeruExtensionContentGetUnparsed(QelVector_QelVeruExtensionContentAt(items, 1));
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(std::string(QelStringCStr(raw), raw->length), "<other a=\"1\"><x></x></other>");
  const QelVeruBody* body = QelVeruExtensionContentGetBody(QelVector_QelVeruExtensionContentAt(items, 2));
  ASSERT_NE(body, nullptr);
  EXPECT_STREQ(QelStringCStr(QelVeruBodyContentGetCommand(QelVeruBodyGetContent(body))), "go");
  EXPECT_STREQ(QelStringCStr(QelVeruBodyAttrsGetId(QelVeruBodyGetAttributes(body))), "b1");
  QelVeruCapabilitiesDelete(read);
  EXPECT_EQ(allocator.liveBlocks(), 0u);
}

// The two types no element carries are written by the program itself.
TEST(QelVeru, APictureSizeAndAMediaGroupWriteTheirChildren) {
  CountingAllocator allocator;
  QelVeruResolution resolution;
  ASSERT_NE(QelVeruResolutionConstructWithWidthHeight(&resolution, 1280, 720, allocator), nullptr);
  QelVeruMediaGroup group;
  ASSERT_NE(QelVeruMediaGroupConstruct(&group, allocator), nullptr);
  QelVector_QelVeruMedia media;
  ASSERT_NE(QelVector_QelVeruMediaConstructDefault(&media, allocator), nullptr);
  QelVeruMedia one;
  ASSERT_NE(QelVeruMediaConstructWithIdNameCStr(&one, 0, "PCMU", allocator), nullptr);
  ASSERT_TRUE(QelVector_QelVeruMediaPushBack(&media, &one));
  ASSERT_NE(QelVeruMediaGroupSetMedia(&group, &media), nullptr);
  QelVeruMediaDestruct(&one);
  QelVector_QelVeruMediaDestruct(&media);
  for (const bool shortNames : {false, true}) {
    EXPECT_EQ(
        Written(
            [&](QelString* o) {
              return QelVeruResolutionSerialize(&resolution, "size", "", "", kVeru, shortNames ? 1 : 0, o);
            },
            allocator),
        shortNames ? "<size><w>1280</w><h>720</h></size>" : "<size><width>1280</width><height>720</height></size>");
    EXPECT_EQ(Written(
                  [&](QelString* o) {
                    return QelVeruMediaGroupSerialize(&group, "group", "", "", kVeru, shortNames ? 1 : 0, o);
                  },
                  allocator),
              shortNames ? "<group><m id=\"0\" name=\"PCMU\"></m></group>"
                         : "<group><media id=\"0\" name=\"PCMU\"></media></group>");
  }
  QelVeruResolutionDestruct(&resolution);
  QelVeruMediaGroupDestruct(&group);
  EXPECT_EQ(allocator.liveBlocks(), 0u);
}

// Undeclared attributes are dropped, "unparsed" among them; an undeclared
// child is kept whole, as the markup it stood for.
TEST(QelVeru, UndeclaredAttributesAreDroppedAndUndeclaredChildrenKeptWhole) {
  CountingAllocator allocator;
  const std::string text = Document(
      "<con id=\"1\" type=\"audio\" profile=\"AVP\"><rcv id=\"0\" name=\"PCMU\" unparsed=\"u\" extra=\"e\">"
      "<cr>8000</cr><later a=\"1\"><inner/></later></rcv></con>");
  QelVeruCapabilities* read = ReadDocument(text, allocator);
  ASSERT_NE(read, nullptr);
  const QelVector_QelVeruMedia* media =
      QelVeruConnectionContentGetReceiveMedia(QelVeruConnectionGetContent(FirstConnection(read)));
  ASSERT_NE(media, nullptr);
  const QelVeruMedia* pcmu = QelVector_QelVeruMediaAt(const_cast<QelVector_QelVeruMedia*>(media), 0);
  EXPECT_EQ(QelVeruMediaAttrsGetUnparsed(QelVeruMediaGetAttributes(pcmu)), nullptr);
  const std::string written = WrittenDocument(read, true, allocator);
  EXPECT_NE(written.find("<rcv id=\"0\" name=\"PCMU\"><cr>8000</cr><later a=\"1\"><inner></inner></later></rcv>"),
            std::string::npos)
      << written;
  QelVeruCapabilitiesDelete(read);
  EXPECT_EQ(allocator.liveBlocks(), 0u);
}

}  // namespace
