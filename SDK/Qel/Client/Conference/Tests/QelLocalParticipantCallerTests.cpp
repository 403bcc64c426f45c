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

// A call the caller at `callerAddress` has just placed: the callee's end is
// incoming (state 2), where a technology knows the caller's address and name.
class LocalParticipantCallerScene {
 public:
  explicit LocalParticipantCallerScene(const std::string& callerAddress)
      : pair_(callerAddress, "xmpp:bob@example.org") {
    QelCallSignalingInterface* caller = pair_.End(ScriptedCallPair::kCaller);
    EXPECT_TRUE(caller->functions->initiate(caller, listener_.Listener()));
    EXPECT_EQ(pair_.State(ScriptedCallPair::kCallee), 2);
  }
  ~LocalParticipantCallerScene() { allocator_.ExpectNoLeaks(); }

  QelLocalParticipantCaller* Build(QelLocalParticipantCaller* caller) {
    return QelLocalParticipantCallerConstruct(caller, Callee(), allocator_);
  }
  QelCallSignalingInterface* Callee() { return pair_.End(ScriptedCallPair::kCallee); }
  QelCallSignalingInterface* Caller() { return pair_.End(ScriptedCallPair::kCaller); }

 private:
  CountingAllocator allocator_;
  RecordingCallListener listener_;
  ScriptedCallPair pair_;
};

TEST(LocalParticipantCallerTest, CarriesTheCallersAddressAndNameAndStartsWithoutConferences) {
  LocalParticipantCallerScene scene("xmpp:alice@example.org");
  QelLocalParticipantCaller caller;
  ASSERT_NE(scene.Build(&caller), nullptr);
  EXPECT_STREQ(QelUriGetCStr(&caller.address), "xmpp:alice@example.org");
  EXPECT_STREQ(QelStringCStr(&caller.name), "xmpp:alice@example.org");
  EXPECT_EQ(caller.conferenceNames.end - caller.conferenceNames.begin, 0);
  EXPECT_EQ(caller.reserved, 0u);
  ASSERT_TRUE(QelLocalParticipantCallerAddConference(&caller, "room-1"));
  ASSERT_EQ(caller.conferenceNames.end - caller.conferenceNames.begin, 1);
  EXPECT_STREQ(QelStringCStr(&caller.conferenceNames.begin[0]), "room-1");
  QelLocalParticipantCallerDestruct(&caller);
}

TEST(LocalParticipantCallerTest, ACallerWithoutAddressBuildsNoRecord) {
  LocalParticipantCallerScene scene("");
  QelLocalParticipantCaller caller;
  EXPECT_EQ(scene.Build(&caller), nullptr);
}

TEST(LocalParticipantCallerTest, AnAnswerNamesOnlyTheCallTheRecordWasBuiltFor) {
  LocalParticipantCallerScene scene("xmpp:alice@example.org");
  QelLocalParticipantCaller caller;
  ASSERT_NE(scene.Build(&caller), nullptr);
  EXPECT_TRUE(QelLocalParticipantCallerIsOf(&caller, scene.Callee()));
  EXPECT_FALSE(QelLocalParticipantCallerIsOf(&caller, scene.Caller()));
  EXPECT_FALSE(QelLocalParticipantCallerIsOf(&caller, nullptr));
  QelLocalParticipantCallerDestruct(&caller);
}

}  // namespace
