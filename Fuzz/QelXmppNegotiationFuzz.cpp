// The server's side of a log-in in reads of any size, through the stream
// reader into the negotiation. The first byte picks the credentials and
// whether the transport is secure; the rest is the server's stream. Oracle:
// the negotiation ends at most once, sends nothing after it ended, and
// writes the user's secret only through the secret send.
#include "Client/Model/QelLoginCredentials.h"
#include "Os/QelOs.h"
#include "QelFuzzBytes.h"
#include "QelFuzzHeap.h"
#include "Xmpp/Private/QelXmppNegotiation.h"
#include "Xmpp/Private/QelXmppStreamReader.h"
#include "Xmpp/QelXmppModule.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr const char kNegotiationFuzzSecret[] = "pw-7Hq2";

void NegotiationFuzzCheck(bool condition) {
  if (!condition) std::abort();
}

struct NegotiationFuzzSink {
  QelXmppNegotiation negotiation;
  bool secure = false;
  bool ended = false;
  int failures = 0;

  static NegotiationFuzzSink* Of(void* sink) { return static_cast<NegotiationFuzzSink*>(sink); }
  static QelBool Send(void* sink, const QelString* text) {
    // The closing may follow the end; nothing else may.
    const std::string sent = QelStringCStr(text);
    NegotiationFuzzCheck(!Of(sink)->ended);
    NegotiationFuzzCheck(sent.find(kNegotiationFuzzSecret) == std::string::npos);
    return true;
  }
  static QelBool SendSecret(void* sink, const QelString* text, QelSizeT at, QelSizeT length) {
    NegotiationFuzzCheck(!Of(sink)->ended);
    NegotiationFuzzCheck(at + length <= QelStringLength(text));
    const std::string shown = std::string(QelStringCStr(text), at) + std::string(QelStringCStr(text) + at + length);
    NegotiationFuzzCheck(shown.find(kNegotiationFuzzSecret) == std::string::npos);
    return true;
  }
  static QelBool IsSecure(void* sink) { return Of(sink)->secure; }
  static QelBool CanStartTls(void*) { return true; }
  static void Bind(void* sink, QelBool) { NegotiationFuzzCheck(!Of(sink)->ended); }
  static void Accepted(void* sink) { NegotiationFuzzCheck(!Of(sink)->ended); }
  static void Failed(void* sink, QelInt result) {
    NegotiationFuzzCheck(++Of(sink)->failures == 1);
    NegotiationFuzzCheck(result > 0);
    Of(sink)->ended = true;
  }
  static constexpr QelXmppNegotiationSinkOps kOps = {&Send, &SendSecret, &IsSecure, &CanStartTls,
                                                     &Bind, &Accepted,   &Failed};

  static void Event(void* owner, QelInt event, void* value) {
    auto* self = static_cast<NegotiationFuzzSink*>(owner);
    if (event == QEL_XMPPSTREAMEVENT_Proceed) self->secure = true;
    QelXmppNegotiationOnEvent(&self->negotiation, event, value);
  }
  static void Fault(void*, QelInt) {}
  static constexpr QelXmppStreamReaderOps kReaderOps = {&Event, &Fault};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool started = QelOsInitialize() && QelXmppInitialize();
  NegotiationFuzzCheck(started);
  QelFuzzBytes in{data, size};
  const std::uint8_t choice = in.Next();
  const QelInt kinds[] = {QEL_LOGINCREDENTIALSTYPE_None, QEL_LOGINCREDENTIALSTYPE_Password,
                          QEL_LOGINCREDENTIALSTYPE_AccessToken, 5};
  const std::size_t cut = in.size == 0 ? 0 : static_cast<std::uint16_t>(in.Next16()) % (in.size + 1);
  QelLoginCredentials credentials;
  NegotiationFuzzCheck(QelLoginCredentialsConstruct(&credentials, "al@example.org", kNegotiationFuzzSecret,
                                                    static_cast<QelLoginCredentialsType>(kinds[choice % 4]), "app",
                                                    QelFuzzHeap()) != nullptr);
  NegotiationFuzzSink sink;
  sink.secure = (choice & 4) != 0;
  const bool component = (choice & 8) != 0;
  QelXmppNegotiationConstruct(&sink.negotiation, &NegotiationFuzzSink::kOps, &sink, &credentials,
                              component ? "conf.example.org" : "al@example.org", "example.org", component,
                              (choice & 16) != 0, QelFuzzHeap());
  QelXmppStreamReader reader;
  NegotiationFuzzCheck(QelXmppStreamReaderConstruct(&reader, &NegotiationFuzzSink::kReaderOps, &sink, QelFuzzHeap()) !=
                       nullptr);
  const char* stream = reinterpret_cast<const char*>(in.data);
  QelXmppStreamReaderProcessData(&reader, stream, cut);
  QelXmppStreamReaderProcessData(&reader, stream + cut, in.size - cut);
  QelXmppStreamReaderDestruct(&reader);
  QelXmppNegotiationDestruct(&sink.negotiation);
  QelLoginCredentialsDestruct(&credentials);
  return 0;
}
