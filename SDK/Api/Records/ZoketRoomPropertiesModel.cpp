#include "Api/Records/Private/ZoketRoomPropertiesFields.h"
#include "Api/Records/ZoketRoomProperties.h"
#include "Model/QelRoomControlSettings.h"

#include <iterator>

using namespace zoket::room;

namespace {

// A profile's modes from the data model's six source modes and chat mode.
void RoomProfileFromModes(ZoketRoomProfile* profile, const QelRoomControlModes* modes, QelChatControlMode chat) {
  for (const RoomProfileMode& mode : kRoomProfileModeFields)
    profile->*mode.field = static_cast<ZoketRoomProfileControlMode>(
        mode.sourceType == kRoomProfileChat ? static_cast<QelInt>(chat)
                                            : static_cast<QelInt>(modes->modes[mode.sourceType]));
}

// Six source modes, Default where a profile has no say, and the chat mode.
QelChatControlMode RoomProfileToModes(const ZoketRoomProfile* profile, QelRoomControlModes* modes) {
  QelRoomControlModesConstructDefault(modes);
  QelChatControlMode chat = QEL_CHATCONTROLMODE_Default;
  for (const RoomProfileMode& mode : kRoomProfileModeFields) {
    if (mode.sourceType == kRoomProfileChat)
      chat = static_cast<QelChatControlMode>(profile->*mode.field);
    else
      modes->modes[mode.sourceType] = static_cast<QelSourceControlMode>(profile->*mode.field);
  }
  return chat;
}

bool RoomProfilesFromControls(ZoketRoomProperties* properties, const QelRoomControlSettings* controls,
                              QelAllocator* allocator) {
  RoomProfileFromModes(&properties->defaultProfile, &controls->defaultModes, controls->defaultChatMode);
  QelVector_QelRoomUserControl users;
  QelVector_QelRoomUserControlConstructDefault(&users, allocator);
  bool built = QelRoomControlSettingsGetUsers(controls, &users);
  for (const QelRoomUserControl* user = users.begin; built && user != users.end; ++user) {
    ZoketRoomProfile profile;
    built = ZoketRoomProfileConstruct(&profile, &user->userId, ZOKET_ROOMPROFILECONTROLMODE_Default,
                                      ZOKET_ROOMPROFILECONTROLMODE_Default, ZOKET_ROOMPROFILECONTROLMODE_Default,
                                      ZOKET_ROOMPROFILECONTROLMODE_Default, allocator) != nullptr;
    if (!built) break;
    RoomProfileFromModes(&profile, &user->modes, user->chatMode);
    built = QelVector_ZoketRoomProfilePushBack(&properties->participantProfiles, &profile);
    ZoketRoomProfileDestruct(&profile);
  }
  QelVector_QelRoomUserControlDestruct(&users);
  return built;
}

bool RoomPropertiesFill(ZoketRoomProperties* properties, const QelRoomProperties* source, QelAllocator* allocator) {
  properties->hasPassword = QelRoomPropertiesIsChanged(source, QEL_ROOMPROPERTIESBIT_Password);
  const QelString* strings[] = {&source->name, &source->description, &source->language,
                                properties->hasPassword ? &source->password : &properties->password};
  for (QelSizeT i = 0; i < std::size(strings); ++i)
    if (QelStringAssign(&(properties->*kRoomPropertiesStrings[i]), strings[i]) == nullptr) return false;
  for (const RoomUserList& list : kRoomUserLists)
    if (!QelRoomPropertiesGetUsersByClearance(source, list.clearance, &(properties->*list.field))) return false;
  properties->isPublic = source->publicRoom;
  properties->isMembersOnly = source->membersOnly;
  properties->isModerated = source->moderated;
  properties->isLoggingEnabled = source->enableLogging;
  properties->isPasswordProtected = source->passwordProtected;
  properties->maxParticipants = source->maxUsers;
  for (const RoomScheduleText& text : kRoomScheduleTexts)
    if (QelStringAssign(&(properties->schedule.*text.field), &(source->schedule.*text.model)) == nullptr) return false;
  properties->creationTime = source->creationTime;
  if (QelRoomPropertiesIsChanged(source, QEL_ROOMPROPERTIESBIT_Controls))
    return RoomProfilesFromControls(properties, &source->controls, allocator);
  for (const RoomProfileMode& mode : kRoomProfileModeFields)
    properties->defaultProfile.*mode.field = ZOKET_ROOMPROFILECONTROLMODE_AlwaysOn;
  return true;
}

bool RoomPropertiesSetControls(const ZoketRoomProperties* properties, QelRoomProperties* target) {
  QelRoomControlSettings controls;
  if (QelRoomControlSettingsConstruct(&controls, target->allocator) == nullptr) return false;
  controls.defaultChatMode = RoomProfileToModes(&properties->defaultProfile, &controls.defaultModes);
  bool set = true;
  for (const ZoketRoomProfile* profile = properties->participantProfiles.begin;
       profile != properties->participantProfiles.end; ++profile) {
    QelRoomControlModes modes;
    const QelChatControlMode chat = RoomProfileToModes(profile, &modes);
    set = QelRoomControlSettingsSetUser(&controls, &profile->userId, &modes, chat) && set;
  }
  set = QelRoomPropertiesSetControls(target, &controls) && set;
  QelRoomControlSettingsDestruct(&controls);
  return set;
}

}  // namespace

ZoketRoomProperties* ZoketRoomPropertiesConstructFromQelRoomProperties(ZoketRoomProperties* properties,
                                                                       const QelRoomProperties* source,
                                                                       QelAllocator* allocator) {
  RoomPropertiesEmpty(properties, nullptr, allocator);
  if (RoomPropertiesFill(properties, source, allocator)) return properties;
  ZoketRoomPropertiesDestruct(properties);
  return nullptr;
}

QelBool ZoketRoomPropertiesToQelRoomProperties(const ZoketRoomProperties* properties, QelRoomProperties* target) {
  bool set = QelRoomPropertiesSetName(target, &properties->name);
  set = QelRoomPropertiesSetDescription(target, &properties->description) && set;
  set = QelRoomPropertiesSetLanguage(target, &properties->language) && set;
  for (const RoomUserList& list : kRoomUserLists)
    set = QelRoomPropertiesSetClearanceForUsers(target, &(properties->*list.field), list.clearance) != nullptr && set;
  QelRoomPropertiesSetPublic(target, properties->isPublic);
  QelRoomPropertiesSetMembersOnly(target, properties->isMembersOnly);
  QelRoomPropertiesSetModerated(target, properties->isModerated);
  QelRoomPropertiesSetEnableLogging(target, properties->isLoggingEnabled);
  QelRoomPropertiesSetPasswordProtected(target, properties->isPasswordProtected);
  if (properties->hasPassword) set = QelRoomPropertiesSetPassword(target, &properties->password) && set;
  QelRoomPropertiesSetMaxUsers(target, properties->maxParticipants);
  QelRoomSchedule schedule;
  QelRoomScheduleConstruct(&schedule, target->allocator);
  for (const RoomScheduleText& text : kRoomScheduleTexts)
    set = QelStringAssign(&(schedule.*text.model), &(properties->schedule.*text.field)) != nullptr && set;
  set = QelRoomPropertiesSetSchedule(target, &schedule) && set;
  QelRoomScheduleDestruct(&schedule);
  set = RoomPropertiesSetControls(properties, target) && set;
  QelRoomPropertiesSetCreationTime(target, properties->creationTime);
  return set;
}
