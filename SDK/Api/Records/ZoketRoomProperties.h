// ZoketRoomProperties: a conference room's configuration as the application
// sees it (names, membership by clearance, access and moderation flags,
// password, capacity, schedule, media-control profiles, creation time), its
// conversions to and from the data model's room properties, and the JSON
// forms of the record, its schedule and its profiles. Records own their
// strings and lists; construction and copies that cannot get memory release
// what they built and return null.
#pragma once

#include "Json/QelJsonValue.h"
#include "Model/QelRoomProperties.h"
#include "Os/QelStringVector.h"
#include "Os/QelTime.h"
#include "Os/QelVector.h"

// The data model's control modes, unchanged.
enum ZoketRoomProfileControlMode : QelInt {
  ZOKET_ROOMPROFILECONTROLMODE_AlwaysOn = 0,
  ZOKET_ROOMPROFILECONTROLMODE_AlwaysOff = 1,
  ZOKET_ROOMPROFILECONTROLMODE_Default = 2,
};

// One participant's media and chat control, or the room's default (empty user id).
struct ZoketRoomProfile {
  QelString userId;
  ZoketRoomProfileControlMode microphone;
  ZoketRoomProfileControlMode camera;
  ZoketRoomProfileControlMode windowShare;
  ZoketRoomProfileControlMode chat;
};

// Empty user id, four times Default.
ZoketRoomProfile* ZoketRoomProfileConstructDefault(ZoketRoomProfile* profile, QelAllocator* allocator);
// A null user id is empty.
ZoketRoomProfile* ZoketRoomProfileConstruct(ZoketRoomProfile* profile, const QelString* userId,
                                            ZoketRoomProfileControlMode microphone, ZoketRoomProfileControlMode camera,
                                            ZoketRoomProfileControlMode windowShare, ZoketRoomProfileControlMode chat,
                                            QelAllocator* allocator);
ZoketRoomProfile* ZoketRoomProfileConstructCopy(ZoketRoomProfile* profile, const ZoketRoomProfile* source);
ZoketRoomProfile* ZoketRoomProfileAssign(ZoketRoomProfile* profile, const ZoketRoomProfile* source);
void ZoketRoomProfileDestruct(ZoketRoomProfile* profile);

QEL_VECTOR_DECLARE(ZoketRoomProfile)

// A scheduled room's recurrence, as the texts the service sent; nothing here
// parses them.
struct ZoketRoomSchedule {
  QelString eventId;
  QelString startTime;
  QelString endTime;
  QelString duration;
  QelString frequency;
  QelString interval;
  QelString count;
  QelString until;
  QelString byDay;
  QelString byMonthDay;
  QelString byMonth;
  QelString byYearDay;
  QelString byWeekNum;
  QelString bySetPos;
  QelString weekStartDay;
};

ZoketRoomSchedule* ZoketRoomScheduleConstructDefault(ZoketRoomSchedule* schedule, QelAllocator* allocator);
ZoketRoomSchedule* ZoketRoomScheduleConstructCopy(ZoketRoomSchedule* schedule, const ZoketRoomSchedule* source);
ZoketRoomSchedule* ZoketRoomScheduleAssign(ZoketRoomSchedule* schedule, const ZoketRoomSchedule* source);
void ZoketRoomScheduleDestruct(ZoketRoomSchedule* schedule);

struct ZoketRoomProperties {
  QelString name;
  QelString description;
  QelString language;
  QelVector_QelString owners;  // user ids
  QelVector_QelString administrators;
  QelVector_QelString moderators;
  QelVector_QelString members;
  QelVector_QelString outcasts;
  QelBool isPublic;
  QelBool isMembersOnly;
  QelBool isModerated;
  QelBool isLoggingEnabled;
  QelBool isPasswordProtected;  // the room's own flag
  QelBool hasPassword;          // whether `password` carries a value
  QelString password;
  QelUint maxParticipants;
  ZoketRoomSchedule schedule;
  ZoketRoomProfile defaultProfile;
  QelVector_ZoketRoomProfile participantProfiles;
  QelTime creationTime;
};

// Strings and lists empty, flags false, no limit, an empty schedule, a
// default profile of four times Default, creation time 0.
ZoketRoomProperties* ZoketRoomPropertiesConstructDefault(ZoketRoomProperties* properties, QelAllocator* allocator);
ZoketRoomProperties* ZoketRoomPropertiesConstructCopy(ZoketRoomProperties* properties,
                                                      const ZoketRoomProperties* source);
// Null when memory is refused; the record then holds some of source's fields.
ZoketRoomProperties* ZoketRoomPropertiesAssign(ZoketRoomProperties* properties, const ZoketRoomProperties* source);
void ZoketRoomPropertiesDestruct(ZoketRoomProperties* properties);

QEL_VECTOR_DECLARE(ZoketRoomProperties)

// From the data model's record: users listed by clearance in the member
// map's order (non-members nowhere), the password only while its changed bit
// is set, profiles from the control settings while their bit is set (else a
// default profile of four times AlwaysOn and none per participant).
ZoketRoomProperties* ZoketRoomPropertiesConstructFromQelRoomProperties(ZoketRoomProperties* properties,
                                                                       const QelRoomProperties* source,
                                                                       QelAllocator* allocator);
// Fills a data-model record the caller has just constructed, marking every
// member it sets; a user in several lists ends with the clearance of the
// last (owners, administrators, moderators, members, outcasts). False when a
// step could not get memory; the steps after it are still taken.
QelBool ZoketRoomPropertiesToQelRoomProperties(const ZoketRoomProperties* properties, QelRoomProperties* target);

const char* ZoketRoomProfileControlModeGetName(ZoketRoomProfileControlMode mode);

// The writers set their members in ascending name order; a mode without a
// name is left out. The readers construct the record from any JSON value: a
// member of the wrong kind reads as absent, a number member that is no
// number as 0, a flag is true for JSON true only; whatever is absent or
// unmatched keeps the record's default. They always return the record.
QelJson* ZoketRoomProfileToJson(const ZoketRoomProfile* profile, QelJson* object);
ZoketRoomProfile* ZoketRoomProfileFromJson(ZoketRoomProfile* profile, const QelJson* value, QelAllocator* allocator);
QelJson* ZoketRoomScheduleToJson(const ZoketRoomSchedule* schedule, QelJson* object);
ZoketRoomSchedule* ZoketRoomScheduleFromJson(ZoketRoomSchedule* schedule, const QelJson* value,
                                             QelAllocator* allocator);
QelJson* ZoketRoomPropertiesToJson(const ZoketRoomProperties* properties, QelJson* object, QelAllocator* allocator);
ZoketRoomProperties* ZoketRoomPropertiesFromJson(ZoketRoomProperties* properties, const QelJson* value,
                                                 QelAllocator* allocator);
