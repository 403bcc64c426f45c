// The allocation machine against a scripted server of ours on loopback: the
// refresh schedule, error codes, short-term credentials, queued starts,
// ChannelData that must be dropped, channel numbering and limits, and
// requests that get no answer.
#include "Ice/Tests/QelStunEndpointTestSupport.h"
#include "Turn/Private/QelTurnInternal.h"
#include "Turn/Tests/QelTurnTestSupport.h"

#include <functional>
#include <optional>
#include <thread>

namespace {

using qel::test::SocketAddress;
using qel::test::TurnRecorder;
using qel::test::TurnRelay;

constexpr QelUint16 kUnknownAttribute = 0x0031;  // comprehension-required, unknown to the client

// A test's seam, removed when the test ends however it ends.
struct SeamInstalled {
  explicit SeamInstalled(void (*seam)(qel::turn::Seam)) { qel::turn::SetSeam(seam); }
  ~SeamInstalled() { qel::turn::SetSeam(nullptr); }
  SeamInstalled(const SeamInstalled&) = delete;
  SeamInstalled& operator=(const SeamInstalled&) = delete;
};

// What the scripted server answers to ALLOCATE.
struct AllocateScript {
  std::optional<QelUint> lifetime = 600;  // none: no LIFETIME
  QelUint16 errorCode = 0;                // an error response instead
  bool withNonce = true;                  // for 438
  bool extraAttribute = false;            // an unknown comprehension-required attribute
};

void AddAttribute(QelStunMessage* message, QelStunAttribute* attribute) {
  QelVector_QelStunAttributePushBack(&message->attributes, attribute);
  QelStunAttributeDestruct(attribute);
}

class TurnAllocationTest : public qel::test::TurnTest {
 protected:
  void SetUp() override {
    TurnTest::SetUp();
    server_ = std::make_unique<qel::test::Agent>(Udp(), "127.0.0.1:0", Timers(), allocator);
    ASSERT_TRUE(server_->ready());
    server_->SetAnswer([this](qel::test::Agent* agent, QelStunMessage* request, QelStunConnection* connection) {
      Answer(agent, request, connection);
    });
    log_ = std::make_unique<qel::test::TurnLog>();
  }
  void TearDown() override {
    log_.reset();
    server_.reset();
    TurnTest::TearDown();
  }

  std::unique_ptr<TurnRelay> Relay(const char* user = nullptr, const char* password = nullptr) {
    auto relay = std::make_unique<TurnRelay>(Udp(), server_->Local(), user, password, Timers(), allocator);
    EXPECT_TRUE(relay->built());
    return relay;
  }
  std::size_t Requests(QelUint16 method) {
    std::size_t count = 0;
    for (const qel::test::SeenMessage& seen : server_->Messages()) count += seen.type == method;
    return count;
  }
  bool WaitForRequests(QelUint16 method, std::size_t count) {
    return server_->Wait([&] { return Requests(method) >= count; });
  }

  void Answer(qel::test::Agent* agent, QelStunMessage* request, QelStunConnection* connection) {
    std::lock_guard<std::mutex> lock(scriptMutex_);
    const QelUint16 method = request->type & QEL_STUN_METHOD_MASK;
    if (silent_ || (silentAllocate_ && method == QEL_STUN_METHOD_ALLOCATE)) return;
    if (method == QEL_STUN_METHOD_ALLOCATE) {
      AnswerAllocate(agent, request, connection);
    } else if (method == QEL_STUN_METHOD_CHANNEL_BIND && silentChannelBind_) {
      return;
    } else {
      SendSuccess(agent, request, connection, [](QelStunMessage*) {});
    }
  }
  void AnswerAllocate(qel::test::Agent* agent, QelStunMessage* request, QelStunConnection* connection) {
    if (shortTerm_) {
      bool hasUser = false, hasRealm = false, hasIntegrity = false;
      for (const QelStunAttribute* a = request->attributes.begin; a != request->attributes.end; ++a) {
        hasUser = hasUser || a->type == QEL_STUN_ATTRIBUTE_USERNAME;
        hasRealm = hasRealm || a->type == QEL_STUN_ATTRIBUTE_REALM || a->type == QEL_STUN_ATTRIBUTE_NONCE;
        hasIntegrity = hasIntegrity || a->type == QEL_STUN_ATTRIBUTE_MESSAGE_INTEGRITY;
      }
      if (!hasUser) {
        agent->Respond(request, connection, 401);  // no REALM: short-term credentials
        return;
      }
      shortTermSigned_ = hasIntegrity && !hasRealm;
      SendSuccess(
          agent, request, connection, [&](QelStunMessage* response) { AddAllocation(response, request); }, "p");
      return;
    }
    if (longTerm_ != nullptr) {
      AnswerLongTerm(agent, request, connection);
      return;
    }
    if (script_.errorCode != 0) {
      SendError(agent, request, connection, script_.errorCode, script_.withNonce);
      return;
    }
    SendSuccess(agent, request, connection, [&](QelStunMessage* response) { AddAllocation(response, request); });
  }
  // Long-term credentials: a request without a nonce is challenged with
  // realm and nonce; one with them is allocated, signed with the key the
  // client's destination derived.
  void AnswerLongTerm(qel::test::Agent* agent, QelStunMessage* request, QelStunConnection* connection) {
    bool hasNonce = false;
    for (const QelStunAttribute* a = request->attributes.begin; a != request->attributes.end; ++a) {
      hasNonce = hasNonce || a->type == QEL_STUN_ATTRIBUTE_NONCE;
    }
    ++longTermRequests_;
    if (!hasNonce) {
      QelStunMessage response;
      QelStunMessageConstructResponse(&response, QEL_STUN_CLASS_ERROR_RESPONSE, request, allocator);
      QelStunAttribute attribute;
      QelStunAttributeConstructErrorCode(&attribute, 401, nullptr, -1, allocator);
      AddAttribute(&response, &attribute);
      QelStunAttributeConstruct(&attribute, QEL_STUN_ATTRIBUTE_REALM, "r", 1, allocator);
      AddAttribute(&response, &attribute);
      QelStunAttributeConstruct(&attribute, QEL_STUN_ATTRIBUTE_NONCE, "n", 1, allocator);
      AddAttribute(&response, &attribute);
      QelStunEndpointSendResponse(&agent->endpoint, &response, connection);
      QelStunMessageDestruct(&response);
      return;
    }
    QelTurnDestinationImpl* destination = longTerm_->object;
    QelMutexLock(&destination->mutex);
    const std::string key(reinterpret_cast<const char*>(destination->key.data), destination->key.length);
    QelMutexUnlock(&destination->mutex);
    SendSuccess(
        agent, request, connection, [&](QelStunMessage* response) { AddAllocation(response, request); }, key);
  }
  void AddAllocation(QelStunMessage* response, QelStunMessage* request) {
    QelStunAttribute attribute;
    const QelSocketAddress relayed = SocketAddress("127.0.0.1:50000");
    QelStunAttributeConstructXorAddress(&attribute, QEL_STUN_ATTRIBUTE_XOR_RELAYED_ADDRESS, &relayed,
                                        &request->transactionBuffer, allocator);
    AddAttribute(response, &attribute);
    QelStunAttributeConstructXorAddress(&attribute, QEL_STUN_ATTRIBUTE_XOR_MAPPED_ADDRESS, &relayed,
                                        &request->transactionBuffer, allocator);
    AddAttribute(response, &attribute);
    if (script_.lifetime) {
      QelStunAttributeConstructLifetime(&attribute, QelTimeFromSeconds(*script_.lifetime), allocator);
      AddAttribute(response, &attribute);
    }
    if (script_.extraAttribute) {
      QelStunAttributeConstruct(&attribute, kUnknownAttribute, "xxxx", 4, allocator);
      AddAttribute(response, &attribute);
    }
  }
  void SendSuccess(qel::test::Agent* agent, QelStunMessage* request, QelStunConnection* connection,
                   const std::function<void(QelStunMessage*)>& fill, const std::string& key = "") {
    QelStunMessage response;
    QelStunMessageConstructResponse(&response, QEL_STUN_CLASS_SUCCESS_RESPONSE, request, allocator);
    fill(&response);
    if (decorate_) AddUnreadKnownAttributes(&response);
    if (!key.empty())
      QelStunMessageAddMessageIntegrity(&response, reinterpret_cast<const QelUint8*>(key.data()), key.size(),
                                        allocator);
    QelStunEndpointSendResponse(&agent->endpoint, &response, connection);
    QelStunMessageDestruct(&response);
  }
  void SendError(qel::test::Agent* agent, QelStunMessage* request, QelStunConnection* connection, QelUint16 code,
                 bool withNonce) {
    QelStunMessage response;
    QelStunMessageConstructResponse(&response, QEL_STUN_CLASS_ERROR_RESPONSE, request, allocator);
    QelStunAttribute attribute;
    QelStunAttributeConstructErrorCode(&attribute, code, nullptr, -1, allocator);
    AddAttribute(&response, &attribute);
    if (withNonce) {
      QelStunAttributeConstruct(&attribute, QEL_STUN_ATTRIBUTE_NONCE, "n", 1, allocator);
      AddAttribute(&response, &attribute);
    }
    if (decorate_) AddUnreadKnownAttributes(&response);
    QelStunEndpointSendResponse(&agent->endpoint, &response, connection);
    QelStunMessageDestruct(&response);
  }
  // Comprehension-required attributes of STUN, TURN and ICE that no answer
  // to the client needs.
  void AddUnreadKnownAttributes(QelStunMessage* response) {
    QelStunAttribute attribute;
    QelStunAttributeConstruct(&attribute, QEL_STUN_ATTRIBUTE_USERNAME, "user", 4, allocator);
    AddAttribute(response, &attribute);
    const QelUint8 priority[4] = {0x6E, 0x00, 0x01, 0xFF};
    QelStunAttributeConstruct(&attribute, QEL_STUN_ATTRIBUTE_PRIORITY, priority, sizeof priority, allocator);
    AddAttribute(response, &attribute);
    QelStunAttributeConstruct(&attribute, QEL_STUN_ATTRIBUTE_DONT_FRAGMENT, nullptr, 0, allocator);
    AddAttribute(response, &attribute);
  }
  // A datagram from the server to the client's base socket.
  void SendRaw(TurnRelay* relay, const std::vector<QelUint8>& bytes) {
    if (toClient_ == nullptr) toClient_ = server_->Open(relay->Local());
    ASSERT_NE(toClient_, nullptr);
    ASSERT_TRUE(QelStunEndpointSendData(&server_->endpoint, bytes.data(), bytes.size(), toClient_));
  }

  std::unique_ptr<qel::test::Agent> server_;
  std::unique_ptr<qel::test::TurnLog> log_;
  std::mutex scriptMutex_;
  AllocateScript script_;
  bool silent_ = false;
  bool silentAllocate_ = false;
  bool decorate_ = false;
  bool silentChannelBind_ = false;
  bool shortTerm_ = false;
  bool shortTermSigned_ = false;
  const QelTurnDestination* longTerm_ = nullptr;  // whose key signs long-term answers
  int longTermRequests_ = 0;
  QelStunConnection* toClient_ = nullptr;
};

TEST_F(TurnAllocationTest, RefreshGoesBeforeTheGrantedLifetimeEnds) {
  struct Case {
    std::optional<QelUint> lifetime;
    QelInt64 delaySeconds;
  };
  const Case cases[] = {{600, 540}, {120, 60}, {121, 61}, {std::nullopt, 540}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lifetime ? std::to_string(*c.lifetime) : "no LIFETIME");
    script_.lifetime = c.lifetime;
    auto relay = Relay();
    ASSERT_TRUE(relay->Allocate());
    ASSERT_TRUE(relay->recorder.allocated[0].success);
    const std::size_t refreshes = Requests(QEL_STUN_METHOD_REFRESH);
    Advance(c.delaySeconds - 1);
    EXPECT_EQ(Requests(QEL_STUN_METHOD_REFRESH), refreshes);
    Advance(1);
    EXPECT_TRUE(WaitForRequests(QEL_STUN_METHOD_REFRESH, refreshes + 1));
  }
  EXPECT_EQ(log_->Count("ALLOCATE Success response did not include LIFETIME attribute; assuming 10 minutes."), 1u);
}

TEST_F(TurnAllocationTest, ErrorResponsesEndTheAllocationWithTheirCode) {
  struct Case {
    QelUint16 code;
    bool withNonce;
    QelUint16 reason;
    bool extraAttribute;
  };
  const Case cases[] = {{486, true, 486, false}, {438, false, 438, false}, {0, false, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    script_ = AllocateScript{600, c.code, c.withNonce, c.extraAttribute};
    auto relay = Relay();
    ASSERT_TRUE(relay->Allocate());
    ASSERT_EQ(relay->recorder.allocated.size(), 1u);
    EXPECT_FALSE(relay->recorder.allocated[0].success);
    EXPECT_EQ(relay->recorder.allocated[0].reason, c.reason);
    EXPECT_EQ(QelTurnAllocationGetState(&relay->allocation), QEL_TURNALLOCATIONSTATE_Stopped);
  }
  EXPECT_EQ(log_->Count("Stale Nonce error response did not contain new nonce to use"), 1u);
  EXPECT_EQ(log_->Count("Received allocation response included unsupported non-optional attribute 0x0031"), 1u);
}

TEST_F(TurnAllocationTest, UnauthorizedWithoutRealmMeansShortTermCredentials) {
  shortTerm_ = true;
  auto relay = Relay("u", "p");
  ASSERT_TRUE(relay->Allocate());
  ASSERT_TRUE(relay->recorder.allocated[0].success) << "the response signed with the password was accepted";
  EXPECT_TRUE(shortTermSigned_) << "USERNAME and MESSAGE-INTEGRITY, no REALM or NONCE";
  EXPECT_EQ(relay->destination.object->credentialType, QEL_TURNCREDENTIALTYPE_ShortTerm);
}

// A second allocation to a server whose realm the destination already
// learnt still starts without a nonce of its own: the challenge it meets
// gives it one, and it retries rather than asking for credentials.
TEST_F(TurnAllocationTest, LaterAllocationOnAChallengedDestinationRetriesWithItsOwnNonce) {
  auto first = Relay("u", "p");
  {
    std::lock_guard<std::mutex> lock(scriptMutex_);
    longTerm_ = &first->destination;
  }
  ASSERT_TRUE(first->Allocate());
  ASSERT_EQ(first->recorder.allocated.size(), 1u);
  EXPECT_TRUE(first->recorder.allocated[0].success);
  auto second = std::make_unique<TurnRelay>(Udp(), server_->Local(), nullptr, nullptr, Timers(), allocator,
                                            QEL_TURN_TRANSPORT_UDP, false, nullptr, &first->destination);
  ASSERT_TRUE(second->built());
  ASSERT_TRUE(second->Allocate());
  EXPECT_TRUE(second->recorder.credentialsRequired.empty());
  ASSERT_EQ(second->recorder.allocated.size(), 1u);
  EXPECT_TRUE(second->recorder.allocated[0].success);
  std::lock_guard<std::mutex> lock(scriptMutex_);
  EXPECT_EQ(longTermRequests_, 4) << "each allocation challenged once";
}

TEST_F(TurnAllocationTest, StartBeforeTheClientIsQueuedAndASecondStartRefused) {
  auto relay = Relay();
  QelUint16 reason = 99;
  ASSERT_TRUE(QelTurnAllocationStart(&relay->allocation, &reason));
  EXPECT_EQ(reason, 0);
  EXPECT_EQ(QelTurnAllocationGetState(&relay->allocation), QEL_TURNALLOCATIONSTATE_StartQueued);
  EXPECT_FALSE(QelTurnAllocationStart(&relay->allocation, &reason));
  ASSERT_TRUE(QelTurnClientStart(&relay->client, &reason));
  ASSERT_TRUE(relay->recorder.Wait([](const TurnRecorder& r) { return !r.allocated.empty(); }));
  EXPECT_TRUE(relay->recorder.allocated[0].success);
}

TEST_F(TurnAllocationTest, AllocateWithoutAnswerTimesOut) {
  silent_ = true;
  auto relay = Relay();
  QelUint16 reason = 0;
  ASSERT_TRUE(QelTurnClientStart(&relay->client, &reason));
  ASSERT_TRUE(QelTurnAllocationStart(&relay->allocation, &reason));
  ASSERT_TRUE(WaitForRequests(QEL_STUN_METHOD_ALLOCATE, 1));
  for (int second = 0; second < 60 && relay->recorder.allocated.empty(); ++second) Advance(1);
  ASSERT_TRUE(relay->recorder.Wait([](const TurnRecorder& r) { return !r.allocated.empty(); }));
  EXPECT_FALSE(relay->recorder.allocated[0].success);
  EXPECT_EQ(relay->recorder.allocated[0].reason, 13);
}

TEST_F(TurnAllocationTest, MalformedOrUnknownChannelDataIsDropped) {
  auto relay = Relay();
  ASSERT_TRUE(relay->Allocate());
  QelTurnChannel* channel = relay->Channel(SocketAddress("127.0.0.1:7000"));
  ASSERT_NE(channel, nullptr);
  ASSERT_TRUE(relay->recorder.Wait([](const TurnRecorder& r) { return !r.channelBinds.empty(); }));
  SendRaw(relay.get(), {0x40, 0x00, 0x00});                     // shorter than a header
  SendRaw(relay.get(), {0x40, 0x00, 0x00, 0x05, 1, 2});         // length past the datagram
  SendRaw(relay.get(), {0x40, 0x01, 0x00, 0x01, 7});            // no such channel
  SendRaw(relay.get(), {0x40, 0x00, 0x00, 0x02, 'o', 'k', 9});  // delivered, the extra byte ignored
  ASSERT_TRUE(relay->recorder.Wait([](const TurnRecorder& r) { return !r.received.empty(); }));
  ASSERT_EQ(relay->recorder.received.size(), 1u);
  EXPECT_EQ(relay->recorder.received[0].data, "ok");
  EXPECT_TRUE(relay->recorder.received[0].onChannel);
  EXPECT_EQ(log_->Count("too short to be ChannelData message."), 1u);
  EXPECT_EQ(log_->Count("but internal length field specifies 5."), 1u);
  EXPECT_EQ(log_->Count("Received ChannelData for unknown channel 0x4001"), 1u);
}

TEST_F(TurnAllocationTest, ChannelDataIsLimitedTo65535Bytes) {
  auto relay = Relay();
  ASSERT_TRUE(relay->Allocate());
  QelTurnChannel* channel = relay->Channel(SocketAddress("127.0.0.1:7000"));
  ASSERT_NE(channel, nullptr);
  constexpr char kTooLong[] = "is greater than maximum TURN channel length 65535";
  // 65535 bytes pass the limit (a UDP datagram cannot carry them with the
  // header, so only the limit is checked here).
  const std::string big(65535, 'x');
  const QelTransportBuffer pieces[] = {{big.data(), 65000}, {big.data() + 65000, 535}};
  QelTurnChannelSendMsg(channel, pieces, 2);
  EXPECT_EQ(log_->Count(kTooLong), 0u);
  const QelTransportBuffer tooBig[] = {{big.data(), big.size()}, {"y", 1}};
  EXPECT_FALSE(QelTurnChannelSendMsg(channel, tooBig, 2));
  EXPECT_EQ(log_->Count(kTooLong), 1u);
}

TEST_F(TurnAllocationTest, ChannelBindWithoutAnswerFailsTheBinding) {
  silentChannelBind_ = true;
  auto relay = Relay();
  ASSERT_TRUE(relay->Allocate());
  ASSERT_NE(relay->Channel(SocketAddress("127.0.0.1:7000")), nullptr);
  ASSERT_TRUE(WaitForRequests(QEL_STUN_METHOD_CHANNEL_BIND, 1));
  for (int second = 0; second < 60 && relay->recorder.channelBinds.empty(); ++second) Advance(1);
  ASSERT_TRUE(relay->recorder.Wait([](const TurnRecorder& r) { return !r.channelBinds.empty(); }));
  EXPECT_FALSE(relay->recorder.channelBinds[0].success);
  EXPECT_EQ(relay->recorder.channelBinds[0].reason, 13);
}

TEST_F(TurnAllocationTest, ChannelsWaitForTheAllocationAndNumbersRunOutAt0x7FFF) {
  auto relay = Relay();
  const QelSocketAddress first = SocketAddress("127.0.0.1:1000");
  QelTurnChannel* channel = relay->Channel(first);
  ASSERT_NE(channel, nullptr);
  EXPECT_EQ(QelTurnChannelGetState(channel), QEL_TURNCHANNELSTATE_Idle) << "no allocation yet";
  EXPECT_EQ(QelTurnChannelGetNumber(channel), 0x4000);
  QelTurnChannel* samePeer = relay->Channel(first);
  ASSERT_NE(samePeer, nullptr);
  EXPECT_EQ(samePeer->object, channel->object);
  QelTurnChannel* otherPort = relay->Channel(SocketAddress("127.0.0.1:1001"));
  ASSERT_NE(otherPort, nullptr);
  EXPECT_EQ(QelTurnChannelGetNumber(otherPort), 0x4001);
  for (int port = 1002; port < 1000 + 0x4000; ++port)
    ASSERT_NE(relay->Channel(SocketAddress("127.0.0.1:" + std::to_string(port))), nullptr);
  QelTurnChannel* last = relay->Channel(SocketAddress("127.0.0.1:" + std::to_string(1000 + 0x3FFF)));
  EXPECT_EQ(QelTurnChannelGetNumber(last), 0x7FFF);
  EXPECT_EQ(relay->Channel(SocketAddress("127.0.0.1:30000")), nullptr);
  EXPECT_EQ(log_->Count("next channel ID is 0x8000, out of valid range"), 1u);
}

TEST_F(TurnAllocationTest, SecondOfAPairFailsWithTheFirst) {
  script_.errorCode = 486;
  auto first = std::make_unique<TurnRelay>(Udp(), server_->Local(), nullptr, nullptr, Timers(), allocator,
                                           QEL_TURN_TRANSPORT_UDP, true);
  auto second = std::make_unique<TurnRelay>(Udp(), server_->Local(), nullptr, nullptr, Timers(), allocator,
                                            QEL_TURN_TRANSPORT_UDP, true, &first->allocation);
  ASSERT_TRUE(second->built());
  QelUint16 reason = 0;
  ASSERT_TRUE(QelTurnClientStart(&second->client, &reason));
  ASSERT_TRUE(QelTurnAllocationStart(&second->allocation, &reason));
  ASSERT_TRUE(first->Allocate());
  ASSERT_TRUE(second->recorder.Wait([](const TurnRecorder& r) { return !r.allocated.empty(); }));
  EXPECT_FALSE(second->recorder.allocated[0].success);
  EXPECT_EQ(second->recorder.allocated[0].reason, 486);
  EXPECT_EQ(Requests(QEL_STUN_METHOD_ALLOCATE), 1u) << "the second member never asked";
}

TEST(TurnAttributeTypes, OnlyUnknownComprehensionRequiredTypesAreRefused) {
  struct Case {
    QelUint16 type;
    bool refused;
  };
  const Case cases[] = {
      {QEL_STUN_ATTRIBUTE_USERNAME, false},
      {QEL_STUN_ATTRIBUTE_MAPPED_ADDRESS, false},
      {QEL_STUN_ATTRIBUTE_CONNECTION_ID, false},
      {QEL_STUN_ATTRIBUTE_REQUESTED_ADDRESS_FAMILY, false},
      {QEL_STUN_ATTRIBUTE_USE_CANDIDATE, false},
      {QEL_STUN_ATTRIBUTE_UNKNOWN_ATTRIBUTES, false},
      {kUnknownAttribute, true},
      {0x0002, false},  // a classic address attribute older servers still send
      {0x7FFF, true},
      {0x8031, false},  // comprehension-optional
      {QEL_STUN_ATTRIBUTE_SOFTWARE, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(QelStunAttributeIsUnknownComprehensionRequired(c.type) != 0, c.refused);
  }
}

TEST_F(TurnAllocationTest, KnownAttributesAnAnswerDoesNotNeedAreIgnored) {
  decorate_ = true;
  auto relay = Relay();
  ASSERT_TRUE(relay->Allocate());
  ASSERT_TRUE(relay->recorder.allocated[0].success);
  QelVector_QelIpAddress peers;
  QelVector_QelIpAddressConstructDefault(&peers, allocator);
  const QelSocketAddress peer = SocketAddress("127.0.0.1:7000");
  QelVector_QelIpAddressPushBack(&peers, &peer.address);
  EXPECT_TRUE(QelTurnAllocationAddPermissions(&relay->allocation, &peers));
  QelVector_QelIpAddressDestruct(&peers);
  ASSERT_TRUE(relay->recorder.Wait([](const TurnRecorder& r) { return !r.permissions.empty(); }));
  EXPECT_TRUE(relay->recorder.permissions[0].second);
  ASSERT_NE(relay->Channel(SocketAddress("127.0.0.1:7001")), nullptr);
  ASSERT_TRUE(relay->recorder.Wait([](const TurnRecorder& r) { return !r.channelBinds.empty(); }));
  EXPECT_TRUE(relay->recorder.channelBinds[0].success);
  Advance(540);
  ASSERT_TRUE(WaitForRequests(QEL_STUN_METHOD_REFRESH, 1));
  ASSERT_TRUE(log_->Wait("Successful TURN Refresh"));
  EXPECT_EQ(QelTurnAllocationGetState(&relay->allocation), QEL_TURNALLOCATIONSTATE_Allocated);
  EXPECT_TRUE(relay->recorder.closed.empty());

  script_.errorCode = 486;
  auto refused = Relay();
  ASSERT_TRUE(refused->Allocate());
  ASSERT_EQ(refused->recorder.allocated.size(), 1u);
  EXPECT_EQ(refused->recorder.allocated[0].reason, 486) << "the error code, not a malformed answer";
  EXPECT_EQ(log_->Count("unsupported non-optional attribute"), 0u);
}

TEST_F(TurnAllocationTest, DataIndicationWithKnownAttributesBesideTheDataIsRead) {
  QelStunMessage indication;
  ASSERT_NE(QelStunMessageConstruct(&indication, QEL_STUN_METHOD_DATA, QEL_STUN_CLASS_INDICATION, allocator), nullptr);
  QelStunAttribute attribute;
  const QelSocketAddress peer = SocketAddress("127.0.0.1:7000");
  QelStunAttributeConstructXorAddress(&attribute, QEL_STUN_ATTRIBUTE_XOR_PEER_ADDRESS, &peer,
                                      &indication.transactionBuffer, allocator);
  AddAttribute(&indication, &attribute);
  QelStunAttributeConstruct(&attribute, QEL_STUN_ATTRIBUTE_DATA, "ok", 2, allocator);
  AddAttribute(&indication, &attribute);
  QelStunAttributeConstruct(&attribute, QEL_STUN_ATTRIBUTE_USERNAME, "user", 4, allocator);
  AddAttribute(&indication, &attribute);
  QelTurnDataIndicationView view{};
  EXPECT_EQ(QelTurnDataIndicationParse(&indication, &view), QEL_TURNDATAINDICATIONSTATUS_Ok);
  QelStunAttributeConstruct(&attribute, kUnknownAttribute, "xxxx", 4, allocator);
  AddAttribute(&indication, &attribute);
  EXPECT_EQ(QelTurnDataIndicationParse(&indication, &view), QEL_TURNDATAINDICATIONSTATUS_Unsupported);
  EXPECT_EQ(view.unsupportedType, kUnknownAttribute);
  QelStunMessageDestruct(&indication);
}

// The allocation's outcome is AllocateCompleted(false, 17); the answer to the
// deallocation that follows adds no AllocationClosed.
TEST_F(TurnAllocationTest, StopWhileAllocatingReportsOnlyOnce) {
  silentAllocate_ = true;
  auto relay = Relay();
  QelUint16 reason = 0;
  ASSERT_TRUE(QelTurnClientStart(&relay->client, &reason));
  ASSERT_TRUE(QelTurnAllocationStart(&relay->allocation, &reason));
  ASSERT_TRUE(WaitForRequests(QEL_STUN_METHOD_ALLOCATE, 1));
  QelTurnAllocationStop(&relay->allocation);
  ASSERT_TRUE(WaitForRequests(QEL_STUN_METHOD_REFRESH, 1)) << "the server may hold an allocation: it is released";
  // The answer ends the allocation without a report to wait for.
  for (int turn = 0; turn < 10'000 && QelTurnAllocationGetState(&relay->allocation) != QEL_TURNALLOCATIONSTATE_Stopped;
       ++turn)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(QelTurnAllocationGetState(&relay->allocation), QEL_TURNALLOCATIONSTATE_Stopped);
  // Waits for the answer's callback to finish.
  QelTurnAllocationStopNow(&relay->allocation);
  ASSERT_EQ(relay->recorder.allocated.size(), 1u);
  EXPECT_FALSE(relay->recorder.allocated[0].success);
  EXPECT_EQ(relay->recorder.allocated[0].reason, 17);
  EXPECT_TRUE(relay->recorder.closed.empty());
}

// The client's start completion and a start of one of its allocations,
// ordered so that the start decides after the client became Started and the
// completion looks at its queue before the start goes on: one of them starts
// the allocation, and the start says so.
TEST_F(TurnAllocationTest, StartRacingTheClientsStartCompletionStartsOnce) {
  auto relay = Relay();
  struct Order {
    std::mutex mutex;
    std::condition_variable changed;
    bool clientStarted = false;
    bool startDecided = false;
    bool completionDone = false;
  };
  static Order* order;
  Order shared;
  order = &shared;
  const SeamInstalled seam([](qel::turn::Seam point) {
    std::unique_lock<std::mutex> lock(order->mutex);
    if (point == qel::turn::Seam::ClientStarted) {
      order->clientStarted = true;
      order->changed.notify_all();
      order->changed.wait_for(lock, std::chrono::seconds(10), [] { return order->startDecided; });
    } else if (point == qel::turn::Seam::StartDecided) {
      order->startDecided = true;
      order->changed.notify_all();
      order->changed.wait_for(lock, std::chrono::seconds(10), [] { return order->completionDone; });
    }
  });
  QelUint16 clientReason = 99;
  QelBool clientStartResult = false;
  std::thread completion([&] {
    clientStartResult = QelTurnClientStart(&relay->client, &clientReason);
    std::lock_guard<std::mutex> lock(shared.mutex);
    shared.completionDone = true;
    shared.changed.notify_all();
  });
  {
    std::unique_lock<std::mutex> lock(shared.mutex);
    shared.changed.wait_for(lock, std::chrono::seconds(10), [&] { return shared.clientStarted; });
  }
  QelUint16 reason = 99;
  const QelBool started = QelTurnAllocationStart(&relay->allocation, &reason);
  completion.join();
  EXPECT_TRUE(clientStartResult);
  EXPECT_TRUE(started) << log_->All();
  EXPECT_EQ(reason, 0);
  ASSERT_TRUE(relay->recorder.Wait([](const TurnRecorder& r) { return !r.allocated.empty(); }));
  ASSERT_EQ(relay->recorder.allocated.size(), 1u);
  EXPECT_TRUE(relay->recorder.allocated[0].success);
  EXPECT_EQ(Requests(QEL_STUN_METHOD_ALLOCATE), 1u);
  EXPECT_EQ(log_->Count("Not starting TURN allocation"), 0u);
}

// A response reaches its owner while the owner's thread stops the
// allocation and takes the request's record. The two threads meet through
// relaxed flags, which order nothing for a race detector: whatever the
// response's handling reads of the record must be read under the
// allocation's mutex.
TEST_F(TurnAllocationTest, ResponseMeetingAStopReadsItsRecordUnderTheMutex) {
  auto relay = Relay();
  ASSERT_TRUE(relay->Allocate());
  ASSERT_TRUE(relay->recorder.allocated[0].success);
  static std::atomic<int> stage;
  stage.store(0, std::memory_order_relaxed);
  // Gives up after ten seconds, as every wait of these tests does.
  static const auto reach = [](int wanted) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (stage.load(std::memory_order_relaxed) != wanted && std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    return stage.load(std::memory_order_relaxed) == wanted;
  };
  const SeamInstalled seam([](qel::turn::Seam point) {
    int arrived = 0;
    if (point == qel::turn::Seam::ResponseDispatching &&
        stage.compare_exchange_strong(arrived, 1, std::memory_order_relaxed))
      reach(2);
  });
  Advance(540);  // the refresh goes out; its answer waits at the seam
  ASSERT_TRUE(reach(1));
  QelTurnAllocationStop(&relay->allocation);
  stage.store(2, std::memory_order_relaxed);
  ASSERT_TRUE(relay->recorder.Wait([](const TurnRecorder& r) { return !r.closed.empty(); }));
  EXPECT_EQ(relay->recorder.closed[0], 0) << "the deallocation's answer closed it";
}

}  // namespace
