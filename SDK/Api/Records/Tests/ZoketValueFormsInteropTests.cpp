// An independent strict parser reads the forms of the value records and
// finds their members in the orders the writer placed them.
#include "Api/Records/Tests/ZoketFormTestSupport.h"
#include "Api/Records/ZoketContact.h"
#include "Api/Records/ZoketLogRecord.h"
#include "Api/Records/ZoketRoomInfo.h"
#include "Api/Records/ZoketRoomProperties.h"
#include "Api/Records/ZoketUserSearchContact.h"
#include "Os/QelLog.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::test::CountingAllocator;
using zoket::test::FormText;
using zoket::test::RootKeys;

TEST(ZoketValueFormsInterop, PythonReadsEveryForm) {
  QEL_REQUIRE_PEER("/usr/bin/python3");
  CountingAllocator allocator;
  QelString id;
  QelStringConstructCStr(&id, "tab\t quote\" \xE2\x82\xAC \x01", allocator);
  ZoketContact contact;
  ZoketContactConstruct(&contact, &id, allocator);
  ZoketUserSearchContact found;
  ZoketUserSearchContactConstruct(&found, &id, allocator);
  ZoketRoomInfo room;
  ZoketRoomInfoConstructDefault(&room, allocator);
  ZoketChatMessage message;
  ZoketChatMessageConstruct(&message, &id, ZOKET_CHATMESSAGESENDERTYPE_User, -1, &id, ZOKET_CHATMESSAGETYPE_Chat,
                            QEL_TIME_INFINITE, allocator);
  QelVector_ZoketChatMessagePushBack(&room.messageList, &message);
  ZoketRoomProperties properties;
  ZoketRoomPropertiesConstructDefault(&properties, allocator);
  const QelLogRecord core = {QEL_LOGLEVEL_Info, 0, "f.cpp", 1, "f", "m", "t", 1, 2};
  ZoketLogRecord log;
  ZoketLogRecordConstruct(&log, &core);

  const std::string texts[] = {
      FormText([&](QelJson* o) { ZoketContactToJson(&contact, o, allocator); }, allocator),
      FormText([&](QelJson* o) { ZoketContactInfoToJson(&found, o, allocator); }, allocator),
      FormText([&](QelJson* o) { ZoketRoomInfoToJson(&room, o, allocator); }, allocator),
      FormText([&](QelJson* o) { ZoketRoomPropertiesToJson(&properties, o, allocator); }, allocator),
      FormText([&](QelJson* o) { ZoketLogRecordToJson(&log, o); }, allocator),
  };
  std::string document = "[", expected;
  for (const std::string& text : texts) {
    document += (document.size() > 1 ? "," : "") + text;
    expected += RootKeys(text) + "\n";
  }
  document += "]";
  expected += "tab\\t quote\" \\u20ac \\x01 -1 9223372036854775807\n";
  const std::string output =
      zoket::test::Python(document,
                          "for o in d: print(','.join(o))\n"
                          "m=d[2]['messageList'][0]\n"
                          "print(d[0]['id'].encode('unicode_escape').decode(), m['id'], m['timestamp'])");
  EXPECT_EQ(expected, output);

  ZoketRoomPropertiesDestruct(&properties);
  ZoketChatMessageDestruct(&message);
  ZoketRoomInfoDestruct(&room);
  ZoketUserSearchContactDestruct(&found);
  ZoketContactDestruct(&contact);
  QelStringDestruct(&id);
}

}  // namespace
