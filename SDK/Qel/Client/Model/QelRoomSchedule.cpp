#include "Model/QelRoomSchedule.h"

namespace {

constexpr QelString QelRoomSchedule::*kMembers[] = {
    &QelRoomSchedule::eventId,    &QelRoomSchedule::startTime, &QelRoomSchedule::endTime,
    &QelRoomSchedule::duration,   &QelRoomSchedule::frequency, &QelRoomSchedule::interval,
    &QelRoomSchedule::count,      &QelRoomSchedule::until,     &QelRoomSchedule::byDay,
    &QelRoomSchedule::byMonthDay, &QelRoomSchedule::byMonth,   &QelRoomSchedule::byYearDay,
    &QelRoomSchedule::byWeekNum,  &QelRoomSchedule::bySetPos,  &QelRoomSchedule::weekStartDay,
};
constexpr QelSizeT kMemberCount = sizeof kMembers / sizeof kMembers[0];

}  // namespace

QelRoomSchedule* QelRoomScheduleConstruct(QelRoomSchedule* schedule, QelAllocator* allocator) {
  for (auto member : kMembers) QelStringConstructDefault(&(schedule->*member), allocator);
  return schedule;
}

QelRoomSchedule* QelRoomScheduleConstructCopy(QelRoomSchedule* schedule, const QelRoomSchedule* other) {
  for (QelSizeT i = 0; i < kMemberCount; ++i) {
    if (QelStringConstructCopy(&(schedule->*kMembers[i]), &(other->*kMembers[i])) == nullptr) {
      while (i != 0) QelStringDestruct(&(schedule->*kMembers[--i]));
      return nullptr;
    }
  }
  return schedule;
}

QelRoomSchedule* QelRoomScheduleAssign(QelRoomSchedule* schedule, const QelRoomSchedule* other) {
  for (auto member : kMembers) {
    if (QelStringAssign(&(schedule->*member), &(other->*member)) == nullptr) return nullptr;
  }
  return schedule;
}

void QelRoomScheduleDestruct(QelRoomSchedule* schedule) {
  for (QelSizeT i = kMemberCount; i != 0; --i) QelStringDestruct(&(schedule->*kMembers[i - 1]));
}
