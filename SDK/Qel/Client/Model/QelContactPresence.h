// Presence of a contact: the state and status text one resource (device or
// application) of the contact announced, and the list of those per-resource
// announcements that a contact keeps ordered best first.
#pragma once

#include "Os/QelList.h"
#include "Os/QelString.h"
#include "Os/QelTime.h"

// The numeric order is the ranking: higher is more available.
enum QelContactPresenceState : QelInt {
  QEL_CONTACTPRESENCESTATE_Unavailable = 0,
  QEL_CONTACTPRESENCESTATE_DoNotDisturb = 1,
  QEL_CONTACTPRESENCESTATE_ExtendedAway = 2,
  QEL_CONTACTPRESENCESTATE_Away = 3,
  QEL_CONTACTPRESENCESTATE_Available = 4,
  QEL_CONTACTPRESENCESTATE_InterestedInChat = 5,
};

struct QelContactPresence {
  QelContactPresenceState state;
  QelString status;  // free text, may be empty
};

// Null status means empty.
QelContactPresence* QelContactPresenceConstruct(QelContactPresence* presence, QelContactPresenceState state,
                                                const char* status, QelAllocator* allocator);
QelContactPresence* QelContactPresenceConstructCopy(QelContactPresence* presence, const QelContactPresence* other);
QelContactPresence* QelContactPresenceAssign(QelContactPresence* presence, const QelContactPresence* other);
void QelContactPresenceDestruct(QelContactPresence* presence);

struct QelContactResourcePresence {
  QelString resource;  // the full address or resource name that announced it
  QelContactPresence presence;
  QelTime time;  // wall-clock time of the announcement
};

QelContactResourcePresence* QelContactResourcePresenceConstruct(QelContactResourcePresence* entry,
                                                                const QelString* resource,
                                                                const QelContactPresence* presence, QelTime time);
QelContactResourcePresence* QelContactResourcePresenceConstructCopy(QelContactResourcePresence* entry,
                                                                    const QelContactResourcePresence* other);
QelContactResourcePresence* QelContactResourcePresenceAssign(QelContactResourcePresence* entry,
                                                             const QelContactResourcePresence* other);
void QelContactResourcePresenceDestruct(QelContactResourcePresence* entry);
QelTime QelContactResourcePresenceGetTime(const QelContactResourcePresence* entry);
// Whether a ranks strictly before b: a higher state, or the same state and a
// later time.
QelBool QelContactResourcePresenceLess(const QelContactResourcePresence* a, const QelContactResourcePresence* b);

QEL_LIST_DECLARE(QelContactResourcePresence)
