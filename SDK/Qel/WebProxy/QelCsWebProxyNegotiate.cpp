#include "WebProxy/QelCsWebProxyNegotiate.h"

#include "Os/QelLog.h"
#include "WebProxy/Private/QelWebProxyLog.h"

#include <gssapi/gssapi.h>
#include <string.h>

#include <atomic>

namespace {

using qel::webproxy::ClientCategory;

// SPNEGO, 1.3.6.1.5.5.2.
gss_OID_desc spnego = {6, const_cast<char*>("\x2b\x06\x01\x05\x05\x02")};

QelBool GssInitialize(void*) { return true; }

void* GssAcquireCredentials(void*) {
  OM_uint32 minor = 0;
  gss_OID_set_desc mechanisms = {1, &spnego};
  gss_cred_id_t credentials = GSS_C_NO_CREDENTIAL;
  const OM_uint32 major = gss_acquire_cred(&minor, GSS_C_NO_NAME, GSS_C_INDEFINITE, &mechanisms, GSS_C_INITIATE,
                                           &credentials, nullptr, nullptr);
  return GSS_ERROR(major) ? nullptr : credentials;
}

void GssReleaseCredentials(void*, void* credentials) {
  OM_uint32 minor = 0;
  auto handle = static_cast<gss_cred_id_t>(credentials);
  gss_release_cred(&minor, &handle);
}

// "HTTP/host" becomes the host-based service name "HTTP@host".
QelInt GssInitializeContext(void*, void* credentials, void** securityContext, const QelString* targetName,
                            const QelString* input, QelString* output) {
  OM_uint32 minor = 0;
  char service[512];
  const QelSizeT length = QelStringLength(targetName);
  if (length >= sizeof service) return GSS_S_BAD_NAME;
  memcpy(service, QelStringCStr(targetName), length + 1);
  if (char* slash = strchr(service, '/')) *slash = '@';
  gss_buffer_desc nameBuffer = {length, service};
  gss_name_t name = GSS_C_NO_NAME;
  OM_uint32 major = gss_import_name(&minor, &nameBuffer, GSS_C_NT_HOSTBASED_SERVICE, &name);
  if (GSS_ERROR(major)) return static_cast<QelInt>(major);
  gss_buffer_desc inputToken = {0, nullptr};
  if (input != nullptr) inputToken = {QelStringLength(input), const_cast<char*>(QelStringCStr(input))};
  gss_buffer_desc outputToken = {0, nullptr};
  auto context = static_cast<gss_ctx_id_t>(*securityContext);
  major = gss_init_sec_context(&minor, static_cast<gss_cred_id_t>(credentials), &context, name, &spnego,
                               GSS_C_DELEG_FLAG | GSS_C_MUTUAL_FLAG, 0, GSS_C_NO_CHANNEL_BINDINGS, &inputToken, nullptr,
                               &outputToken, nullptr, nullptr);
  *securityContext = context;
  gss_release_name(&minor, &name);
  QelInt result = static_cast<QelInt>(major);
  if (major == GSS_S_COMPLETE) result = QEL_NEGOTIATE_OK;
  if (major == GSS_S_CONTINUE_NEEDED) result = QEL_NEGOTIATE_CONTINUE_NEEDED;
  if (!GSS_ERROR(major) &&
      QelStringAssignCStrLen(output, static_cast<const char*>(outputToken.value), outputToken.length) == nullptr)
    result = static_cast<QelInt>(GSS_S_FAILURE);
  gss_release_buffer(&minor, &outputToken);
  return result;
}

void GssDeleteContext(void*, void* securityContext) {
  OM_uint32 minor = 0;
  auto context = static_cast<gss_ctx_id_t>(securityContext);
  gss_delete_sec_context(&minor, &context, GSS_C_NO_BUFFER);
}

const QelCsWebProxyNegotiateProvider kGssApi = {&GssInitialize,        &GssAcquireCredentials, &GssReleaseCredentials,
                                                &GssInitializeContext, &GssDeleteContext,      nullptr};

std::atomic<const QelCsWebProxyNegotiateProvider*> provider{&kGssApi};
// Preparing a provider twice is harmless; only the answer is kept.
std::atomic<bool> initialized{false};

const QelCsWebProxyNegotiateProvider* Provider() { return provider.load(std::memory_order_acquire); }

}  // namespace

void QelCsWebProxyNegotiateSetProvider(const QelCsWebProxyNegotiateProvider* replacement) {
  provider.store(replacement != nullptr ? replacement : &kGssApi, std::memory_order_release);
  initialized.store(false);
}

QelBool QelCsWebProxyNegotiateInit(void) {
  if (!initialized.load()) initialized.store(Provider()->initialize(Provider()->context));
  return initialized.load();
}

QelCsWebProxyNegotiateSession* QelCsWebProxyNegotiateSessionConstruct(QelCsWebProxyNegotiateSession* session,
                                                                      const char* proxyAddress,
                                                                      QelAllocator* allocator) {
  if (!QelCsWebProxyNegotiateInit()) return nullptr;
  if (strchr(proxyAddress, '[') != nullptr) {
    QEL_LOG(QEL_LOGLEVEL_Error, ClientCategory(),
            "WebProxyNegotiateSessionConstruct: webProxyAddress is an IP address, not a name.");
    return nullptr;
  }
  const char* colon = strchr(proxyAddress, ':');
  const QelSizeT hostLength = colon != nullptr ? static_cast<QelSizeT>(colon - proxyAddress) : strlen(proxyAddress);
  if (QelStringConstructCStr(&session->targetName, "HTTP/", allocator) == nullptr ||
      QelStringAppendCStrLen(&session->targetName, proxyAddress, hostLength) == nullptr) {
    QelStringDestruct(&session->targetName);
    QEL_LOG(QEL_LOGLEVEL_Error, ClientCategory(),
            "WebProxyNegotiateSessionConstruct: StringConstructFormatted failed.");
    return nullptr;
  }
  session->credentials = Provider()->acquireCredentials(Provider()->context);
  if (session->credentials == nullptr) {
    QelStringDestruct(&session->targetName);
    QEL_LOG(QEL_LOGLEVEL_Error, ClientCategory(),
            "WebProxyNegotiateSessionConstruct: pAcquireCredentialsHandle failed.");
    return nullptr;
  }
  session->securityContext = nullptr;
  session->contextMade = false;
  session->allocator = allocator;
  return session;
}

QelBool QelCsWebProxyNegotiateSessionConstructToken(QelCsWebProxyNegotiateSession* session, QelString* token,
                                                    const QelString* challenge, QelBool* complete) {
  if (session->contextMade && challenge == nullptr) {
    QEL_LOG(QEL_LOGLEVEL_Error, ClientCategory(),
            "WebProxyNegotiateSessionConstructToken: continued negotiation requires a challenge string.");
    return false;
  }
  QelStringConstructDefault(token, session->allocator);
  const QelInt status =
      Provider()->initializeContext(Provider()->context, session->credentials, &session->securityContext,
                                    &session->targetName, session->contextMade ? challenge : nullptr, token);
  if (status != QEL_NEGOTIATE_OK && status != QEL_NEGOTIATE_CONTINUE_NEEDED) {
    QEL_LOG(QEL_LOGLEVEL_Error, ClientCategory(), "pInitializeSecurityContext failed: %d", status);
    QelStringDestruct(token);
    return false;
  }
  session->contextMade = true;
  *complete = status == QEL_NEGOTIATE_OK;
  QEL_LOG(QEL_LOGLEVEL_Debug, ClientCategory(), "Negotiate authentication token created (negotiationComplete = %d).",
          *complete ? 1 : 0);
  return true;
}

void QelCsWebProxyNegotiateSessionDestruct(QelCsWebProxyNegotiateSession* session) {
  if (session->securityContext != nullptr) Provider()->deleteContext(Provider()->context, session->securityContext);
  Provider()->releaseCredentials(Provider()->context, session->credentials);
  QelStringDestruct(&session->targetName);
}
