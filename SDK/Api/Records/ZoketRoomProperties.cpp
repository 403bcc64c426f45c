#include "Api/Records/ZoketRoomProperties.h"

#include "Api/Records/Private/ZoketJsonForm.h"
#include "Api/Records/Private/ZoketRoomPropertiesFields.h"
#include "Os/QelElementTraits.h"
#include "Os/QelVectorDefine.h"

using namespace zoket::room;

namespace zoket::room {

void RoomScheduleEmpty(ZoketRoomSchedule* schedule, const ZoketRoomSchedule* like, QelAllocator* allocator) {
  for (const RoomScheduleText& text : kRoomScheduleTexts)
    QelStringConstructDefault(&(schedule->*text.field), like != nullptr ? (like->*text.field).allocator : allocator);
}

void RoomPropertiesEmpty(ZoketRoomProperties* properties, const ZoketRoomProperties* like, QelAllocator* allocator) {
  for (QelString ZoketRoomProperties::*field : kRoomPropertiesStrings)
    QelStringConstructDefault(&(properties->*field), like != nullptr ? (like->*field).allocator : allocator);
  for (const RoomUserList& list : kRoomUserLists)
    QelVector_QelStringConstructDefault(&(properties->*list.field),
                                        like != nullptr ? (like->*list.field).allocator : allocator);
  for (const RoomFlag& flag : kRoomFlags) properties->*flag.field = false;
  properties->hasPassword = false;
  properties->maxParticipants = 0;
  RoomScheduleEmpty(&properties->schedule, like != nullptr ? &like->schedule : nullptr, allocator);
  ZoketRoomProfileConstructDefault(&properties->defaultProfile,
                                   like != nullptr ? like->defaultProfile.userId.allocator : allocator);
  QelVector_ZoketRoomProfileConstructDefault(&properties->participantProfiles,
                                             like != nullptr ? like->participantProfiles.allocator : allocator);
  properties->creationTime = 0;
}

}  // namespace zoket::room

ZoketRoomProfile* ZoketRoomProfileConstructDefault(ZoketRoomProfile* profile, QelAllocator* allocator) {
  QelStringConstructDefault(&profile->userId, allocator);
  for (const RoomProfileMode& mode : kRoomProfileModeFields)
    profile->*mode.field = ZOKET_ROOMPROFILECONTROLMODE_Default;
  return profile;
}

ZoketRoomProfile* ZoketRoomProfileConstruct(ZoketRoomProfile* profile, const QelString* userId,
                                            ZoketRoomProfileControlMode microphone, ZoketRoomProfileControlMode camera,
                                            ZoketRoomProfileControlMode windowShare, ZoketRoomProfileControlMode chat,
                                            QelAllocator* allocator) {
  QelStringConstructDefault(&profile->userId, allocator);
  if (userId != nullptr && QelStringAssign(&profile->userId, userId) == nullptr) {
    QelStringDestruct(&profile->userId);
    return nullptr;
  }
  profile->microphone = microphone;
  profile->camera = camera;
  profile->windowShare = windowShare;
  profile->chat = chat;
  return profile;
}

ZoketRoomProfile* ZoketRoomProfileConstructCopy(ZoketRoomProfile* profile, const ZoketRoomProfile* source) {
  return ZoketRoomProfileConstruct(profile, &source->userId, source->microphone, source->camera, source->windowShare,
                                   source->chat, source->userId.allocator);
}

ZoketRoomProfile* ZoketRoomProfileAssign(ZoketRoomProfile* profile, const ZoketRoomProfile* source) {
  if (profile == source) return profile;
  if (QelStringAssign(&profile->userId, &source->userId) == nullptr) return nullptr;
  for (const RoomProfileMode& mode : kRoomProfileModeFields) profile->*mode.field = source->*mode.field;
  return profile;
}

void ZoketRoomProfileDestruct(ZoketRoomProfile* profile) { QelStringDestruct(&profile->userId); }

QEL_RECORD_ELEMENT(ZoketRoomProfile)
QEL_VECTOR_DEFINE(ZoketRoomProfile)

ZoketRoomSchedule* ZoketRoomScheduleConstructDefault(ZoketRoomSchedule* schedule, QelAllocator* allocator) {
  RoomScheduleEmpty(schedule, nullptr, allocator);
  return schedule;
}

ZoketRoomSchedule* ZoketRoomScheduleConstructCopy(ZoketRoomSchedule* schedule, const ZoketRoomSchedule* source) {
  RoomScheduleEmpty(schedule, source, nullptr);
  if (ZoketRoomScheduleAssign(schedule, source) != nullptr) return schedule;
  ZoketRoomScheduleDestruct(schedule);
  return nullptr;
}

ZoketRoomSchedule* ZoketRoomScheduleAssign(ZoketRoomSchedule* schedule, const ZoketRoomSchedule* source) {
  for (const RoomScheduleText& text : kRoomScheduleTexts)
    if (QelStringAssign(&(schedule->*text.field), &(source->*text.field)) == nullptr) return nullptr;
  return schedule;
}

void ZoketRoomScheduleDestruct(ZoketRoomSchedule* schedule) {
  for (const RoomScheduleText& text : kRoomScheduleTexts) QelStringDestruct(&(schedule->*text.field));
}

ZoketRoomProperties* ZoketRoomPropertiesConstructDefault(ZoketRoomProperties* properties, QelAllocator* allocator) {
  RoomPropertiesEmpty(properties, nullptr, allocator);
  return properties;
}

ZoketRoomProperties* ZoketRoomPropertiesConstructCopy(ZoketRoomProperties* properties,
                                                      const ZoketRoomProperties* source) {
  RoomPropertiesEmpty(properties, source, nullptr);
  if (ZoketRoomPropertiesAssign(properties, source) != nullptr) return properties;
  ZoketRoomPropertiesDestruct(properties);
  return nullptr;
}

ZoketRoomProperties* ZoketRoomPropertiesAssign(ZoketRoomProperties* properties, const ZoketRoomProperties* source) {
  if (properties == source) return properties;
  for (QelString ZoketRoomProperties::*field : kRoomPropertiesStrings)
    if (QelStringAssign(&(properties->*field), &(source->*field)) == nullptr) return nullptr;
  for (const RoomUserList& list : kRoomUserLists)
    if (QelVector_QelStringAssign(&(properties->*list.field), &(source->*list.field)) == nullptr) return nullptr;
  if (ZoketRoomScheduleAssign(&properties->schedule, &source->schedule) == nullptr ||
      ZoketRoomProfileAssign(&properties->defaultProfile, &source->defaultProfile) == nullptr ||
      QelVector_ZoketRoomProfileAssign(&properties->participantProfiles, &source->participantProfiles) == nullptr)
    return nullptr;
  for (const RoomFlag& flag : kRoomFlags) properties->*flag.field = source->*flag.field;
  properties->hasPassword = source->hasPassword;
  properties->maxParticipants = source->maxParticipants;
  properties->creationTime = source->creationTime;
  return properties;
}

void ZoketRoomPropertiesDestruct(ZoketRoomProperties* properties) {
  QelVector_ZoketRoomProfileDestruct(&properties->participantProfiles);
  ZoketRoomProfileDestruct(&properties->defaultProfile);
  ZoketRoomScheduleDestruct(&properties->schedule);
  for (const RoomUserList& list : kRoomUserLists) QelVector_QelStringDestruct(&(properties->*list.field));
  for (QelString ZoketRoomProperties::*field : kRoomPropertiesStrings) QelStringDestruct(&(properties->*field));
}

QEL_RECORD_ELEMENT(ZoketRoomProperties)
QEL_VECTOR_DEFINE(ZoketRoomProperties)

const char* ZoketRoomProfileControlModeGetName(ZoketRoomProfileControlMode mode) {
  return zoket::form::NameOf(kRoomProfileModes, mode);
}

QelJson* ZoketRoomProfileToJson(const ZoketRoomProfile* profile, QelJson* object) {
  // "userId" sorts between "microphone" and "windowShare".
  for (const RoomProfileMode& mode : kRoomProfileModeFields) {
    if (mode.field == &ZoketRoomProfile::windowShare)
      QelJsonObjectSetString(object, "userId", QelStringCStr(&profile->userId));
    zoket::form::WriteEnum(object, mode.name, kRoomProfileModes, profile->*mode.field);
  }
  return object;
}

ZoketRoomProfile* ZoketRoomProfileFromJson(ZoketRoomProfile* profile, const QelJson* value, QelAllocator* allocator) {
  ZoketRoomProfileConstructDefault(profile, allocator);
  if (!QelJsonIsObject(value)) return profile;
  for (const RoomProfileMode& mode : kRoomProfileModeFields)
    zoket::form::ReadEnum(kRoomProfileModes, value, mode.name, &(profile->*mode.field));
  zoket::form::ReadString(value, "userId", &profile->userId);
  return profile;
}

QelJson* ZoketRoomScheduleToJson(const ZoketRoomSchedule* schedule, QelJson* object) {
  for (const RoomScheduleText& text : kRoomScheduleTexts)
    QelJsonObjectSetString(object, text.name, QelStringCStr(&(schedule->*text.field)));
  return object;
}

ZoketRoomSchedule* ZoketRoomScheduleFromJson(ZoketRoomSchedule* schedule, const QelJson* value,
                                             QelAllocator* allocator) {
  RoomScheduleEmpty(schedule, nullptr, allocator);
  if (!QelJsonIsObject(value)) return schedule;
  for (const RoomScheduleText& text : kRoomScheduleTexts)
    zoket::form::ReadString(value, text.name, &(schedule->*text.field));
  return schedule;
}

namespace {

QelJson* RoomProfileToJsonIn(const ZoketRoomProfile* profile, QelJson* object, QelAllocator*) {
  return ZoketRoomProfileToJson(profile, object);
}

}  // namespace

QelJson* ZoketRoomPropertiesToJson(const ZoketRoomProperties* properties, QelJson* object, QelAllocator* allocator) {
  using namespace zoket::form;
  WriteStrings(object, "administrators", &properties->administrators, allocator);
  QelJsonObjectSetUint64(object, "creationTime", static_cast<QelUint64>(properties->creationTime));
  if (QelJson* profile = PlaceObject(object, "defaultProfile", allocator))
    ZoketRoomProfileToJson(&properties->defaultProfile, profile);
  QelJsonObjectSetString(object, "description", QelStringCStr(&properties->description));
  QelJsonObjectSetBool(object, "hasPassword", properties->hasPassword == 1);
  for (const RoomFlag& flag : kRoomFlags) QelJsonObjectSetBool(object, flag.name, properties->*flag.field == 1);
  QelJsonObjectSetString(object, "language", QelStringCStr(&properties->language));
  QelJsonObjectSetUint64(object, "maxParticipants", properties->maxParticipants);
  WriteStrings(object, "members", &properties->members, allocator);
  WriteStrings(object, "moderators", &properties->moderators, allocator);
  QelJsonObjectSetString(object, "name", QelStringCStr(&properties->name));
  WriteStrings(object, "outcasts", &properties->outcasts, allocator);
  WriteStrings(object, "owners", &properties->owners, allocator);
  WriteArray(object, "participantProfiles", properties->participantProfiles.begin, properties->participantProfiles.end,
             RoomProfileToJsonIn, allocator);
  QelJsonObjectSetString(object, "password", QelStringCStr(&properties->password));
  if (QelJson* schedule = PlaceObject(object, "schedule", allocator))
    ZoketRoomScheduleToJson(&properties->schedule, schedule);
  return object;
}

ZoketRoomProperties* ZoketRoomPropertiesFromJson(ZoketRoomProperties* properties, const QelJson* value,
                                                 QelAllocator* allocator) {
  using namespace zoket::form;
  RoomPropertiesEmpty(properties, nullptr, allocator);
  if (!QelJsonIsObject(value)) return properties;
  ReadStrings(value, "administrators", &properties->administrators);
  if (QelUint64 time; ReadUnsigned(value, "creationTime", &time)) properties->creationTime = static_cast<QelTime>(time);
  if (const QelJson* profile = QelJsonObjectGet(value, "defaultProfile");
      profile != nullptr && QelJsonIsObject(profile)) {
    ZoketRoomProfileDestruct(&properties->defaultProfile);
    ZoketRoomProfileFromJson(&properties->defaultProfile, profile, allocator);
  }
  ReadString(value, "description", &properties->description);
  ReadBool(value, "hasPassword", &properties->hasPassword);
  for (const RoomFlag& flag : kRoomFlags) ReadBool(value, flag.name, &(properties->*flag.field));
  ReadString(value, "language", &properties->language);
  if (QelUint64 limit; ReadUnsigned(value, "maxParticipants", &limit))
    properties->maxParticipants = static_cast<QelUint>(limit);
  ReadStrings(value, "members", &properties->members);
  ReadStrings(value, "moderators", &properties->moderators);
  ReadString(value, "name", &properties->name);
  ReadStrings(value, "outcasts", &properties->outcasts);
  ReadStrings(value, "owners", &properties->owners);
  ReadArray(value, "participantProfiles", &properties->participantProfiles, ZoketRoomProfileFromJson,
            QelVector_ZoketRoomProfilePushBack, ZoketRoomProfileDestruct, allocator);
  ReadString(value, "password", &properties->password);
  if (const QelJson* schedule = QelJsonObjectGet(value, "schedule"); schedule != nullptr && QelJsonIsObject(schedule)) {
    ZoketRoomScheduleDestruct(&properties->schedule);
    ZoketRoomScheduleFromJson(&properties->schedule, schedule, allocator);
  }
  return properties;
}
