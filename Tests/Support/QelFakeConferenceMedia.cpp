#include "Support/QelFakeConferenceMedia.h"

#include "Client/Conference/QelRemoteParticipant.h"

#include <cstddef>
#include <type_traits>

namespace qel::test {

struct FakeConferenceMediaSlots {
  static FakeConferenceMedia* Of(QelConferenceMedia* media) {
    static_assert(std::is_standard_layout_v<FakeConferenceMedia::Front>);
    return reinterpret_cast<FakeConferenceMedia::Front*>(media)->owner;
  }

  static QelBool Register(QelConferenceMedia* media, const QelSourceDescription* description,
                          QelRemoteSource* registration, const char*) {
    FakeConferenceMedia* self = Of(media);
    std::lock_guard<std::mutex> hold(self->lock_);
    if (self->refused_.count(description->type) != 0) return false;
    self->registered_.push_back({QelStringCStr(&description->id), registration});
    self->history_.push_back("+" + self->registered_.back().id);
    return true;
  }

  // The registration goes back outside the lock: releasing it may destroy
  // the source, whose owner may call in again.
  static void Unregister(QelConferenceMedia* media, const QelSourceDescription* description) {
    FakeConferenceMedia* self = Of(media);
    QelRemoteSource* registration = nullptr;
    {
      std::lock_guard<std::mutex> hold(self->lock_);
      const std::string id = QelStringCStr(&description->id);
      for (auto it = self->registered_.begin(); it != self->registered_.end(); ++it) {
        if (it->id != id) continue;
        registration = it->registration;
        self->registered_.erase(it);
        self->history_.push_back("-" + id);
        break;
      }
    }
    if (registration != nullptr) QelRemoteSourceReleaseRegistration(registration);
  }

  static constexpr QelConferenceMediaFunctions kFunctions = {Register, Unregister};
};

FakeConferenceMedia::FakeConferenceMedia() : front_{{&FakeConferenceMediaSlots::kFunctions}, this} {}

FakeConferenceMedia::~FakeConferenceMedia() {
  std::vector<Entry> left;
  {
    std::lock_guard<std::mutex> hold(lock_);
    left.swap(registered_);
  }
  for (Entry& entry : left) QelRemoteSourceReleaseRegistration(entry.registration);
}

void FakeConferenceMedia::RefuseType(QelSourceType type) {
  std::lock_guard<std::mutex> hold(lock_);
  refused_.insert(type);
}

std::vector<std::string> FakeConferenceMedia::Registered() const {
  std::lock_guard<std::mutex> hold(lock_);
  std::vector<std::string> ids;
  for (const Entry& entry : registered_) ids.push_back(entry.id);
  return ids;
}

std::vector<std::string> FakeConferenceMedia::History() const {
  std::lock_guard<std::mutex> hold(lock_);
  return history_;
}

}  // namespace qel::test
