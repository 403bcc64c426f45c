// The proxy tunnel's messages byte for byte: every request this client
// builds, and every answer it takes apart, including the malformed ones.
#include "Support/QelTestAllocators.h"
#include "WebProxy/QelCsZoketProxyMessage.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using qel::test::CountingAllocator;

// A header as the table gives it: type, then bytes 4-7, then eight zeros.
std::string Header(QelUint type, QelUint value) {
  std::string header(16, '\0');
  for (int i = 0; i < 4; ++i) {
    header[i] = static_cast<char>(type >> (24 - 8 * i));
    header[4 + i] = static_cast<char>(value >> (24 - 8 * i));
  }
  return header;
}

class QelCsZoketProxyMessageTest : public ::testing::Test {
 protected:
  void SetUp() override { QelStringConstructDefault(&message_, allocator_); }
  void TearDown() override {
    QelStringDestruct(&message_);
    allocator_.ExpectNoLeaks();
  }
  std::string Built() const { return std::string(QelStringCStr(&message_), QelStringLength(&message_)); }

  CountingAllocator allocator_;
  QelString message_;
};

struct BuildCase {
  const char* name;
  std::function<bool(QelString*)> build;
  std::string expected;
};

TEST_F(QelCsZoketProxyMessageTest, RequestsAreBuiltByteForByte) {
  const QelTransportBuffer datagram[] = {{"ab", 2}, {"", 0}, {"c", 1}};
  const BuildCase cases[] = {
      {"create, port", [](QelString* m) { return QelCsZoketProxyMessageBuildCreateUdp(m, 5004); },
       Header(2004, 0) + "5004"},
      {"create, any port", [](QelString* m) { return QelCsZoketProxyMessageBuildCreateUdp(m, 0); },
       Header(2004, 0) + "0"},
      {"create, last port", [](QelString* m) { return QelCsZoketProxyMessageBuildCreateUdp(m, 65535); },
       Header(2004, 0) + "65535"},
      {"start", [](QelString* m) { return QelCsZoketProxyMessageBuildStartUdp(m); }, Header(2005, 0)},
      {"datagram", [&](QelString* m) { return QelCsZoketProxyMessageBuildUdpData(m, "10.0.0.1:9", 10, datagram, 3); },
       Header(2007, 10) + "10.0.0.1:9abc"},
      {"replace", [](QelString* m) { return QelCsZoketProxyMessageBuildReplaceUdp(m, 0xC001); }, Header(20042, 0xC001)},
      {"ping", [](QelString* m) { return QelCsZoketProxyMessageBuildPing(m, 0x01020304); }, Header(20091, 0x01020304)},
      {"connect TCP", [](QelString* m) { return QelCsZoketProxyMessageBuildConnectTcp(m, "host:443"); },
       Header(2001, 0) + "host:443"},
      {"TCP data", [](QelString* m) { return QelCsZoketProxyMessageBuildTcpData(m, "xyz", 3, false); },
       Header(2002, 0) + "xyz"},
      {"TCP data, other form", [](QelString* m) { return QelCsZoketProxyMessageBuildTcpData(m, "xyz", 3, true); },
       Header(20020, 0) + "xyz"},
  };
  for (const BuildCase& c : cases) {
    ASSERT_TRUE(c.build(&message_)) << c.name;
    EXPECT_EQ(Built(), c.expected) << c.name;
  }
}

TEST_F(QelCsZoketProxyMessageTest, ADatagramNeedsADestinationAndABody) {
  const QelTransportBuffer empty[] = {{"", 0}};
  const QelTransportBuffer one[] = {{"x", 1}};
  const std::string tooLong(QEL_CSZOKETPROXY_MAX_ADDRESS_TEXT + 1, 'h');
  EXPECT_FALSE(QelCsZoketProxyMessageBuildUdpData(&message_, "1.2.3.4:5", 9, empty, 1));
  EXPECT_FALSE(QelCsZoketProxyMessageBuildUdpData(&message_, "1.2.3.4:5", 9, one, 0));
  EXPECT_FALSE(QelCsZoketProxyMessageBuildUdpData(&message_, "", 0, one, 1));
  EXPECT_FALSE(QelCsZoketProxyMessageBuildUdpData(&message_, tooLong.data(), tooLong.size(), one, 1));
  EXPECT_TRUE(QelCsZoketProxyMessageBuildUdpData(&message_, tooLong.data(), tooLong.size() - 1, one, 1));
}

struct ParseCase {
  const char* name;
  std::string bytes;
  QelUint type;
  QelUint value;
  std::string body;
};

TEST_F(QelCsZoketProxyMessageTest, AnswersAreTakenApart) {
  const ParseCase cases[] = {
      {"created", Header(20040, 0) + "192.0.2.1:40000", 20040, 0, "192.0.2.1:40000"},
      {"not created", Header(20041, 0), 20041, 0, ""},
      {"replace succeeded", Header(20043, 0), 20043, 0, ""},
      {"ping response", Header(20092, 7), 20092, 7, ""},
      {"send failed", Header(20100, 0), 20100, 0, ""},
      {"nonzero reserved bytes are ignored", Header(20050, 0).substr(0, 8) + "12345678", 20050, 0, ""},
      {"fifteen bytes read as type 0", Header(20092, 7).substr(0, 15), 0, 0, ""},
      {"nothing reads as type 0", "", 0, 0, ""},
  };
  for (const ParseCase& c : cases) {
    QelCsZoketProxyMessage message;
    QelCsZoketProxyMessageParse(&message, c.bytes.data(), c.bytes.size());
    EXPECT_EQ(message.type, c.type) << c.name;
    EXPECT_EQ(message.value, c.value) << c.name;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(message.body), message.bodyLength), c.body) << c.name;
  }
  QelCsZoketProxyMessage replace;
  const std::string bytes = Header(20042, 0x1F90);
  QelCsZoketProxyMessageParse(&replace, bytes.data(), bytes.size());
  EXPECT_EQ(QelCsZoketProxyMessageGetPort(&replace), 0x1F90);
}

struct DatagramCase {
  const char* name;
  std::string bytes;
  bool valid;
  std::string address;
  std::string datagram;
};

TEST_F(QelCsZoketProxyMessageTest, ReceivedDatagramsAreCheckedAgainstTheirAddressLength) {
  const DatagramCase cases[] = {
      {"address and datagram", Header(2007, 9) + "1.2.3.4:5" + "data", true, "1.2.3.4:5", "data"},
      {"one datagram byte", Header(2007, 9) + "1.2.3.4:5" + "d", true, "1.2.3.4:5", "d"},
      {"address cut at its first blank", Header(2007, 12) + "1.2.3.4:5 xy" + "d", true, "1.2.3.4:5", "d"},
      {"no datagram byte", Header(2007, 9) + "1.2.3.4:5", false, "", ""},
      {"address longer than the body", Header(2007, 50) + "1.2.3.4:5", false, "", ""},
      {"address length near the top of its range", Header(2007, 0xFFFFFFF8u) + "1.2.3.4:5data", false, "", ""},
      {"empty address", Header(2007, 0) + "data", false, "", ""},
      {"address starting with a blank", Header(2007, 2) + " xd", false, "", ""},
      {"address beyond the longest taken",
       Header(2007, QEL_CSZOKETPROXY_MAX_ADDRESS_TEXT + 1) + std::string(QEL_CSZOKETPROXY_MAX_ADDRESS_TEXT + 2, 'a'),
       false, "", ""},
      {"another type", Header(2002, 9) + "1.2.3.4:5data", false, "", ""},
  };
  for (const DatagramCase& c : cases) {
    QelCsZoketProxyMessage message;
    QelCsZoketProxyMessageParse(&message, c.bytes.data(), c.bytes.size());
    QelCsZoketProxyUdpData data{};
    ASSERT_EQ(QelCsZoketProxyMessageParseUdpData(&message, &data), c.valid) << c.name;
    if (!c.valid) continue;
    EXPECT_EQ(std::string(data.address, data.addressLength), c.address) << c.name;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.datagram), data.datagramLength), c.datagram) << c.name;
  }
}

TEST_F(QelCsZoketProxyMessageTest, ABuiltDatagramParsesBackToItsParts) {
  const QelTransportBuffer datagram[] = {{"\0\1\2", 3}};
  ASSERT_TRUE(QelCsZoketProxyMessageBuildUdpData(&message_, "[::1]:7", 7, datagram, 1));
  QelCsZoketProxyMessage message;
  QelCsZoketProxyMessageParse(&message, QelStringCStr(&message_), QelStringLength(&message_));
  QelCsZoketProxyUdpData data{};
  ASSERT_TRUE(QelCsZoketProxyMessageParseUdpData(&message, &data));
  EXPECT_EQ(std::string(data.address, data.addressLength), "[::1]:7");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.datagram), data.datagramLength), std::string("\0\1\2", 3));
}

}  // namespace
