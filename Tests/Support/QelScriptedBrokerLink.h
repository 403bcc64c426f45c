// Joins a scripted conference to a broker (QelScriptedBroker.h), so that
// the users of scripted conferences in several processes meet in rooms of
// the same id as the users of one conference do. The link tells the other
// processes what its conference's own members do (enter, leave, media on
// with their route, route changes, media off, chat, subjects, typing); each
// member of another process takes part here as a stand-in user and room of
// the conference, driven through the room interface, so the members here
// hear it exactly as they hear a member of this process. Media routes
// travel as capabilities documents; their addresses are read back on the
// transport the link is given. Whatever a stand-in hears is dropped: the
// process it stands for hears it from its own members' link.
//
// A link that connects announces its members and asks the others to
// announce theirs; repeated announcements change nothing.
#pragma once

#include "Net/QelTransportManager.h"
#include "Support/QelRecordingConferenceListeners.h"
#include "Support/QelScriptedSignaling.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>

namespace qel::test {

class ScriptedBrokerLink {
 public:
  // Connects to the broker listening on `path`; Connected() says whether
  // that worked. `transport` is the process's UDP transport; without one
  // (pages that only meet and chat, possibly before or after the client
  // library runs) no route is carried: members get media without one.
  ScriptedBrokerLink(ScriptedConference* conference, const std::string& path, QelTransport* transport);
  // The members here leave the other processes' rooms and the stand-ins
  // leave the rooms here, as when the process goes.
  ~ScriptedBrokerLink();
  ScriptedBrokerLink(const ScriptedBrokerLink&) = delete;
  ScriptedBrokerLink& operator=(const ScriptedBrokerLink&) = delete;

  bool Connected() const { return socket_ >= 0; }

 private:
  struct StandIn {
    std::unique_ptr<ScriptedUser> user;
    ScriptedRoom* room = nullptr;  // while it is a member
    std::unique_ptr<RecordingRoomListeners> listener;
    bool media = false;
    std::string route;  // the last route handed in, as written
  };

  void Observe(const ScriptedConference::News& news);
  void Announce(ScriptedRoom* member);
  void Send(const std::string& kind, const ScriptedRoom* member, const std::string& rest);
  void Run();
  void Apply(const std::string& payload);
  StandIn& StandInFor(const std::string& roomId, const std::string& address);
  bool IsStandIn(const ScriptedUser* user) const;

  ScriptedConference* conference_;
  QelTransport* transport_;
  QelTransportManager transports_{};
  bool transportRegistered_ = false;
  bool routesCarried_ = false;
  int socket_ = -1;
  std::mutex sendLock_;
  mutable std::mutex standInLock_;
  std::set<const ScriptedUser*> standInUsers_;  // under standInLock_
  // By (room id, address); the reading thread's alone until it ends.
  std::map<std::pair<std::string, std::string>, StandIn> standIns_;
  std::thread reader_;
};

}  // namespace qel::test
