// The part a service plays: the client of one signed-in user, or one of the
// server-side components it can also run as. The role is written into the
// service's own discovery identities and identify requests.
#pragma once

#include "Types/QelTypes.h"

typedef QelInt QelXmppServiceRole;
enum {
  QEL_XMPPSERVICEROLE_Client = 0,
  QEL_XMPPSERVICEROLE_Muc = 1,
  QEL_XMPPSERVICEROLE_Svcs = 2,
  QEL_XMPPSERVICEROLE_Admin = 3,
};

// "client", "muc", "svcs" or "admin"; any other value is the generic
// component and reads "other".
const char* QelXmppServiceRoleName(QelXmppServiceRole role);
