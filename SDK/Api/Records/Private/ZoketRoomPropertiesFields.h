// The field tables the room properties records, their JSON forms and their
// conversions to and from the data model share.
#pragma once

#include "Api/Records/ZoketRoomProperties.h"
#include "Model/QelRoomSchedule.h"
#include "Utils/QelSourceType.h"

namespace zoket::room {

inline constexpr const char* kRoomProfileModes[] = {"ZOKET_ROOMPROFILECONTROLMODE_AlwaysOn",
                                                    "ZOKET_ROOMPROFILECONTROLMODE_AlwaysOff",
                                                    "ZOKET_ROOMPROFILECONTROLMODE_Default"};

// The four modes of a profile in name order, with the data model's source
// type each stands for (chat has none).
struct RoomProfileMode {
  const char* name;
  ZoketRoomProfileControlMode ZoketRoomProfile::*field;
  int sourceType;
};
inline constexpr int kRoomProfileChat = -1;
inline constexpr RoomProfileMode kRoomProfileModeFields[] = {
    {"camera", &ZoketRoomProfile::camera, QEL_SOURCETYPE_InteractiveVideo},
    {"chat", &ZoketRoomProfile::chat, kRoomProfileChat},
    {"microphone", &ZoketRoomProfile::microphone, QEL_SOURCETYPE_InteractiveAudio},
    {"windowShare", &ZoketRoomProfile::windowShare, QEL_SOURCETYPE_NoninteractiveVideo},
};

// The schedule's texts in name order.
struct RoomScheduleText {
  const char* name;
  QelString ZoketRoomSchedule::*field;
  QelString QelRoomSchedule::*model;
};
inline constexpr RoomScheduleText kRoomScheduleTexts[] = {
    {"byDay", &ZoketRoomSchedule::byDay, &QelRoomSchedule::byDay},
    {"byMonth", &ZoketRoomSchedule::byMonth, &QelRoomSchedule::byMonth},
    {"byMonthDay", &ZoketRoomSchedule::byMonthDay, &QelRoomSchedule::byMonthDay},
    {"bySetPos", &ZoketRoomSchedule::bySetPos, &QelRoomSchedule::bySetPos},
    {"byWeekNum", &ZoketRoomSchedule::byWeekNum, &QelRoomSchedule::byWeekNum},
    {"byYearDay", &ZoketRoomSchedule::byYearDay, &QelRoomSchedule::byYearDay},
    {"count", &ZoketRoomSchedule::count, &QelRoomSchedule::count},
    {"duration", &ZoketRoomSchedule::duration, &QelRoomSchedule::duration},
    {"endTime", &ZoketRoomSchedule::endTime, &QelRoomSchedule::endTime},
    {"eventId", &ZoketRoomSchedule::eventId, &QelRoomSchedule::eventId},
    {"frequency", &ZoketRoomSchedule::frequency, &QelRoomSchedule::frequency},
    {"interval", &ZoketRoomSchedule::interval, &QelRoomSchedule::interval},
    {"startTime", &ZoketRoomSchedule::startTime, &QelRoomSchedule::startTime},
    {"until", &ZoketRoomSchedule::until, &QelRoomSchedule::until},
    {"weekStartDay", &ZoketRoomSchedule::weekStartDay, &QelRoomSchedule::weekStartDay},
};

// The user lists in the order the data model's map is filled from them (a
// user in several ends with the last one's clearance).
struct RoomUserList {
  QelVector_QelString ZoketRoomProperties::*field;
  QelRoomClearance clearance;
};
inline constexpr RoomUserList kRoomUserLists[] = {
    {&ZoketRoomProperties::owners, QEL_ROOMCLEARANCE_OWNER},
    {&ZoketRoomProperties::administrators, QEL_ROOMCLEARANCE_ADMIN},
    {&ZoketRoomProperties::moderators, QEL_ROOMCLEARANCE_MODERATOR},
    {&ZoketRoomProperties::members, QEL_ROOMCLEARANCE_MEMBER},
    {&ZoketRoomProperties::outcasts, QEL_ROOMCLEARANCE_OUTCAST},
};

inline constexpr QelString ZoketRoomProperties::*kRoomPropertiesStrings[] = {
    &ZoketRoomProperties::name, &ZoketRoomProperties::description, &ZoketRoomProperties::language,
    &ZoketRoomProperties::password};

struct RoomFlag {
  const char* name;
  QelBool ZoketRoomProperties::*field;
};
// In name order, between "hasPassword" and "language".
inline constexpr RoomFlag kRoomFlags[] = {
    {"isLoggingEnabled", &ZoketRoomProperties::isLoggingEnabled},
    {"isMembersOnly", &ZoketRoomProperties::isMembersOnly},
    {"isModerated", &ZoketRoomProperties::isModerated},
    {"isPasswordProtected", &ZoketRoomProperties::isPasswordProtected},
    {"isPublic", &ZoketRoomProperties::isPublic},
};

// Strings and lists empty, bound to the allocators of `like`'s or all to
// `allocator`; every other field at its default.
void RoomScheduleEmpty(ZoketRoomSchedule* schedule, const ZoketRoomSchedule* like, QelAllocator* allocator);
void RoomPropertiesEmpty(ZoketRoomProperties* properties, const ZoketRoomProperties* like, QelAllocator* allocator);

}  // namespace zoket::room
