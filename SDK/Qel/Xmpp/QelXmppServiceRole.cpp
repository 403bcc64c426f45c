#include "Xmpp/QelXmppServiceRole.h"

const char* QelXmppServiceRoleName(QelXmppServiceRole role) {
  switch (role) {
    case QEL_XMPPSERVICEROLE_Client: return "client";
    case QEL_XMPPSERVICEROLE_Muc: return "muc";
    case QEL_XMPPSERVICEROLE_Svcs: return "svcs";
    case QEL_XMPPSERVICEROLE_Admin: return "admin";
    default: return "other";
  }
}
