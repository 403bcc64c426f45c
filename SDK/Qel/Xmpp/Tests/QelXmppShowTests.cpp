#include "Xmpp/QelXmppShow.h"

#include <gtest/gtest.h>

namespace {

TEST(QelXmppShow, StatesWithAShowRoundTrip) {
  const std::pair<QelInt, QelXmppShow> cases[] = {
      {QEL_CONTACTPRESENCESTATE_DoNotDisturb, QEL_XMPPSHOW_dnd},
      {QEL_CONTACTPRESENCESTATE_ExtendedAway, QEL_XMPPSHOW_xa},
      {QEL_CONTACTPRESENCESTATE_Away, QEL_XMPPSHOW_away},
      {QEL_CONTACTPRESENCESTATE_InterestedInChat, QEL_XMPPSHOW_chat},
  };
  for (const auto& [state, show] : cases) {
    QelXmppShow written = static_cast<QelXmppShow>(99);
    ASSERT_TRUE(QelXmppShowFromPresenceState(state, &written)) << state;
    EXPECT_EQ(written, show);
    EXPECT_EQ(QelXmppShowToPresenceState(show), state);
  }
}

TEST(QelXmppShow, OtherStatesCarryNoShowAndOtherShowsReadAsAway) {
  for (QelInt state :
       {QelInt{QEL_CONTACTPRESENCESTATE_Unavailable}, QelInt{QEL_CONTACTPRESENCESTATE_Available}, 6, -1}) {
    QelXmppShow show = QEL_XMPPSHOW_xa;
    EXPECT_FALSE(QelXmppShowFromPresenceState(state, &show)) << state;
    EXPECT_EQ(show, QEL_XMPPSHOW_xa);
  }
  EXPECT_EQ(QelXmppShowToPresenceState(static_cast<QelXmppShow>(4)), QEL_CONTACTPRESENCESTATE_Away);
}

}  // namespace
