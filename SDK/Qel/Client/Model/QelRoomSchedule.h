// The recurrence of a scheduled room, kept as the texts the service sent.
#pragma once

#include "Os/QelString.h"

struct QelRoomSchedule {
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

// All fifteen empty; cannot fail.
QelRoomSchedule* QelRoomScheduleConstruct(QelRoomSchedule* schedule, QelAllocator* allocator);
// Each member from the member of the same name.
QelRoomSchedule* QelRoomScheduleConstructCopy(QelRoomSchedule* schedule, const QelRoomSchedule* other);
// Null at the first member that fails.
QelRoomSchedule* QelRoomScheduleAssign(QelRoomSchedule* schedule, const QelRoomSchedule* other);
void QelRoomScheduleDestruct(QelRoomSchedule* schedule);
