#include "Xmpp/QelXmppServiceLogin.h"

namespace {

QelXmppServiceLogin* ServiceLoginOf(QelUserLoginInterface* login) {
  return static_cast<QelXmppServiceLogin*>(login->context);
}

void ServiceLoginCompleted(void* data, QelXmppSignalingConnection*, QelInt result) {
  QelXmppServiceLogin* s = static_cast<QelXmppServiceLogin*>(data);
  s->listener->functions->loginCompleted(s->listener, &s->login, result);
}
void ServiceLogoutCompleted(void* data, QelXmppSignalingConnection*, QelInt reason) {
  QelXmppServiceLogin* s = static_cast<QelXmppServiceLogin*>(data);
  s->listener->functions->logoutCompleted(s->listener, &s->login, reason);
}
void ServiceLoginToken(void* data, QelXmppSignalingConnection*, const QelLoginCredentials* token) {
  QelXmppServiceLogin* s = static_cast<QelXmppServiceLogin*>(data);
  s->listener->functions->tokenReceived(s->listener, &s->login, QelStringCStr(&token->secret));
}
void ServiceLoginWatchdog(void* data, QelXmppSignalingConnection*) {
  QelXmppServiceLogin* s = static_cast<QelXmppServiceLogin*>(data);
  s->listener->functions->connectionWatchdogExpired(s->listener, &s->login);
}

constexpr QelXmppSignalingConnectionListenerOps kServiceLoginConnectionOps = {
    &ServiceLoginCompleted, &ServiceLogoutCompleted, &ServiceLoginToken, &ServiceLoginWatchdog};

void ServiceLoginSetListener(QelUserLoginInterface* login, QelUserLoginListener* listener) {
  QelXmppServiceLogin* s = ServiceLoginOf(login);
  // Detached while the pointer changes: a running slot finishes first and
  // none reads the pointer half way.
  QelXmppSignalingConnectionSetListener(s->connection, nullptr, nullptr);
  s->listener = listener;
  if (listener != nullptr) QelXmppSignalingConnectionSetListener(s->connection, &kServiceLoginConnectionOps, s);
}
QelInt ServiceLoginStart(QelUserLoginInterface* login) {
  return QelXmppSignalingConnectionLogin(ServiceLoginOf(login)->connection);
}
QelInt ServiceLoginStartLogout(QelUserLoginInterface* login) {
  return QelXmppSignalingConnectionLogout(ServiceLoginOf(login)->connection);
}
const char* ServiceLoginOwnAddress(QelUserLoginInterface* login) {
  QelXmppServiceLogin* s = ServiceLoginOf(login);
  QelMutexLock(&s->addressLock);
  const bool bound = QelXmppSignalingConnectionGetUserId(s->connection, &s->ownAddress);
  const char* text = bound ? QelStringCStr(&s->ownAddress) : nullptr;
  QelMutexUnlock(&s->addressLock);
  return text;
}
QelBool ServiceLoginIsSecure(QelUserLoginInterface* login) {
  return QelXmppSignalingConnectionIsSecure(ServiceLoginOf(login)->connection);
}

constexpr QelUserLoginInterfaceFunctions kServiceLoginFunctions = {&ServiceLoginSetListener, &ServiceLoginStart,
                                                                   &ServiceLoginStartLogout, &ServiceLoginOwnAddress,
                                                                   &ServiceLoginIsSecure};

}  // namespace

QelXmppServiceLogin* QelXmppServiceLoginConstruct(QelXmppServiceLogin* login, QelXmppSignalingConnection* connection,
                                                  QelAllocator* allocator) {
  login->login.context = login;
  login->login.functions = &kServiceLoginFunctions;
  login->connection = connection;
  login->listener = nullptr;
  QelMutexConstruct(&login->addressLock);
  QelStringConstructDefault(&login->ownAddress, allocator);
  return login;
}

void QelXmppServiceLoginDestruct(QelXmppServiceLogin* login) {
  QelXmppSignalingConnectionSetListener(login->connection, nullptr, nullptr);
  QelStringDestruct(&login->ownAddress);
  QelMutexDestruct(&login->addressLock);
}

QelUserLoginInterface* QelXmppServiceLoginGetInterface(QelXmppServiceLogin* login) { return &login->login; }
