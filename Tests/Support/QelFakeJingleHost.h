// A stand-in for the XMPP service behind Jingle sessions: it keeps every
// jingle iq a session sends (as written text, with its addresses), holds
// the result handlers until the test answers them, counts the sessions
// that leave and answers the offer of an incoming call as told.
#pragma once

#include "Jingle/QelJingleSessionHost.h"

#include <string>
#include <vector>

namespace qel::test {

struct FakeJingleSentIq {
  std::string from;  // empty: the account's own address
  std::string to;
  std::string jingle;  // the element as written
  std::string action;
  bool hasHandler = false;
};

class FakeJingleHost {
 public:
  FakeJingleHost();
  FakeJingleHost(const FakeJingleHost&) = delete;
  FakeJingleHost& operator=(const FakeJingleHost&) = delete;
  ~FakeJingleHost();

  QelJingleSessionHost* Host() { return &self_.host; }

  // While false, sendIq refuses (the stack is not connected).
  void SetConnected(bool connected) { connected_ = connected; }
  void SetLocalAddress(const std::string& address) { localAddress_ = address; }
  void SetInitiatedResponse(QelSessionResponse response) { initiatedResponse_ = response; }

  const std::vector<FakeJingleSentIq>& Sent() const { return sent_; }
  std::vector<std::string> SentActions() const;
  int Unregistered() const { return unregistered_; }
  int Initiated() const { return initiated_; }
  QelCallSignalingInterface* LastInitiatedCall() const { return lastInitiated_; }

  // Answers the oldest request still waiting for its result; false when none
  // waits. With kind Error the condition is the stanza error's.
  bool AnswerNext(QelJingleResultKind kind, const char* errorCondition = nullptr);
  std::size_t Waiting() const { return pending_.size(); }

 private:
  struct Front {
    QelJingleSessionHost host;
    FakeJingleHost* owner;
  };
  struct Pending {
    QelJingleResultHandler handler;
    void* context;
  };

  static FakeJingleHost* From(QelJingleSessionHost* host);
  static QelBool SendIq(QelJingleSessionHost* host, const QelString* from, const QelString* to, const QelJingle* jingle,
                        QelJingleResultHandler handler, void* context);
  static QelBool GetLocalAddress(QelJingleSessionHost* host, QelString* address);
  static void UnregisterCall(QelJingleSessionHost* host, const QelString* sid);
  static QelSessionResponse CallInitiated(QelJingleSessionHost* host, QelCallSignalingInterface* call, QelBool focus);
  static QelUserSignalingInterface* GetUserSignalingInterface(QelJingleSessionHost* host);
  static const QelJingleSessionHostFunctions kFunctions;

  Front self_;
  bool connected_ = true;
  std::string localAddress_ = "romeo@montague.lit/orchard";
  QelSessionResponse initiatedResponse_ = QEL_SESSIONRESPONSE_Ok;
  std::vector<FakeJingleSentIq> sent_;
  std::vector<Pending> pending_;
  int unregistered_ = 0;
  int initiated_ = 0;
  QelCallSignalingInterface* lastInitiated_ = nullptr;
};

}  // namespace qel::test
