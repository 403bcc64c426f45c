#include "Xmpp/QelXmppServiceRole.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(QelXmppServiceRole, NamesOnTheWire) {
  const std::pair<QelXmppServiceRole, std::string> cases[] = {
      {QEL_XMPPSERVICEROLE_Client, "client"},
      {QEL_XMPPSERVICEROLE_Muc, "muc"},
      {QEL_XMPPSERVICEROLE_Svcs, "svcs"},
      {QEL_XMPPSERVICEROLE_Admin, "admin"},
      {4, "other"},
      {-1, "other"},
      {1000, "other"},
  };
  for (const auto& [role, name] : cases) EXPECT_EQ(QelXmppServiceRoleName(role), name) << role;
}

}  // namespace
