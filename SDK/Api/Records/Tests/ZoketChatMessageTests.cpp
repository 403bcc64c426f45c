// The chat message record: construction, copies that report refused strings,
// the data model's message, and its JSON form.
#include "Api/Records/ZoketChatMessage.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::RefusingAllocator;

struct Strings {
  QelString userId, body;
  Strings(const char* user, const char* text, QelAllocator* allocator) {
    QelStringConstructCStr(&userId, user, allocator);
    QelStringConstructCStr(&body, text, allocator);
  }
  ~Strings() {
    QelStringDestruct(&userId);
    QelStringDestruct(&body);
  }
};

std::string Text(const ZoketChatMessage* message, QelAllocator* allocator) {
  QelJson object;
  QelJsonConstructObject(&object, allocator);
  ZoketChatMessageToJson(message, &object);
  QelString text;
  QelStringConstructDefault(&text, allocator);
  QelJsonSerialize(&object, &text);
  std::string result = QelStringCStr(&text);
  QelStringDestruct(&text);
  QelJsonDestruct(&object);
  return result;
}

TEST(ZoketChatMessage, ConstructCopyAndAssign) {
  CountingAllocator allocator, other;
  Strings strings("alice@example.org", "hello", other);
  ZoketChatMessage message, copy, target;
  ASSERT_NE(nullptr, ZoketChatMessageConstruct(&message, nullptr, ZOKET_CHATMESSAGESENDERTYPE_None, 0x100000005ll,
                                               &strings.body, ZOKET_CHATMESSAGETYPE_MediaStop, 7, allocator));
  EXPECT_EQ(allocator.get(), message.userId.allocator);
  EXPECT_STREQ("", QelStringCStr(&message.userId));
  ASSERT_NE(nullptr, ZoketChatMessageConstructCopy(&copy, &message));
  EXPECT_EQ(0x100000005ll, copy.id);
  EXPECT_EQ(ZOKET_CHATMESSAGESENDERTYPE_None, copy.senderType);
  EXPECT_EQ(ZOKET_CHATMESSAGETYPE_MediaStop, copy.type);
  ASSERT_NE(nullptr, ZoketChatMessageConstruct(&target, &strings.userId, ZOKET_CHATMESSAGESENDERTYPE_User, 1,
                                               &strings.body, ZOKET_CHATMESSAGETYPE_Chat, 1, allocator));
  const size_t blocks = allocator.liveBlocks() + other.liveBlocks();
  for (int i = 0; i < 5; ++i) {
    ASSERT_NE(nullptr, ZoketChatMessageAssign(&target, &message));
    ASSERT_NE(nullptr, ZoketChatMessageAssign(&target, &target));
  }
  EXPECT_LE(allocator.liveBlocks() + other.liveBlocks(), blocks);
  EXPECT_EQ(Text(&message, allocator), Text(&target, allocator));
  ZoketChatMessageDestruct(&target);
  ZoketChatMessageDestruct(&copy);
  ZoketChatMessageDestruct(&message);
}

TEST(ZoketChatMessage, RefusedStringsReleaseWhatWasBuilt) {
  RefusingAllocator allocator;
  Strings strings("bob", "a body", allocator);
  // Copies take the allocator of the strings they copy: refuse the first, then the second.
  for (size_t refuse = 1; refuse <= 3; ++refuse) {
    allocator.RefuseRequest(refuse);
    ZoketChatMessage message;
    const bool built = ZoketChatMessageConstruct(&message, &strings.userId, ZOKET_CHATMESSAGESENDERTYPE_User, 1,
                                                 &strings.body, ZOKET_CHATMESSAGETYPE_Chat, 1, allocator) != nullptr;
    EXPECT_EQ(refuse == 3, built) << refuse;
    if (built) ZoketChatMessageDestruct(&message);
    EXPECT_EQ(2u, allocator.liveBlocks()) << refuse;
  }
}

TEST(ZoketChatMessage, FromTheDataModelsMessage) {
  CountingAllocator model, allocator;
  QelChatMessage source;
  const QelTime at = 1700000000123000000ll;
  ASSERT_NE(nullptr,
            QelChatMessageConstruct(&source, "p1", "carol@example.org", false, "Carol", nullptr,
                                    QEL_CHATMESSAGESENDERTYPE_Room, "hi", QEL_CHATMESSAGETYPE_MediaStart, &at, model));
  source.messageId = 42;
  ZoketChatMessage message;
  ASSERT_NE(nullptr, ZoketChatMessageConstructFromQelChatMessage(&message, &source, allocator));
  EXPECT_STREQ("carol@example.org", QelStringCStr(&message.userId));
  EXPECT_EQ(allocator.get(), message.body.allocator);
  EXPECT_EQ(ZOKET_CHATMESSAGESENDERTYPE_Room, message.senderType);
  EXPECT_EQ(ZOKET_CHATMESSAGETYPE_MediaStart, message.type);
  EXPECT_EQ(42, message.id);
  EXPECT_EQ(at, message.timestamp);
  ZoketChatMessageDestruct(&message);
  QelChatMessageDestruct(&source);
}

TEST(ZoketChatMessage, JsonForm) {
  CountingAllocator allocator;
  const struct {
    const char* json;
    const char* written;
  } rows[] = {
      {R"({"body":"a \"b\"\n","id":-5,"senderType":"zoket_chatmessagesendertype_system","timestamp":1700000000000000000,"type":"ZOKET_CHATMESSAGETYPE_MediaStop","userId":"u"})",
       R"({"body":"a \"b\"\n","id":-5,"senderType":"ZOKET_CHATMESSAGESENDERTYPE_System","timestamp":1700000000000000000,"type":"ZOKET_CHATMESSAGETYPE_MediaStop","userId":"u"})"},
      // Wrong kinds read as absent (numbers as 0), unknown names keep the defaults.
      {R"({"body":5,"id":"7","senderType":"Robot","timestamp":"x","type":2,"userId":null})",
       R"({"body":"","id":0,"senderType":"ZOKET_CHATMESSAGESENDERTYPE_User","timestamp":0,"type":"ZOKET_CHATMESSAGETYPE_Chat","userId":""})"},
      {R"([])",
       R"({"body":"","id":0,"senderType":"ZOKET_CHATMESSAGESENDERTYPE_User","timestamp":9223372036854775807,"type":"ZOKET_CHATMESSAGETYPE_Chat","userId":""})"},
  };
  for (const auto& row : rows) {
    QelJson value;
    ASSERT_NE(nullptr, QelJsonConstruct(&value, row.json, allocator)) << row.json;
    ZoketChatMessage message;
    ZoketChatMessageFromJson(&message, &value, allocator);
    std::string written = Text(&message, allocator);
    // The members' written order is the object's; compare as sets of members.
    for (const char* member :
         {"\"body\":", "\"id\":", "\"senderType\":", "\"timestamp\":", "\"type\":", "\"userId\":"}) {
      const std::string expected(row.written);
      const size_t at = expected.find(member), end = expected.find_first_of(",}", expected.find(':', at) + 1);
      const std::string pair = expected.substr(at, end - at);
      EXPECT_NE(std::string::npos, written.find(pair)) << pair << " in " << written;
    }
    ZoketChatMessageDestruct(&message);
    QelJsonDestruct(&value);
  }
  ZoketChatMessage message;
  QelJson object;
  QelJsonConstruct(&object, "{}", allocator);
  ZoketChatMessageFromJson(&message, &object, allocator);
  message.senderType = static_cast<ZoketChatMessageSenderType>(9);
  EXPECT_EQ(std::string::npos, Text(&message, allocator).find("senderType"));
  ZoketChatMessageDestruct(&message);
  QelJsonDestruct(&object);
}

}  // namespace
