// SCIP URIs read from and written to text, and turned into transport
// addresses of the registered transports.
#include "Net/QelSocketTimerLoop.h"
#include "Net/QelTransportManager.h"
#include "Net/QelUdpTransport.h"
#include "Os/QelMallocAllocator.h"
#include "ScipSignaling/QelScipSignaling.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::ForEachRefusal;
using qel::test::RefusingAllocator;

class ScipUri : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(QelScipSignalingInitialize()); }
  void TearDown() override {
    heap_.ExpectNoLeaks();
    QelScipSignalingUninitialize();
  }
  CountingAllocator heap_;
};

struct Parsed {
  const char* text;
  const char* user;
  const char* host;
  QelUint port;
  const char* transport;
};

const Parsed kParsed[] = {
    {"scip:host", "", "host", 0, ""},
    {"scip:u@h:5060;transport=UDP", "u", "h", 5060, "UDP"},
    {"scip:a@b@c", "a", "b@c", 0, ""},
    {"scip:h:12x", "", "h", 12, ""},
    {"scip:h;transport=TLS;other=1", "", "h", 0, "TLS"},
};

TEST_F(ScipUri, ReadsUserHostPortAndTransport) {
  for (const Parsed& row : kParsed) {
    SCOPED_TRACE(row.text);
    QelUri generic;
    ASSERT_NE(QelUriConstructCStr(&generic, row.text, heap_), nullptr);
    QelScipUri uri;
    ASSERT_NE(QelScipUriConstructFromUri(&uri, &generic, heap_), nullptr);
    EXPECT_STREQ(QelStringCStr(&uri.user), row.user);
    EXPECT_STREQ(QelScipUriGetHost(&uri), row.host);
    EXPECT_EQ(uri.port, row.port);
    EXPECT_STREQ(QelStringCStr(&uri.transport), row.transport);
    QelScipUriDestruct(&uri);
    QelUriDestruct(&generic);
  }
}

TEST_F(ScipUri, RefusesOtherSchemesAndEmptyPaths) {
  for (const char* text : {"sip:u@h:5060", "SCIP:h", "http://h/", "scip:"}) {
    SCOPED_TRACE(text);
    QelUri generic;
    ASSERT_NE(QelUriConstructCStr(&generic, text, heap_), nullptr);
    QelScipUri uri;
    EXPECT_EQ(QelScipUriConstructFromUri(&uri, &generic, heap_), nullptr);
    QelUriDestruct(&generic);
  }
}

TEST_F(ScipUri, WritesTheTextFormLeavingOutEmptyParts) {
  QelScipUri uri;
  ASSERT_NE(QelScipUriConstruct(&uri, "u", "h", 5060, "UDP", heap_), nullptr);
  EXPECT_STREQ(QelUriGetCStr(&uri.uri), "scip:u@h:5060;transport=UDP");
  QelScipUri bare;
  ASSERT_NE(QelScipUriConstruct(&bare, nullptr, "h", 0, nullptr, heap_), nullptr);
  EXPECT_STREQ(QelUriGetCStr(&bare.uri), "scip:h");
  ASSERT_NE(QelScipUriAssign(&bare, &uri), nullptr);
  EXPECT_STREQ(QelUriGetCStr(&bare.uri), "scip:u@h:5060;transport=UDP");
  QelScipUri copy;
  ASSERT_NE(QelScipUriConstructCopy(&copy, &uri), nullptr);
  EXPECT_EQ(copy.port, 5060u);
  QelScipUriDestruct(&copy);
  QelScipUriDestruct(&bare);
  QelScipUriDestruct(&uri);
}

TEST_F(ScipUri, ConstructionUndoesItselfWhenMemoryRunsOut) {
  const std::size_t refusals = ForEachRefusal([](RefusingAllocator& allocator) {
    QelScipUri uri;
    if (QelScipUriConstruct(&uri, "u", "h", 1, "TCP", allocator) != nullptr) QelScipUriDestruct(&uri);
  });
  EXPECT_GT(refusals, 0u);
}

TEST_F(ScipUri, BuildsAnAddressOfTheRegisteredTransport) {
  QelSocketTimerLoop loop{};
  ASSERT_NE(QelSocketTimerLoopConstruct(&loop, "ScipUri", QelThreadGetNormalPriority(), QelAllocatorGetDefault()),
            nullptr);
  QelUdpTransport udp{};
  ASSERT_NE(QelUdpTransportConstructSingle(&udp, QelSocketTimerLoopGetSocketEngine(&loop), QelAllocatorGetDefault()),
            nullptr);
  QelTransport* registered = QelUdpTransportGetBase(&udp);
  ASSERT_TRUE(QelTransportManagerRegisterTransport(QelTransportManagerGetDefault(), registered));

  QelUri generic;
  ASSERT_NE(QelUriConstructCStr(&generic, "scip:u@127.0.0.1:5060;transport=UDP", heap_), nullptr);
  QelTransportAddress address;
  QelTransport* transport = nullptr;
  ASSERT_NE(BuildAddressFromUri(&address, &generic, &transport, heap_), nullptr);
  EXPECT_EQ(transport, registered);
  EXPECT_EQ(address.socketAddress.port, 5060);
  QelTransportAddressDestruct(&address);
  QelUriDestruct(&generic);

  // No transport goes by the empty name.
  ASSERT_NE(QelUriConstructCStr(&generic, "scip:127.0.0.1:5060", heap_), nullptr);
  transport = registered;
  EXPECT_EQ(BuildAddressFromUri(&address, &generic, &transport, heap_), nullptr);
  EXPECT_EQ(transport, nullptr);
  QelUriDestruct(&generic);

  QelTransportManagerUnregisterTransport(QelTransportManagerGetDefault(), registered);
  QelSocketTimerLoopStop(&loop);
  QelUdpTransportDestruct(&udp);
  QelSocketTimerLoopDestruct(&loop);
}

}  // namespace
