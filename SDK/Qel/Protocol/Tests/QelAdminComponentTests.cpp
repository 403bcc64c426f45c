// The control modes of the administration-component schema: their values,
// their names, and the six modes of a room.
#include "Net/QelTransportManager.h"
#include "Protocol/QelAdminComponent.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

namespace {

TEST(QelAdminComponent, EachModeHasItsValueAndItsSchemaName) {
  struct Case {
    QelSourceControlMode source;
    QelChatControlMode chat;
    QelUint value;
    const char* name;
  } cases[] = {
      {QEL_SOURCECONTROLMODE_AlwaysOn, QEL_CHATCONTROLMODE_AlwaysOn, 0, "AlwaysOn"},
      {QEL_SOURCECONTROLMODE_AlwaysOff, QEL_CHATCONTROLMODE_AlwaysOff, 1, "AlwaysOff"},
      {QEL_SOURCECONTROLMODE_Default, QEL_CHATCONTROLMODE_Default, 2, "Default"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.source, c.value);
    EXPECT_EQ(c.chat, c.value);
    EXPECT_STREQ(QelSourceControlModeToCStr(&c.source), c.name);
    EXPECT_STREQ(QelChatControlModeToCStr(&c.chat), c.name);
  }
  const QelSourceControlMode outside = 3;
  EXPECT_STREQ(QelSourceControlModeToCStr(&outside), "ERROR!");
}

TEST(QelAdminComponent, ARoomsSixModesStartAtDefaultAndAreCopiedWhole) {
  QelRoomControlModes modes;
  for (QelSourceControlMode& mode : modes.modes) mode = QEL_SOURCECONTROLMODE_AlwaysOn;
  ASSERT_EQ(QelRoomControlModesConstructDefault(&modes), &modes);
  ASSERT_EQ(std::size(modes.modes), 6u);
  for (QelSourceControlMode mode : modes.modes) EXPECT_EQ(mode, QEL_SOURCECONTROLMODE_Default);
  QelRoomControlModes other;
  QelRoomControlModesConstructDefault(&other);
  other.modes[QEL_SOURCETYPE_InteractiveVideo] = QEL_SOURCECONTROLMODE_AlwaysOff;
  other.modes[QEL_SOURCETYPE_NoninteractiveOther] = QEL_SOURCECONTROLMODE_AlwaysOn;
  ASSERT_EQ(QelRoomControlModesAssign(&modes, &other), &modes);
  EXPECT_EQ(modes.modes[QEL_SOURCETYPE_InteractiveAudio], QEL_SOURCECONTROLMODE_Default);
  EXPECT_EQ(modes.modes[QEL_SOURCETYPE_InteractiveVideo], QEL_SOURCECONTROLMODE_AlwaysOff);
  EXPECT_EQ(modes.modes[QEL_SOURCETYPE_NoninteractiveOther], QEL_SOURCECONTROLMODE_AlwaysOn);
}

TEST(QelAdminComponent, TheModuleStartsAndStopsUseCounted) {
  ASSERT_TRUE(QelAdminComponentSchemaInitialize());
  ASSERT_TRUE(QelAdminComponentSchemaInitialize());
  QelAdminComponentSchemaUninitialize();
  // The transport module started with it and stays while it is in use.
  EXPECT_NE(QelTransportManagerGetDefault(), nullptr);
  QelAdminComponentSchemaUninitialize();
  ASSERT_TRUE(QelAdminComponentSchemaInitialize());
  QelAdminComponentSchemaUninitialize();
}

}  // namespace
