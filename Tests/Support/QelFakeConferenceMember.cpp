#include "Support/QelFakeConferenceMember.h"

#include "Os/QelRefCount.h"

#include <algorithm>

namespace qel::test {

struct FakeConferenceMember::Slots {
  static FakeConferenceMember* Of(QelXmppConferenceMember* member) { return reinterpret_cast<Front*>(member)->owner; }
  static void Destroy(QelRefCount* count) { delete reinterpret_cast<Counted*>(count)->owner; }
  static QelBool Start(QelXmppConferenceMember* member, QelXmppConferenceMemberListener* listener) {
    FakeConferenceMember* self = Of(member);
    {
      std::lock_guard<std::mutex> hold(self->lock_);
      self->listener_ = listener;
    }
    self->Note("start");
    return true;
  }
  static QelBool Leave(QelXmppConferenceMember* member) {
    Of(member)->Note("leave");
    return true;
  }
  static void Stop(QelXmppConferenceMember* member) {
    FakeConferenceMember* self = Of(member);
    {
      std::lock_guard<std::mutex> hold(self->lock_);
      self->listener_ = nullptr;
    }
    self->Note("stop");
  }
  static void SetName(QelXmppConferenceMember* member, const char* name) {
    Of(member)->Note(std::string("setName:") + (name != nullptr ? name : ""));
  }
  static void SetValue(QelXmppConferenceMember* member, QelInt value) {
    Of(member)->Note("setValue:" + std::to_string(value));
  }
  static QelBool SetMediaState(QelXmppConferenceMember* member, const QelMediaState*) {
    Of(member)->Note("setMediaState");
    return true;
  }
  static QelBool ShowSource(QelXmppConferenceMember* member, const QelSourceDescription*, const QelShowParameters*) {
    Of(member)->Note("showSource");
    return true;
  }
  static QelBool HideSource(QelXmppConferenceMember* member, const QelSourceDescription*) {
    Of(member)->Note("hideSource");
    return true;
  }
  static QelBool ShowSourceAuto(QelXmppConferenceMember* member, const QelSourceDescription*) {
    Of(member)->Note("showSourceAuto");
    return true;
  }
  static QelBool SetMaxAudioSources(QelXmppConferenceMember* member, QelUint count) {
    Of(member)->Note("setMaxAudioSources:" + std::to_string(count));
    return true;
  }
  static QelBool Show(QelXmppConferenceMember* member, const QelRoomShowTarget*, QelBool, QelBool,
                      const QelShowParameters*, QelInt, QelInt) {
    Of(member)->Note("show");
    return true;
  }
  static void SetMode(QelXmppConferenceMember* member, QelInt mode) {
    Of(member)->Note("setMode:" + std::to_string(mode));
  }
  static void SetFlag(QelXmppConferenceMember* member, QelInt flag) {
    Of(member)->Note("setFlag:" + std::to_string(flag));
  }
  static void SetSourceLists(QelXmppConferenceMember* member, const QelVector_QelString*, const QelVector_QelString*) {
    Of(member)->Note("setSourceLists");
  }
  static constexpr QelXmppConferenceMemberFunctions kFunctions = {
      Start,         Leave,      Stop,       SetName,        SetValue,
      SetMediaState, ShowSource, HideSource, ShowSourceAuto, SetMaxAudioSources,
      Show,          SetMode,    SetFlag,    SetSourceLists};
};

FakeConferenceMember::FakeConferenceMember() {
  front_.member.refCount = &count_.count;
  front_.member.functions = &Slots::kFunctions;
  front_.owner = this;
  count_.owner = this;
  QelRefCountConstruct(&count_.count, &Slots::Destroy);
  count_.count.count = 1;
}

FakeConferenceMember* FakeConferenceMember::Create() { return new FakeConferenceMember(); }

std::vector<std::string> FakeConferenceMember::Calls() const {
  std::lock_guard<std::mutex> hold(lock_);
  return calls_;
}

bool FakeConferenceMember::Has(const std::string& call) const {
  const std::vector<std::string> calls = Calls();
  return std::find(calls.begin(), calls.end(), call) != calls.end();
}

void FakeConferenceMember::Raise(const std::function<void(QelXmppConferenceMemberListener*)>& raise) {
  QelXmppConferenceMemberListener* listener;
  {
    std::lock_guard<std::mutex> hold(lock_);
    listener = listener_;
  }
  if (listener != nullptr) raise(listener);
}

void FakeConferenceMember::Note(const std::string& call) {
  std::lock_guard<std::mutex> hold(lock_);
  calls_.push_back(call);
}

}  // namespace qel::test
