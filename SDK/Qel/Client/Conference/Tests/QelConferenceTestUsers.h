// Client users signed in through the scripted signalling double, each with
// its recording callbacks and fake media session, for the room tests.
#pragma once

#include "Client/Conference/QelClientUser.h"
#include "Client/Conference/QelRoom.h"
#include "Support/QelFakeConferenceMedia.h"
#include "Support/QelRecordingUserCallbacks.h"
#include "Support/QelScriptedSignaling.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace qel::test {

struct ConferenceTestUser {
  ConferenceTestUser(ScriptedConference* conference, const std::string& address, QelAllocator* allocator)
      : scripted(conference, address) {
    QelClientUserConstruct(&user, nullptr, nullptr, nullptr, allocator);
    recorder = std::make_unique<RecordingUserCallbacks>(&user);
    EXPECT_EQ(QelClientUserBindSignalingInterface(&user, scripted.Interface()), 0);
    EXPECT_EQ(QelClientUserGetState(&user), QEL_USERSTATE_LoggedIn);
    recorder->Clear();
  }
  ~ConferenceTestUser() {
    if (room.ref != nullptr) QelSharedPtr_QelRoomImplDestruct(&room);
    QelClientUserDestruct(&user);
  }

  // A room from its id, entered.
  void Enter(const char* roomId, QelAllocator* allocator) {
    ASSERT_TRUE(QelRoomConstructFromId(&room, &user, roomId, nullptr, nullptr, media.Media(), allocator));
    ASSERT_TRUE(QelRoomEnter(&room));
  }
  // The technology's media request, as the media lifecycle sends it.
  void EnableMedia() {
    QelRoomSignalingInterface* s = room.object->signaling;
    s->functions->enableMedia(s, nullptr, nullptr);
  }
  void DisableMedia() { QelRoomDisableMedia(&room); }

  ScriptedUser scripted;
  QelClientUser user;
  std::unique_ptr<RecordingUserCallbacks> recorder;
  FakeConferenceMedia media;
  QelRoom room{};
};

}  // namespace qel::test
