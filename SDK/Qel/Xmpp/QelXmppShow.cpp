#include "Xmpp/QelXmppShow.h"

QelBool QelXmppShowFromPresenceState(QelInt state, QelXmppShow* show) {
  switch (state) {
    case QEL_CONTACTPRESENCESTATE_DoNotDisturb: *show = QEL_XMPPSHOW_dnd; return true;
    case QEL_CONTACTPRESENCESTATE_ExtendedAway: *show = QEL_XMPPSHOW_xa; return true;
    case QEL_CONTACTPRESENCESTATE_Away: *show = QEL_XMPPSHOW_away; return true;
    case QEL_CONTACTPRESENCESTATE_InterestedInChat: *show = QEL_XMPPSHOW_chat; return true;
    default: return false;
  }
}

QelInt QelXmppShowToPresenceState(QelXmppShow show) {
  switch (show) {
    case QEL_XMPPSHOW_dnd: return QEL_CONTACTPRESENCESTATE_DoNotDisturb;
    case QEL_XMPPSHOW_xa: return QEL_CONTACTPRESENCESTATE_ExtendedAway;
    case QEL_XMPPSHOW_chat: return QEL_CONTACTPRESENCESTATE_InterestedInChat;
    default: return QEL_CONTACTPRESENCESTATE_Away;
  }
}
