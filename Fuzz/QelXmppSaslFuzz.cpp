// SASL exchanges are driven by whatever the server sends. The input picks a
// credential kind, an offer and security, then a sequence of challenges and
// successes (a kind byte, a length byte, the Base64 or raw text). Oracles:
// every step answers Send, Accepted or Refused, nothing follows an accepted
// or refused exchange, and SCRAM or DIGEST-MD5 are accepted only after the
// server gave the proof this side computed.
#include "Os/QelOs.h"
#include "QelFuzzBytes.h"
#include "QelFuzzHeap.h"
#include "Utils/QelBase64.h"
#include "Xmpp/Private/QelXmppSasl.h"
#include "Xmpp/QelXmppJid.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

constexpr const char* kSaslFuzzMechanisms[] = {"SCRAM-SHA-1", "DIGEST-MD5",          "PLAIN", "ANONYMOUS", "X-OAUTH2",
                                               "X-OAUTH",     "X-FACEBOOK-PLATFORM", "OTHER"};

std::string SaslFuzzEncode(const std::string& text) {
  std::string out(QelBase64EncodedLength(text.size()) + 1, '\0');
  out.resize(QelBase64Encode(text.data(), text.size(), out.data(), false));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool started = QelOsInitialize() && QelXmppJidInitialize();
  Check(started);
  QelFuzzBytes in{data, size};
  const QelInt kind = in.Next() % 7;
  const std::uint8_t offerBits = in.Next();
  const bool secure = (in.Next() & 1) != 0;
  std::vector<const char*> offered;
  for (int i = 0; i < 8; ++i) {
    if ((offerBits >> i) & 1) offered.push_back(kSaslFuzzMechanisms[i]);
  }
  QelLoginCredentials credentials;
  QelLoginCredentialsConstruct(&credentials, "us=er,x@example.org", "pencil",
                               static_cast<QelLoginCredentialsType>(kind), "key", QelFuzzHeap());
  QelXmppSasl sasl;
  QelXmppSaslConstruct(&sasl, QelFuzzHeap());
  QelString out;
  QelStringConstructDefault(&out, QelFuzzHeap());
  QelXmppSaslStep step = QelXmppSaslStartWithNonce_(&sasl, &credentials, offered.data(), offered.size(), secure,
                                                    (in.Next() & 1) != 0 ? "fyko+d2lbbFgONRv9qkxdawL" : nullptr, &out);
  std::string serverTexts;
  while (in.size != 0) {
    const std::uint8_t what = in.Next();
    std::string text(in.Next(), '\0');
    for (char& c : text) c = static_cast<char>(in.Next());
    serverTexts += text;
    const std::string sent = (what & 2) != 0 ? text : SaslFuzzEncode(text);
    const QelXmppSaslStep next =
        (what & 1) != 0 ? QelXmppSaslSuccess(&sasl, sent.c_str()) : QelXmppSaslChallenge(&sasl, sent.c_str(), &out);
    Check(next == QEL_XMPPSASLSTEP_Send || next == QEL_XMPPSASLSTEP_Accepted || next == QEL_XMPPSASLSTEP_Refused);
    if (step != QEL_XMPPSASLSTEP_Send) Check(next == QEL_XMPPSASLSTEP_Refused);
    if (next == QEL_XMPPSASLSTEP_Refused) Check(sasl.error != nullptr);
    if (next == QEL_XMPPSASLSTEP_Accepted &&
        (sasl.mechanism == QelXmppSaslScramSha1 || sasl.mechanism == QelXmppSaslDigestMd5)) {
      const std::string proof(QelStringCStr(&sasl.expectedServerProof), QelStringLength(&sasl.expectedServerProof));
      Check(!proof.empty() && serverTexts.find(proof) != std::string::npos);
    }
    if (step == QEL_XMPPSASLSTEP_Send) step = next;
  }
  QelStringDestruct(&out);
  QelXmppSaslDestruct(&sasl);
  QelLoginCredentialsDestruct(&credentials);
  return 0;
}
