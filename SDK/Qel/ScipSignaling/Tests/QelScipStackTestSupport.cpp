#include "ScipSignaling/Tests/QelScipStackTestSupport.h"

#include "Net/QelTransportCalls.h"
#include "Os/QelLogConsoleConsumer.h"
#include "Os/QelMallocAllocator.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

namespace qel::test {

namespace {

constexpr auto kWaitBound = std::chrono::seconds(10);

void LoginCompleted(QelSignalingConnectionListener* listener, QelSignalingConnectionHandle*, QelInt result) {
  reinterpret_cast<ConnectionRecorder*>(listener)->events->Add("login " + std::to_string(result));
}
void LoggedOut(QelSignalingConnectionListener* listener, QelSignalingConnectionHandle*, QelInt reason) {
  reinterpret_cast<ConnectionRecorder*>(listener)->events->Add("logout " + std::to_string(reason));
}
const QelSignalingConnectionListenerOps kConnectionOps = {LoginCompleted, LoggedOut};

QelInt Authorize(QelScipRegistrationListener* listener, QelScipServerConnectorHandle* connector,
                 const QelLoginCredentials* credentials, QelString* userId, QelRegistrationTokens* tokens) {
  auto* recorder = reinterpret_cast<RegistrationRecorder*>(listener);
  const std::string identity = QelStringCStr(&credentials->userName);
  const std::string secret = QelStringCStr(&credentials->secret);
  recorder->events->Add("authorize " + identity + " " + std::to_string(credentials->type));
  if (secret == "busy") return QEL_SCIPAUTHORIZE_ShuttingDown;
  if (secret != "good") return QEL_SCIPAUTHORIZE_Refuse;
  QelStringAssignCStr(userId, (identity + "-id").c_str());
  QelRegistrationTokensSet(tokens, "refresh-token", "access-token");
  std::lock_guard<std::mutex> lock(recorder->mutex);
  recorder->connectors.push_back(connector);
  return QEL_SCIPAUTHORIZE_Accept;
}
void Unregistered(QelScipRegistrationListener* listener, QelScipServerConnectorHandle*, const char* userId) {
  reinterpret_cast<RegistrationRecorder*>(listener)->events->Add(std::string("unregistered ") + userId);
}
QelBool Route(QelScipRegistrationListener* listener, QelScipServerConnectorHandle*, const char* sender,
              const char* addressed, QelScipServerSignalingConnector** target) {
  auto* recorder = reinterpret_cast<RegistrationRecorder*>(listener);
  recorder->events->Add(std::string("route ") + sender + " " + addressed);
  if (recorder->core == nullptr) return false;
  // The registration table keeps the connector while it is registered.
  *target = QelScipSignalingStackFindRegistration_(recorder->core, addressed);
  if (*target == nullptr) return false;
  QelScipRefCountedRelease(&(*target)->base);
  return true;
}
void PeerAlive(QelScipRegistrationListener* listener, QelScipServerConnectorHandle*, const char* userId) {
  reinterpret_cast<RegistrationRecorder*>(listener)->events->Add(std::string("alive ") + userId);
}
const QelScipRegistrationListenerOps kRegistrationOps = {Authorize, Unregistered, Route, PeerAlive};

VuduRecorder* VuduOf(QelScipVuduStack* vudu) { return reinterpret_cast<VuduRecorder*>(vudu); }
QelBool VuduStart(QelScipVuduStack* vudu) {
  VuduOf(vudu)->events->Add("vudu start");
  return true;
}
void VuduStop(QelScipVuduStack* vudu) { VuduOf(vudu)->events->Add("vudu stop"); }
void VuduAddTunnel(QelScipVuduStack* vudu, const QelUri* uri) {
  VuduOf(vudu)->events->Add(std::string("vudu tunnel ") + QelUriGetCStr(uri));
}
void* VuduTunnelRemote(QelScipVuduStack*, const char*, void*, const char*) { return nullptr; }
void* VuduSubscriber(QelScipVuduStack*, QelRemoteEntity*, QelTimerManager*) { return nullptr; }
void VuduFromTunnel(QelScipVuduStack* vudu, void*, const char* content, QelSizeT length) {
  VuduOf(vudu)->events->Add("vudu packet " + std::string(content, length));
}
void VuduField(QelScipVuduStack* vudu, QelUint field, void*, void* context) {
  VuduOf(vudu)->events->Add("vudu field " + std::to_string(field) + (context != nullptr ? " with context" : ""));
}
void VuduDestroy(QelScipVuduStack* vudu) {
  QelAllocatorDeallocate(VuduOf(vudu)->allocator, vudu, sizeof(VuduRecorder));
}
const QelScipVuduStackOps kVuduOps = {VuduStart,      VuduStop,       VuduAddTunnel, VuduTunnelRemote,
                                      VuduSubscriber, VuduFromTunnel, VuduField,     VuduDestroy};

struct RawResponse {
  std::mutex mutex;
  std::condition_variable done;
  bool arrived = false;
  std::vector<QelUint> codes;
};

// The callback holds its own share of the record: it may come after the
// test gave up waiting.
void OnRawResponse(QelTransaction*, void* message, void* data) {
  std::unique_ptr<std::shared_ptr<RawResponse>> holder(static_cast<std::shared_ptr<RawResponse>*>(data));
  RawResponse* raw = holder->get();
  std::lock_guard<std::mutex> lock(raw->mutex);
  if (message != nullptr) {
    const QelScipResponse* response = QelScipResponseOfMessage(message);
    const QelScipReplies* replies = QelScipResponseContentGetReplies(QelScipResponseGetContent(response));
    const QelVector_QelScipReply* list =
        QelScipRepliesContentChoiceGetReply(QelScipRepliesContentGetChoice(QelScipRepliesGetContent(replies)));
    for (const QelScipReply* reply = list->begin; reply != list->end; ++reply)
      raw->codes.push_back(*QelScipReplyAttrsGetResult(QelScipReplyGetAttributes(reply)));
  }
  raw->arrived = true;
  raw->done.notify_all();
}

// A port nobody on loopback uses at the moment.
QelUint16 FreeLoopbackPort(bool datagram) {
  const int fd = socket(AF_INET, datagram ? SOCK_DGRAM : SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  QelUint16 port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  close(fd);
  return port;
}

// With QEL_SCIP_TEST_LOG set, every level of the signalling categories goes
// to the console, for reading a failing run.
void ShowLogWhenAsked() {
  static QelLogConsoleConsumer console;
  static bool added = false;
  if (added || std::getenv("QEL_SCIP_TEST_LOG") == nullptr) return;
  QelLogConsoleConsumerConstruct(&console, QelAllocatorGetDefault());
  for (const char* name : {"QelSignaling", "QelProtocolStackObjects", "QelScipSessionDialog"})
    QelLogConsumerSetLevels(QelLogConsoleConsumerGetBase(&console), 0x1FF, QelLogCategoryFind(name));
  added = QelLogAddConsumer(QelLogConsoleConsumerGetBase(&console));
}

}  // namespace

Events* vuduEvents = nullptr;

void Events::Add(const std::string& event) {
  std::lock_guard<std::mutex> lock(mutex_);
  events_.push_back(event);
  changed_.notify_all();
}

std::vector<std::string> Events::All() {
  std::lock_guard<std::mutex> lock(mutex_);
  return events_;
}

std::size_t Events::Count(const std::string& event) {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<std::size_t>(std::count(events_.begin(), events_.end(), event));
}

bool Events::WaitFor(const std::string& event) { return WaitForCount(event, 1); }

bool Events::WaitForCount(const std::string& event, std::size_t count) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, kWaitBound, [&] {
    return static_cast<std::size_t>(std::count(events_.begin(), events_.end(), event)) >= count;
  });
}

ConnectionRecorder::ConnectionRecorder(Events* sink) : base{&kConnectionOps}, events(sink) {}
RegistrationRecorder::RegistrationRecorder(Events* sink) : base{&kRegistrationOps}, events(sink) {}

QelScipVuduStack* CreateVuduRecorder(void*, QelTimerManager*, QelAllocator* allocator) {
  auto* vudu = static_cast<VuduRecorder*>(QelAllocatorAllocate(allocator, sizeof(VuduRecorder)));
  if (vudu == nullptr) return nullptr;
  vudu->base.ops = &kVuduOps;
  vudu->events = vuduEvents;
  vudu->allocator = allocator;
  return &vudu->base;
}

ScipPeer::ScipPeer(const char* user, QelTransport* transport, QelTimerManager* timers, QelAllocator* allocator,
                   bool relay) {
  const std::string type = QelTransportGetAddressType(transport);
  // The listener is named by its whole URI, port included, so that the peers
  // reach each other through the entities the tests hold.
  port_ = FreeLoopbackPort(type == "UDP");
  if (port_ == 0) return;
  uri_ = std::string("scip:") + user + "@127.0.0.1:" + std::to_string(port_) + ";transport=" + type;
  stack_ = relay ? QelScipSignalingStackCreateRelay(user, timers, allocator)
                 : QelScipSignalingStackCreate(user, timers, allocator);
  if (stack_ == nullptr) return;
  const std::string endpoint = "127.0.0.1:" + std::to_string(port_);
  QelSocketAddress loopback{};
  QelSocketAddressConstructFromString(&loopback, endpoint.c_str(), endpoint.size());
  QelTransportAddress local;
  QelTransportAddressConstructFromSocketAddress(&local, transport, &loopback);
  QelUri uri;
  bool listening = false;
  if (QelUriConstructCStr(&uri, uri_.c_str(), allocator) != nullptr) {
    listening =
        LoopbackTransportTest::PrepareListener(&local) && QelScipSignalingStackAddListener(stack_, &uri, &local);
    QelUriDestruct(&uri);
  }
  QelTransportAddressDestruct(&local);
  ok_ = listening && QelScipSignalingStackStart(stack_);
}

ScipPeer::~ScipPeer() { Vanish(); }

void ScipPeer::Vanish() {
  if (stack_ == nullptr) return;
  QelScipSignalingStackStop(stack_);
  QelScipSignalingStackRelease(stack_);
  stack_ = nullptr;
}

void ScipStackTest::SetUp() {
  ASSERT_TRUE(QelScipSignalingInitialize());
  ShowLogWhenAsked();
  vuduEvents = &events_;
  SetUpTransport("ScipNet-0", "/tmp/qel-scip-XXXXXX", true);
}

void ScipStackTest::TearDown() {
  TearDownTransport();
  heap_.ExpectNoLeaks();
  vuduEvents = nullptr;
  QelScipSignalingUninitialize();
}

std::string ScipStackTest::ServerUri(ScipPeer* server, QelUint16 port) const {
  if (port == 0) return server->uri();
  return "scip:server@127.0.0.1:" + std::to_string(port) + ";transport=" + QelTransportGetAddressType(transport_);
}

bool ScipStackTest::SetServer(ScipPeer* client, ScipPeer* server, const char* identity, const char* secret,
                              QelUint16 port) {
  QelUri uri;
  if (QelUriConstructCStr(&uri, ServerUri(server, port).c_str(), heap_) == nullptr) return false;
  QelLoginCredentials credentials;
  QelLoginCredentialsConstruct(&credentials, identity, secret, QEL_LOGINCREDENTIALSTYPE_Password, nullptr, heap_);
  const bool set = QelScipSignalingStackSetServer(client->stack(), &uri, nullptr, &credentials);
  QelLoginCredentialsDestruct(&credentials);
  QelUriDestruct(&uri);
  return set;
}

QelRemoteEntity* ScipStackTest::EntityOf(ScipPeer* from, ScipPeer* to) {
  QelUri uri;
  if (QelUriConstructCStr(&uri, to->uri().c_str(), heap_) == nullptr) return nullptr;
  QelRemoteEntity* entity = QelScipSignalingStackGetRemote_(from->core(), &uri, nullptr);
  QelUriDestruct(&uri);
  return entity;
}

bool WaitUntil(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + kWaitBound;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

std::vector<QelUint> SendRaw(ScipPeer* from, QelRemoteEntity* entity, const std::vector<QelScipCommand>& commands,
                             QelUint atomic, const RawOptions& options) {
  QelAllocator* allocator = from->core()->allocator;
  QelVector_QelScipCommand list;
  QelVector_QelScipCommandConstructRange(&list, commands.data(), commands.data() + commands.size(), allocator);
  QelScipCommands built;
  QelScipCommandsConstructWithFromCommandVersionCStr(&built, options.from, &list, 1, allocator);
  QelScipCommandsSetAtomic(&built, atomic);
  if (options.to != nullptr) QelScipCommandsSetToAttrCStr(&built, options.to);
  QelScipRequest request;
  QelScipRequestConstructWithCommandsTransactionId(&request, &built, 0, allocator);
  QelScipRequestTransactionMessage message;
  QelScipRequestTransactionMessageConstruct(&message, &request);
  auto raw = std::make_shared<RawResponse>();
  auto* holder = new std::shared_ptr<RawResponse>(raw);
  const bool sent = QelRemoteEntitySendRequest(entity, &message.base, OnRawResponse, holder) != nullptr;
  if (!sent) delete holder;
  QelScipRequestDestruct(&request);
  QelScipCommandsDestruct(&built);
  QelVector_QelScipCommandDestruct(&list);
  if (!sent) return {};
  const auto deadline = std::chrono::steady_clock::now() + kWaitBound;
  std::unique_lock<std::mutex> lock(raw->mutex);
  while (!raw->arrived && std::chrono::steady_clock::now() < deadline) {
    raw->done.wait_for(lock, std::chrono::milliseconds(10), [&] { return raw->arrived; });
    if (raw->arrived || !options.pump) continue;
    lock.unlock();
    options.pump();
    lock.lock();
  }
  return raw->codes;
}

namespace {

QelScipCommand WithHeader(QelScipCommandContent* content, QelUint local, QelUint remote, QelAllocator* allocator) {
  QelProtocolDialogId id;
  QelProtocolDialogIdConstructWithLocal(&id, local, allocator);
  if (remote != 0) QelProtocolDialogIdSetRemote(&id, remote);
  QelProtocolHeaderInfo header;
  QelProtocolHeaderInfoConstructWithDialogId(&header, &id, allocator);
  QelScipCommand command;
  QelScipCommandConstruct(&command, allocator);
  QelScipCommandSetHeaderInfo(&command, &header);
  QelScipCommandSetContent(&command, content);
  QelProtocolHeaderInfoDestruct(&header);
  QelProtocolDialogIdDestruct(&id);
  QelScipCommandContentDestruct(content);
  return command;
}

}  // namespace

QelScipCommand MakeOffer(QelUint local, QelUint remote, QelAllocator* allocator) {
  QelVeruCapabilities capabilities;
  QelVeruCapabilitiesConstruct(&capabilities, allocator);
  QelScipSessionInitiate initiate;
  QelScipSessionInitiateConstruct(&initiate, allocator);
  QelScipSessionInitiateSetCapabilities(&initiate, &capabilities);
  QelScipCommandContent content;
  QelScipCommandContentConstructWithSessionInitiate(&content, &initiate, allocator);
  QelScipSessionInitiateDestruct(&initiate);
  QelVeruCapabilitiesDestruct(&capabilities);
  return WithHeader(&content, local, remote, allocator);
}

QelScipCommand MakeGeneric(const char* protocol, const char* text, QelUint local, QelUint remote,
                           QelAllocator* allocator) {
  QelString protocolText, contentText;
  QelStringConstructCStr(&protocolText, protocol, allocator);
  QelStringConstructCStr(&contentText, text, allocator);
  QelScipGenericCommand generic;
  QelScipGenericCommandConstructWithContentProtocol(&generic, &contentText, &protocolText, allocator);
  QelScipCommandContent content;
  QelScipCommandContentConstructWithGenericCommand(&content, &generic, allocator);
  QelScipGenericCommandDestruct(&generic);
  QelStringDestruct(&contentText);
  QelStringDestruct(&protocolText);
  return WithHeader(&content, local, remote, allocator);
}

QelScipCommand MakeCommand(QelUint kind, QelUint local, QelUint remote, QelAllocator* allocator) {
  QelScipCommandContent content;
  switch (kind) {
    case QEL_SCIPCOMMAND_Subscribe: {
      QelVector_QelString resources;
      QelVector_QelStringConstructDefault(&resources, allocator);
      QelVector_QelStringAppendCStr(&resources, "room", false);
      QelString package;
      QelStringConstructCStr(&package, "presence", allocator);
      QelScipSubscribe subscribe;
      QelScipSubscribeConstructWithResourcePackageDuration(&subscribe, &resources, &package, 60, allocator);
      QelScipCommandContentConstructWithSubscribe(&content, &subscribe, allocator);
      QelScipSubscribeDestruct(&subscribe);
      QelStringDestruct(&package);
      QelVector_QelStringDestruct(&resources);
      break;
    }
    case QEL_SCIPCOMMAND_Unsubscribe: {
      QelVector_QelString resources;
      QelVector_QelStringConstructDefault(&resources, allocator);
      QelVector_QelStringAppendCStr(&resources, "room", false);
      QelString package;
      QelStringConstructCStr(&package, "presence", allocator);
      QelScipUnsubscribe unsubscribe;
      QelScipUnsubscribeConstructWithResourcePackage(&unsubscribe, &resources, &package, allocator);
      QelScipCommandContentConstructWithUnsubscribe(&content, &unsubscribe, allocator);
      QelScipUnsubscribeDestruct(&unsubscribe);
      QelStringDestruct(&package);
      QelVector_QelStringDestruct(&resources);
      break;
    }
    case QEL_SCIPCOMMAND_Unregister: {
      QelScipUnregister unregister;
      QelScipUnregisterConstruct(&unregister, allocator);
      QelScipCommandContentConstructWithUnregister(&content, &unregister, allocator);
      QelScipUnregisterDestruct(&unregister);
      break;
    }
    case QEL_SCIPCOMMAND_SessionInitiate: {
      QelScipSessionInitiate initiate;
      QelScipSessionInitiateConstruct(&initiate, allocator);
      QelScipCommandContentConstructWithSessionInitiate(&content, &initiate, allocator);
      QelScipSessionInitiateDestruct(&initiate);
      break;
    }
    default: {
      QelScipCredentials credentials;
      QelScipCredentialsConstruct(&credentials, allocator);
      QelScipCredentialsSetKeyCStr(&credentials, "good");
      QelScipRegister registration;
      QelScipRegisterConstruct(&registration, allocator);
      QelScipRegisterSetCredentials(&registration, &credentials);
      QelScipCommandContentConstructWithRegister(&content, &registration, allocator);
      QelScipRegisterDestruct(&registration);
      QelScipCredentialsDestruct(&credentials);
    }
  }
  return WithHeader(&content, local, remote, allocator);
}

}  // namespace qel::test
