// A recording stand-in for the client user's roster listener, and for the
// completion of its contact fetches: every slot is written down in order,
// and the last contact heard of each address is kept whole, so a test can
// state a contact's subscription states, presences and card fields.
#pragma once

#include "Client/Conference/QelUserSignalingInterface.h"
#include "Client/Model/QelContact.h"
#include "Os/QelTime.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace qel::test {

class RecordingRosterListener {
 public:
  RecordingRosterListener() = default;
  RecordingRosterListener(const RecordingRosterListener&) = delete;
  RecordingRosterListener& operator=(const RecordingRosterListener&) = delete;

  QelUserRosterListener* Listener() { return &front_.listener; }

  // "roster:ID,ID", "updated:ID", "removed:ADDRESS", and for completions
  // "card:RESULT" or "card:0:" with the contact described.
  std::vector<std::string> Seen() {
    std::lock_guard<std::mutex> hold(lock_);
    return seen_;
  }
  void Clear() {
    std::lock_guard<std::mutex> hold(lock_);
    seen_.clear();
  }
  bool WaitForCount(size_t count, std::chrono::seconds limit = std::chrono::seconds(10)) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, limit, [&] { return seen_.size() >= count; });
  }
  bool WaitFor(const std::string& what, std::chrono::seconds limit = std::chrono::seconds(10)) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, limit, [&] {
      for (const std::string& s : seen_) {
        if (s == what) return true;
      }
      return false;
    });
  }

  // The last contact heard of `id`: "ID name=.. handle=.. groups=a,b sub=N
  // pub=N[~ when assumed] photo=<first 33 characters>", each part only when
  // set; with `presences`, every resource as " presence=RESOURCE:STATE:STATUS"
  // and "@SECONDS" for a time more than an hour old (a delayed presence's).
  std::string Describe(const std::string& id, bool presences = false) {
    std::lock_guard<std::mutex> hold(lock_);
    auto found = contacts_.find(id);
    return found == contacts_.end() ? "(none)" : (presences ? found->second.full : found->second.brief);
  }

  static void Completed(void* context, const QelContact* contact, QelInt result) {
    auto* self = static_cast<RecordingRosterListener*>(context);
    std::string text = "card:" + std::to_string(result);
    if (contact != nullptr) text += ":" + DescribeContact(contact, false);
    self->Note(text);
  }

  static std::string DescribeContact(const QelContact* c, bool presences) {
    std::string text = QelStringCStr(&c->id);
    if (!QelStringIsEmpty(&c->name)) text += std::string(" name=") + QelStringCStr(&c->name);
    if (!QelStringIsEmpty(&c->handle)) text += std::string(" handle=") + QelStringCStr(&c->handle);
    if (!QelStringIsEmpty(&c->nickname)) text += std::string(" nickname=") + QelStringCStr(&c->nickname);
    if (c->groups.begin != c->groups.end) {
      text += " groups=";
      for (const QelString* g = c->groups.begin; g != c->groups.end; ++g) {
        text += std::string(g == c->groups.begin ? "" : ",") + QelStringCStr(g);
      }
    }
    if (c->hasSubscriptionState) text += " sub=" + std::to_string(c->subscriptionState);
    if (c->hasPublicationState) {
      text += " pub=" + std::to_string(c->publicationState) + (c->publicationStateTentative ? "~" : "");
    }
    if (!QelStringIsEmpty(&c->photo)) text += " photo=" + std::string(QelStringCStr(&c->photo)).substr(0, 33);
    if (!presences) return text;
    const QelTime old = QelTimeGetCurrentWallClockTime() - 3600LL * 1000000000LL;
    for (const QelListLink* link = c->presences.head.next; link != &c->presences.head; link = link->next) {
      const QelContactResourcePresence& p =
          reinterpret_cast<const QelListNode_QelContactResourcePresence*>(link)->element;
      text += std::string(" presence=") + QelStringCStr(&p.resource) + ":" + std::to_string(p.presence.state) + ":" +
              QelStringCStr(&p.presence.status);
      if (p.time < old) text += "@" + std::to_string(p.time / 1000000000LL);
    }
    return text;
  }

 private:
  struct Described {
    std::string brief;
    std::string full;
  };

  void Note(const std::string& what) {
    std::lock_guard<std::mutex> hold(lock_);
    seen_.push_back(what);
    changed_.notify_all();
  }
  void Keep(const QelContact* contact) {
    std::lock_guard<std::mutex> hold(lock_);
    contacts_[QelStringCStr(&contact->id)] = {DescribeContact(contact, false), DescribeContact(contact, true)};
  }
  // The listener first, so the slot's object is the front.
  struct Front {
    QelUserRosterListener listener;
    RecordingRosterListener* owner;
  };
  static RecordingRosterListener* Of(QelUserRosterListener* l) { return reinterpret_cast<Front*>(l)->owner; }
  static void RosterReceived(QelUserRosterListener* l, QelUserRosterInterface*, const QelVector_QelContact* contacts,
                             const QelVector_QelString* removed) {
    std::string text = "roster:";
    for (const QelContact* c = contacts != nullptr ? contacts->begin : nullptr;
         contacts != nullptr && c != contacts->end; ++c) {
      Of(l)->Keep(c);
      text += std::string(c == contacts->begin ? "" : ",") + QelStringCStr(&c->id);
    }
    for (const QelString* a = removed != nullptr ? removed->begin : nullptr; removed != nullptr && a != removed->end;
         ++a) {
      text += std::string(" removed=") + QelStringCStr(a);
    }
    Of(l)->Note(text);
  }
  static void ContactUpdated(QelUserRosterListener* l, QelUserRosterInterface*, const QelContact* contact) {
    Of(l)->Keep(contact);
    Of(l)->Note(std::string("updated:") + QelStringCStr(&contact->id));
  }
  static void ContactRemoved(QelUserRosterListener* l, QelUserRosterInterface*, const char* address) {
    Of(l)->Note(std::string("removed:") + address);
  }
  static constexpr QelUserRosterListenerFunctions kFunctions = {&RosterReceived, &ContactUpdated, &ContactRemoved,
                                                                nullptr, nullptr};

  Front front_{{&kFunctions}, this};
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::string> seen_;
  std::map<std::string, Described> contacts_;
};

}  // namespace qel::test
