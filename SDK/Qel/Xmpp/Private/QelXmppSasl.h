// The client side of one SASL negotiation on an XMPP stream: the choice of a
// mechanism from the server's offer and the kind of credentials, the initial
// "auth" text, the answers to challenges and the check of "success". The
// texts given and returned are the Base64 contents of the elements; the
// caller writes and reads the elements themselves.
//
// Every step answers Send (send `out` as the auth or response text),
// Accepted (authentication is over: open the new stream) or Refused (the
// log-in ends with a misc authentication error and the stream is closed;
// `error` says why). Nothing is left hanging: a challenge this side cannot
// answer, bad Base64, an early or unverified success and a missing common
// mechanism all refuse.
//
// Decisions beyond the bare exchanges: mechanisms that show the secret
// (PLAIN, X-OAUTH2, X-OAUTH, X-FACEBOOK-PLATFORM) are offered only on a
// secured stream; PLAIN authenticates the localpart; SCRAM's user name and
// password are prepared and its user name escaped, the server nonce must
// extend ours, the iteration count must lie in [4096, 100000] and the server
// must prove itself (server-final in a challenge or in success);
// DIGEST-MD5's server must prove itself by rspauth.
#pragma once

#include "Client/Model/QelLoginCredentials.h"
#include "Os/QelAllocator.h"
#include "Os/QelString.h"
#include "Types/QelTypes.h"

// The mechanism names; the engine's `mechanism` is one of these pointers.
extern const char QelXmppSaslScramSha1[];
extern const char QelXmppSaslDigestMd5[];
extern const char QelXmppSaslFacebookPlatform[];
extern const char QelXmppSaslPlain[];
extern const char QelXmppSaslAnonymous[];
extern const char QelXmppSaslOAuth2[];
extern const char QelXmppSaslOAuth[];

// Credential kinds beyond those of the client model: another token kind and
// a social-network access token with its application key.
enum : QelInt { QEL_XMPPSASLCREDENTIALS_OtherToken = 4, QEL_XMPPSASLCREDENTIALS_SocialToken = 5 };

// SCRAM's bounds on the server's iteration count: below the floor the salted
// password is too cheap to guess at; above the cap a hostile server stalls
// the network thread.
constexpr QelUint QEL_XMPP_SCRAM_MIN_ITERATIONS = 4096;
constexpr QelUint QEL_XMPP_SCRAM_MAX_ITERATIONS = 100000;

enum QelXmppSaslStep : QelInt {
  QEL_XMPPSASLSTEP_Send = 0,
  QEL_XMPPSASLSTEP_Accepted = 1,
  QEL_XMPPSASLSTEP_Refused = 2,
};

// Where the exchange stands.
enum QelXmppSaslPhase : QelInt {
  QEL_XMPPSASLPHASE_Idle = 0,      // no auth sent
  QEL_XMPPSASLPHASE_Started = 1,   // auth sent, nothing answered yet
  QEL_XMPPSASLPHASE_Answered = 2,  // the server's challenge answered
  QEL_XMPPSASLPHASE_Verified = 3,  // the server proved itself; only success may follow
  QEL_XMPPSASLPHASE_Over = 4,      // accepted or refused
};

struct QelXmppSasl {
  QelAllocator* allocator;
  const char* mechanism;  // null before a choice
  QelXmppSaslPhase phase;
  QelString scramClientMessage;     // client-first-bare, then the whole AuthMessage
  QelString clientNonce;            // SCRAM's or DIGEST-MD5's
  QelString expectedServerProof;    // SCRAM's ServerSignature in Base64, DIGEST-MD5's rspauth
  QelLoginCredentials credentials;  // a copy, wiped at destruction
  const char* error;                // why the last step refused, a static text
};

QelXmppSasl* QelXmppSaslConstruct(QelXmppSasl* sasl, QelAllocator* allocator);
void QelXmppSaslDestruct(QelXmppSasl* sasl);

// The mechanism for the credential kind among the offered names (compared
// exactly), or null. Clear-text mechanisms count only when `secure`.
const char* QelXmppSaslChoose(QelInt kind, const char* const* offered, QelSizeT count, QelBool secure);

// Chooses, keeps a copy of the credentials and writes the auth text into out
// (Base64, or the token itself for X-OAUTH). The identity is the user's bare
// address. Restarts any earlier exchange.
QelXmppSaslStep QelXmppSaslStart(QelXmppSasl* sasl, const QelLoginCredentials* credentials, const char* const* offered,
                                 QelSizeT count, QelBool secure, QelString* out);
// The same with a given client nonce instead of a random one.
QelXmppSaslStep QelXmppSaslStartWithNonce_(QelXmppSasl* sasl, const QelLoginCredentials* credentials,
                                           const char* const* offered, QelSizeT count, QelBool secure,
                                           const char* clientNonce, QelString* out);
// A challenge's text; on Send, out holds the response's text.
QelXmppSaslStep QelXmppSaslChallenge(QelXmppSasl* sasl, const char* challenge, QelString* out);
// The success element's text.
QelXmppSaslStep QelXmppSaslSuccess(QelXmppSasl* sasl, const char* text);

// The log-in result numbers a failure condition (1 aborted ... 12
// transition-needed, 0 none) maps to.
enum : QelInt {
  QEL_XMPPSASLRESULT_InvalidUser = 6,
  QEL_XMPPSASLRESULT_InvalidPassword = 7,
  QEL_XMPPSASLRESULT_MiscAuthError = 8,
};
QelInt QelXmppSaslFailureResult(QelInt condition);

// Per-mechanism work, shared with the exchange above.
QelBool QelXmppSaslScramFirst(QelXmppSasl* sasl, const char* clientNonce, QelString* out);
QelXmppSaslStep QelXmppSaslScramChallenge(QelXmppSasl* sasl, const QelString* decoded, QelString* out);
// Checks "v=" against the expected signature; false with `error` set.
QelBool QelXmppSaslScramVerify(QelXmppSasl* sasl, const QelString* decoded);
QelXmppSaslStep QelXmppSaslDigestChallenge(QelXmppSasl* sasl, const QelString* decoded, QelString* out);
QelBool QelXmppSaslDigestVerify(QelXmppSasl* sasl, const QelString* decoded);

// DIGEST-MD5's response and rspauth values (32 lower-case hexadecimal digits
// each, written with terminators) for qop "auth" and nc 00000001.
void QelXmppSaslDigestCompute(const char* user, const char* realm, const QelString* password, const char* nonce,
                              const char* cnonce, const char* digestUri, char response[33], char rspauth[33]);
// SASLprep of a user name or password as SCRAM needs it: non-ASCII spaces to
// U+0020 and normalisation; ASCII passes as it is. False for bad UTF-8.
QelBool QelXmppSaslPrepare(QelString* out, const char* text, QelSizeT length);
