// A session-initiate of about 6 KB (two contents, ten payload types with
// feedback and parameters, eight candidates, crypto and sources) read into
// records and written back, beside expat tokenizing the same bytes (no
// records built).
#include "QelBenchmarkHeap.h"
#include "Xml/QelXml.h"
#include "Xmpp/Bindings/QelJingle.h"

#include <benchmark/benchmark.h>
#include <expat.h>

#include <string>

namespace {

std::string JingleBenchContent(const char* media, int firstPayload) {
  std::string content = std::string("<content creator='initiator' name='") + media +
                        "' senders='both'><description xmlns='urn:xmpp:jingle:apps:rtp:1' media='" + media +
                        "' ssrc='1234567'>";
  for (int i = 0; i < 5; ++i) {
    const std::string id = std::to_string(firstPayload + i);
    content += "<payload-type id='" + id + "' name='codec" + id +
               "' clockrate='90000' channels='1'><parameter name='profile-level-id' value='42e01f'/>"
               "<parameter name='packetization-mode' value='1'/>"
               "<rtcp-fb xmlns='urn:xmpp:jingle:apps:rtp:rtcp-fb:0' type='nack'/>"
               "<rtcp-fb xmlns='urn:xmpp:jingle:apps:rtp:rtcp-fb:0' type='nack' subtype='pli'/>"
               "<rtcp-fb xmlns='urn:xmpp:jingle:apps:rtp:rtcp-fb:0' type='ccm' subtype='fir'/></payload-type>";
  }
  content +=
      "<encryption><crypto crypto-suite='AES_CM_128_HMAC_SHA1_80' "
      "key-params='inline:WVNfX19zZW1jdGwgKCkgewkyMjA7fQp9CnVubGVz' tag='1'/></encryption>"
      "<bandwidth type='AS'>2048</bandwidth>"
      "<source xmlns='urn:xmpp:jingle:apps:rtp:src-desc:1' name='s' cname='cname-1' content='main'>"
      "<ssrc id='1234567'/><parameter name='msid' value='stream track'/></source>"
      "<rtp-hdrext xmlns='urn:xmpp:jingle:apps:rtp:rtp-hdrext:0' id='1' uri='urn:ietf:params:rtp-hdrext:toffset'/>"
      "</description><transport xmlns='urn:xmpp:jingle:transports:ice-udp:1' pwd='asd88fgpdd777uzjYhagZg' "
      "ufrag='8hhy'><fingerprint xmlns='urn:xmpp:jingle:apps:dtls:0' hash='sha-256' setup='actpass'>"
      "02:1A:CC:54:27:AB:EB:9C:53:3F:3E:4B:65:2E:7D:46:3F:54:42:CD:54:F1:7A:03:A2:7D:F9:B0:7F:46:19:B2</fingerprint>";
  for (int i = 0; i < 4; ++i) {
    const std::string n = std::to_string(i);
    content += "<candidate component='1' foundation='" + n + "' generation='0' id='cand" + n + "' ip='192.0.2." + n +
               "' network='1' port='" + std::to_string(40000 + i) +
               "' priority='2130706431' protocol='udp' rel-addr='10.0.0.1' rel-port='9000' type='srflx'/>";
  }
  return content + "</transport></content>";
}

const std::string& JingleBenchInitiate() {
  static const std::string text =
      "<jingle xmlns='urn:xmpp:jingle:1' action='session-initiate' "
      "initiator='romeo@montague.lit/orchard' sid='a73sjjvkla37jfea'>" +
      JingleBenchContent("audio", 96) + JingleBenchContent("video", 101) + "</jingle>";
  return text;
}

QelAllocator* JingleBenchHeap() {
  static const bool started = QelBenchmarkHeap() != nullptr && QelXmlInitialize();
  return started ? QelBenchmarkHeap() : nullptr;
}

void BM_JingleRead_Ours(benchmark::State& state) {
  const std::string& text = JingleBenchInitiate();
  for (auto _ : state) {
    QelJingle* jingle = QelJingleCreateFromXmlBuffer(text.data(), text.size(), JingleBenchHeap());
    if (jingle == nullptr) state.SkipWithError("the session-initiate did not read");
    benchmark::DoNotOptimize(jingle);
    QelJingleDelete(jingle);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_JingleRead_Ours);

void XMLCALL JingleBenchStart(void* data, const XML_Char*, const XML_Char**) { ++*static_cast<int*>(data); }
void XMLCALL JingleBenchEnd(void*, const XML_Char*) {}

void BM_JingleRead_ExpatTokenizing(benchmark::State& state) {
  const std::string& text = JingleBenchInitiate();
  for (auto _ : state) {
    int elements = 0;
    XML_Parser parser = XML_ParserCreateNS(nullptr, ' ');
    XML_SetUserData(parser, &elements);
    XML_SetElementHandler(parser, JingleBenchStart, JingleBenchEnd);
    XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1);
    XML_ParserFree(parser);
    benchmark::DoNotOptimize(elements);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_JingleRead_ExpatTokenizing);

void BM_JingleWrite_Ours(benchmark::State& state) {
  const std::string& text = JingleBenchInitiate();
  QelJingle* jingle = QelJingleCreateFromXmlBuffer(text.data(), text.size(), JingleBenchHeap());
  if (jingle == nullptr) state.SkipWithError("the session-initiate did not read");
  QelString output;
  QelStringConstructDefault(&output, JingleBenchHeap());
  for (auto _ : state) {
    QelStringClear(&output);
    benchmark::DoNotOptimize(QelJingleSerializeElement(jingle, 0, &output));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(output.length));
  QelStringDestruct(&output);
  QelJingleDelete(jingle);
}
BENCHMARK(BM_JingleWrite_Ours);

}  // namespace
