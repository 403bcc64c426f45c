// A peer's jingle requests against a session in each state: the first byte
// picks the state the session is brought to (idle, initiating, incoming,
// active with or without updates pending, terminating, stopped), the rest
// is the request. Every result the session waits for is then answered in
// the way the second byte says, and the session is ended; nothing may
// crash, leak or give a block back with a wrong size.
#include "Jingle/QelJingleSession.h"
#include "Net/QelTransportPlugIn.h"
#include "QelFuzzCheckedHeap.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

struct JingleSessionFuzzPending {
  QelJingleResultHandler handler;
  void* context;
};

std::vector<JingleSessionFuzzPending> gJingleSessionFuzzPending;

QelBool JingleSessionFuzzSend(QelJingleSessionHost*, const QelString*, const QelString*, const QelJingle*,
                              QelJingleResultHandler handler, void* context) {
  if (handler != nullptr) gJingleSessionFuzzPending.push_back({handler, context});
  return true;
}
QelBool JingleSessionFuzzLocal(QelJingleSessionHost*, QelString* address) {
  return QelStringAssignCStr(address, "romeo@montague.lit/orchard") != nullptr;
}
void JingleSessionFuzzUnregister(QelJingleSessionHost*, const QelString*) {}
QelSessionResponse JingleSessionFuzzInitiated(QelJingleSessionHost*, QelCallSignalingInterface*, QelBool) {
  return QEL_SESSIONRESPONSE_Ok;
}
QelUserSignalingInterface* JingleSessionFuzzUser(QelJingleSessionHost*) { return nullptr; }

const QelJingleSessionHostFunctions kJingleSessionFuzzHostFunctions = {
    JingleSessionFuzzSend, JingleSessionFuzzLocal, JingleSessionFuzzUnregister, JingleSessionFuzzInitiated,
    JingleSessionFuzzUser};
QelJingleSessionHost gJingleSessionFuzzHost{&kJingleSessionFuzzHostFunctions};

// A call that answers every update it hears at once.
void JingleSessionFuzzAccepted(QelCallListener*, QelCallSignalingInterface*) {}
void JingleSessionFuzzTerminated(QelCallListener*, QelCallSignalingInterface*, QelSessionTerminateReason) {}
void JingleSessionFuzzEnded(QelCallListener*, QelCallSignalingInterface*) {}
void JingleSessionFuzzRemoteUpdated(QelCallListener*, QelCallSignalingInterface* call, QelBool offer) {
  if (!offer) return;
  QelSessionDescription remote;
  QelSessionDescriptionConstruct(&remote, QelFuzzCheckedHeap());
  if (call->functions->getRemoteCapabilities(call, &remote)) call->functions->setLocalCapabilities(call, &remote);
  QelSessionDescriptionDestruct(&remote);
  call->functions->answerUpdate(call, true);
}
void JingleSessionFuzzAnswered(QelCallListener*, QelCallSignalingInterface*, QelBool) {}
void JingleSessionFuzzShow(QelCallListener*, QelCallSignalingInterface*, const QelString*, const QelShowParameters*) {}
void JingleSessionFuzzHide(QelCallListener*, QelCallSignalingInterface*, const QelString*) {}
void JingleSessionFuzzReserved(QelCallListener*, QelCallSignalingInterface*) {}
QelTime JingleSessionFuzzWatchdog(QelCallListener*, QelCallSignalingInterface*) { return 0; }

const QelCallListenerFunctions kJingleSessionFuzzListenerFunctions = {
    JingleSessionFuzzAccepted, JingleSessionFuzzTerminated, JingleSessionFuzzEnded, JingleSessionFuzzRemoteUpdated,
    JingleSessionFuzzAnswered, JingleSessionFuzzShow,       JingleSessionFuzzHide,  JingleSessionFuzzReserved,
    JingleSessionFuzzReserved, JingleSessionFuzzWatchdog};
QelCallListener gJingleSessionFuzzListener{&kJingleSessionFuzzListenerFunctions};

QelTransportManager* JingleSessionFuzzTransports() {
  static QelTransportPlugIn table{};
  static QelTransport udp{&table};
  static QelTransportManager manager;
  static const bool ready = [] {
    table.GetAddressType = [](QelTransport*) -> const char* { return "UDP"; };
    return QelTransportManagerConstruct(&manager, QelFuzzCheckedHeap()) != nullptr &&
           QelTransportManagerRegisterTransport(&manager, &udp);
  }();
  return ready ? &manager : nullptr;
}

const char* const kJingleSessionFuzzPeer = "juliet@capulet.lit/balcony";

void JingleSessionFuzzReceive(QelJingleSession* session, const char* text, std::size_t length) {
  QelJingle* jingle = QelJingleCreateFromXmlBuffer(text, length, QelFuzzCheckedHeap());
  if (jingle == nullptr) return;
  QelJingleSessionReply reply;
  QelJingleSessionProcessRequest(session, kJingleSessionFuzzPeer, "romeo@montague.lit/orchard", jingle, &reply);
  QelJingleDelete(jingle);
}

void JingleSessionFuzzAnswerAll(QelJingleResultKind kind) {
  while (!gJingleSessionFuzzPending.empty()) {
    const JingleSessionFuzzPending next = gJingleSessionFuzzPending.front();
    gJingleSessionFuzzPending.erase(gJingleSessionFuzzPending.begin());
    next.handler(next.context, kind, kind == QEL_JINGLERESULTKIND_Error ? "forbidden" : nullptr);
  }
}

const std::string kJingleSessionFuzzContent =
    "<content creator='initiator' name='voice'><description xmlns='urn:xmpp:jingle:apps:rtp:1' media='audio'>"
    "<payload-type id='96' name='speex' clockrate='16000'/></description>"
    "<transport xmlns='urn:xmpp:jingle:transports:ice-udp:1' ufrag='u' pwd='p'/></content>";

std::string JingleSessionFuzzAction(const char* action) {
  return std::string("<jingle xmlns='urn:xmpp:jingle:1' action='") + action + "' sid='s'>" + kJingleSessionFuzzContent +
         "</jingle>";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || JingleSessionFuzzTransports() == nullptr) return 0;
  QelAllocator* heap = QelFuzzCheckedHeap();
  QelString remote;
  QelStringConstructCStr(&remote, kJingleSessionFuzzPeer, heap);
  QelJingleSession* session =
      QelJingleSessionCreate("s", nullptr, &remote, &gJingleSessionFuzzHost, JingleSessionFuzzTransports(), heap);
  QelStringDestruct(&remote);
  if (session == nullptr) return 0;
  QelCallSignalingInterface* call = QelJingleSessionGetCallInterface(session);
  QelSessionDescription local;
  QelSessionDescriptionConstruct(&local, heap);
  call->functions->setLocalCapabilities(call, &local);
  const unsigned state = data[0] % 7;
  const auto receive = [&](const std::string& text) { JingleSessionFuzzReceive(session, text.data(), text.size()); };
  if (state == 1 || state == 3 || state == 4 || state == 5)
    call->functions->initiate(call, &gJingleSessionFuzzListener);
  if (state == 2) {
    receive(JingleSessionFuzzAction("session-initiate"));
    call->functions->setListener(call, &gJingleSessionFuzzListener);
  }
  if (state >= 3 && state <= 5) receive(JingleSessionFuzzAction("session-accept"));
  if (state == 4) call->functions->setLocalCapabilities(call, &local);  // an update of ours pending
  if (state == 5) call->functions->terminate(call);
  if (state == 6) call->functions->stop(call);
  QelSessionDescriptionDestruct(&local);
  JingleSessionFuzzReceive(session, reinterpret_cast<const char*>(data) + 2, size - 2);
  JingleSessionFuzzAnswerAll(static_cast<QelJingleResultKind>(data[1] % 3));
  call->functions->stop(call);
  JingleSessionFuzzAnswerAll(QEL_JINGLERESULTKIND_NoResponse);
  QelJingleSessionRelease(session);
  return 0;
}
