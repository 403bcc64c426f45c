#include "Support/QelFakeMembershipHost.h"

#include "Client/Model/QelContact.h"
#include "Client/Model/QelRoomProperties.h"
#include "Os/QelString.h"
#include "Protocol/QelProps.h"

#include <algorithm>

namespace qel::test {

struct FakeMembershipHost::Slots {
  static FakeMembershipHost* Of(void* host) { return static_cast<FakeMembershipHost*>(host); }
  static std::string Text(const QelString* text) { return text != nullptr ? QelStringCStr(text) : ""; }

  static void AddRef(void* host) {
    std::lock_guard<std::mutex> hold(Of(host)->lock_);
    ++Of(host)->references_;
  }
  static void Release(void* host) {
    std::lock_guard<std::mutex> hold(Of(host)->lock_);
    --Of(host)->references_;
  }
  static QelBool Register(void* host, const QelString* roomAddress, QelXmppMembership* membership) {
    FakeMembershipHost* h = Of(host);
    {
      std::lock_guard<std::mutex> hold(h->lock_);
      if (!h->registry_.emplace(Text(roomAddress), membership).second) return false;
    }
    QelXmppMembershipAddReference(membership);
    h->Note("register:" + Text(roomAddress));
    return true;
  }
  static void Unregister(void* host, const QelString* roomAddress, QelXmppMembership* membership) {
    FakeMembershipHost* h = Of(host);
    bool removed = false;
    {
      std::lock_guard<std::mutex> hold(h->lock_);
      auto found = h->registry_.find(Text(roomAddress));
      removed = found != h->registry_.end() && found->second == membership;
      if (removed) h->registry_.erase(found);
    }
    if (!removed) return;
    h->Note("unregister:" + Text(roomAddress));
    QelXmppMembershipRelease(membership);
  }
  static QelXmppMembership* Get(void* host, const char* roomAddress) {
    FakeMembershipHost* h = Of(host);
    QelXmppMembership* found = h->Registered(roomAddress);
    if (found != nullptr) QelXmppMembershipAddReference(found);
    return found;
  }
  static QelBool GetMucService(void* host, const char* wanted, QelString* out) {
    FakeMembershipHost* h = Of(host);
    if (wanted != nullptr && h->mucService_ != wanted) return false;
    QelStringAssignCStr(out, h->mucService_.c_str());
    return true;
  }
  static QelBool HasFeature(void* host, const QelString* service, QelXmppMucFeature feature) {
    FakeMembershipHost* h = Of(host);
    std::lock_guard<std::mutex> hold(h->lock_);
    return Text(service) == h->mucService_ && h->features_.count(feature) > 0;
  }
  static void RoomInvited(void* host, QelRoomSignalingInterface* room, const QelContact* inviter, const char* reason,
                          const QelRoomProperties*) {
    const QelString* id = QelRoomSignalingInterfaceGetIdFor(room);
    Of(host)->Note("invited:" + Text(id) + ":" + Text(&inviter->id) + ":" + (reason != nullptr ? reason : "(none)"));
  }
  static QelBool CopyContact(void* host, const QelString* bare, QelContact* out) {
    FakeMembershipHost* h = Of(host);
    std::lock_guard<std::mutex> hold(h->lock_);
    if (h->contacts_.count(Text(bare)) == 0) return false;
    QelStringAssign(&out->id, bare);
    return true;
  }
  static QelBool GetContactResource(void* host, const char* address, QelString* out) {
    FakeMembershipHost* h = Of(host);
    std::lock_guard<std::mutex> hold(h->lock_);
    auto found = h->contacts_.find(address);
    if (found == h->contacts_.end()) return false;
    QelStringAssignCStr(out, found->second.c_str());
    return true;
  }
  static void GetComponentProperties(void* host, QelComponentProperties* out) {
    FakeMembershipHost* self = Of(host);
    std::lock_guard<std::mutex> hold(self->lock_);
    if (self->hasProperties_) QelComponentPropertiesAssign(out, &self->properties_);
  }
  static QelTimerManager* GetTimerManager(void* host) { return Of(host)->timers_; }
  static QelCallSignalingInterface* CreateJingleSession(void* host, const QelString* to) {
    FakeMembershipHost* h = Of(host);
    return h->makeSession_ ? h->makeSession_(Text(to)) : nullptr;
  }
  static QelXmppConferenceMember* CreateConferenceMember(void* host, QelCallSignalingInterface*, const QelString*,
                                                         const QelString* conferenceId) {
    FakeMembershipHost* h = Of(host);
    return h->makeMember_ ? h->makeMember_(Text(conferenceId)) : nullptr;
  }
  // The room's id through its own table, as the service reads it.
  static const QelString* QelRoomSignalingInterfaceGetIdFor(QelRoomSignalingInterface* room) {
    return room->functions->getId(room);
  }

  static constexpr QelXmppMembershipHostFunctions kFunctions = {AddRef,
                                                                Release,
                                                                Register,
                                                                Unregister,
                                                                Get,
                                                                GetMucService,
                                                                HasFeature,
                                                                RoomInvited,
                                                                CopyContact,
                                                                GetContactResource,
                                                                GetComponentProperties,
                                                                GetTimerManager,
                                                                CreateJingleSession,
                                                                CreateConferenceMember};
};

FakeMembershipHost::FakeMembershipHost(const std::string& mucService) : mucService_(mucService) {
  host_.functions = &Slots::kFunctions;
  host_.object = this;
}

FakeMembershipHost::~FakeMembershipHost() { ReleaseAll(); }

void FakeMembershipHost::SetComponentProperties(const QelComponentProperties* properties) {
  std::lock_guard<std::mutex> hold(lock_);
  if (hasProperties_) QelComponentPropertiesDestruct(&properties_);
  hasProperties_ = QelComponentPropertiesConstructCopy(&properties_, properties) != nullptr;
}

void FakeMembershipHost::ReleaseAll() {
  std::map<std::string, QelXmppMembership*> left;
  {
    std::lock_guard<std::mutex> hold(lock_);
    left.swap(registry_);
    if (hasProperties_) QelComponentPropertiesDestruct(&properties_);
    hasProperties_ = false;
  }
  for (auto& [address, membership] : left) QelXmppMembershipRelease(membership);
}

void FakeMembershipHost::SetFeature(QelXmppMucFeature feature, bool present) {
  std::lock_guard<std::mutex> hold(lock_);
  if (present) {
    features_.insert(feature);
  } else {
    features_.erase(feature);
  }
}

void FakeMembershipHost::AddContact(const std::string& bare, const std::string& resource) {
  std::lock_guard<std::mutex> hold(lock_);
  contacts_[bare] = resource;
}

std::vector<std::string> FakeMembershipHost::Log() const {
  std::lock_guard<std::mutex> hold(lock_);
  return log_;
}

bool FakeMembershipHost::Has(const std::string& entry) const {
  const std::vector<std::string> log = Log();
  return std::find(log.begin(), log.end(), entry) != log.end();
}

QelXmppMembership* FakeMembershipHost::Registered(const std::string& roomAddress) const {
  std::lock_guard<std::mutex> hold(lock_);
  auto found = registry_.find(roomAddress);
  return found != registry_.end() ? found->second : nullptr;
}

int FakeMembershipHost::References() const {
  std::lock_guard<std::mutex> hold(lock_);
  return references_;
}

void FakeMembershipHost::Note(const std::string& entry) {
  std::lock_guard<std::mutex> hold(lock_);
  log_.push_back(entry);
}

}  // namespace qel::test
