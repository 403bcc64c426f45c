// A scripted signalling technology behind the user and room signalling
// interfaces, for the conference objects' tests. Users of one
// ScriptedConference meet in its rooms by id (a room asked for without one
// gets a new name from the conference): entering a room reports the
// entry and every other member as a participant (and the newcomer to them),
// enabling media reports media enabled and exchanges the members' conference
// information (the sources each user was given), disabling clears it,
// leaving removes the member. Subjects, chat messages, receipts and typing
// reach the other members (the subject every member) and the room keeps a
// history of its messages; favourite and delete requests succeed at once. Log-in, roster and search answer as scripted.
// A media request's local description is the member's media route: each
// member with media gets the other members' descriptions as remote ones, so
// their media sessions connect to each other directly. Source ids are
// decimal SSRCs. Notifications are raised on the calling thread with no lock
// of the double held: the room may call back into the double, for itself or
// another room, from inside a report. As a technology's own thread does, the
// double raises one membership's reports one at a time, in order: a thread
// about to raise to a membership another thread is raising to waits until
// that report returned (a report raised from inside a report of the same
// thread goes on at once). A room's stop waits the same way, so after the
// stop returns nothing more is raised for it.
#pragma once

#include "Client/Conference/QelRoomSignalingInterface.h"
#include "Client/Conference/QelUserSignalingInterface.h"
#include "Client/Model/QelMediaReflector.h"
#include "Session/QelSessionDescription.h"
#include "Support/QelScriptedCall.h"
#include "Utils/QelSourceType.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qel::test {

class ScriptedRoom;
class ScriptedUser;

class ScriptedConference {
 public:
  ScriptedConference() = default;
  ScriptedConference(const ScriptedConference&) = delete;
  ScriptedConference& operator=(const ScriptedConference&) = delete;

  // The members of a room, by user address, in order of entry.
  std::vector<std::string> Members(const std::string& roomId) const;
  // The calls placed between this conference's users, in order: the
  // caller's end goes to the caller's client user, the callee's end reaches
  // the callee's incoming-call listener when the caller initiates.
  ScriptedCallPair* Call(std::size_t index) const;
  // Reports changed room properties to every member of the room, on the
  // calling thread, as a room service does when an owner changes them.
  void ChangeRoomProperties(const std::string& roomId, const QelRoomProperties* properties);
  // Forgets the room's chat, for long runs that pass through many rooms.
  void ForgetChat(const std::string& roomId);
  // The room properties a room was asked for with when it was made (as
  // "member=value" words, see the user's "createRoom" call); empty for a
  // room made without any or never made.
  std::string CreatedWith(const std::string& roomId) const;

  // What a member did, for a link that carries it to the conferences of
  // other processes (QelScriptedBrokerLink.h).
  struct News {
    enum Kind { kEntered, kLeft, kMediaOn, kRouteChanged, kMediaOff, kChat, kSubject, kTyping };
    Kind kind;
    ScriptedRoom* room;
    std::string text;  // the message, the subject or the typing state in decimal
  };
  // Runs on the member's thread after the members here were told, with no
  // lock of the double held.
  void SetObserver(std::function<void(const News&)> observer);
  // Every member of every room, each with a reference taken.
  std::vector<ScriptedRoom*> AllMembers() const;

 private:
  friend class ScriptedRoom;
  friend class ScriptedUser;
  friend struct ScriptedRoomSlots;
  friend struct ScriptedUserSlots;
  // The caller's end with the caller's reference; null for an unknown peer.
  QelCallSignalingInterface* PlaceCall(const std::string& caller, const std::string& peer);
  // Each returns the members to tell, with a reference taken on each.
  std::vector<ScriptedRoom*> Join(ScriptedRoom* room);
  std::vector<ScriptedRoom*> Leave(ScriptedRoom* room);
  std::vector<ScriptedRoom*> Others(ScriptedRoom* room);
  // The room's chat: a posted message takes the next id; the history is
  // every message posted in the room, oldest first.
  struct ChatLine {
    std::uint64_t id;
    std::string sender;
    std::string body;
  };
  std::uint64_t Post(const std::string& roomId, const std::string& sender, const std::string& body);
  // A name no room of this conference has had, for a room asked for
  // without one; the creator's address in it keeps names of linked
  // conferences apart.
  std::string NewRoomName(const std::string& creator);
  void KeepCreatedWith(const std::string& roomId, std::string properties);
  std::vector<ChatLine> History(const std::string& roomId) const;

  mutable std::mutex lock_;
  std::map<std::string, std::vector<ChatLine>> chat_;
  std::uint64_t nextMessageId_ = 1;
  std::uint64_t nextRoomName_ = 1;
  std::map<std::string, std::string> createdWith_;
  std::map<std::string, std::vector<ScriptedRoom*>> rooms_;
  std::map<std::string, ScriptedUser*> users_;
  std::vector<std::unique_ptr<ScriptedCallPair>> calls_;
  std::function<void(const News&)> observer_;

  void Tell(News::Kind kind, ScriptedRoom* room, std::string text = {}) const;
};

class ScriptedUser {
 public:
  ScriptedUser(ScriptedConference* conference, std::string address);
  ~ScriptedUser();
  ScriptedUser(const ScriptedUser&) = delete;
  ScriptedUser& operator=(const ScriptedUser&) = delete;

  // The interface a client user binds; the double keeps its own reference
  // until it goes.
  QelUserSignalingInterface* Interface() { return &front_.user; }
  const std::string& Address() const { return address_; }
  // Lets the double's own reference on the interface go now, as the creator
  // of a real service does when it releases it; the interface then lives as
  // long as others hold it, and the destructor leaves that reference alone.
  void DropOwnReference();

  // What starting the log-in answers (0 unless set) and, when it started,
  // the result the log-in then reports (0 unless set).
  void SetLoginStart(QelInt result) { loginStart_ = result; }
  void SetLoginOutcome(QelInt result) { loginOutcome_ = result; }
  // Whether the log-in reports its connection as secure (it does unless told).
  void SetConnectionSecure(bool secure) { secure_ = secure; }
  // What starting the log-out answers (0: the end is reported at once).
  void SetLogoutStart(QelInt result) { logoutStart_ = result; }
  // The sources this user shows in its rooms' conference information.
  void SetSources(std::vector<std::pair<std::string, QelSourceType>> sources);
  std::vector<std::pair<std::string, QelSourceType>> Sources() const;
  // The conference's property list this user's rooms answer (name, value);
  // until it is set the rooms offer none.
  void SetConferenceProperties(std::vector<std::pair<std::string, std::string>> properties);
  bool ConferenceProperties(std::vector<std::pair<std::string, std::string>>* properties) const;

  // The reflector (with its connection settings) that a route acquisition
  // of this user's rooms reports; none until set.
  void SetMediaReflector(const QelMediaReflector* reflector);
  // Runs `raise` with the reflector set, or null.
  void WithMediaReflector(const std::function<void(const QelMediaReflector*)>& raise) const;

  // Completes the last contact fetch with a technology result.
  void CompleteContactFetch(QelInt result);
  // Completes every room-property request of this user's rooms with a
  // technology code (a get answers `properties`, none unless given).
  void CompletePropertyRequests(QelInt code, const QelRoomProperties* properties = nullptr);
  void AddPropertyRequest(std::function<void(QelInt, const QelRoomProperties*)> complete);
  // While set, rooms this user starts keep their creation report until
  // CompleteCreations, as a technology still asking its server does.
  void SetCreationsDeferred(bool deferred);
  // Reports the creation of every room kept so far with a technology result.
  void CompleteCreations(QelInt result);
  // Reports an invitation into `roomId` from `inviter`.
  void Invite(const std::string& roomId, const std::string& inviter);

  // Every operation called, as "slot-name argument...", in order.
  std::vector<std::string> Calls() const;
  void Record(const std::string& call);

  // The services of kind 0 (user search), 1 (conference, room search) or 2
  // that the technology answers with; none until set.
  void SetServices(QelInt kind, std::vector<std::string> names);
  // The basic search form of every service of `kind`: (field name, field
  // type) pairs.
  void SetServiceFields(QelInt kind, std::vector<std::pair<std::string, QelInt>> fields);
  // Reports the services of `kind` as added to every services-changed
  // listener, on the calling thread.
  void AnnounceServices(QelInt kind);
  // Reports one service with the administration feature as added (or
  // removed) to every services-changed listener, on the calling thread.
  void AnnounceAdminComponent(const std::string& name, bool added);
  // Runs on each user (room) search the technology accepts, on the calling
  // thread; it may answer through the request's callback at once or keep
  // the request. Searches are refused while unset.
  void SetUserSearchAnswer(std::function<void(const QelUserSearchRequest*)> answer);
  void SetRoomSearchAnswer(std::function<void(const QelRoomSearchRequest*)> answer);

  // The listeners the client user installed (null when unbound).
  QelUserLoginListener* LoginListener() const { return loginListener_; }
  QelUserRosterListener* RosterListener() const { return rosterListener_; }

  ScriptedConference* Conference() const { return conference_; }

 private:
  struct Front {
    QelUserSignalingInterface user;
    QelUserLoginInterface login;
    QelUserRosterInterface roster;
    QelUserSearchInterface search;
    ScriptedUser* owner;
  };
  friend struct ScriptedUserSlots;
  friend struct ScriptedRoomSlots;
  friend class ScriptedConference;

  // Keeps the room's creation report (with a reference) when creations are
  // deferred; false when it is to be reported now.
  bool DeferCreation(ScriptedRoom* room);
  // Appends the services of `kind`; false when none were set.
  bool AppendServices(QelInt kind, QelVector_QelSearchService* services) const;

  ScriptedConference* conference_;
  std::string address_;
  QelRefCount* userCount_;
  bool ownReferenceDropped_ = false;
  QelRefCount* rosterCount_;
  QelRefCount* searchCount_;
  Front front_;
  mutable std::mutex lock_;
  std::vector<std::string> calls_;
  std::vector<std::pair<std::string, QelSourceType>> sources_;
  std::vector<std::pair<std::string, std::string>> conferenceProperties_;
  std::shared_ptr<QelMediaReflector> reflector_;
  bool hasConferenceProperties_ = false;
  QelInt loginStart_ = 0;
  QelInt loginOutcome_ = 0;
  std::atomic<bool> secure_{true};
  QelInt logoutStart_ = 0;
  QelUserLoginListener* loginListener_ = nullptr;
  QelUserRosterListener* rosterListener_ = nullptr;
  QelUserRoomInvitationListener* invitationListener_ = nullptr;
  QelUserIncomingCallListener* incomingCallListener_ = nullptr;
  std::vector<std::function<void(QelInt, const QelRoomProperties*)>> propertyRequests_;
  bool creationsDeferred_ = false;
  std::vector<ScriptedRoom*> deferredCreations_;  // one reference each
  QelUserContactCompletion fetchCompletion_ = nullptr;
  std::map<QelInt, std::vector<std::string>> services_;
  std::map<QelInt, std::vector<std::pair<std::string, QelInt>>> serviceFields_;
  std::vector<std::pair<QelUserServicesChangedFunction, void*>> servicesListeners_;
  std::function<void(const QelUserSearchRequest*)> userSearchAnswer_;
  std::function<void(const QelRoomSearchRequest*)> roomSearchAnswer_;
  void* fetchContext_ = nullptr;
};

// One membership of one user in one room; counted like a technology's room
// object (freed with its last reference).
class ScriptedRoom {
 public:
  ScriptedRoom(ScriptedUser* user, std::string roomId);

  QelRoomSignalingInterface* Interface() { return &front_.room; }
  const std::string& RoomId() const { return roomId_; }
  ScriptedUser* User() const { return user_; }
  void Retain();
  void Release();
  bool HasMedia() const { return media_; }
  // A copy of the member's media route (its last local description) into
  // `route`, not constructed yet; false, with nothing constructed, when it
  // has none.
  bool CopyRoute(QelSessionDescription* route);

  // Raises a room listener slot by hand, the way the technology would; the
  // function receives the listener and this room's interface.
  template <class Raise>
  void RaiseNow(Raise raise) {
    QelRoomListener* listener = BeginRaise();
    if (listener == nullptr) return;
    raise(listener, &front_.room);
    EndRaise();
  }

 private:
  struct Front {
    QelRoomSignalingInterface room;
    ScriptedRoom* owner;
  };
  friend struct ScriptedRoomSlots;
  friend class ScriptedConference;
  ~ScriptedRoom();

  void Told(const std::vector<ScriptedRoom*>& others, bool mediaOnly, int what);
  // The listener, once no other thread raises to it, with this thread
  // marked as raising; null (and not marked) when none is installed.
  QelRoomListener* BeginRaise();
  void EndRaise();
  // Installs no listener and waits until no other thread raises to the old
  // one; the calling thread's own raise (a stop from inside a report) goes on.
  void StopRaising();

  ScriptedUser* user_;
  std::string roomId_;
  QelRefCount* count_;
  Front front_;
  QelString* id_;
  // Guards the fields below; never held while a listener runs.
  std::mutex lock_;
  std::condition_variable raised_;
  std::thread::id raiser_;  // the thread raising to the listener, if any
  int raiseDepth_ = 0;      // its reports under way, one inside the other
  QelRoomListener* listener_ = nullptr;
  bool member_ = false;
  std::atomic<bool> media_ = false;         // read without the lock by other rooms
  QelSessionDescription* local_ = nullptr;  // the last local description
};

}  // namespace qel::test
