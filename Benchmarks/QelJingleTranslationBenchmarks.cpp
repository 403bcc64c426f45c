// A session-initiate of about 6 KB (two contents of six payload types with
// parameters and feedback, keys, candidates, sources and header extensions)
// translated into a session description and the description back into
// contents: the two halves of answering a call. The reading and writing of
// the XML are measured by QelJingleBenchmarks; npm stanza's conversions of
// the same document to SDP and back by QelJingleTranslationStanza.js.
#include "Jingle/QelJingleTranslation.h"
#include "Net/QelTransportPlugIn.h"
#include "QelBenchmarkHeap.h"
#include "Xml/QelXml.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string JingleTranslationBenchContent(const char* media, int firstPayload) {
  std::string content = std::string("<content creator='initiator' name='") + media +
                        "'><description xmlns='urn:xmpp:jingle:apps:rtp:1' media='" + media + "'>";
  for (int i = 0; i < 5; ++i) {
    const std::string id = std::to_string(firstPayload + i);
    content += "<payload-type id='" + id + "' name='codec" + id +
               "' clockrate='90000'><parameter name='profile-level-id' value='42e01f'/>"
               "<parameter name='packetization-mode' value='1'/>"
               "<rtcp-fb xmlns='urn:xmpp:jingle:apps:rtp:rtcp-fb:0' type='nack'/>"
               "<rtcp-fb xmlns='urn:xmpp:jingle:apps:rtp:rtcp-fb:0' type='nack' subtype='pli'/>"
               "<rtcp-fb xmlns='urn:xmpp:jingle:apps:rtp:rtcp-fb:0' type='ccm' subtype='fir'/></payload-type>";
  }
  content += "<payload-type id='" + std::to_string(firstPayload + 5) +
             "' name='rtx' clockrate='90000'><parameter name='apt' value='" + std::to_string(firstPayload) +
             "'/></payload-type>"
             "<encryption><crypto crypto-suite='AES_CM_128_HMAC_SHA1_80' "
             "key-params='inline:WVNfX19zZW1jdGwgKCkgewkyMjA7fQp9CnVubGVz|2^20|1:32' tag='1'/></encryption>"
             "<rtp-hdrext xmlns='urn:xmpp:jingle:apps:rtp:rtp-hdrext:0' id='1' "
             "uri='urn:ietf:params:rtp-hdrext:toffset'/>"
             "<source xmlns='urn:xmpp:jingle:apps:rtp:src-desc:1' name='s" +
             std::to_string(firstPayload) +
             "' cname='cname-1' content='interactive video'><ssrc id='1234567'/>"
             "<parameter name='msid' value='stream track'/></source>"
             "</description><transport xmlns='urn:xmpp:jingle:transports:ice-udp:1' pwd='asd88fgpdd777uzjYhagZg' "
             "ufrag='8hhy'>";
  for (int i = 0; i < 4; ++i) {
    const std::string n = std::to_string(i);
    content += "<candidate component='1' foundation='" + n + "' generation='0' id='cand" + n + "' ip='192.0.2." + n +
               "' network='1' port='" + std::to_string(40000 + i) +
               "' priority='2130706431' protocol='udp' rel-addr='10.0.0.1' rel-port='9000' type='srflx'/>";
  }
  return content + "</transport></content>";
}

// The document read once, the transports its candidates name, and the
// description it translates to.
struct JingleTranslationBench {
  JingleTranslationBench() {
    allocator = QelBenchmarkHeap();
    QelXmlInitialize();
    const std::string text =
        "<jingle xmlns='urn:xmpp:jingle:1' action='session-initiate' initiator='romeo@montague.lit/orchard' "
        "sid='a73sjjvkla37jfea'>" +
        JingleTranslationBenchContent("audio", 96) + JingleTranslationBenchContent("video", 102) + "</jingle>";
    size = text.size();
    jingle = QelJingleCreateFromXmlBuffer(text.data(), text.size(), allocator);
    udpTable.GetAddressType = [](QelTransport*) -> const char* { return "UDP"; };
    udp.table = &udpTable;
    QelTransportManagerConstruct(&manager, allocator);
    QelTransportManagerRegisterTransport(&manager, &udp);
  }
  const QelVector_QelJingleContent* Contents() const {
    return jingle != nullptr ? QelJingleSequenceGetContent(QelJingleGetSequence(jingle)) : nullptr;
  }

  QelAllocator* allocator = nullptr;
  std::size_t size = 0;
  QelJingle* jingle = nullptr;
  QelTransportPlugIn udpTable{};
  QelTransport udp{};
  QelTransportManager manager{};
};

JingleTranslationBench& JingleTranslationBenchGet() {
  static JingleTranslationBench bench;
  return bench;
}

void BM_JingleTranslation_ToDescription(benchmark::State& state) {
  JingleTranslationBench& bench = JingleTranslationBenchGet();
  for (auto _ : state) {
    QelSessionDescription session;
    if (QelSessionDescriptionConstructFromJingle(&session, bench.Contents(), nullptr, &bench.manager, false,
                                                 bench.allocator) == nullptr) {
      state.SkipWithError("the contents did not translate");
      break;
    }
    benchmark::DoNotOptimize(session.media.begin);
    QelSessionDescriptionDestruct(&session);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bench.size));
}
BENCHMARK(BM_JingleTranslation_ToDescription);

void BM_JingleTranslation_ToContents(benchmark::State& state) {
  JingleTranslationBench& bench = JingleTranslationBenchGet();
  QelSessionDescription session;
  if (QelSessionDescriptionConstructFromJingle(&session, bench.Contents(), nullptr, &bench.manager, false,
                                               bench.allocator) == nullptr) {
    state.SkipWithError("the contents did not translate");
    return;
  }
  for (auto _ : state) {
    QelVector_QelJingleContent contents;
    if (QelVector_QelJingleContentConstructFromGeneric(&contents, &session, nullptr, bench.allocator) == nullptr) {
      state.SkipWithError("the description did not translate");
      break;
    }
    benchmark::DoNotOptimize(contents.begin);
    QelVector_QelJingleContentDestruct(&contents);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bench.size));
  QelSessionDescriptionDestruct(&session);
}
BENCHMARK(BM_JingleTranslation_ToContents);

}  // namespace
