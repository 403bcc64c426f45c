// A bound session's stanzas read through the XMPP stream protocol as the
// stack hands them over (whole reads, every stanza an event for the
// connection), beside expat tokenizing the same bytes.
#include "QelBenchmarkHeap.h"
#include "Signaling/QelStackConnection.h"
#include "Xml/QelXml.h"
#include "Xmpp/QelXmppModule.h"
#include "Xmpp/QelXmppProtocol.h"

#include <benchmark/benchmark.h>
#include <expat.h>

#include <string>

namespace {

constexpr int kLoginBenchStanzas = 200;

// Presences and chats as a busy roster sends them, after the header and features.
const std::string& LoginBenchSession() {
  static const std::string bytes = [] {
    std::string text =
        "<stream:stream xmlns='jabber:client' xmlns:stream='http://etherx.jabber.org/streams' "
        "id='c3d4' from='localhost' version='1.0'><stream:features>"
        "<bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'><required/></bind></stream:features>";
    for (int i = 0; i < kLoginBenchStanzas / 2; ++i) {
      const std::string n = std::to_string(i);
      text += "<presence from='contact" + n +
              "@example.org/phone' to='alice@localhost/desk'><show>dnd</show>"
              "<status>In a call</status><priority>5</priority></presence>"
              "<message from='contact" +
              n + "@example.org/phone' to='alice@localhost' type='chat' id='m" + n +
              "'><body>Are you joining the call at ten? &amp; bring the slides</body></message>";
    }
    return text;
  }();
  return bytes;
}

struct LoginBenchHandler {
  long events = 0;
  static void Event(void* handler, QelXmppProtocol*, QelInt, void*) {
    ++static_cast<LoginBenchHandler*>(handler)->events;
  }
  static void Fault(void*, QelXmppProtocol*, QelInt) {}
  static void Lost(void*, QelXmppProtocol*) {}
};

constexpr QelXmppProtocolHandlerOps kLoginBenchOps = {&LoginBenchHandler::Event, &LoginBenchHandler::Fault,
                                                      &LoginBenchHandler::Lost};

void BM_StreamProtocol_Session(benchmark::State& state) {
  static const bool started = QelBenchmarkHeap() != nullptr && QelXmppInitialize();
  if (!started) {
    state.SkipWithError("the XMPP module did not start");
    return;
  }
  const std::string& bytes = LoginBenchSession();
  LoginBenchHandler handler;
  QelXmppProtocolFactory factory;
  if (QelXmppProtocolFactoryConstruct(&factory, &kLoginBenchOps, &handler, false, QelBenchmarkHeap()) == nullptr) {
    state.SkipWithError("no factory");
    return;
  }
  long standIn = 0;  // an entity only iq stanzas would reach
  for (auto _ : state) {
    QelStackConnection connection{};
    connection.entity = reinterpret_cast<QelRemoteEntity*>(&standIn);
    QelStackStream* stream = factory.base.ops->createStream(&factory.base, &connection, connection.entity);
    stream->ops->processData(stream, bytes.data(), bytes.size());
    stream->ops->destroy(stream);
  }
  QelXmppProtocolFactoryDestruct(&factory);
  state.SetItemsProcessed(state.iterations() * kLoginBenchStanzas);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_StreamProtocol_Session);

void XMLCALL LoginBenchExpatStart(void* data, const XML_Char*, const XML_Char**) { ++*static_cast<int*>(data); }
void XMLCALL LoginBenchExpatEnd(void*, const XML_Char*) {}

void BM_StreamProtocol_ExpatTokenizing(benchmark::State& state) {
  const std::string& bytes = LoginBenchSession();
  for (auto _ : state) {
    int elements = 0;
    XML_Parser parser = XML_ParserCreateNS(nullptr, ' ');
    XML_SetUserData(parser, &elements);
    XML_SetElementHandler(parser, LoginBenchExpatStart, LoginBenchExpatEnd);
    XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), 0);
    XML_ParserFree(parser);
    benchmark::DoNotOptimize(elements);
  }
  state.SetItemsProcessed(state.iterations() * kLoginBenchStanzas);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_StreamProtocol_ExpatTokenizing);

}  // namespace
