// A room's configuration as a room-configuration data form (the muc#roomconfig
// fields and the product's own schedule, media-control and metadata fields)
// and back into room properties. Every field has a fixed number, its row in
// the field table, which also indexes the filters of the changed fields.
#pragma once

#include "Client/Model/QelRoomProperties.h"
#include "Os/QelAllocator.h"
#include "Os/QelBitSet.h"
#include "Types/QelTypes.h"
#include "Xmpp/Bindings/QelXmppData.h"

enum : QelInt { QEL_XMPPROOMCONFIG_FieldCount = 64 };

struct QelXmppRoomConfigField {
  const char* var;
  QelXmppDataFieldAttrsType type;
  const char* label;
};

// The 64 rows in field-number order.
extern const QelXmppRoomConfigField QelXmppRoomConfigFields[QEL_XMPPROOMCONFIG_FieldCount];

// The number of the field called `var`; -1 when it is not in the table.
QelInt QelXmppRoomConfigFieldNumber(const char* var);

// Appends fields built from the properties. Full: all 64 fields with var,
// type and label, and values where the member has any (the form a room
// service hands out). Not full: only the changed members that carry values,
// further limited to the numbers in `filter` when it is given, with var and
// values only (a submission). A field that cannot be built is left out.
void QelXmppRoomConfigFormFromRoomProperties(const QelRoomProperties* properties, QelVector_QelXmppDataField* fields,
                                             QelBool full, const QelBitSet* filter, QelAllocator* allocator);

// Applies every recognised field to the properties through their setters.
// Fields without a var or without values, and vars outside the table, are
// skipped: servers add fields of their own and send value-less ones.
void QelXmppRoomConfigFormToRoomProperties(QelRoomProperties* properties, const QelVector_QelXmppDataField* fields,
                                           QelAllocator* allocator);

// Adds the number of every field whose var is in the table.
void QelXmppRoomConfigFormGetFieldSet(const QelVector_QelXmppDataField* fields, QelBitSet* set);

// The number of the field listing the users of a clearance (owners, admins,
// moderators, members, banned); -1 for a clearance without a list.
QelInt QelXmppRoomConfigClearanceField(QelRoomClearance clearance);

// Fields 19 and 20: a role list to the lowest clearance it names (2 unless
// "moderator" comes first among the known roles), and back.
QelInt QelXmppRoomConfigRolesToClearance(const QelVector_QelString* values);
QelBool QelXmppRoomConfigClearanceToRoles(QelInt clearance, QelVector_QelString* values);
