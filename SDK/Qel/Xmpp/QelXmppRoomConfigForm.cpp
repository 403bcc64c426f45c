#include "Xmpp/QelXmppRoomConfigForm.h"

#include "Client/Model/QelRoomEnums.h"
#include "Os/QelStringVector.h"
#include "Xmpp/QelXmppDateTime.h"

#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

constexpr QelXmppDataFieldAttrsType kRoomConfigBool = QEL_XMPPDATAFIELDATTRSTYPE_Boolean;
constexpr QelXmppDataFieldAttrsType kRoomConfigJids = QEL_XMPPDATAFIELDATTRSTYPE_JidMulti;
constexpr QelXmppDataFieldAttrsType kRoomConfigList = QEL_XMPPDATAFIELDATTRSTYPE_ListMulti;
constexpr QelXmppDataFieldAttrsType kRoomConfigText = QEL_XMPPDATAFIELDATTRSTYPE_TextSingle;

// Field numbers the conversion names.
enum : QelInt {
  kRoomConfigOwners = 3,
  kRoomConfigMembersOnly = 8,
  kRoomConfigSecret = 18,
  kRoomConfigGetMemberList = 19,
  kRoomConfigPresenceBroadcast = 20,
  kRoomConfigWhois = 21,
  kRoomConfigPubsub = 22,
  kRoomConfigMaxUsers = 23,
  kRoomConfigMaxHistoryFetch = 24,
  kRoomConfigScheduleFirst = 25,
  kRoomConfigDefaultModeFirst = 40,
  kRoomConfigUserModeFirst = 46,
  kRoomConfigDefaultChat = 58,
  kRoomConfigEnableChat = 59,
  kRoomConfigDisableChat = 60,
  kRoomConfigCreationTime = 61,
  kRoomConfigVersion = 62,
  kRoomConfigType = 63,
};
constexpr QelInt kRoomConfigScheduleCount = 15;
constexpr QelInt kRoomConfigSourceTypes = 6;

// Fields 3 to 7, in order.
constexpr QelRoomClearance kRoomConfigMemberClearances[] = {QEL_ROOMCLEARANCE_OWNER, QEL_ROOMCLEARANCE_ADMIN,
                                                            QEL_ROOMCLEARANCE_MODERATOR, QEL_ROOMCLEARANCE_MEMBER,
                                                            QEL_ROOMCLEARANCE_OUTCAST};

QelString* RoomConfigScheduleText(QelRoomSchedule* schedule, QelInt index) {
  QelString* texts[kRoomConfigScheduleCount] = {
      &schedule->eventId,  &schedule->startTime, &schedule->endTime,   &schedule->duration, &schedule->frequency,
      &schedule->interval, &schedule->count,     &schedule->until,     &schedule->byDay,    &schedule->byMonthDay,
      &schedule->byMonth,  &schedule->byYearDay, &schedule->byWeekNum, &schedule->bySetPos, &schedule->weekStartDay};
  return texts[index];
}

const QelString* RoomConfigScheduleTextConst(const QelRoomSchedule* schedule, QelInt index) {
  return RoomConfigScheduleText(const_cast<QelRoomSchedule*>(schedule), index);
}

// The field builder of every member: a submission leaves out fields that the
// filter excludes, unchanged members and empty value lists.
void RoomConfigAddField(QelVector_QelXmppDataField* fields, QelBool full, const QelBitSet* filter, QelInt number,
                        QelBool changed, const QelVector_QelString* values, QelAllocator* allocator) {
  const QelBool hasValues = values != nullptr && QelVector_QelStringSize(values) > 0;
  if (!full && ((filter != nullptr && !QelBitSetIsSet(filter, QelSizeT(number))) || !changed || !hasValues)) return;
  const QelXmppRoomConfigField& row = QelXmppRoomConfigFields[number];
  QelXmppDataField field;
  if (QelXmppDataFieldConstruct(&field, allocator) == nullptr) return;
  QelBool built = QelXmppDataFieldSetVarCStr(&field, row.var) != nullptr;
  if (built && full) {
    built = QelXmppDataFieldSetType(&field, row.type) != nullptr && QelXmppDataFieldSetLabelCStr(&field, row.label);
  }
  if (built && hasValues) built = QelXmppDataFieldSetValue(&field, values) != nullptr;
  if (built) QelVector_QelXmppDataFieldPushBack(fields, &field);
  QelXmppDataFieldDestruct(&field);
}

void RoomConfigAddTextField(QelVector_QelXmppDataField* fields, QelBool full, const QelBitSet* filter, QelInt number,
                            QelBool changed, const char* text, QelAllocator* allocator) {
  QelVector_QelString values;
  QelVector_QelStringConstructDefault(&values, allocator);
  if (text != nullptr && text[0] != '\0') QelVector_QelStringAppendCStr(&values, text, false);
  RoomConfigAddField(fields, full, filter, number, changed, &values, allocator);
  QelVector_QelStringDestruct(&values);
}

void RoomConfigAddBoolField(QelVector_QelXmppDataField* fields, QelBool full, const QelBitSet* filter, QelInt number,
                            QelBool changed, QelBool value, QelAllocator* allocator) {
  RoomConfigAddTextField(fields, full, filter, number, changed, value ? "1" : "0", allocator);
}

void RoomConfigAddNumberField(QelVector_QelXmppDataField* fields, QelBool full, const QelBitSet* filter, QelInt number,
                              QelBool changed, QelUint value, QelAllocator* allocator) {
  char digits[16];
  snprintf(digits, sizeof digits, "%u", value);
  RoomConfigAddTextField(fields, full, filter, number, changed, digits, allocator);
}

// Unsigned decimal after leading blanks, up to the first non-digit.
QelUint RoomConfigReadNumber(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  QelUint value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) value = value * 10 + QelUint(*text - '0');
  return value;
}

struct RoomConfigParse {
  QelRoomSchedule schedule;
  QelRoomControlSettings controls;
  QelBool scheduleSeen;
  QelBool modesSeen;
};

void RoomConfigApplyUserModes(RoomConfigParse* parse, const QelVector_QelString* values, QelInt number) {
  const QelInt offset = number - kRoomConfigUserModeFirst;
  const QelSourceControlMode mode = offset % 2 == 0 ? QEL_SOURCECONTROLMODE_AlwaysOn : QEL_SOURCECONTROLMODE_AlwaysOff;
  for (QelSizeT i = 0; i < QelVector_QelStringSize(values); ++i) {
    QelRoomControlSettingsSetUserMode(&parse->controls, QelVector_QelStringAtConst(values, i), QelSizeT(offset / 2),
                                      mode);
  }
  parse->modesSeen = true;
}

void RoomConfigApplyField(QelRoomProperties* properties, RoomConfigParse* parse, QelInt number,
                          const QelVector_QelString* values) {
  const QelString* first = QelVector_QelStringAtConst(values, 0);
  const char* text = QelStringCStr(first);
  const QelBool one = strcmp(text, "1") == 0;
  switch (number) {
    case 0: QelRoomPropertiesSetName(properties, first); return;
    case 1: QelRoomPropertiesSetDescription(properties, first); return;
    case 2: QelRoomPropertiesSetLanguage(properties, first); return;
    case 8: QelRoomPropertiesSetMembersOnly(properties, one); return;
    case 9: QelRoomPropertiesSetAllowVisitors(properties, one); return;
    case 10: QelRoomPropertiesSetPersistent(properties, one); return;
    case 11: QelRoomPropertiesSetModerated(properties, one); return;
    case 12: QelRoomPropertiesSetPublic(properties, one); return;
    case 13: QelRoomPropertiesSetAllowPrivateMessages(properties, one); return;
    case 14: QelRoomPropertiesSetAllowInvites(properties, one); return;
    case 15: QelRoomPropertiesSetChangeSubject(properties, one); return;
    case 16: QelRoomPropertiesSetEnableLogging(properties, one); return;
    case 17: QelRoomPropertiesSetPasswordProtected(properties, one); return;
    case kRoomConfigSecret: QelRoomPropertiesSetPassword(properties, first); return;
    case kRoomConfigGetMemberList:
      QelRoomPropertiesSetGetMemberListRole(properties, QelXmppRoomConfigRolesToClearance(values));
      return;
    case kRoomConfigPresenceBroadcast:
      QelRoomPropertiesSetPresenceBroadcastRole(properties, QelXmppRoomConfigRolesToClearance(values));
      return;
    case kRoomConfigWhois: QelRoomPropertiesSetWhoisRestricted(properties, strcmp(text, "anyone") != 0); return;
    case kRoomConfigPubsub: QelRoomPropertiesSetPubsub(properties, first); return;
    case kRoomConfigMaxUsers: QelRoomPropertiesSetMaxUsers(properties, RoomConfigReadNumber(text)); return;
    case kRoomConfigMaxHistoryFetch:
      QelRoomPropertiesSetMaxHistoryFetch(properties, RoomConfigReadNumber(text));
      return;
    case kRoomConfigDefaultChat:
      parse->controls.defaultChatMode = one ? QEL_CHATCONTROLMODE_AlwaysOn : QEL_CHATCONTROLMODE_AlwaysOff;
      parse->modesSeen = true;
      return;
    case kRoomConfigCreationTime: {
      QelTime time = 0;
      if (QelXmppDateTimeParse(&time, text) != nullptr &&
          !QelRoomPropertiesIsChanged(properties, QEL_ROOMPROPERTIESBIT_CreationTime)) {
        QelRoomPropertiesSetCreationTime(properties, time);
      }
      return;
    }
    case kRoomConfigVersion: QelStringAssign(&properties->version, first); return;
    case kRoomConfigType: {
      QelRoomType type;
      if (QelRoomTypeFromName(text, &type)) QelRoomPropertiesSetType(properties, type);
      return;
    }
    default: break;
  }
  if (number >= kRoomConfigOwners && number < kRoomConfigMembersOnly) {
    for (QelSizeT i = 0; i < QelVector_QelStringSize(values); ++i) {
      QelRoomPropertiesSetClearance(properties, QelVector_QelStringAtConst(values, i),
                                    kRoomConfigMemberClearances[number - kRoomConfigOwners]);
    }
  } else if (number >= kRoomConfigScheduleFirst && number < kRoomConfigScheduleFirst + kRoomConfigScheduleCount) {
    QelStringAssign(RoomConfigScheduleText(&parse->schedule, number - kRoomConfigScheduleFirst), first);
    parse->scheduleSeen = true;
  } else if (number >= kRoomConfigDefaultModeFirst && number < kRoomConfigUserModeFirst) {
    parse->controls.defaultModes.modes[number - kRoomConfigDefaultModeFirst] =
        one ? QEL_SOURCECONTROLMODE_AlwaysOn : QEL_SOURCECONTROLMODE_AlwaysOff;
    parse->modesSeen = true;
  } else if (number >= kRoomConfigUserModeFirst && number < kRoomConfigDefaultChat) {
    RoomConfigApplyUserModes(parse, values, number);
  } else if (number == kRoomConfigEnableChat || number == kRoomConfigDisableChat) {
    const QelChatControlMode mode =
        number == kRoomConfigEnableChat ? QEL_CHATCONTROLMODE_AlwaysOn : QEL_CHATCONTROLMODE_AlwaysOff;
    for (QelSizeT i = 0; i < QelVector_QelStringSize(values); ++i) {
      QelRoomControlSettingsSetUserChatMode(&parse->controls, QelVector_QelStringAtConst(values, i), mode);
    }
    parse->modesSeen = true;
  }
}

}  // namespace

const QelXmppRoomConfigField QelXmppRoomConfigFields[QEL_XMPPROOMCONFIG_FieldCount] = {
    {"muc#roomconfig_roomname", kRoomConfigText, "Natural-Language room name"},
    {"muc#roomconfig_roomdesc", kRoomConfigText, "Short description of room"},
    {"muc#roomconfig_lang", kRoomConfigText, "Natural language for room discussions"},
    {"muc#roomconfig_roomowners", kRoomConfigJids, "Full list of room owners"},
    {"muc#roomconfig_roomadmins", kRoomConfigJids, "Full List of room admins"},
    {"muc#roomconfig_roommoderators", kRoomConfigJids, "Full List of room moderators"},
    {"muc#roomconfig_memberlist", kRoomConfigJids, "Participants allowed to enter the room"},
    {"muc#roomconfig_bannedlist", kRoomConfigJids, "Participants banned from entering the room"},
    {"muc#roomconfig_membersonly", kRoomConfigBool, "Whether only members can enter the room"},
    {"muc#roomconfig_allowvisitor", kRoomConfigBool, "Whether to allow visitor/guest to enter the room"},
    {"muc#roomconfig_persistentroom", kRoomConfigBool, "Whether to make room persistent"},
    {"muc#roomconfig_moderatedroom", kRoomConfigBool, "Whether to make room moderated"},
    {"muc#roomconfig_publicroom", kRoomConfigBool, "Whether to allow public searching for room"},
    {"muc#roomconfig_allowpm", kRoomConfigBool, "Whether to allow sending private messages"},
    {"muc#roomconfig_allowinvites", kRoomConfigBool, "Whether to allow occupants to invite others"},
    {"muc#roomconfig_changesubject", kRoomConfigBool, "Whether to allow occupants to change subject"},
    {"muc#roomconfig_enablelogging", kRoomConfigBool, "Whether to enable public logging of room conversations"},
    {"muc#roomconfig_passwordprotectedroom", kRoomConfigBool, "Whether a password is required to enter"},
    {"muc#roomconfig_roomsecret", QEL_XMPPDATAFIELDATTRSTYPE_TextPrivate, "The room password"},
    {"muc#roomconfig_getmemberlist", kRoomConfigList, "Who can retrieve member list"},
    {"muc#roomconfig_presencebroadcast", kRoomConfigList, "Roles for which presence is broadcasted"},
    {"muc#roomconfig_whois", kRoomConfigText, "Affiliations that may discover real JIDs of occupants"},
    {"muc#roomconfig_pubsub", kRoomConfigText, "XMPP URI of associated publish-subscribe node"},
    {"muc#roomconfig_maxusers", kRoomConfigText, "Maximum number of room occupants"},
    {"muc#maxhistoryfetch", kRoomConfigText, "Maximum Number of History Messages Returned by Room"},
    {"muc#roomconfig_eventid", kRoomConfigText, "Unique ID of the event"},
    {"muc#roomconfig_starttime", kRoomConfigText, "Start time of room specified in UTC"},
    {"muc#roomconfig_endtime", kRoomConfigText, "End time of room specified in UTC"},
    {"muc#roomconfig_duration", kRoomConfigText, "Duration of the room"},
    {"muc#roomconfig_frequency", kRoomConfigText, "Frequency of occurrence"},
    {"muc#roomconfig_interval", kRoomConfigText, "Interval of the frequency"},
    {"muc#roomconfig_count", kRoomConfigText, "Number of times the recurrence is repeated"},
    {"muc#roomconfig_until", kRoomConfigText, "Time in UTC until which the recurrence happens"},
    {"muc#roomconfig_byday", kRoomConfigText, "Days on which recurrence happens"},
    {"muc#roomconfig_bymonthday", kRoomConfigText, "Month days on which recurrence happens"},
    {"muc#roomconfig_bymonth", kRoomConfigText, "Months on which recurrence happens"},
    {"muc#roomconfig_byyearday", kRoomConfigText, "Year days on which recurrence happens"},
    {"muc#roomconfig_byweeknum", kRoomConfigText, "Week numbers on which recurrence happens"},
    {"muc#roomconfig_bysetpos", kRoomConfigText, "End time of room specified in UTC"},
    {"muc#roomconfig_weekstartday", kRoomConfigText, "Week start day is Monday or Sunday"},
    {"muc#roomconfig_defaultinteractiveaudio", kRoomConfigBool, "Default enable or disable interactive audio"},
    {"muc#roomconfig_defaultnoninteractiveaudio", kRoomConfigBool, "Default enable or disable non-interactive audio"},
    {"muc#roomconfig_defaultinteractivevideo", kRoomConfigBool, "Default enable or disable interactive video"},
    {"muc#roomconfig_defaultnoninteractivevideo", kRoomConfigBool, "Default enable or disable non-interactive video"},
    {"muc#roomconfig_defaultinteractiveother", kRoomConfigBool, "Default enable or disable interactive other"},
    {"muc#roomconfig_defaultnoninteractiveother", kRoomConfigBool, "Default enable or disable non-interactive other"},
    {"muc#roomconfig_enableinteractiveaudio", kRoomConfigList, "Enable interactive audio for participants"},
    {"muc#roomconfig_disableinteractiveaudio", kRoomConfigList, "Disable interactive audio for participants"},
    {"muc#roomconfig_enablenoninteractiveaudio", kRoomConfigList, "Enable non-interactive audio for participants"},
    {"muc#roomconfig_disablenoninteractiveaudio", kRoomConfigList, "Disable non-interactive audio for participants"},
    {"muc#roomconfig_enableinteractivevideo", kRoomConfigList, "Enable interactive video for participants"},
    {"muc#roomconfig_disableinteractivevideo", kRoomConfigList, "Disable interactive video for participants"},
    {"muc#roomconfig_enablenoninteractivevideo", kRoomConfigList, "Enable non-interactive video for participants"},
    {"muc#roomconfig_disablenoninteractivevideo", kRoomConfigList, "Disable interactive video for participants"},
    {"muc#roomconfig_enableinteractiveother", kRoomConfigList, "Enable interactive other for participants"},
    {"muc#roomconfig_disableinteractiveother", kRoomConfigList, "Disable interactive other for participants"},
    {"muc#roomconfig_enablenoninteractiveother", kRoomConfigList, "Enable non-interactive other for participants"},
    {"muc#roomconfig_disablenoninteractiveother", kRoomConfigList, "Disable non-interactive other for participants"},
    {"muc#roomconfig_defaultenablechat", kRoomConfigBool, "Default enable or disable chat"},
    {"muc#roomconfig_enablechat", kRoomConfigJids, "Enable chat for participants"},
    {"muc#roomconfig_disablechat", kRoomConfigJids, "Disable chat for participants"},
    {"muc#roomconfig_creationtime", kRoomConfigText, "Room creation time"},
    {"muc#roomconfig_version", kRoomConfigText, "Room Properties version"},
    {"muc#roomconfig_type", kRoomConfigText, "Room Properties type"},
};

// Sixty-four rows are looked up faster by a scan than a shared index costs
// to build and guard.
QelInt QelXmppRoomConfigFieldNumber(const char* var) {
  if (var == nullptr) return -1;
  for (QelInt i = 0; i < QEL_XMPPROOMCONFIG_FieldCount; ++i) {
    if (strcmp(QelXmppRoomConfigFields[i].var, var) == 0) return i;
  }
  return -1;
}

QelInt QelXmppRoomConfigRolesToClearance(const QelVector_QelString* values) {
  if (values == nullptr) return QEL_ROOMCLEARANCE_MEMBER;
  for (QelSizeT i = 0; i < QelVector_QelStringSize(values); ++i) {
    const char* role = QelStringCStr(QelVector_QelStringAtConst(values, i));
    if (strcmp(role, "moderator") == 0) return QEL_ROOMCLEARANCE_MODERATOR;
  }
  return QEL_ROOMCLEARANCE_MEMBER;
}

QelInt QelXmppRoomConfigClearanceField(QelRoomClearance clearance) {
  for (QelInt i = 0; i < QelInt(std::size(kRoomConfigMemberClearances)); ++i)
    if (kRoomConfigMemberClearances[i] == clearance) return kRoomConfigOwners + i;
  return -1;
}

QelBool QelXmppRoomConfigClearanceToRoles(QelInt clearance, QelVector_QelString* values) {
  if (clearance >= QEL_ROOMCLEARANCE_MODERATOR && clearance <= QEL_ROOMCLEARANCE_OWNER) {
    return QelVector_QelStringAppendCStr(values, "moderator", false) &&
           QelVector_QelStringAppendCStr(values, "participant", false);
  }
  if (clearance == QEL_ROOMCLEARANCE_MEMBER) return QelVector_QelStringAppendCStr(values, "participant", false);
  return true;
}

void QelXmppRoomConfigFormFromRoomProperties(const QelRoomProperties* p, QelVector_QelXmppDataField* fields,
                                             QelBool full, const QelBitSet* filter, QelAllocator* allocator) {
  auto changed = [p](QelRoomPropertiesBit bit) { return QelRoomPropertiesIsChanged(p, bit); };
  RoomConfigAddTextField(fields, full, filter, 0, changed(QEL_ROOMPROPERTIESBIT_Name), QelStringCStr(&p->name),
                         allocator);
  RoomConfigAddTextField(fields, full, filter, 1, changed(QEL_ROOMPROPERTIESBIT_Description),
                         QelStringCStr(&p->description), allocator);
  RoomConfigAddTextField(fields, full, filter, 2, changed(QEL_ROOMPROPERTIESBIT_Language), QelStringCStr(&p->language),
                         allocator);
  QelVector_QelString values;
  QelVector_QelStringConstructDefault(&values, allocator);
  for (QelInt i = 0; i < 5; ++i) {
    QelVector_QelStringClear(&values);
    QelRoomPropertiesGetUsersByClearance(p, kRoomConfigMemberClearances[i], &values);
    RoomConfigAddField(fields, full, filter, kRoomConfigOwners + i, changed(QEL_ROOMPROPERTIESBIT_Members), &values,
                       allocator);
  }
  const QelBool flags[] = {p->membersOnly,   p->allowVisitors,        p->persistent,   p->moderated,
                           p->publicRoom,    p->allowPrivateMessages, p->allowInvites, p->changeSubject,
                           p->enableLogging, p->passwordProtected};
  const QelRoomPropertiesBit flagBits[] = {
      QEL_ROOMPROPERTIESBIT_MembersOnly,   QEL_ROOMPROPERTIESBIT_AllowVisitors,
      QEL_ROOMPROPERTIESBIT_Persistent,    QEL_ROOMPROPERTIESBIT_Moderated,
      QEL_ROOMPROPERTIESBIT_PublicRoom,    QEL_ROOMPROPERTIESBIT_AllowPrivateMessages,
      QEL_ROOMPROPERTIESBIT_AllowInvites,  QEL_ROOMPROPERTIESBIT_ChangeSubject,
      QEL_ROOMPROPERTIESBIT_EnableLogging, QEL_ROOMPROPERTIESBIT_PasswordProtected};
  for (QelInt i = 0; i < 10; ++i) {
    RoomConfigAddBoolField(fields, full, filter, kRoomConfigMembersOnly + i, changed(flagBits[i]), flags[i], allocator);
  }
  RoomConfigAddTextField(fields, full, filter, kRoomConfigSecret, changed(QEL_ROOMPROPERTIESBIT_Password),
                         QelStringCStr(&p->password), allocator);
  const QelInt roles[] = {p->getMemberListRole, p->presenceBroadcastRole};
  const QelRoomPropertiesBit roleBits[] = {QEL_ROOMPROPERTIESBIT_GetMemberListRole,
                                           QEL_ROOMPROPERTIESBIT_PresenceBroadcastRole};
  for (QelInt i = 0; i < 2; ++i) {
    QelVector_QelStringClear(&values);
    QelXmppRoomConfigClearanceToRoles(roles[i], &values);
    RoomConfigAddField(fields, full, filter, kRoomConfigGetMemberList + i, changed(roleBits[i]), &values, allocator);
  }
  RoomConfigAddTextField(fields, full, filter, kRoomConfigWhois, changed(QEL_ROOMPROPERTIESBIT_WhoisRestricted),
                         p->whoisRestricted ? "moderators" : "anyone", allocator);
  RoomConfigAddTextField(fields, full, filter, kRoomConfigPubsub, changed(QEL_ROOMPROPERTIESBIT_Pubsub),
                         QelStringCStr(&p->pubsub), allocator);
  RoomConfigAddNumberField(fields, full, filter, kRoomConfigMaxUsers, changed(QEL_ROOMPROPERTIESBIT_MaxUsers),
                           p->maxUsers, allocator);
  RoomConfigAddNumberField(fields, full, filter, kRoomConfigMaxHistoryFetch,
                           changed(QEL_ROOMPROPERTIESBIT_MaxHistoryFetch), p->maxHistoryFetch, allocator);
  for (QelInt i = 0; i < kRoomConfigScheduleCount; ++i) {
    RoomConfigAddTextField(fields, full, filter, kRoomConfigScheduleFirst + i, changed(QEL_ROOMPROPERTIESBIT_Schedule),
                           QelStringCStr(RoomConfigScheduleTextConst(&p->schedule, i)), allocator);
  }
  const QelBool controls = changed(QEL_ROOMPROPERTIESBIT_Controls);
  for (QelInt type = 0; type < kRoomConfigSourceTypes; ++type) {
    RoomConfigAddBoolField(fields, full, filter, kRoomConfigDefaultModeFirst + type, controls,
                           p->controls.defaultModes.modes[type] != QEL_SOURCECONTROLMODE_AlwaysOff, allocator);
    const QelSourceControlMode modes[] = {QEL_SOURCECONTROLMODE_AlwaysOn, QEL_SOURCECONTROLMODE_AlwaysOff};
    for (QelInt m = 0; m < 2; ++m) {
      QelVector_QelStringClear(&values);
      QelRoomControlSettingsGetUsersWithMode(&p->controls, QelSizeT(type), modes[m], &values);
      RoomConfigAddField(fields, full, filter, kRoomConfigUserModeFirst + 2 * type + m, controls, &values, allocator);
    }
  }
  RoomConfigAddBoolField(fields, full, filter, kRoomConfigDefaultChat, controls,
                         p->controls.defaultChatMode != QEL_CHATCONTROLMODE_AlwaysOff, allocator);
  const QelChatControlMode chatModes[] = {QEL_CHATCONTROLMODE_AlwaysOn, QEL_CHATCONTROLMODE_AlwaysOff};
  for (QelInt m = 0; m < 2; ++m) {
    QelVector_QelStringClear(&values);
    QelRoomControlSettingsGetUsersWithChatMode(&p->controls, chatModes[m], &values);
    RoomConfigAddField(fields, full, filter, kRoomConfigEnableChat + m, controls, &values, allocator);
  }
  QelVector_QelStringDestruct(&values);
  char stamp[32];
  RoomConfigAddTextField(fields, full, filter, kRoomConfigCreationTime, changed(QEL_ROOMPROPERTIESBIT_CreationTime),
                         QelXmppDateTimeFormat(p->creationTime, stamp, sizeof stamp), allocator);
  // The version has no bit of its own: a submission carries it whenever it is set.
  RoomConfigAddTextField(fields, full, filter, kRoomConfigVersion, true, QelStringCStr(&p->version), allocator);
  RoomConfigAddTextField(fields, full, filter, kRoomConfigType, changed(QEL_ROOMPROPERTIESBIT_Type),
                         QelRoomTypeGetName(p->type), allocator);
}

void QelXmppRoomConfigFormToRoomProperties(QelRoomProperties* properties, const QelVector_QelXmppDataField* fields,
                                           QelAllocator* allocator) {
  if (fields == nullptr) return;
  RoomConfigParse parse;
  QelRoomScheduleConstruct(&parse.schedule, allocator);
  if (QelRoomControlSettingsConstruct(&parse.controls, allocator) == nullptr) {
    QelRoomScheduleDestruct(&parse.schedule);
    return;
  }
  parse.scheduleSeen = false;
  parse.modesSeen = false;
  for (QelSizeT i = 0; i < QelVector_QelXmppDataFieldSize(fields); ++i) {
    const QelXmppDataField* field = fields->begin + i;
    const QelString* var = QelXmppDataFieldGetVar(field);
    const QelVector_QelString* values = QelXmppDataFieldGetValue(field);
    if (var == nullptr || values == nullptr || QelVector_QelStringSize(values) == 0) continue;
    const QelInt number = QelXmppRoomConfigFieldNumber(QelStringCStr(var));
    if (number >= 0) RoomConfigApplyField(properties, &parse, number, values);
  }
  if (parse.scheduleSeen) QelRoomPropertiesSetSchedule(properties, &parse.schedule);
  if (parse.modesSeen) QelRoomPropertiesSetControls(properties, &parse.controls);
  QelRoomControlSettingsDestruct(&parse.controls);
  QelRoomScheduleDestruct(&parse.schedule);
}

void QelXmppRoomConfigFormGetFieldSet(const QelVector_QelXmppDataField* fields, QelBitSet* set) {
  if (fields == nullptr) return;
  for (QelSizeT i = 0; i < QelVector_QelXmppDataFieldSize(fields); ++i) {
    const QelString* var = QelXmppDataFieldGetVar(fields->begin + i);
    const QelInt number = var == nullptr ? -1 : QelXmppRoomConfigFieldNumber(QelStringCStr(var));
    if (number >= 0) QelBitSetSet(set, QelSizeT(number));
  }
}
