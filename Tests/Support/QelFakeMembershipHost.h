// The XMPP service as a room membership sees it: a registry of memberships by
// room address (one reference each), one room service with settable features,
// contacts by bare address, and a log of what the membership asked for.
#pragma once

#include "Protocol/QelProps.h"
#include "Xmpp/QelXmppRoomMembership.h"

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace qel::test {

class FakeMembershipHost {
 public:
  explicit FakeMembershipHost(const std::string& mucService);
  ~FakeMembershipHost();
  FakeMembershipHost(const FakeMembershipHost&) = delete;
  FakeMembershipHost& operator=(const FakeMembershipHost&) = delete;

  const QelXmppMembershipHost* Host() const { return &host_; }
  void SetFeature(QelXmppMucFeature feature, bool present);
  // Where the memberships' Jingle sessions and conference members come from
  // (none unless set); each answer carries one reference for the membership.
  void SetJingleSessions(std::function<QelCallSignalingInterface*(const std::string& to)> make) {
    makeSession_ = std::move(make);
  }
  void SetConferenceMembers(std::function<QelXmppConferenceMember*(const std::string& conferenceId)> make) {
    makeMember_ = std::move(make);
  }
  // The service's own component properties (none unless set); shared.
  void SetComponentProperties(const QelComponentProperties* properties);
  // The manager the memberships' ping timers run on (none unless set).
  void SetTimerManager(QelTimerManager* timers) { timers_ = timers; }
  // A contact known by bare address, and the full address of its resource.
  void AddContact(const std::string& bare, const std::string& resource);
  // "register:ROOM", "unregister:ROOM", "invited:ROOM:INVITER:REASON".
  std::vector<std::string> Log() const;
  bool Has(const std::string& entry) const;
  // The membership registered under a room address; null when none.
  QelXmppMembership* Registered(const std::string& roomAddress) const;
  // Drops every registration with its reference (as a stopping service
  // does) and the component properties.
  void ReleaseAll();
  // What the memberships' host references count: added minus released.
  int References() const;

 private:
  struct Slots;
  void Note(const std::string& entry);

  QelXmppMembershipHost host_;
  std::string mucService_;
  mutable std::mutex lock_;
  std::set<QelXmppMucFeature> features_;
  std::map<std::string, std::string> contacts_;
  std::map<std::string, QelXmppMembership*> registry_;
  std::vector<std::string> log_;
  int references_ = 0;
  QelTimerManager* timers_ = nullptr;
  QelComponentProperties properties_{};
  bool hasProperties_ = false;
  std::function<QelCallSignalingInterface*(const std::string&)> makeSession_;
  std::function<QelXmppConferenceMember*(const std::string&)> makeMember_;
};

}  // namespace qel::test
