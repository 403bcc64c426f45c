// Negotiate (SPNEGO) proxy authentication with the logged-on user's
// credentials: a session per proxy that produces the tokens of the exchange.
// The tokens come from a provider: by default GSS-API with the default
// credential cache; tests install their own.
#pragma once

#include "Os/QelString.h"

// Results of a provider's context step.
constexpr QelInt QEL_NEGOTIATE_OK = 0;                        // token made, negotiation complete
constexpr QelInt QEL_NEGOTIATE_CONTINUE_NEEDED = 0x00090312;  // token made, more to come

struct QelCsWebProxyNegotiateProvider {
  QelBool (*initialize)(void* context);
  // Outbound credentials of the logged-on user; null when there are none.
  void* (*acquireCredentials)(void* context);
  void (*releaseCredentials)(void* context, void* credentials);
  // One step of the exchange for the target ("HTTP/" host): *securityContext
  // is null the first time and input null with it. Replaces output by the
  // token; answers QEL_NEGOTIATE_OK, QEL_NEGOTIATE_CONTINUE_NEEDED or an
  // error code.
  QelInt (*initializeContext)(void* context, void* credentials, void** securityContext, const QelString* targetName,
                              const QelString* input, QelString* output);
  void (*deleteContext)(void* context, void* securityContext);
  void* context;
};

// Replaces the process's provider; null restores GSS-API. Call before any
// session exists.
void QelCsWebProxyNegotiateSetProvider(const QelCsWebProxyNegotiateProvider* provider);

// Prepares the provider once per process; later calls answer at once.
QelBool QelCsWebProxyNegotiateInit(void);

struct QelCsWebProxyNegotiateSession {
  QelString targetName;  // "HTTP/" and the proxy's host name
  void* credentials;
  void* securityContext;
  QelBool contextMade;
  QelAllocator* allocator;
};

// For the proxy address text "host[:port]"; an IP literal in brackets is
// refused (Negotiate needs a name). Null when the provider cannot start or
// there are no credentials.
QelCsWebProxyNegotiateSession* QelCsWebProxyNegotiateSessionConstruct(QelCsWebProxyNegotiateSession* session,
                                                                      const char* proxyAddress,
                                                                      QelAllocator* allocator);
// Constructs token as the next token; challenge is the proxy's token (null
// the first time, required afterwards). *complete tells whether the exchange
// is done. False, with token unconstructed, on failure.
QelBool QelCsWebProxyNegotiateSessionConstructToken(QelCsWebProxyNegotiateSession* session, QelString* token,
                                                    const QelString* challenge, QelBool* complete);
void QelCsWebProxyNegotiateSessionDestruct(QelCsWebProxyNegotiateSession* session);
