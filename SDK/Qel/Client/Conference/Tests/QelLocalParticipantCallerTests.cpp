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

  QelLocalParticipantCaller* Build(QelLocalParticipantCaller* caller, const QelCall* call) {
    return QelLocalParticipantCallerConstruct(caller, call, pair_.End(ScriptedCallPair::kCallee), allocator_);
  }

 private:
  CountingAllocator allocator_;
  RecordingCallListener listener_;
  ScriptedCallPair pair_;
};

TEST(LocalParticipantCallerTest, CarriesTheCallersAddressAndNameAndStartsWithoutConferences) {
  LocalParticipantCallerScene scene("xmpp:alice@example.org");
  QelCall call{};
  QelLocalParticipantCaller caller;
  ASSERT_NE(scene.Build(&caller, &call), nullptr);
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
  QelCall call{};
  QelLocalParticipantCaller caller;
  EXPECT_EQ(scene.Build(&caller, &call), nullptr);
}

TEST(LocalParticipantCallerTest, AnAnswerNamesOnlyTheCallTheRecordWasBuiltFor) {
  LocalParticipantCallerScene scene("xmpp:alice@example.org");
  int first = 0;
  int second = 0;
  QelCall call{};
  call.object = reinterpret_cast<QelCallImpl*>(&first);
  QelCall other{};
  other.object = reinterpret_cast<QelCallImpl*>(&second);
  const QelCall none{};
  QelLocalParticipantCaller caller;
  ASSERT_NE(scene.Build(&caller, &call), nullptr);
  EXPECT_TRUE(QelLocalParticipantCallerIsOf(&caller, &call));
  EXPECT_FALSE(QelLocalParticipantCallerIsOf(&caller, &other));
  EXPECT_FALSE(QelLocalParticipantCallerIsOf(&caller, &none));
  QelLocalParticipantCallerDestruct(&caller);
}

}  // namespace
