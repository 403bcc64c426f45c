// Disco answers of any shape into the XMPP service's discovery. The input is
// a list of answers split at 0xFF bytes; each answers the oldest request
// still open (an answer that is no iq is a time-out). Oracle: a run sends
// at most its cap of requests, asks each address for its information once,
// and announces its end at most once.
#include "QelFuzzBytes.h"
#include "QelXmppServiceFuzzSupport.h"

#include <cstdint>
#include <set>
#include <string>

namespace {

struct DiscoveryFuzzHeard {
  int lasts = 0;
  static void Callback(QelUserSignalingInterface*, const QelVector_QelDiscoveredService*,
                       const QelVector_QelDiscoveredService*, QelBool more, void* data) {
    if (!more) ++static_cast<DiscoveryFuzzHeard*>(data)->lasts;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  QelXmppServiceFuzzRuntime* runtime = QelXmppServiceFuzzRuntime::Get();
  qel::test::XmppIqRecorder recorder;
  qel::test::FakeXmppMemberships memberships;
  QelXmppService* service = runtime->Make(QEL_XMPPSERVICEROLE_Client, "alice@example.org", &recorder);
  DiscoveryFuzzHeard heard;
  QelXmppServiceAddServicesChangedCallback(service, &DiscoveryFuzzHeard::Callback, &heard);
  QelXmppServiceStanzaHandlerOps.established(service);
  const std::string input(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  for (size_t next = 0; start <= input.size(); start = next + 1) {
    next = input.find('\xff', start);
    if (next == std::string::npos) next = input.size();
    for (size_t i = 0; i < recorder.sent.size(); ++i) {
      if (recorder.sent[i].answered) continue;
      // A text that does not parse is answered as a time-out.
      if (!recorder.Answer(i, input.substr(start, next - start), QelFuzzHeap())) recorder.Answer(i, "", QelFuzzHeap());
      break;
    }
  }
  std::set<std::string> asked;
  for (const qel::test::XmppSentIq& iq : recorder.sent) {
    if (iq.xml.find("disco#info") == std::string::npos) continue;
    QelXmppServiceFuzzCheck(asked.insert(qel::test::XmppSentTo(iq.xml)).second);
  }
  QelXmppServiceFuzzCheck(recorder.sent.size() <= size_t(QEL_XMPPDISCOVERY_MaxRequests));
  QelXmppServiceFuzzRuntime::Finish(service, &recorder);
  QelXmppServiceFuzzCheck(heard.lasts <= 1);
  return 0;
}
