// Users of the client API on the scripted signalling double: the set-up of
// the user tests, and a party for the room tests.
#pragma once

#include "Api/ZoketApi.h"
#include "Client/Conference/QelClientUser.h"
#include "Os/QelMallocAllocator.h"
#include "Support/QelScriptedSignaling.h"
#include "Support/QelScriptedUserServices.h"

#include <gtest/gtest.h>

// An endpoint and a user whose log-ins reach the scripted technology (its
// factory installed, nothing done to the services it makes). With a known
// location a secure WebSocket log-in binds at once, without a latency test.
inline void ZoketScriptedUserSetUp(ZoketEndpoint* endpoint, ZoketUser* user, QelAllocator* allocator,
                                   bool knownLocation = false) {
  ZoketUserSetServiceFactory(qel::test::ScriptedUserServiceFactory());
  qel::test::ScriptedUserServicesOnCreate(nullptr);
  ASSERT_NE(ZoketEndpointConstruct(endpoint, nullptr, ZOKET_LOCALRENDERERVIEWSTYLE_Default, 8, nullptr, nullptr,
                                   nullptr, allocator),
            nullptr);
  if (knownLocation) ZoketEndpointSetLocation(endpoint->object, 1, 2);
  ASSERT_NE(ZoketUserConstruct(user, endpoint, allocator), nullptr);
}

// The room tests' party: the library started, an endpoint, a user whose
// client user is bound (and so logged in) to a scripted user of the given
// conference, and the room the test makes.
struct ZoketScriptedParty {
  ZoketScriptedParty(qel::test::ScriptedConference* conference, const char* address) : scripted(conference, address) {
    // The library's default allocator lives only while the library runs.
    EXPECT_TRUE(ZoketClientInitialize());
    EXPECT_NE(ZoketEndpointConstruct(&endpoint, nullptr, ZOKET_LOCALRENDERERVIEWSTYLE_Default, 8, nullptr, nullptr,
                                     nullptr, QelAllocatorGetDefault()),
              nullptr);
    EXPECT_NE(ZoketUserConstruct(&user, &endpoint, QelAllocatorGetDefault()), nullptr);
    EXPECT_EQ(QelClientUserBindSignalingInterface(ZoketUserGetClientUser(user.object), scripted.Interface()), 0);
    EXPECT_EQ(QelClientUserGetState(ZoketUserGetClientUser(user.object)), QEL_USERSTATE_LoggedIn);
  }
  ~ZoketScriptedParty() {
    if (room.ref != nullptr) ZoketRoomDestruct(&room);
    ZoketUserDestruct(&user);
    ZoketEndpointDestruct(&endpoint);
    ZoketClientUninitialize();
  }
  ZoketScriptedParty(const ZoketScriptedParty&) = delete;
  ZoketScriptedParty& operator=(const ZoketScriptedParty&) = delete;

  qel::test::ScriptedUser scripted;
  ZoketEndpoint endpoint{};
  ZoketUser user{};
  ZoketRoom room{};
};
