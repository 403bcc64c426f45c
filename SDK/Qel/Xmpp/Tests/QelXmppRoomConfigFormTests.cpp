// Room properties to the room-configuration form and back.
#include "Client/Model/QelRoomEnums.h"
#include "Os/QelStringVector.h"
#include "Os/Tests/QelOsTestRuntime.h"
#include "Xmpp/QelXmppRoomConfigForm.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using FieldValues = std::map<std::string, std::vector<std::string>>;

// A parsed form's fields, held for the test.
class RoomConfigFormFields {
 public:
  explicit RoomConfigFormFields(const std::string& fieldsXml) {
    const std::string text = "<x xmlns='jabber:x:data' type='submit'>" + fieldsXml + "</x>";
    form_ = QelXmppDataElementParseString(text.c_str(), QelAllocatorGetDefault());
  }
  ~RoomConfigFormFields() {
    if (form_ != nullptr) QelXmppDataElementDelete(form_);
  }
  const QelVector_QelXmppDataField* Fields() const { return QelXmppDataElementGetField(form_); }
  bool Parsed() const { return form_ != nullptr; }

 private:
  QelXmppDataElement* form_ = nullptr;
};

// The fields a conversion produced: var to values, and the vars in order.
struct RoomConfigOutput {
  FieldValues values;
  std::vector<std::string> order;
  std::vector<std::string> labels;
};

RoomConfigOutput RoomConfigConvert(const QelRoomProperties* properties, bool full, const QelBitSet* filter = nullptr) {
  QelAllocator* allocator = QelAllocatorGetDefault();
  QelVector_QelXmppDataField fields;
  QelVector_QelXmppDataFieldConstructDefault(&fields, allocator);
  QelXmppRoomConfigFormFromRoomProperties(properties, &fields, full, filter, allocator);
  RoomConfigOutput out;
  for (QelSizeT i = 0; i < QelVector_QelXmppDataFieldSize(&fields); ++i) {
    const QelXmppDataField* field = fields.begin + i;
    const std::string var = QelStringCStr(QelXmppDataFieldGetVar(field));
    out.order.push_back(var);
    const QelString* label = QelXmppDataFieldGetLabel(field);
    out.labels.push_back(label == nullptr ? "" : QelStringCStr(label));
    std::vector<std::string>& values = out.values[var];
    const QelVector_QelString* got = QelXmppDataFieldGetValue(field);
    for (QelSizeT v = 0; got != nullptr && v < QelVector_QelStringSize(got); ++v) {
      values.push_back(QelStringCStr(QelVector_QelStringAtConst(got, v)));
    }
  }
  QelVector_QelXmppDataFieldDestruct(&fields);
  return out;
}

class QelXmppRoomConfigFormTest : public qel::test::OsRuntimeTest {
 protected:
  void SetUp() override {
    OsRuntimeTest::SetUp();
    QelRoomPropertiesConstruct(&properties_, QelAllocatorGetDefault());
  }
  void TearDown() override {
    QelRoomPropertiesDestruct(&properties_);
    OsRuntimeTest::TearDown();
  }
  void Apply(const std::string& fieldsXml) {
    RoomConfigFormFields form(fieldsXml);
    ASSERT_TRUE(form.Parsed()) << fieldsXml;
    QelXmppRoomConfigFormToRoomProperties(&properties_, form.Fields(), QelAllocatorGetDefault());
  }
  QelRoomProperties properties_;
};

TEST_F(QelXmppRoomConfigFormTest, FullFormOfFreshPropertiesHasEveryFieldWithItsDefaults) {
  const RoomConfigOutput out = RoomConfigConvert(&properties_, true);
  ASSERT_EQ(out.order.size(), 64u);
  EXPECT_EQ(out.labels[0], "Natural-Language room name");
  const FieldValues expected = {
      {"muc#roomconfig_membersonly", {"0"}},
      {"muc#roomconfig_passwordprotectedroom", {"0"}},
      {"muc#roomconfig_defaultinteractiveaudio", {"1"}},
      {"muc#roomconfig_defaultenablechat", {"1"}},
      {"muc#roomconfig_getmemberlist", {"participant"}},
      {"muc#roomconfig_presencebroadcast", {"participant"}},
      {"muc#roomconfig_whois", {"anyone"}},
      {"muc#roomconfig_maxusers", {"0"}},
      {"muc#maxhistoryfetch", {"0"}},
      {"muc#roomconfig_creationtime", {"1970-01-01T00:00:00Z"}},
      {"muc#roomconfig_type", {"DEFAULT"}},
      {"muc#roomconfig_roomname", {}},
      {"muc#roomconfig_roomowners", {}},
      {"muc#roomconfig_version", {}},
  };
  for (const auto& [var, values] : expected) EXPECT_EQ(out.values.at(var), values) << var;
  // Per source type: its default, then its enable and disable lists.
  EXPECT_EQ(std::vector<std::string>(out.order.begin() + 40, out.order.begin() + 43),
            (std::vector<std::string>{"muc#roomconfig_defaultinteractiveaudio", "muc#roomconfig_enableinteractiveaudio",
                                      "muc#roomconfig_disableinteractiveaudio"}));
}

TEST_F(QelXmppRoomConfigFormTest, SubmissionHoldsOnlyChangedMembersWithValuesThatTheFilterAllows) {
  QelRoomPropertiesSetNameCStr(&properties_, "Ops");
  QelRoomPropertiesSetClearanceCStr(&properties_, "x@example.org", QEL_ROOMCLEARANCE_ADMIN);
  QelStringAssignCStr(&properties_.version, "7");
  RoomConfigOutput out = RoomConfigConvert(&properties_, false);
  // The owner, moderator, member and banned lists are empty: left out.
  EXPECT_EQ(out.order, (std::vector<std::string>{"muc#roomconfig_roomname", "muc#roomconfig_roomadmins",
                                                 "muc#roomconfig_version"}));
  EXPECT_EQ(out.labels[0], "");
  QelBitSet filter;
  QelBitSetConstructWithBit(&filter, 0, QelAllocatorGetDefault());
  out = RoomConfigConvert(&properties_, false, &filter);
  QelBitSetDestruct(&filter);
  EXPECT_EQ(out.order, (std::vector<std::string>{"muc#roomconfig_roomname"}));
  EXPECT_EQ(out.values["muc#roomconfig_roomname"], (std::vector<std::string>{"Ops"}));
}

TEST_F(QelXmppRoomConfigFormTest, ReadValuesFollowTheFieldRules) {
  Apply(
      "<field var='muc#roomconfig_membersonly'><value>true</value></field>"
      "<field var='muc#roomconfig_persistentroom'><value>1</value></field>"
      "<field var='muc#roomconfig_getmemberlist'><value>participant</value><value>moderator</value></field>"
      "<field var='muc#roomconfig_presencebroadcast'><value>visitor</value></field>"
      "<field var='muc#roomconfig_maxusers'><value>12abc</value></field>"
      "<field var='muc#maxhistoryfetch'><value>abc</value></field>"
      "<field var='muc#roomconfig_whois'><value>moderators</value></field>"
      "<field var='muc#roomconfig_type'><value>topic</value></field>"
      "<field var='muc#roomconfig_roomowners'><value>a@example.org</value><value>b@example.org</value></field>");
  EXPECT_FALSE(properties_.membersOnly);
  EXPECT_TRUE(QelRoomPropertiesIsChanged(&properties_, QEL_ROOMPROPERTIESBIT_MembersOnly));
  EXPECT_TRUE(properties_.persistent);
  EXPECT_EQ(properties_.getMemberListRole, QEL_ROOMCLEARANCE_MODERATOR);
  EXPECT_EQ(properties_.presenceBroadcastRole, QEL_ROOMCLEARANCE_MEMBER);
  EXPECT_EQ(properties_.maxUsers, 12u);
  EXPECT_EQ(properties_.maxHistoryFetch, 0u);
  EXPECT_TRUE(properties_.whoisRestricted);
  EXPECT_EQ(properties_.type, QEL_ROOMTYPE_Topic);
  QelString owner;
  QelStringConstructCStr(&owner, "b@example.org", QelAllocatorGetDefault());
  EXPECT_EQ(QelRoomPropertiesGetClearance(&properties_, &owner), QEL_ROOMCLEARANCE_OWNER);
  QelStringDestruct(&owner);
}

TEST_F(QelXmppRoomConfigFormTest, UnknownVarsValuelessFieldsAndUnknownTypesChangeNothing) {
  Apply(
      "<field var='muc#roomconfig_roomname'/>"
      "<field var='muc#roomconfig_roomdesc' type='text-single'><value/></field>"
      "<field var='x-server#private'><value>1</value></field>"
      "<field type='fixed'><value>Heading</value></field>"
      "<field var='muc#roomconfig_type'><value>weekly</value></field>"
      "<field var='muc#roomconfig_maxusers' type='list-single'>"
      "<validate xmlns='http://jabber.org/protocol/xdata-validate' datatype='xs:integer'/>"
      "<value>20</value><option label='20'><value>20</value></option></field>");
  // Only the XEP-0122 field counts; the empty description is a value.
  EXPECT_FALSE(QelRoomPropertiesIsChanged(&properties_, QEL_ROOMPROPERTIESBIT_Name));
  EXPECT_FALSE(QelRoomPropertiesIsChanged(&properties_, QEL_ROOMPROPERTIESBIT_Type));
  EXPECT_TRUE(QelRoomPropertiesIsChanged(&properties_, QEL_ROOMPROPERTIESBIT_Description));
  EXPECT_EQ(properties_.maxUsers, 20u);
}

TEST_F(QelXmppRoomConfigFormTest, ScheduleAndControlsAreReplacedWholeAndCreationTimeOnlyOnce) {
  QelRoomSchedule schedule;
  QelRoomScheduleConstruct(&schedule, QelAllocatorGetDefault());
  QelStringAssignCStr(&schedule.eventId, "e1");
  QelRoomPropertiesSetSchedule(&properties_, &schedule);
  QelRoomScheduleDestruct(&schedule);
  Apply(
      "<field var='muc#roomconfig_starttime'><value>s</value></field>"
      "<field var='muc#roomconfig_defaultinteractivevideo'><value>0</value></field>"
      "<field var='muc#roomconfig_enableinteractiveaudio'><value>u@example.org</value></field>"
      "<field var='muc#roomconfig_disablechat'><value>u@example.org</value></field>"
      "<field var='muc#roomconfig_creationtime'><value>2026-01-02T03:04:05Z</value></field>");
  EXPECT_STREQ(QelStringCStr(&properties_.schedule.eventId), "");
  EXPECT_STREQ(QelStringCStr(&properties_.schedule.startTime), "s");
  EXPECT_EQ(properties_.controls.defaultModes.modes[2], QEL_SOURCECONTROLMODE_AlwaysOff);
  QelString user;
  QelStringConstructCStr(&user, "u@example.org", QelAllocatorGetDefault());
  EXPECT_EQ(QelRoomControlSettingsGetMode(&properties_.controls, 0, &user), QEL_SOURCECONTROLMODE_AlwaysOn);
  ASSERT_NE(QelRoomControlSettingsGetUser(&properties_.controls, &user), nullptr);
  EXPECT_EQ(QelRoomControlSettingsGetUser(&properties_.controls, &user)->chatMode, QEL_CHATCONTROLMODE_AlwaysOff);
  QelStringDestruct(&user);
  const QelTime first = properties_.creationTime;
  EXPECT_NE(first, 0);
  Apply("<field var='muc#roomconfig_creationtime'><value>2027-01-02T03:04:05Z</value></field>");
  EXPECT_EQ(properties_.creationTime, first);
}

TEST_F(QelXmppRoomConfigFormTest, FullFormReadsBackIntoEqualSettings) {
  QelRoomPropertiesSetNameCStr(&properties_, "Weekly");
  QelRoomPropertiesSetMembersOnly(&properties_, true);
  QelRoomPropertiesSetGetMemberListRole(&properties_, QEL_ROOMCLEARANCE_MODERATOR);
  QelRoomPropertiesSetMaxUsers(&properties_, 30);
  QelRoomPropertiesSetType(&properties_, QEL_ROOMTYPE_Scheduled);
  QelRoomPropertiesSetClearanceCStr(&properties_, "m@example.org", QEL_ROOMCLEARANCE_MEMBER);
  const RoomConfigOutput first = RoomConfigConvert(&properties_, true);

  QelAllocator* allocator = QelAllocatorGetDefault();
  QelVector_QelXmppDataField fields;
  QelVector_QelXmppDataFieldConstructDefault(&fields, allocator);
  QelXmppRoomConfigFormFromRoomProperties(&properties_, &fields, true, nullptr, allocator);
  QelRoomProperties read;
  QelRoomPropertiesConstruct(&read, allocator);
  QelXmppRoomConfigFormToRoomProperties(&read, &fields, allocator);
  QelBitSet set;
  QelBitSetConstructDefault(&set, allocator);
  QelXmppRoomConfigFormGetFieldSet(&fields, &set);
  for (QelSizeT bit = 0; bit < 64; ++bit) EXPECT_TRUE(QelBitSetIsSet(&set, bit)) << bit;
  QelBitSetDestruct(&set);
  QelVector_QelXmppDataFieldDestruct(&fields);
  EXPECT_EQ(RoomConfigConvert(&read, true).values, first.values);
  QelRoomPropertiesDestruct(&read);
}

}  // namespace
