#include "Support/QelFakeJingleHost.h"

namespace qel::test {

const QelJingleSessionHostFunctions FakeJingleHost::kFunctions = {SendIq, GetLocalAddress, UnregisterCall,
                                                                  CallInitiated, GetUserSignalingInterface};

FakeJingleHost::FakeJingleHost() : self_{{&kFunctions}, this} {}

FakeJingleHost::~FakeJingleHost() {
  // Results never answered still release what the sessions hold for them.
  while (AnswerNext(QEL_JINGLERESULTKIND_NoResponse)) {
  }
}

FakeJingleHost* FakeJingleHost::From(QelJingleSessionHost* host) { return reinterpret_cast<Front*>(host)->owner; }

std::vector<std::string> FakeJingleHost::SentActions() const {
  std::vector<std::string> actions;
  for (const FakeJingleSentIq& iq : sent_) actions.push_back(iq.action);
  return actions;
}

bool FakeJingleHost::AnswerNext(QelJingleResultKind kind, const char* errorCondition) {
  if (pending_.empty()) return false;
  const Pending next = pending_.front();
  pending_.erase(pending_.begin());
  next.handler(next.context, kind, errorCondition);
  return true;
}

QelBool FakeJingleHost::SendIq(QelJingleSessionHost* host, const QelString* from, const QelString* to,
                               const QelJingle* jingle, QelJingleResultHandler handler, void* context) {
  FakeJingleHost* self = From(host);
  if (!self->connected_) return false;
  FakeJingleSentIq iq;
  iq.from = from != nullptr ? QelStringCStr(from) : "";
  iq.to = QelStringCStr(to);
  QelString text;
  QelStringConstructDefault(&text, QelJingleGetAllocator(jingle));
  QelJingleSerializeElement(jingle, 0, &text);
  iq.jingle.assign(QelStringCStr(&text), QelStringLength(&text));
  QelStringDestruct(&text);
  const std::string marker = "action=\"";
  const std::size_t at = iq.jingle.find(marker);
  if (at != std::string::npos)
    iq.action = iq.jingle.substr(at + marker.size(), iq.jingle.find('"', at + marker.size()) - at - marker.size());
  iq.hasHandler = handler != nullptr;
  self->sent_.push_back(iq);
  if (handler != nullptr) self->pending_.push_back({handler, context});
  return true;
}

QelBool FakeJingleHost::GetLocalAddress(QelJingleSessionHost* host, QelString* address) {
  FakeJingleHost* self = From(host);
  return !self->localAddress_.empty() && QelStringAssignCStr(address, self->localAddress_.c_str()) != nullptr;
}

void FakeJingleHost::UnregisterCall(QelJingleSessionHost* host, const QelString*) { ++From(host)->unregistered_; }

QelSessionResponse FakeJingleHost::CallInitiated(QelJingleSessionHost* host, QelCallSignalingInterface* call, QelBool) {
  FakeJingleHost* self = From(host);
  ++self->initiated_;
  self->lastInitiated_ = call;
  return self->initiatedResponse_;
}

QelUserSignalingInterface* FakeJingleHost::GetUserSignalingInterface(QelJingleSessionHost*) { return nullptr; }

}  // namespace qel::test
