// What the service's tests and fuzz target put around a service: a recorder
// in place of the network for its iq requests, answering them on demand, and
// room memberships that record what reaches them.
#pragma once

#include "Client/Conference/QelUserSignalingInterface.h"
#include "Model/QelLoginCredentials.h"
#include "Model/QelRoomProperties.h"
#include "Utils/QelUri.h"
#include "Xmpp/Bindings/QelXmppClient.h"
#include "Xmpp/Private/QelXmppServiceRecord.h"
#include "Xmpp/QelXmppIqMessage.h"

#include <mutex>
#include <string>
#include <vector>

namespace qel::test {

// A client service of `account` (password "secret") on the server
// "localhost" reached at `agent`, listening at `local`; both addresses are
// consumed. Null when it cannot be built.
inline QelXmppService* XmppLocalhostClientService(const char* account, QelTransportAddress* local,
                                                  QelTransportAddress* agent, QelTimerManager* timers,
                                                  QelAllocator* allocator) {
  QelVector_QelTransportAddress locals;
  QelVector_QelTransportAddressConstructDefault(&locals, allocator);
  QelVector_QelTransportAddressPushBack(&locals, local);
  QelTransportAddressDestruct(local);
  QelUri uri;
  QelUriConstructCStr(&uri, "xmpp://localhost", allocator);
  QelLoginCredentials credentials;
  QelLoginCredentialsConstruct(&credentials, account, "secret", QEL_LOGINCREDENTIALSTYPE_Password, "", allocator);
  QelXmppService* service =
      QelXmppServiceCreate(&uri, agent, &credentials, &locals, "Qel", QEL_XMPPSERVICEROLE_Client, timers, allocator);
  QelLoginCredentialsDestruct(&credentials);
  QelUriDestruct(&uri);
  QelTransportAddressDestruct(agent);
  QelVector_QelTransportAddressDestruct(&locals);
  return service;
}

// Lines a listener notes on the threads that raise it.
struct XmppLockedLines {
  std::mutex lock;
  std::vector<std::string> seen;
  void Note(const std::string& what) {
    std::lock_guard<std::mutex> hold(lock);
    seen.push_back(what);
  }
  std::vector<std::string> Seen() {
    std::lock_guard<std::mutex> hold(lock);
    return seen;
  }
};

// The log-ins and log-outs a user's log-in listener hears, as "login:N" and
// "logout:N".
struct XmppLoginHeard {
  QelUserLoginListener listener{&kFunctions};
  XmppLockedLines lines;
  static XmppLoginHeard* Of(QelUserLoginListener* l) { return reinterpret_cast<XmppLoginHeard*>(l); }
  static void Login(QelUserLoginListener* l, QelUserLoginInterface*, QelInt r) {
    Of(l)->lines.Note("login:" + std::to_string(r));
  }
  static void Logout(QelUserLoginListener* l, QelUserLoginInterface*, QelInt r) {
    Of(l)->lines.Note("logout:" + std::to_string(r));
  }
  static void Token(QelUserLoginListener*, QelUserLoginInterface*, const char*) {}
  static void Watchdog(QelUserLoginListener*, QelUserLoginInterface*) {}
  static void Status(QelUserLoginListener*, QelUserLoginInterface*, QelInt) {}
  static constexpr QelUserLoginListenerFunctions kFunctions = {&Login, &Logout, &Token, &Watchdog, &Status};
};

struct XmppSentIq {
  std::string xml;
  QelTransactionResponseCallback callback;
  void* data;
  bool answered = false;
};

class XmppIqRecorder {
 public:
  static QelBool Send(void* context, QelXmppIq* iq, QelTransactionResponseCallback callback, void* data) {
    auto* self = static_cast<XmppIqRecorder*>(context);
    if (!self->accept) return false;
    QelString text;
    QelStringConstructDefault(&text, QelXmppIqGetAllocator(iq));
    QelXmppClientIqSerializeElement(iq, 0, &text);
    self->sent.push_back({QelStringCStr(&text), callback, data});
    QelStringDestruct(&text);
    return true;
  }
  void Install(QelXmppService* service) { QelXmppServiceSetIqSender(service, &XmppIqRecorder::Send, this); }

  // Answers request `index` with the iq written in `xml`, or with none (a
  // transaction time-out) when `xml` is empty. False when there is no such
  // request, it was answered, or `xml` is no iq (it then stays open).
  bool Answer(size_t index, const std::string& xml, QelAllocator* allocator) {
    if (index >= sent.size() || sent[index].answered) return false;
    QelXmppIq* iq = xml.empty() ? nullptr : QelXmppClientIqCreateFromXmlString(xml.c_str(), allocator);
    if (!xml.empty() && iq == nullptr) return false;  // still open
    sent[index].answered = true;
    if (sent[index].callback == nullptr || iq == nullptr) {
      if (sent[index].callback != nullptr) sent[index].callback(nullptr, nullptr, sent[index].data);
      if (iq != nullptr) QelXmppClientIqDelete(iq);
      return true;
    }
    QelXmppIqResponseMessage response;
    QelXmppIqResponseMessageConstruct(&response, iq, nullptr, false);
    sent[index].callback(nullptr, &response, sent[index].data);
    QelXmppIqResponseMessageDestruct(&response);
    QelXmppClientIqDelete(iq);
    return true;
  }
  // The requests not answered yet whose text holds `part`.
  std::vector<size_t> Open(const std::string& part) const {
    std::vector<size_t> open;
    for (size_t i = 0; i < sent.size(); ++i) {
      if (!sent[i].answered && sent[i].xml.find(part) != std::string::npos) open.push_back(i);
    }
    return open;
  }
  // Answers every open request with what `reply` makes of its text (none
  // when that is no iq); stops when nothing is open. Returns the number
  // answered.
  template <class Reply>
  size_t AnswerAll(Reply reply, QelAllocator* allocator) {
    size_t count = 0;
    for (bool progress = true; progress;) {
      progress = false;
      for (size_t i = 0; i < sent.size(); ++i) {
        if (sent[i].answered) continue;
        const std::string xml = sent[i].xml;
        if (!Answer(i, reply(xml), allocator)) Answer(i, "", allocator);
        ++count;
        progress = true;
      }
    }
    return count;
  }

  std::vector<XmppSentIq> sent;
  bool accept = true;
};

// The addresses of the service's discovered entities of one kind, in order.
inline std::vector<std::string> XmppDiscoveredOf(QelXmppService* service, QelSizeT kind, QelAllocator* allocator) {
  QelVector_QelDiscoveredService found;
  QelVector_QelDiscoveredServiceConstructDefault(&found, allocator);
  QelXmppServiceGetDiscoveredServices(service, kind, &found);
  std::vector<std::string> addresses;
  for (const QelDiscoveredService* e = found.begin; e != found.end; ++e)
    addresses.push_back(QelStringCStr(&e->address));
  QelVector_QelDiscoveredServiceDestruct(&found);
  return addresses;
}

// The "to" of a recorded request.
inline std::string XmppSentTo(const std::string& xml) {
  const std::string marker = "to=\"";
  const size_t at = xml.find(marker);
  if (at == std::string::npos) return "";
  return xml.substr(at + marker.size(), xml.find('"', at + marker.size()) - at - marker.size());
}

// Memberships that note every stanza they are given, as "kind:room".
class FakeXmppMemberships {
 public:
  struct Membership {
    QelRefCount count;  // first, as every membership's
    std::string room;
    FakeXmppMemberships* owner;
  };

  FakeXmppMemberships() { current_ = this; }
  ~FakeXmppMemberships() { current_ = nullptr; }
  FakeXmppMemberships(const FakeXmppMemberships&) = delete;
  FakeXmppMemberships& operator=(const FakeXmppMemberships&) = delete;

  static const QelXmppMembershipFunctions* Functions() { return &kFunctions; }

  // A membership registered for `room`, as entering the room makes one.
  void Enter(QelXmppService* service, const std::string& room) {
    Membership* m = New(room);
    QelXmppServiceRegisterMembership(service, reinterpret_cast<QelXmppMembership*>(m), room.c_str());
    QelRefCountDecrement(&m->count);
  }

  std::vector<std::string> seen;
  std::vector<std::string> occupants;  // full addresses in any room
  int created = 0;
  int destroyed = 0;

 private:
  static Membership* Of(QelXmppMembership* m) { return reinterpret_cast<Membership*>(m); }
  static void Destroy(QelRefCount* count) {
    auto* m = reinterpret_cast<Membership*>(count);
    ++m->owner->destroyed;
    delete m;
  }
  Membership* New(const std::string& room) {
    ++created;
    auto* m = new Membership{{}, room, this};
    QelRefCountConstruct(&m->count, &FakeXmppMemberships::Destroy);
    return m;
  }
  static QelXmppMembership* Create(QelXmppService*, const char* room) {
    current_->seen.push_back(std::string("create:") + room);
    return reinterpret_cast<QelXmppMembership*>(current_->New(room));
  }
  // "createroom:NAME" ("-" for none), then ":NAME-PROPERTY" when
  // properties came and ":SERVICE" when one was named.
  static QelXmppMembership* CreateRoom(QelXmppService*, const char* name, const QelRoomProperties* properties,
                                       const char* service) {
    std::string seen = std::string("createroom:") + (name != nullptr ? name : "-");
    if (properties != nullptr) seen += std::string(":") + QelStringCStr(&properties->name);
    if (service != nullptr) seen += std::string(":") + service;
    current_->seen.push_back(seen);
    return reinterpret_cast<QelXmppMembership*>(current_->New(name != nullptr ? name : ""));
  }
  // Fakes have no room interface: the reference handed over goes.
  static QelRoomSignalingInterface* Room(QelXmppMembership* m) {
    QelRefCountDecrement(&Of(m)->count);
    return nullptr;
  }
  static void Note(QelXmppMembership* m, const char* kind) {
    Of(m)->owner->seen.push_back(std::string(kind) + ":" + Of(m)->room);
  }
  static void Presence(QelXmppMembership* m, const QelXmppPresence*) { Note(m, "presence"); }
  static void Message(QelXmppMembership* m, const QelXmppMessage*) { Note(m, "message"); }
  static void Conference(QelXmppMembership* m, const QelXmppIq*, QelXmppIq*) { Note(m, "conf"); }
  static void State(QelXmppMembership* m, const QelXmppIq*, QelXmppIq*) { Note(m, "state"); }
  static QelBool HasOccupant(QelXmppMembership* m, const char* address) {
    for (const std::string& o : Of(m)->owner->occupants) {
      if (o == address) return true;
    }
    return false;
  }
  static constexpr QelXmppMembershipFunctions kFunctions = {&Create,  &CreateRoom, &Room,  &Presence,
                                                            &Message, &Conference, &State, &HasOccupant};
  static inline FakeXmppMemberships* current_ = nullptr;
};

}  // namespace qel::test
