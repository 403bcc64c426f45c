#include "Client/Conference/QelRoomSignalingInterface.h"
#include "Client/Conference/QelUserSignalingInterface.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace {

constexpr std::size_t kTablesWord = sizeof(void (*)());

struct TablesSlot {
  const char* name;
  std::size_t offset;
};

// Every member sits at the word of its position in the list, and the list
// covers the whole table.
void ExpectSlotsInOrder(const std::vector<TablesSlot>& slots, std::size_t tableSize) {
  for (std::size_t i = 0; i < slots.size(); ++i) {
    EXPECT_EQ(slots[i].offset, i * kTablesWord) << slots[i].name << " should be slot " << i;
  }
  EXPECT_EQ(tableSize, slots.size() * kTablesWord);
}

#define QEL_TABLES_SLOT(table, member) \
  TablesSlot { #member, offsetof(table, member) }

TEST(ConferenceSignalingTablesTest, UserInterfaceSlotsSitAtTheirNumbers) {
#define S(member) QEL_TABLES_SLOT(QelUserSignalingInterfaceFunctions, member)
  ExpectSlotsInOrder({S(getLoginInterface),
                      S(getRosterInterface),
                      S(getSearchInterface),
                      S(sendChatMessage),
                      S(createCall),
                      S(createCallToAddress),
                      S(createConferenceControl),
                      S(createRoom),
                      S(createConversationRoom),
                      S(conferenceControlRequest9),
                      S(conferenceControlRequest10),
                      S(setChatListener),
                      S(setChatNoticeListener),
                      S(setIncomingCallListener),
                      S(setRoomInvitationListener),
                      S(setting15),
                      S(setting16),
                      S(setting17),
                      S(setting18),
                      S(setComponentProperties),
                      S(setFurtherListener),
                      S(getServiceDiscoveryInterface),
                      S(reserved22),
                      S(reserved23),
                      S(addServicesChangedListener),
                      S(removeServicesChangedListener),
                      S(getServicesWithFeature),
                      S(getServicesOfKind)},
                     sizeof(QelUserSignalingInterfaceFunctions));
#undef S
}

TEST(ConferenceSignalingTablesTest, UserSubInterfaceAndListenerSlotsSitAtTheirNumbers) {
#define S(table, member) QEL_TABLES_SLOT(table, member)
  ExpectSlotsInOrder({S(QelUserLoginInterfaceFunctions, setListener), S(QelUserLoginInterfaceFunctions, startLogin),
                      S(QelUserLoginInterfaceFunctions, startLogout), S(QelUserLoginInterfaceFunctions, getOwnAddress),
                      S(QelUserLoginInterfaceFunctions, isConnectionSecure)},
                     sizeof(QelUserLoginInterfaceFunctions));
  ExpectSlotsInOrder(
      {S(QelUserRosterInterfaceFunctions, setListener), S(QelUserRosterInterfaceFunctions, addContact),
       S(QelUserRosterInterfaceFunctions, removeContact), S(QelUserRosterInterfaceFunctions, findContact),
       S(QelUserRosterInterfaceFunctions, fetchContact), S(QelUserRosterInterfaceFunctions, updatePresence),
       S(QelUserRosterInterfaceFunctions, allowSubscriber), S(QelUserRosterInterfaceFunctions, blockSubscriber)},
      sizeof(QelUserRosterInterfaceFunctions));
  ExpectSlotsInOrder(
      {S(QelUserSearchInterfaceFunctions, getFields), S(QelUserSearchInterfaceFunctions, sendRequest),
       S(QelUserSearchInterfaceFunctions, getFieldsAdvanced), S(QelUserSearchInterfaceFunctions, sendRequestAdvanced)},
      sizeof(QelUserSearchInterfaceFunctions));
  ExpectSlotsInOrder(
      {S(QelUserLoginListenerFunctions, loginCompleted), S(QelUserLoginListenerFunctions, logoutCompleted),
       S(QelUserLoginListenerFunctions, tokenReceived), S(QelUserLoginListenerFunctions, connectionWatchdogExpired),
       S(QelUserLoginListenerFunctions, connectionStatusChanged)},
      sizeof(QelUserLoginListenerFunctions));
  ExpectSlotsInOrder(
      {S(QelUserRosterListenerFunctions, rosterReceived), S(QelUserRosterListenerFunctions, contactUpdated),
       S(QelUserRosterListenerFunctions, contactRemoved), S(QelUserRosterListenerFunctions, reserved3),
       S(QelUserRosterListenerFunctions, reserved4)},
      sizeof(QelUserRosterListenerFunctions));
  ExpectSlotsInOrder(
      {S(QelUserChatListenerFunctions, messageReceived), S(QelUserChatListenerFunctions, receiptReceived)},
      sizeof(QelUserChatListenerFunctions));
#undef S
}

// The count block and the table where the other side looks: count first for
// the user interface, table first for the roster and search ones.
TEST(ConferenceSignalingTablesTest, ObjectsHoldCountAndTableWhereTheOtherSideLooks) {
  EXPECT_EQ(offsetof(QelUserSignalingInterface, refCount), 0u);
  EXPECT_EQ(offsetof(QelUserSignalingInterface, functions), kTablesWord);
  EXPECT_EQ(offsetof(QelUserLoginInterface, functions), kTablesWord);
  EXPECT_EQ(offsetof(QelUserRosterInterface, functions), 0u);
  EXPECT_EQ(offsetof(QelUserRosterInterface, refCount), kTablesWord);
  EXPECT_EQ(offsetof(QelUserSearchInterface, functions), 0u);
  EXPECT_EQ(offsetof(QelUserSearchInterface, refCount), kTablesWord);
  EXPECT_EQ(offsetof(QelRoomSignalingInterface, refCount), 0u);
  EXPECT_EQ(offsetof(QelRoomSignalingInterface, functions), kTablesWord);
}

TEST(ConferenceSignalingTablesTest, RoomInterfaceSlotsSitAtTheirNumbers) {
#define S(member) QEL_TABLES_SLOT(QelRoomSignalingInterfaceFunctions, member)
  ExpectSlotsInOrder({S(start),
                      S(enter),
                      S(leave),
                      S(stop),
                      S(getId),
                      S(getName),
                      S(invite),
                      S(inviteN),
                      S(reject),
                      S(sendPresence),
                      S(setSubject),
                      S(sendMessage),
                      S(acknowledgeMessage),
                      S(sendTypingIndication),
                      S(acquireMediaRoute),
                      S(enableMedia),
                      S(disableMedia),
                      S(getConferenceProperties),
                      S(updateLocalDescription),
                      S(showRemoteSource),
                      S(hideRemoteSource),
                      S(showRemoteSourceAuto),
                      S(setMaxAudioSources),
                      S(show),
                      S(setting24),
                      S(setting25),
                      S(setting26),
                      S(changeParticipantList),
                      S(controlCamera),
                      S(setDisplayName),
                      S(setProperties),
                      S(sendMediaState),
                      S(setRoomProperties),
                      S(getRoomProperties),
                      S(setClearances),
                      S(getUsersByClearance),
                      S(boot),
                      S(getHistory),
                      S(getMessageCursor),
                      S(isHistoryAvailable),
                      S(supportsReceipts),
                      S(supportsMessageCursor),
                      S(setFavorite),
                      S(deleteRoom)},
                     sizeof(QelRoomSignalingInterfaceFunctions));
#undef S
}

TEST(ConferenceSignalingTablesTest, RoomListenerSlotsSitAtTheirNumbers) {
#define S(member) QEL_TABLES_SLOT(QelRoomListenerFunctions, member)
  ExpectSlotsInOrder({S(created),
                      S(enterResult),
                      S(left),
                      S(exited),
                      S(participantsChanged),
                      S(participantStateChanged),
                      S(subjectChanged),
                      S(messageReceived),
                      S(messageAcknowledged),
                      S(typingIndication),
                      S(selectedParticipantsChanged),
                      S(membershipAlive),
                      S(descriptionRequested),
                      S(remoteDescription),
                      S(mediaRouteAcquired),
                      S(mediaEnabled),
                      S(mediaEnableFailed),
                      S(mediaDisabled),
                      S(sourcesChanged),
                      S(showLocalSource),
                      S(hideLocalSource),
                      S(reserved21),
                      S(sessionAlive),
                      S(sessionWatchdogDuration),
                      S(favoriteResult),
                      S(deleteResult),
                      S(roomPropertiesChanged)},
                     sizeof(QelRoomListenerFunctions));
#undef S
}

TEST(ConferenceSignalingTablesTest, SourceTablesSlotsSitAtTheirNumbers) {
#define S(table, member) QEL_TABLES_SLOT(table, member)
  ExpectSlotsInOrder(
      {S(QelLocalSourceListenerFunctions, nextSourceNumber), S(QelLocalSourceListenerFunctions, sourceStarted),
       S(QelLocalSourceListenerFunctions, sourceStopped), S(QelLocalSourceListenerFunctions, sourceChanged),
       S(QelLocalSourceListenerFunctions, chooseCodec)},
      sizeof(QelLocalSourceListenerFunctions));
  ExpectSlotsInOrder({S(QelRemoteSourceOwnerFunctions, show), S(QelRemoteSourceOwnerFunctions, showAuto),
                      S(QelRemoteSourceOwnerFunctions, hide), S(QelRemoteSourceOwnerFunctions, controlCamera),
                      S(QelRemoteSourceOwnerFunctions, sourceDestroyed)},
                     sizeof(QelRemoteSourceOwnerFunctions));
#undef S
}

}  // namespace
