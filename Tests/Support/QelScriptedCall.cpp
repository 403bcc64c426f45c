#include "Support/QelScriptedCall.h"

#include "Os/QelMallocAllocator.h"
#include "Os/QelRefCount.h"
#include "Os/QelString.h"
#include "Session/QelSessionDescription.h"
#include "Session/QelSessionProperty.h"
#include "Session/QelSessionReasons.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace qel::test {

namespace {

// Its own malloc allocator: the default one needs the client runtime, which
// the signalling-only tests do not start.
QelAllocator* ScriptedCallAllocator() {
  static QelAllocator allocator;
  static QelAllocator* constructed = QelMallocAllocatorConstruct(&allocator);
  return constructed;
}

std::atomic<int> scriptedCallNextId{1};

}  // namespace

// One end: the interface a call holds, with the count whose last release
// lets go of the line.
struct ScriptedCallEnd {
  QelRefCount count;  // first: the count block's address is the end's
  QelCallSignalingInterface front;
  std::shared_ptr<ScriptedCallLine> line;
  int side;
};

struct ScriptedCallLine {
  std::mutex lock;
  std::condition_variable raised;
  std::function<QelInt(QelCallSignalingInterface*)> incoming;
  bool initiateFails = false;
  bool messageRefused = false;
  std::string id;
  struct Side {
    ScriptedCallEnd* end = nullptr;
    std::string address;
    int state = 0;
    QelCallListener* listener = nullptr;
    QelSessionDescription local{};
    bool hasLocal = false;
    bool owesAnswer = false;    // the peer's update waits for our answer
    bool awaitsAnswer = false;  // our update waits for the peer's answer
    bool postponed = false;     // a description set while awaiting
    std::vector<std::thread::id> raising;
    std::vector<std::string> calls;
    std::function<void(QelSessionDescription*)> readFilter;
  } sides[2];

  ~ScriptedCallLine() {
    for (Side& s : sides) {
      if (s.hasLocal) QelSessionDescriptionDestruct(&s.local);
    }
  }

  // Raises a slot of side `i`'s listener outside the lock (held on entry
  // and on return).
  template <class Raise>
  void RaiseLocked(std::unique_lock<std::mutex>& hold, int i, Raise raise) {
    Side& s = sides[i];
    if (s.listener == nullptr) return;
    QelCallListener* listener = s.listener;
    s.raising.push_back(std::this_thread::get_id());
    hold.unlock();
    raise(listener, &s.end->front);
    hold.lock();
    s.raising.erase(std::find(s.raising.begin(), s.raising.end(), std::this_thread::get_id()));
    raised.notify_all();
  }

  // Sends side `i`'s description to the peer as an update.
  void SendUpdateLocked(std::unique_lock<std::mutex>& hold, int i) {
    sides[i].awaitsAnswer = true;
    sides[1 - i].owesAnswer = true;
    RaiseLocked(hold, 1 - i,
                [](QelCallListener* l, QelCallSignalingInterface* s) { l->functions->remoteUpdated(l, s, true); });
  }
};

namespace {

ScriptedCallEnd* ScriptedCallEndOf(QelCallSignalingInterface* s) {
  return reinterpret_cast<ScriptedCallEnd*>(reinterpret_cast<char*>(s) - offsetof(ScriptedCallEnd, front));
}

struct ScriptedCallSlots {
  struct Held {
    explicit Held(QelCallSignalingInterface* s)
        : end(ScriptedCallEndOf(s)), line(*end->line), i(end->side), hold(line.lock) {}
    ScriptedCallLine::Side& Self() { return line.sides[i]; }
    ScriptedCallLine::Side& Peer() { return line.sides[1 - i]; }
    void Record(const std::string& call) { Self().calls.push_back(call); }
    ScriptedCallEnd* end;
    ScriptedCallLine& line;
    int i;
    std::unique_lock<std::mutex> hold;
  };

  static QelBool GetId(QelCallSignalingInterface* s, QelString* id) {
    Held h(s);
    return QelStringAssignCStr(id, h.line.id.c_str()) != nullptr;
  }
  static void SetLocalCapabilities(QelCallSignalingInterface* s, const QelSessionDescription* description) {
    Held h(s);
    h.Record("setLocalCapabilities");
    ScriptedCallLine::Side& self = h.Self();
    // Kept in the double's own memory, so a test's allocator sees only its
    // calls' blocks.
    if (!self.hasLocal) QelSessionDescriptionConstruct(&self.local, ScriptedCallAllocator());
    self.hasLocal = QelSessionDescriptionAssign(&self.local, description) != nullptr;
    if (self.state != 3 || self.owesAnswer) return;  // the answer carries it
    if (self.awaitsAnswer) {
      self.postponed = true;
      return;
    }
    h.line.SendUpdateLocked(h.hold, h.i);
  }
  static void SetLocalName(QelCallSignalingInterface* s, const char* name) {
    Held(s).Record(std::string("setLocalName ") + name);
  }
  static void SetLocalIdentities(QelCallSignalingInterface* s, const QelVector_QelSessionProperty*) {
    Held(s).Record("setLocalIdentities");
  }
  static const QelContact* GetContact(QelCallSignalingInterface*) { return nullptr; }
  static bool HasRemoteParty(Held& h) { return h.Self().state >= 2 && h.Self().state != 5; }
  static QelBool GetRemoteAddress(QelCallSignalingInterface* s, QelString* address) {
    Held h(s);
    return HasRemoteParty(h) && QelStringAssignCStr(address, h.Peer().address.c_str()) != nullptr;
  }
  static QelBool Reserved6(QelCallSignalingInterface*) { return false; }
  static QelBool GetRemoteCapabilities(QelCallSignalingInterface* s, QelSessionDescription* description) {
    Held h(s);
    if (!HasRemoteParty(h)) return false;
    if (!h.Peer().hasLocal) return true;
    if (QelSessionDescriptionAssign(description, &h.Peer().local) == nullptr) return false;
    if (h.Self().readFilter) h.Self().readFilter(description);
    return true;
  }
  static QelBool GetRemoteName(QelCallSignalingInterface* s, QelString* name) { return GetRemoteAddress(s, name); }
  static QelBool GetRemoteIdentities(QelCallSignalingInterface* s, QelVector_QelSessionProperty*) {
    Held h(s);
    return HasRemoteParty(h);
  }
  static QelBool HasRemoteIdentity(QelCallSignalingInterface*, const char*, const char*) { return false; }

  static QelBool Initiate(QelCallSignalingInterface* s, QelCallListener* listener) {
    Held h(s);
    h.Record("initiate");
    if (h.Self().state != 0) return false;
    if (h.line.initiateFails) {
      h.Self().state = 5;
      return false;
    }
    h.Self().state = 1;
    h.Self().listener = listener;
    h.Peer().state = 2;
    auto incoming = h.line.incoming;
    QelCallSignalingInterface* callee = &h.Peer().end->front;
    h.hold.unlock();
    const QelInt answer = incoming ? incoming(callee) : 0;
    h.hold.lock();
    if (answer == 0 || h.Peer().state != 2) return true;
    // The technology rejects a call its user could not take.
    h.Peer().state = 4;
    h.Self().state = 4;
    h.line.RaiseLocked(h.hold, h.i, [](QelCallListener* l, QelCallSignalingInterface* e) {
      l->functions->terminated(l, e, QEL_SESSIONTERMINATEREASON_RemoteReject);
    });
    return true;
  }
  static QelBool SetListener(QelCallSignalingInterface* s, QelCallListener* listener) {
    Held h(s);
    h.Record("setListener");
    if (h.Self().state != 2) return false;
    h.Self().listener = listener;
    return true;
  }
  static QelBool Accept(QelCallSignalingInterface* s) {
    Held h(s);
    h.Record("accept");
    if (h.Self().state != 2 || h.Peer().state != 1) return false;
    h.Self().state = 3;
    h.Peer().state = 3;
    h.line.RaiseLocked(h.hold, 1 - h.i,
                       [](QelCallListener* l, QelCallSignalingInterface* e) { l->functions->accepted(l, e); });
    return true;
  }
  static QelBool Terminate(QelCallSignalingInterface* s) {
    Held h(s);
    h.Record("terminate");
    const int was = h.Self().state;
    if (was < 1 || was > 3) return false;
    h.Self().state = 4;
    const int peerWas = h.Peer().state;
    if (peerWas >= 1 && peerWas <= 3) {
      h.Peer().state = 4;
      const QelSessionTerminateReason reason =
          was == 2 ? QEL_SESSIONTERMINATEREASON_RemoteReject : QEL_SESSIONTERMINATEREASON_RemoteTerminated;
      h.line.RaiseLocked(h.hold, 1 - h.i, [&](QelCallListener* l, QelCallSignalingInterface* e) {
        if (peerWas == 3) {
          l->functions->ended(l, e);
        } else {
          l->functions->terminated(l, e, reason);
        }
      });
    }
    // The peer acknowledges the terminate.
    h.line.RaiseLocked(h.hold, h.i,
                       [](QelCallListener* l, QelCallSignalingInterface* e) { l->functions->ended(l, e); });
    return was != 2;
  }
  static void Stop(QelCallSignalingInterface* s) {
    Held h(s);
    h.Record("stop");
    h.Self().state = 5;
    h.Self().listener = nullptr;
    const auto me = std::this_thread::get_id();
    h.line.raised.wait(h.hold, [&] {
      return std::all_of(h.Self().raising.begin(), h.Self().raising.end(), [&](auto id) { return id == me; });
    });
  }
  static QelBool AnswerUpdate(QelCallSignalingInterface* s, QelBool accept) {
    Held h(s);
    h.Record(accept ? "answerUpdate accept" : "answerUpdate reject");
    if (h.Self().owesAnswer) {
      h.Self().owesAnswer = false;
      h.Peer().awaitsAnswer = false;
      h.line.RaiseLocked(h.hold, 1 - h.i, [&](QelCallListener* l, QelCallSignalingInterface* e) {
        l->functions->updateAnswered(l, e, accept);
      });
    }
    if (h.Self().postponed && h.Self().state == 3 && !h.Self().awaitsAnswer) {
      h.Self().postponed = false;
      h.line.SendUpdateLocked(h.hold, h.i);
    }
    return true;
  }
  static QelBool Show(QelCallSignalingInterface* s, const QelString* id, const QelShowParameters* parameters) {
    Held h(s);
    h.Record(std::string("show ") + QelStringCStr(id));
    if (h.Self().state != 3) return false;
    h.line.RaiseLocked(h.hold, 1 - h.i, [&](QelCallListener* l, QelCallSignalingInterface* e) {
      l->functions->showReceived(l, e, id, parameters);
    });
    return true;
  }
  static QelBool Hide(QelCallSignalingInterface* s, const QelString* id) {
    Held h(s);
    h.Record(std::string("hide ") + QelStringCStr(id));
    if (h.Self().state != 3) return false;
    h.line.RaiseLocked(h.hold, 1 - h.i,
                       [&](QelCallListener* l, QelCallSignalingInterface* e) { l->functions->hideReceived(l, e, id); });
    return true;
  }
  static QelBool Reserved(QelCallSignalingInterface*) { return true; }
  // The message slot carries nothing; it only answers.
  static QelBool Message(QelCallSignalingInterface* s) {
    Held h(s);
    h.Record("message");
    return !h.line.messageRefused;
  }
  static QelUserSignalingInterface* GetUser(QelCallSignalingInterface*) { return nullptr; }

  static constexpr QelCallSignalingInterfaceFunctions kFunctions = {
      GetId,
      SetLocalCapabilities,
      SetLocalName,
      SetLocalIdentities,
      GetContact,
      GetRemoteAddress,
      Reserved6,
      GetRemoteCapabilities,
      GetRemoteName,
      GetRemoteIdentities,
      HasRemoteIdentity,
      Initiate,
      SetListener,
      Accept,
      Terminate,
      Stop,
      AnswerUpdate,
      Show,
      Hide,
      Message,
      Reserved,
      GetUser,
  };
};

}  // namespace

ScriptedCallPair::ScriptedCallPair(const std::string& callerAddress, const std::string& calleeAddress)
    : line_(std::make_shared<ScriptedCallLine>()) {
  line_->id = "call-" + std::to_string(scriptedCallNextId++);
  const std::string addresses[2] = {callerAddress, calleeAddress};
  for (int i = 0; i < 2; ++i) {
    auto* end = new ScriptedCallEnd{{}, {nullptr, &ScriptedCallSlots::kFunctions}, line_, i};
    QelRefCountConstruct(&end->count, [](QelRefCount* count) { delete reinterpret_cast<ScriptedCallEnd*>(count); });
    end->front.refCount = &end->count;
    line_->sides[i].end = end;
    line_->sides[i].address = addresses[i];
    QelSessionDescriptionConstruct(&line_->sides[i].local, ScriptedCallAllocator());
    line_->sides[i].hasLocal = true;
  }
}

ScriptedCallPair::~ScriptedCallPair() {
  ScriptedCallEnd* ends[2] = {line_->sides[0].end, line_->sides[1].end};
  for (ScriptedCallEnd* end : ends) QelRefCountDecrement(&end->count);
}

QelCallSignalingInterface* ScriptedCallPair::End(Side side) { return &line_->sides[side].end->front; }

void ScriptedCallPair::SetIncomingHandler(std::function<QelInt(QelCallSignalingInterface*)> handler) {
  std::lock_guard<std::mutex> hold(line_->lock);
  line_->incoming = std::move(handler);
}

void ScriptedCallPair::SetInitiateFails(bool fails) {
  std::lock_guard<std::mutex> hold(line_->lock);
  line_->initiateFails = fails;
}

void ScriptedCallPair::SetMessageRefused(bool refused) {
  std::lock_guard<std::mutex> hold(line_->lock);
  line_->messageRefused = refused;
}

void ScriptedCallPair::SetReadFilter(Side reader, std::function<void(QelSessionDescription*)> filter) {
  std::lock_guard<std::mutex> hold(line_->lock);
  line_->sides[reader].readFilter = std::move(filter);
}

int ScriptedCallPair::State(Side side) const {
  std::lock_guard<std::mutex> hold(line_->lock);
  return line_->sides[side].state;
}

std::vector<std::string> ScriptedCallPair::Calls(Side side) const {
  std::lock_guard<std::mutex> hold(line_->lock);
  return line_->sides[side].calls;
}

void ScriptedCallPair::Raise(Side side,
                             const std::function<void(QelCallListener*, QelCallSignalingInterface*)>& raise) {
  std::unique_lock<std::mutex> hold(line_->lock);
  line_->RaiseLocked(hold, side, raise);
}

}  // namespace qel::test
