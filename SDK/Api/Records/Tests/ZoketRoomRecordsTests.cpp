// Room information and room properties: defaults, copies, the conversions of
// room properties to and from the data model's record, and the JSON forms
// with their readers' rules.
#include "Api/Records/Tests/ZoketFormTestSupport.h"
#include "Api/Records/ZoketRoomInfo.h"
#include "Api/Records/ZoketRoomProperties.h"
#include "Model/QelRoomControlSettings.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::ForEachRefusal;
using qel::test::RefusingAllocator;
using zoket::test::FormText;
using zoket::test::PlacedOrder;
using zoket::test::ReadText;
using zoket::test::RootKeys;

std::string RoomText(const ZoketRoomInfo* room, QelAllocator* allocator) {
  return FormText([&](QelJson* object) { ZoketRoomInfoToJson(room, object, allocator); }, allocator);
}

std::string PropertiesText(const ZoketRoomProperties* properties, QelAllocator* allocator) {
  return FormText([&](QelJson* object) { ZoketRoomPropertiesToJson(properties, object, allocator); }, allocator);
}

void AddMessage(ZoketRoomInfo* room, const char* body, QelAllocator* allocator) {
  QelString text;
  QelStringConstructCStr(&text, body, allocator);
  ZoketChatMessage message;
  ZoketChatMessageConstruct(&message, nullptr, ZOKET_CHATMESSAGESENDERTYPE_Room, 3, &text, ZOKET_CHATMESSAGETYPE_Chat,
                            5, allocator);
  QelVector_ZoketChatMessagePushBack(&room->messageList, &message);
  ZoketChatMessageDestruct(&message);
  QelStringDestruct(&text);
}

TEST(ZoketRoomInfo, DefaultsCopiesAndForm) {
  CountingAllocator allocator;
  ZoketRoomInfo room, copy;
  ZoketRoomInfoConstructDefault(&room, allocator);
  EXPECT_EQ(ZOKET_ROOMTYPE_Conversation, room.type);
  EXPECT_EQ(0, room.creationTime);
  QelStringAssignCStr(&room.id, "room@conference.example");
  for (const char* body : {"one", "two", "three"}) AddMessage(&room, body, allocator);
  QelVector_QelStringAppendCStr(&room.ownerList, "alice", false);
  room.IsPublic = true;
  room.numUsers = -3;
  ASSERT_NE(nullptr, ZoketRoomInfoConstructCopy(&copy, &room));
  ASSERT_EQ(3u, QelVector_ZoketChatMessageSize(&copy.messageList));
  const std::string text = RoomText(&room, allocator);
  EXPECT_EQ(text, RoomText(&copy, allocator));
  EXPECT_EQ(PlacedOrder({"IsFavorite", "IsPublic", "creationTime", "description", "id", "language", "messageList",
                         "name", "numUsers", "ownerList", "type", "userList"},
                        allocator),
            RootKeys(text));
  EXPECT_NE(std::string::npos, text.find(R"("numUsers":-3)")) << text;
  ZoketRoomInfo back;
  ReadText(
      text, [&](const QelJson* value) { ZoketRoomInfoFromJson(&back, value, allocator); }, allocator);
  EXPECT_EQ(text, RoomText(&back, allocator));
  ZoketRoomInfoDestruct(&back);
  ZoketRoomInfoDestruct(&copy);

  zoket::test::ExpectRefusalsBalance(&room, ZoketRoomInfoConstructDefault, ZoketRoomInfoAssign,
                                     ZoketRoomInfoConstructCopy, ZoketRoomInfoDestruct);
  ZoketRoomInfoDestruct(&room);
}

TEST(ZoketRoomInfo, ReaderRules) {
  struct Row {
    const char* text;
    ZoketRoomType type;
    QelBool isPublic;
    QelInt numUsers;
    size_t messages;
  };
  const Row rows[] = {
      {R"({"type":"zoket_roomtype_topic"})", ZOKET_ROOMTYPE_Topic, false, 0, 0},
      {R"({"type":"ZOKET_ROOMTYPE_TopicX"})", ZOKET_ROOMTYPE_Conversation, false, 0, 0},
      {R"({"type":2,"IsPublic":"true","numUsers":"7"})", ZOKET_ROOMTYPE_Conversation, false, 0, 0},
      {R"({"IsPublic":true,"numUsers":4294967297})", ZOKET_ROOMTYPE_Conversation, true, 1, 0},
      {R"({"messageList":[{"body":"a"},7,"x",null,{}]})", ZOKET_ROOMTYPE_Conversation, false, 0, 2},
      {R"({"messageList":{"body":"a"},"ownerList":"alice","userList":[["bob"]]})", ZOKET_ROOMTYPE_Conversation, false,
       0, 0},
  };
  CountingAllocator allocator;
  for (const Row& row : rows) {
    ZoketRoomInfo room;
    ReadText(
        row.text, [&](const QelJson* value) { ZoketRoomInfoFromJson(&room, value, allocator); }, allocator);
    EXPECT_EQ(row.type, room.type) << row.text;
    EXPECT_EQ(row.isPublic, room.IsPublic) << row.text;
    EXPECT_EQ(row.numUsers, room.numUsers) << row.text;
    EXPECT_EQ(row.messages, QelVector_ZoketChatMessageSize(&room.messageList)) << row.text;
    EXPECT_EQ(0u, QelVector_QelStringSize(&room.ownerList) + QelVector_QelStringSize(&room.userList)) << row.text;
    ZoketRoomInfoDestruct(&room);
  }
}

void AddProfile(ZoketRoomProperties* properties, const char* user, ZoketRoomProfileControlMode microphone,
                ZoketRoomProfileControlMode chat, QelAllocator* allocator) {
  QelString id;
  QelStringConstructCStr(&id, user, allocator);
  ZoketRoomProfile profile;
  ZoketRoomProfileConstruct(&profile, &id, microphone, ZOKET_ROOMPROFILECONTROLMODE_AlwaysOff,
                            ZOKET_ROOMPROFILECONTROLMODE_Default, chat, allocator);
  QelVector_ZoketRoomProfilePushBack(&properties->participantProfiles, &profile);
  ZoketRoomProfileDestruct(&profile);
  QelStringDestruct(&id);
}

// A record with something in every field, no user in two lists.
void FillProperties(ZoketRoomProperties* properties, QelAllocator* allocator) {
  ZoketRoomPropertiesConstructDefault(properties, allocator);
  QelStringAssignCStr(&properties->name, "Design");
  QelStringAssignCStr(&properties->description, "weekly");
  QelStringAssignCStr(&properties->language, "en");
  QelVector_QelStringAppendCStr(&properties->owners, "olive", false);
  QelVector_QelStringAppendCStr(&properties->administrators, "adam", false);
  QelVector_QelStringAppendCStr(&properties->moderators, "mona", false);
  QelVector_QelStringAppendCStr(&properties->members, "mike", false);
  QelVector_QelStringAppendCStr(&properties->outcasts, "oscar", false);
  properties->isPublic = properties->isModerated = properties->isPasswordProtected = true;
  properties->hasPassword = true;
  QelStringAssignCStr(&properties->password, "secret");
  properties->maxParticipants = 12;
  QelStringAssignCStr(&properties->schedule.byDay, "MO,WE");
  QelStringAssignCStr(&properties->schedule.weekStartDay, "SU");
  properties->defaultProfile.microphone = ZOKET_ROOMPROFILECONTROLMODE_AlwaysOff;
  properties->defaultProfile.chat = ZOKET_ROOMPROFILECONTROLMODE_AlwaysOn;
  AddProfile(properties, "mike", ZOKET_ROOMPROFILECONTROLMODE_AlwaysOn, ZOKET_ROOMPROFILECONTROLMODE_AlwaysOff,
             allocator);
  properties->creationTime = 1700000000000000000;
}

TEST(ZoketRoomProperties, ThroughTheDataModelAndBack) {
  CountingAllocator allocator;
  ZoketRoomProperties properties, back;
  FillProperties(&properties, allocator);
  QelRoomProperties model;
  ASSERT_NE(nullptr, QelRoomPropertiesConstruct(&model, allocator));
  EXPECT_TRUE(ZoketRoomPropertiesToQelRoomProperties(&properties, &model));
  EXPECT_EQ(QEL_SOURCECONTROLMODE_AlwaysOff, model.controls.defaultModes.modes[QEL_SOURCETYPE_InteractiveAudio]);
  EXPECT_EQ(QEL_SOURCECONTROLMODE_Default, model.controls.defaultModes.modes[QEL_SOURCETYPE_NoninteractiveAudio]);
  ASSERT_NE(nullptr, ZoketRoomPropertiesConstructFromQelRoomProperties(&back, &model, allocator));
  EXPECT_EQ(PropertiesText(&properties, allocator), PropertiesText(&back, allocator));
  ZoketRoomPropertiesDestruct(&back);

  // The first creation time stays.
  properties.creationTime = 5;
  ZoketRoomPropertiesToQelRoomProperties(&properties, &model);
  EXPECT_EQ(1700000000000000000, model.creationTime);
  QelRoomPropertiesDestruct(&model);

  ForEachRefusal([&](RefusingAllocator& refusing) {
    QelRoomProperties refused;
    if (QelRoomPropertiesConstruct(&refused, refusing) == nullptr) return;
    ZoketRoomPropertiesToQelRoomProperties(&properties, &refused);
    ZoketRoomProperties again;
    if (ZoketRoomPropertiesConstructFromQelRoomProperties(&again, &refused, refusing) != nullptr)
      ZoketRoomPropertiesDestruct(&again);
    QelRoomPropertiesDestruct(&refused);
  });
  ZoketRoomPropertiesDestruct(&properties);
}

TEST(ZoketRoomProperties, ConversionEdges) {
  CountingAllocator allocator;
  ZoketRoomProperties properties;
  ZoketRoomPropertiesConstructDefault(&properties, allocator);
  EXPECT_EQ(ZOKET_ROOMPROFILECONTROLMODE_Default, properties.defaultProfile.camera);
  QelVector_QelStringAppendCStr(&properties.owners, "pat", false);
  QelVector_QelStringAppendCStr(&properties.members, "pat", false);
  QelRoomProperties model;
  QelRoomPropertiesConstruct(&model, allocator);
  ZoketRoomPropertiesToQelRoomProperties(&properties, &model);
  const QelString* pat = properties.owners.begin;
  EXPECT_EQ(QEL_ROOMCLEARANCE_MEMBER, QelRoomPropertiesGetClearance(&model, pat));
  ZoketRoomPropertiesDestruct(&properties);
  QelRoomPropertiesDestruct(&model);

  // A password without its changed bit, and no profiles.
  QelRoomPropertiesConstruct(&model, allocator);
  QelStringAssignCStr(&model.password, "hidden");
  ASSERT_NE(nullptr, ZoketRoomPropertiesConstructFromQelRoomProperties(&properties, &model, allocator));
  EXPECT_FALSE(properties.hasPassword);
  EXPECT_EQ(0u, properties.password.length);
  for (auto mode : {properties.defaultProfile.microphone, properties.defaultProfile.camera,
                    properties.defaultProfile.windowShare, properties.defaultProfile.chat})
    EXPECT_EQ(ZOKET_ROOMPROFILECONTROLMODE_AlwaysOn, mode);
  ZoketRoomPropertiesDestruct(&properties);
  QelRoomPropertiesDestruct(&model);
}

TEST(ZoketRoomProperties, CopiesAndForms) {
  CountingAllocator allocator;
  ZoketRoomProperties properties, copy;
  FillProperties(&properties, allocator);
  ASSERT_NE(nullptr, ZoketRoomPropertiesConstructCopy(&copy, &properties));
  const std::string text = PropertiesText(&properties, allocator);
  EXPECT_EQ(text, PropertiesText(&copy, allocator));
  EXPECT_EQ(PlacedOrder({"administrators", "creationTime", "defaultProfile",
                         "description",    "hasPassword",  "isLoggingEnabled",
                         "isMembersOnly",  "isModerated",  "isPasswordProtected",
                         "isPublic",       "language",     "maxParticipants",
                         "members",        "moderators",   "name",
                         "outcasts",       "owners",       "participantProfiles",
                         "password",       "schedule"},
                        allocator),
            RootKeys(text));
  const std::string profile =
      FormText([&](QelJson* object) { ZoketRoomProfileToJson(&properties.defaultProfile, object); }, allocator);
  EXPECT_EQ(PlacedOrder({"camera", "chat", "microphone", "userId", "windowShare"}, allocator), RootKeys(profile));
  const std::string schedule =
      FormText([&](QelJson* object) { ZoketRoomScheduleToJson(&properties.schedule, object); }, allocator);
  EXPECT_EQ(PlacedOrder({"byDay", "byMonth", "byMonthDay", "bySetPos", "byWeekNum", "byYearDay", "count", "duration",
                         "endTime", "eventId", "frequency", "interval", "startTime", "until", "weekStartDay"},
                        allocator),
            RootKeys(schedule));
  ZoketRoomProperties back;
  ReadText(
      text, [&](const QelJson* value) { ZoketRoomPropertiesFromJson(&back, value, allocator); }, allocator);
  EXPECT_EQ(text, PropertiesText(&back, allocator));
  ZoketRoomPropertiesDestruct(&back);
  ZoketRoomPropertiesDestruct(&copy);

  zoket::test::ExpectRefusalsBalance(&properties, ZoketRoomPropertiesConstructDefault, ZoketRoomPropertiesAssign,
                                     ZoketRoomPropertiesConstructCopy, ZoketRoomPropertiesDestruct);
  ZoketRoomPropertiesDestruct(&properties);
}

TEST(ZoketRoomProperties, ReaderRules) {
  CountingAllocator allocator;
  ZoketRoomProperties properties;
  ReadText(R"({"isPublic":"true","isModerated":true,"maxParticipants":4294967297,"description":7,"owners":"x",)"
           R"("defaultProfile":"AlwaysOn","schedule":[1],"participantProfiles":[{"userId":1,"chat":"zoket_)"
           R"(roomprofilecontrolmode_alwaysoff"},3],"creationTime":"9","password":null})",
           [&](const QelJson* value) { ZoketRoomPropertiesFromJson(&properties, value, allocator); }, allocator);
  EXPECT_FALSE(properties.isPublic);
  EXPECT_TRUE(properties.isModerated);
  EXPECT_EQ(1u, properties.maxParticipants);
  EXPECT_EQ(0u, properties.description.length + properties.password.length);
  EXPECT_EQ(0u, QelVector_QelStringSize(&properties.owners) + QelVector_QelStringSize(&properties.members));
  EXPECT_EQ(ZOKET_ROOMPROFILECONTROLMODE_Default, properties.defaultProfile.chat);
  ASSERT_EQ(1u, QelVector_ZoketRoomProfileSize(&properties.participantProfiles));
  EXPECT_EQ(ZOKET_ROOMPROFILECONTROLMODE_AlwaysOff, properties.participantProfiles.begin->chat);
  EXPECT_EQ(ZOKET_ROOMPROFILECONTROLMODE_Default, properties.participantProfiles.begin->camera);
  EXPECT_EQ(0u, properties.participantProfiles.begin->userId.length);
  EXPECT_EQ(0, properties.creationTime);
  ZoketRoomPropertiesDestruct(&properties);
}

}  // namespace
