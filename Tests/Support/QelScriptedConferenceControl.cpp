#include "Support/QelScriptedConferenceControl.h"

#include "Os/QelRefCount.h"
#include "Os/QelString.h"

#include <cstddef>

namespace qel::test {

struct ScriptedConferenceControlSlots {
  static ScriptedConferenceControl* Of(QelConferenceControlSession* s) {
    return reinterpret_cast<ScriptedConferenceControl::Front*>(s)->owner;
  }
  static QelBool Join(QelConferenceControlSession* s, QelConferenceSessionListener* listener) {
    ScriptedConferenceControl* self = Of(s);
    self->Record("join");
    std::lock_guard<std::mutex> hold(self->lock_);
    self->listener_ = listener;
    return self->join_;
  }
  static QelBool Leave(QelConferenceControlSession* s) {
    ScriptedConferenceControl* self = Of(s);
    self->Record("leave");
    std::lock_guard<std::mutex> hold(self->lock_);
    return self->leave_;
  }
  static void Close(QelConferenceControlSession* s) {
    ScriptedConferenceControl* self = Of(s);
    self->Record("close");
    std::lock_guard<std::mutex> hold(self->lock_);
    self->listener_ = nullptr;
  }
  static QelBool Show(QelConferenceControlSession* s, const QelSourceDescription* source, const QelShowParameters*) {
    Of(s)->Record(std::string("show ") + QelStringCStr(&source->id));
    return true;
  }
  static QelBool ShowAuto(QelConferenceControlSession* s, const QelSourceDescription* source) {
    Of(s)->Record(std::string("showAuto ") + QelStringCStr(&source->id));
    return true;
  }
  static QelBool Hide(QelConferenceControlSession* s, const QelSourceDescription* source) {
    Of(s)->Record(std::string("hide ") + QelStringCStr(&source->id));
    return true;
  }
  static QelBool RequestWithResult(QelConferenceControlSession* s, QelInt value) {
    Of(s)->Record("requestWithResult " + std::to_string(value));
    return true;
  }
  static QelBool Control(QelConferenceControlSession* s, QelInt, QelInt, QelInt, QelInt, QelInt, QelInt) {
    Of(s)->Record("control");
    return true;
  }
  static void SetSelectionMode(QelConferenceControlSession* s, QelInt mode) {
    Of(s)->Record("setSelectionMode " + std::to_string(mode));
  }
  static void Request(QelConferenceControlSession* s, QelInt value) {
    Of(s)->Record("request " + std::to_string(value));
  }
  static QelBool Select(QelConferenceControlSession* s, const QelVector_QelString*, const QelVector_QelString*) {
    Of(s)->Record("select");
    return true;
  }
  static QelBool SendMessage(QelConferenceControlSession* s, QelInt, const QelString*, QelInt, const char*, QelSizeT) {
    Of(s)->Record("sendMessage");
    return true;
  }
  static void Reserved(QelConferenceControlSession*) {}
  static void SetMode(QelConferenceControlSession* s, QelInt mode) { Of(s)->Record("setMode " + std::to_string(mode)); }
  static void SendMediaState(QelConferenceControlSession* s, const QelMediaState*) { Of(s)->Record("mediaState"); }

  static constexpr QelConferenceControlSessionFunctions kFunctions = {
      Join,    Leave,  Close,       Show,     ShowAuto, Hide,           RequestWithResult, Control, SetSelectionMode,
      Request, Select, SendMessage, Reserved, SetMode,  SendMediaState,
  };
};

namespace {

struct ScriptedControlCount {
  QelRefCount count;
};

}  // namespace

ScriptedConferenceControl::ScriptedConferenceControl()
    : count_(&(new ScriptedControlCount{})->count),
      front_{{count_, &ScriptedConferenceControlSlots::kFunctions}, this} {
  QelRefCountConstruct(count_, [](QelRefCount* count) { delete reinterpret_cast<ScriptedControlCount*>(count); });
}

ScriptedConferenceControl::~ScriptedConferenceControl() { QelRefCountDecrement(count_); }

QelConferenceControlSession* ScriptedConferenceControl::Take() {
  QelRefCountIncrement(count_);
  return &front_.session;
}

QelConferenceSessionListener* ScriptedConferenceControl::Listener() const {
  std::lock_guard<std::mutex> hold(lock_);
  return listener_;
}

void ScriptedConferenceControl::SetAnswers(bool join, bool leave) {
  std::lock_guard<std::mutex> hold(lock_);
  join_ = join;
  leave_ = leave;
}

std::vector<std::string> ScriptedConferenceControl::Calls() const {
  std::lock_guard<std::mutex> hold(lock_);
  return calls_;
}

int ScriptedConferenceControl::Holders() const { return static_cast<int>(count_->count) - 1; }

void ScriptedConferenceControl::Record(const std::string& call) {
  std::lock_guard<std::mutex> hold(lock_);
  calls_.push_back(call);
}

}  // namespace qel::test
