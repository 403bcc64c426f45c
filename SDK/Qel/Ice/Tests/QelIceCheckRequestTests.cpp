// Validation of incoming connectivity-check requests.
#include "Ice/Private/QelIceCheckRequest.h"
#include "Ice/Tests/QelStunTestSupport.h"

#include <string>
#include <vector>

namespace {

using qel::ice::CheckRequestVerdict;
using qel::test::Bytes;
using qel::test::Packet;
using qel::test::Parsed;

const char kLocalUfrag[] = "LOCL";
const char kRemoteUfrag[] = "RMTE";
const char kLocalPassword[] = "local-password-22chars";

// One request under test: what it carries.
struct RequestShape {
  QelUint16 method = QEL_STUN_METHOD_BINDING;
  QelUint16 messageClass = QEL_STUN_CLASS_REQUEST;
  std::vector<std::string> usernames{std::string(kLocalUfrag) + ":" + kRemoteUfrag};
  std::vector<QelUint> priorities{0x6E7F1EFF};
  int useCandidates = 0;
  std::vector<QelUint16> roles{QEL_STUN_ATTRIBUTE_ICE_CONTROLLING};
  std::vector<QelUint16> unknown;
  bool integrity = true;
  std::string password = kLocalPassword;
};

class IceCheckRequestTest : public qel::test::StunTest {
 protected:
  void SetUp() override {
    StunTest::SetUp();
    QelStringConstructCStr(&localUfrag_, kLocalUfrag, allocator);
    QelStringConstructCStr(&remoteUfrag_, kRemoteUfrag, allocator);
    QelStringConstructCStr(&password_, kLocalPassword, allocator);
  }
  void TearDown() override {
    QelStringDestruct(&localUfrag_);
    QelStringDestruct(&remoteUfrag_);
    QelStringDestruct(&password_);
    StunTest::TearDown();
  }

  Bytes Build(const RequestShape& shape) {
    QelStunMessage message;
    EXPECT_NE(QelStunMessageConstruct(&message, shape.method, shape.messageClass, allocator), nullptr);
    auto add = [&](QelStunAttribute* attribute) {
      ASSERT_NE(attribute, nullptr);
      EXPECT_TRUE(QelVector_QelStunAttributePushBack(&message.attributes, attribute));
      QelStunAttributeDestruct(attribute);
    };
    QelStunAttribute a;
    for (const std::string& u : shape.usernames)
      add(QelStunAttributeConstruct(&a, QEL_STUN_ATTRIBUTE_USERNAME, u.data(), u.size(), allocator));
    for (QelUint p : shape.priorities) add(QelStunAttributeConstructPriority(&a, p, allocator));
    for (int i = 0; i < shape.useCandidates; ++i)
      add(QelStunAttributeConstruct(&a, QEL_STUN_ATTRIBUTE_USE_CANDIDATE, nullptr, 0, allocator));
    for (QelUint16 role : shape.roles) {
      add(role == QEL_STUN_ATTRIBUTE_ICE_CONTROLLING ? QelStunAttributeConstructIceControlling(&a, 77, allocator)
                                                     : QelStunAttributeConstructIceControlled(&a, 88, allocator));
    }
    const QelUint8 four[4] = {1, 2, 3, 4};
    for (QelUint16 type : shape.unknown) add(QelStunAttributeConstruct(&a, type, four, 4, allocator));
    if (shape.integrity) {
      EXPECT_TRUE(QelStunMessageAddMessageIntegrity(&message, reinterpret_cast<const QelUint8*>(shape.password.data()),
                                                    shape.password.size(), allocator));
    }
    QelDataBuffer out;
    QelDataBufferConstruct(&out, 0, allocator);
    EXPECT_TRUE(QelStunMessageSerialize(&message, &out, allocator));
    Bytes bytes = qel::test::Content(&out);
    QelDataBufferDestruct(&out);
    QelStunMessageDestruct(&message);
    return bytes;
  }

  // Validates the shape; the refusal's code (0 when accepted) and reason.
  CheckRequestVerdict Validate(const RequestShape& shape, bool remoteKnown = true) {
    Packet packet(Build(shape), allocator);
    Parsed parsed(&packet, allocator);
    EXPECT_NE(parsed.message, nullptr);
    const qel::ice::CheckRequestContext context{
        nullptr, 1, nullptr, "127.0.0.1:5000", "tid", &localUfrag_, remoteKnown ? &remoteUfrag_ : nullptr, &password_};
    qel::ice::CheckRequest request{};
    qel::ice::CheckRequestRefusal refusal;
    const CheckRequestVerdict verdict =
        qel::ice::ValidateCheckRequest(&context, parsed.message, &packet, &request, &refusal, allocator);
    code = refusal.code;
    reason = refusal.reason != nullptr ? refusal.reason : "";
    unknown.assign(refusal.unknownTypes.begin, refusal.unknownTypes.end);
    QelVector_QelUint16Destruct(&refusal.unknownTypes);
    if (verdict == CheckRequestVerdict::Accepted) {
      accepted = request;
      acceptedUfrag = qel::test::Text(&request.remoteUfrag);
      QelDataBufferDestruct(&request.remoteUfrag);
    }
    return verdict;
  }

  QelString localUfrag_, remoteUfrag_, password_;
  QelUint16 code = 0;
  std::string reason;
  std::vector<QelUint16> unknown;
  qel::ice::CheckRequest accepted{};
  std::string acceptedUfrag;
};

TEST_F(IceCheckRequestTest, AValidRequestGivesItsClaims) {
  RequestShape shape;
  shape.useCandidates = 1;
  ASSERT_EQ(Validate(shape), CheckRequestVerdict::Accepted);
  EXPECT_EQ(acceptedUfrag, kRemoteUfrag);
  EXPECT_EQ(accepted.priority, 0x6E7F1EFFu);
  EXPECT_TRUE(accepted.useCandidate);
  EXPECT_TRUE(accepted.roleClaimed);
  EXPECT_TRUE(accepted.claimsControlling);
  EXPECT_EQ(accepted.tieBreaker, 77u);
}

TEST_F(IceCheckRequestTest, RepeatedAttributesTakeTheLastValue) {
  RequestShape shape;
  shape.priorities = {1, 2};
  shape.roles = {QEL_STUN_ATTRIBUTE_ICE_CONTROLLING, QEL_STUN_ATTRIBUTE_ICE_CONTROLLED};
  shape.useCandidates = 2;
  ASSERT_EQ(Validate(shape), CheckRequestVerdict::Accepted);
  EXPECT_EQ(accepted.priority, 2u);
  EXPECT_FALSE(accepted.claimsControlling);
  EXPECT_EQ(accepted.tieBreaker, 88u);
  EXPECT_TRUE(accepted.useCandidate);
}

TEST_F(IceCheckRequestTest, AnyRemoteUfragPassesWhileTheRemoteStateIsUnknown) {
  RequestShape shape;
  shape.usernames = {std::string(kLocalUfrag) + ":other"};
  ASSERT_EQ(Validate(shape, false), CheckRequestVerdict::Accepted);
  EXPECT_EQ(acceptedUfrag, "other");
  EXPECT_EQ(Validate(shape, true), CheckRequestVerdict::Refused);
  EXPECT_EQ(code, 436);
  EXPECT_EQ(reason, "Incorrect remote ufrag");
}

TEST_F(IceCheckRequestTest, ResponsesAndIndicationsAreIgnored) {
  for (QelUint16 c : {QEL_STUN_CLASS_INDICATION, QEL_STUN_CLASS_SUCCESS_RESPONSE, QEL_STUN_CLASS_ERROR_RESPONSE}) {
    RequestShape shape;
    shape.messageClass = c;
    shape.integrity = false;
    EXPECT_EQ(Validate(shape), CheckRequestVerdict::Ignored) << c;
  }
}

TEST_F(IceCheckRequestTest, RefusalsInTheirOrder) {
  struct Case {
    const char* name;
    void (*shape)(RequestShape*);
    QelUint16 code;
    const char* reason;
  } cases[] = {
      {"method", [](RequestShape* s) { s->method = QEL_STUN_METHOD_ALLOCATE; }, 400, "Unsupported request method"},
      {"unknown required", [](RequestShape* s) { s->unknown = {0x0030}; }, 420, "Unsupported attributes"},
      {"no username", [](RequestShape* s) { s->usernames.clear(); }, 401, "USERNAME required"},
      {"empty username", [](RequestShape* s) { s->usernames = {""}; }, 401, "USERNAME required"},
      {"no colon", [](RequestShape* s) { s->usernames = {"LOCLRMTE"}; }, 436,
       "USERNAME missing colon (not a ufrag pair)"},
      {"wrong local", [](RequestShape* s) { s->usernames = {"LOCX:RMTE"}; }, 436, "Incorrect local ufrag"},
      {"local prefix", [](RequestShape* s) { s->usernames = {"LOC:RMTE"}; }, 436, "Incorrect local ufrag"},
      {"wrong remote", [](RequestShape* s) { s->usernames = {"LOCL:RMT"}; }, 436, "Incorrect remote ufrag"},
      {"no integrity", [](RequestShape* s) { s->integrity = false; }, 401, "MESSAGE-INTEGRITY required"},
      {"bad integrity", [](RequestShape* s) { s->password = "another"; }, 431, ""},
      {"no priority", [](RequestShape* s) { s->priorities.clear(); }, 400, "Missing PRIORITY attribute"},
      // The last USERNAME counts.
      {"later username", [](RequestShape* s) { s->usernames.push_back("nocolon"); }, 436,
       "USERNAME missing colon (not a ufrag pair)"},
  };
  for (const Case& c : cases) {
    RequestShape shape;
    c.shape(&shape);
    EXPECT_EQ(Validate(shape), CheckRequestVerdict::Refused) << c.name;
    EXPECT_EQ(code, c.code) << c.name;
    EXPECT_EQ(reason, c.reason) << c.name;
  }
}

TEST_F(IceCheckRequestTest, UnsupportedAttributesListOptionalOnesToo) {
  RequestShape shape;
  shape.unknown = {0x8070, 0x0031, 0xC001};
  EXPECT_EQ(Validate(shape), CheckRequestVerdict::Refused);
  EXPECT_EQ(code, 420);
  EXPECT_EQ(unknown, (std::vector<QelUint16>{0x8070, 0x0031, 0xC001}));
}

TEST_F(IceCheckRequestTest, UnknownOptionalAttributesAlonePass) {
  RequestShape shape;
  shape.unknown = {0x8070};
  EXPECT_EQ(Validate(shape), CheckRequestVerdict::Accepted);
}

}  // namespace
