#include "Client/Conference/QelLocalParticipantCaller.h"

#include "Support/QelScriptedCall.h"
#include "Support/QelTestAllocators.h"
#include "Support/QelTestConferenceSignaling.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::RecordingCallListener;
using qel::test::ScriptedCallPair;

// The callee's end of a call the caller has just placed (state 2), where a
// technology knows the caller's address and name.
QelCallSignalingInterface* LocalParticipantCallerIncoming(ScriptedCallPair* pair, RecordingCallListener* listener) {
  QelCallSignalingInterface* caller = pair->End(ScriptedCallPair::kCaller);
  EXPECT_TRUE(caller->functions->initiate(caller, listener->Listener()));
  EXPECT_EQ(pair->State(ScriptedCallPair::kCallee), 2);
  return pair->End(ScriptedCallPair::kCallee);
}

TEST(LocalParticipantCallerTest, CarriesTheCallersAddressAndNameAndStartsWithoutConferences) {
  CountingAllocator allocator;
  RecordingCallListener listener;
  ScriptedCallPair pair("xmpp:alice@example.org", "xmpp:bob@example.org");
  QelCall call{};
  QelLocalParticipantCaller caller;
  ASSERT_NE(
      QelLocalParticipantCallerConstruct(&caller, &call, LocalParticipantCallerIncoming(&pair, &listener), allocator),
      nullptr);
  EXPECT_STREQ(QelUriGetCStr(&caller.address), "xmpp:alice@example.org");
  EXPECT_STREQ(QelStringCStr(&caller.name), "xmpp:alice@example.org");
  EXPECT_EQ(caller.conferenceNames.end - caller.conferenceNames.begin, 0);
  EXPECT_EQ(caller.reserved, 0u);
  ASSERT_TRUE(QelLocalParticipantCallerAddConference(&caller, "room-1"));
  ASSERT_EQ(caller.conferenceNames.end - caller.conferenceNames.begin, 1);
  EXPECT_STREQ(QelStringCStr(&caller.conferenceNames.begin[0]), "room-1");
  QelLocalParticipantCallerDestruct(&caller);
  allocator.ExpectNoLeaks();
}

TEST(LocalParticipantCallerTest, ACallerWithoutAddressBuildsNoRecord) {
  CountingAllocator allocator;
  RecordingCallListener listener;
  ScriptedCallPair pair("", "xmpp:bob@example.org");
  QelCall call{};
  QelLocalParticipantCaller caller;
  EXPECT_EQ(
      QelLocalParticipantCallerConstruct(&caller, &call, LocalParticipantCallerIncoming(&pair, &listener), allocator),
      nullptr);
  allocator.ExpectNoLeaks();
}

TEST(LocalParticipantCallerTest, AnAnswerNamesOnlyTheCallTheRecordWasBuiltFor) {
  CountingAllocator allocator;
  RecordingCallListener listener;
  ScriptedCallPair pair("xmpp:alice@example.org", "xmpp:bob@example.org");
  int first = 0;
  int second = 0;
  QelCall call{};
  call.object = reinterpret_cast<QelCallImpl*>(&first);
  QelCall other{};
  other.object = reinterpret_cast<QelCallImpl*>(&second);
  const QelCall none{};
  QelLocalParticipantCaller caller;
  ASSERT_NE(
      QelLocalParticipantCallerConstruct(&caller, &call, LocalParticipantCallerIncoming(&pair, &listener), allocator),
      nullptr);
  EXPECT_TRUE(QelLocalParticipantCallerIsOf(&caller, &call));
  EXPECT_FALSE(QelLocalParticipantCallerIsOf(&caller, &other));
  EXPECT_FALSE(QelLocalParticipantCallerIsOf(&caller, &none));
  QelLocalParticipantCallerDestruct(&caller);
}

}  // namespace
