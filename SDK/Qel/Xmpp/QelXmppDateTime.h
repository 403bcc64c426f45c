// xs:dateTime texts (delayed-delivery stamps, room history) to and from
// QelTime, nanoseconds since 1970-01-01 00:00:00 UTC. The reader takes
// YYYY-MM-DDThh:mm:ss[.fraction] followed by a required zone (Z, +hhmm,
// +hh or +hh:mm, or "-" forms); it checks each field's width and range but not
// the day against the month. Years before 1970 are refused. The writer gives
// whole seconds in UTC (YYYY-MM-DDThh:mm:ssZ), the fraction dropped.
#pragma once

#include "Os/QelTime.h"
#include "Types/QelTypes.h"

// out, or null when the text is not accepted.
QelTime* QelXmppDateTimeParse(QelTime* out, const char* text);
// out, or null for a year before 1970, a month outside 1 to 12 or a time
// beyond the nanosecond count's range (after 2262). Hour 24 and
// second 60 carry over; the zone is subtracted.
QelTime* QelXmppDateTimeCompose(QelTime* out, QelInt year, QelInt month, QelInt day, QelInt hour, QelInt minute,
                                QelInt second, QelInt nanoseconds, QelInt zoneHours, QelInt zoneMinutes);
// Writes at most size bytes with the terminator (a longer text is cut) and
// returns buffer.
char* QelXmppDateTimeFormat(QelTime time, char* buffer, QelSizeT size);
