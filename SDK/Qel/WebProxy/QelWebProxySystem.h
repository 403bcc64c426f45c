// Where discovery learns about proxies: the user's proxy settings and the
// proxy to use for a URL by automatic detection or a configuration script.
// The resolver calls through this table, so tests can stand in for the
// system. The system's own table reads the environment.
#pragma once

#include "Os/QelString.h"
#include "Utils/QelUri.h"

struct QelWebProxyUserSettings {
  QelBool autoDetect;
  QelString pacUrl;      // the configuration script's address; empty: none
  QelString proxyList;   // the manual proxies; empty: none
  QelString bypassList;  // hosts reached directly; empty: none
};

// No automatic detection and three empty texts.
void QelWebProxyUserSettingsConstruct(QelWebProxyUserSettings* settings, QelAllocator* allocator);
void QelWebProxyUserSettingsDestruct(QelWebProxyUserSettings* settings);

// Option flags of an automatic look-up.
constexpr QelUint QEL_WEBPROXY_AUTO_DETECT = 1;
constexpr QelUint QEL_WEBPROXY_AUTO_CONFIG_URL = 2;
// Detection flags: by DHCP and by DNS.
constexpr QelUint QEL_WEBPROXY_DETECT_DHCP_AND_DNS = 3;

struct QelWebProxyAutoOptions {
  QelUint flags;
  QelUint detectFlags;
  const QelString* pacUrl;  // null unless flags hold QEL_WEBPROXY_AUTO_CONFIG_URL
  QelBool autoLogon;
};

// Error codes of an automatic look-up.
enum : QelUint {
  QEL_WEBPROXY_ERROR_NotEnoughMemory = 8,
  QEL_WEBPROXY_ERROR_Internal = 12004,
  QEL_WEBPROXY_ERROR_InvalidUrl = 12005,
  QEL_WEBPROXY_ERROR_UnrecognizedScheme = 12006,
  QEL_WEBPROXY_ERROR_LoginFailure = 12015,
  QEL_WEBPROXY_ERROR_OperationCancelled = 12017,
  QEL_WEBPROXY_ERROR_IncorrectHandleType = 12018,
  QEL_WEBPROXY_ERROR_ScriptExecution = 12166,
  QEL_WEBPROXY_ERROR_ScriptDownload = 12167,
  QEL_WEBPROXY_ERROR_ProxyNotFound = 12178,
  QEL_WEBPROXY_ERROR_AutodetectionFailed = 12180,
};

struct QelWebProxySystem {
  // A session for look-ups, null when none can be opened (then *error says why).
  void* (*openSession)(void* context, QelUint* error);
  void (*closeSession)(void* context, void* session);
  // Fills the constructed settings that apply to the target; false when they
  // cannot be read.
  QelBool (*getUserSettings)(void* context, const QelUri* target, QelWebProxyUserSettings* settings);
  // 0 and the proxy list (*direct true when the answer is to connect
  // directly), or an error code.
  QelUint (*getProxyForUrl)(void* context, void* session, const QelUri* target, const QelWebProxyAutoOptions* options,
                            QelString* proxyList, QelBool* direct);
  void* context;
};

// Settings from the environment: the proxy from `https_proxy` for https and
// wss targets, `http_proxy` for http and ws, falling back to `all_proxy`
// (lower case first, then upper case), with one trailing "/" dropped; the
// bypass list from `no_proxy`, where a name also covers the hosts under it and
// a leading "." or "*." covers only those. Automatic detection and
// configuration scripts are never configured.
const QelWebProxySystem* QelWebProxySystemGetEnvironment(void);
