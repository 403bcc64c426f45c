#include "Signaling/Tests/QelSignalingTestSupport.h"

#include "Net/QelNetModule.h"
#include "Net/QelTransportCalls.h"
#include "Os/QelLogConsoleConsumer.h"
#include "Os/QelMallocAllocator.h"
#include "Signaling/Tests/QelSignalingTestMessages.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace qel::test {

namespace {

constexpr const char* kNamespace = "urn:zoket:test:signaling";

const QelXsdGenElement* PacketElement() { return &QelXsdGenElement_QelSignalingTestMessages_packet; }

QelBool Serialize(QelTransactionMessage* base, QelString* text) {
  auto* message = reinterpret_cast<TestMessage*>(base);
  return QelStringAppendPrintf(text, "<%s id=\"%u\">%s</%s>", message->element.c_str(), message->id,
                               message->text.c_str(), message->element.c_str()) != nullptr;
}
void SetNumber(QelTransactionMessage* base, QelUint number) { reinterpret_cast<TestMessage*>(base)->id = number; }
QelUint GetNumber(QelTransactionMessage* base) { return reinterpret_cast<TestMessage*>(base)->id; }

const QelTransactionMessageOps kMessageOps = {Serialize, SetNumber, GetNumber};

QelBool BuildEnvelope(QelZoketProtocol*, const QelString* localUri, const QelString* remoteUri, QelString* header,
                      QelString* trailer) {
  return QelStringAppendPrintf(header, "<packet xmlns=\"%s\" srcUri=\"%s\" dstUri=\"%s\">", kNamespace,
                               QelStringCStr(localUri), QelStringCStr(remoteUri)) != nullptr &&
         QelStringAppendCStr(trailer, "</packet>") != nullptr;
}

const QelXsdParticle* const* StreamRoot(QelZoketProtocol*) { return PacketElement()->root; }

void* ParsePacket(QelZoketProtocol* protocol, const char* packet) {
  return QelXsdGenConstructFromXml(PacketElement(), packet, std::strlen(packet), 0, protocol->allocator);
}

const char* SenderUri(QelZoketProtocol*, void* message) {
  const auto* packet = static_cast<const QelSignalingTestPacket*>(message);
  return QelStringCStr(QelSignalingTestPacketAttrsGetSrcUri(QelSignalingTestPacketGetAttributes(packet)));
}

TestMessage MessageOf(const char* element, const QelSignalingTestMessage* source) {
  TestMessage message(element, QelStringCStr(QelSignalingTestMessageGetText(source)));
  message.id = *QelSignalingTestMessageAttrsGetId(QelSignalingTestMessageGetAttributes(source));
  return message;
}

void ProcessMessage(QelZoketProtocol*, QelRemoteEntity* entity, void* message) {
  const auto* packet = static_cast<const QelSignalingTestPacket*>(message);
  const QelVector_QelSignalingTestPacketContent* content = QelSignalingTestPacketGetContent(packet);
  for (QelSizeT i = 0; i < QelVector_QelSignalingTestPacketContentSize(content); ++i) {
    const QelSignalingTestPacketContent* item = content->begin + i;
    const std::string kind = QelSignalingTestPacketContentGetChoiceName(item);
    if (kind == "request") {
      TestMessage request = MessageOf("request", QelSignalingTestPacketContentGetRequest(item));
      QelRemoteEntityProcessRequest(entity, &request.base);
    } else if (kind == "response") {
      TestMessage response = MessageOf("response", QelSignalingTestPacketContentGetResponse(item));
      QelRemoteEntityProcessResponse(entity, &response.base);
    } else if (kind == "ack") {
      QelRemoteEntityProcessResponseAck(entity, *QelSignalingTestPacketContentGetAck(item));
    }
  }
}

void DestroyMessage(QelZoketProtocol*, void* message) {
  QelXsdGenDelete(static_cast<QelXsdHandle*>(message), PacketElement()->type);
}

const QelZoketProtocolHandler kHandler = {BuildEnvelope, StreamRoot,     ParsePacket,
                                          SenderUri,     ProcessMessage, DestroyMessage};

}  // namespace

TestMessage::TestMessage(std::string elementName, std::string body)
    : base{&kMessageOps}, element(std::move(elementName)), text(std::move(body)) {}

const QelZoketProtocolHandler* TestHandler() { return &kHandler; }

std::string TestPacket(const std::string& from, const std::string& to, const std::string& body) {
  return std::string("<packet xmlns=\"") + kNamespace + "\" srcUri=\"" + from + "\" dstUri=\"" + to + "\">" + body +
         "</packet>";
}

std::string Framed(const std::string& payload, bool last) {
  std::string framed = {'L', 'M', '\0', static_cast<char>(last ? 0 : 1)};
  const QelUint length = static_cast<QelUint>(payload.size());
  for (int shift = 24; shift >= 0; shift -= 8) framed.push_back(static_cast<char>((length >> shift) & 0xFF));
  return framed + payload;
}

TestPeer::TestPeer(const char* uri, QelTransport* transport, const QelProtocolStackConfig* config,
                   QelTimerManager* timers, QelAllocator* allocator) {
  // Set before the stack starts: a request may come in at once.
  onRequest = [](QelRemoteEntity* entity, QelTransaction* transaction, const TestMessage& request) {
    TestMessage response("response", "re:" + request.text);
    return QelRemoteEntitySendResponse(entity, &response.base, transaction) != 0;
  };
  QelZoketProtocolConstruct(&protocol_, TestHandler(), allocator);
  if (QelProtocolStackConstruct(&stack_, &protocol_.base, timers, this, allocator) == nullptr) return;
  stack_.requestCallback = OnRequest;
  QelProtocolStackAddTransport(&stack_, transport, config);
  QelSocketAddress loopback{};
  QelSocketAddressConstructFromString(&loopback, "127.0.0.1:0", 11);
  QelTransportAddress local;
  QelTransportAddressConstructFromSocketAddress(&local, transport, &loopback);
  QelTransportSocketBase* socket = LoopbackTransportTest::PrepareListener(&local)
                                       ? QelProtocolStackAddListener(&stack_, uri, transport, &local)
                                       : nullptr;
  QelTransportAddressDestruct(&local);
  ok_ = socket != nullptr && QelProtocolStackStart(&stack_) && QelTransportSocketGetLocalAddress(socket, &address_);
}

TestPeer::~TestPeer() {
  // Stopped first, so that nothing is delivered while the held references go.
  QelProtocolStackStop(&stack_);
  for (QelTransaction* transaction : held_) QelTransactionRemoveReference(transaction);
  ForgetContacts();
  QelProtocolStackDestruct(&stack_);
  if (ok_) QelTransportAddressDestruct(&address_);
}

void TestPeer::OnRequest(QelProtocolStack*, QelRemoteEntity* entity, QelTransaction* transaction, void* request,
                         void* userData) {
  auto* self = static_cast<TestPeer*>(userData);
  const auto& message = *reinterpret_cast<TestMessage*>(request);
  {
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->requests_.push_back(message.text);
    if (std::find(self->contacts_.begin(), self->contacts_.end(), entity) == self->contacts_.end()) {
      QelRemoteEntityAddReference(entity);
      self->contacts_.push_back(entity);
    }
  }
  if (!self->onRequest(entity, transaction, message)) {
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->held_.push_back(transaction);
  }
  self->changed_.notify_all();
}

void TestPeer::OnResponse(QelTransaction*, void* response, void* userData) {
  auto* self = static_cast<TestPeer*>(userData);
  std::lock_guard<std::mutex> lock(self->mutex_);
  self->responses_.push_back(response == nullptr ? "null" : reinterpret_cast<TestMessage*>(response)->text);
  self->changed_.notify_all();
}

void TestPeer::ForgetContacts() {
  std::vector<QelRemoteEntity*> contacts;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    contacts.swap(contacts_);
  }
  for (QelRemoteEntity* entity : contacts) QelRemoteEntityRelease(entity);
}

QelTransaction* TestPeer::Send(QelRemoteEntity* entity, const std::string& text) {
  TestMessage request("request", text);
  return QelRemoteEntitySendRequest(entity, &request.base, OnResponse, this);
}

std::vector<std::string> TestPeer::Requests() {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

std::vector<QelTransaction*> TestPeer::Held() {
  std::lock_guard<std::mutex> lock(mutex_);
  return held_;
}

std::vector<std::string> TestPeer::Responses() {
  std::lock_guard<std::mutex> lock(mutex_);
  return responses_;
}

bool TestPeer::WaitFor(const std::function<bool()>& condition) {
  // Woken by the peer's events, and every few milliseconds for conditions
  // that change elsewhere; bounded, so that a lost message fails the test.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::milliseconds(5));
  }
  return true;
}

// With QEL_SIGNALING_TEST_LOG set, every level of the signalling categories
// goes to the console, for reading a failing run.
void ShowLogWhenAsked() {
  static QelLogConsoleConsumer console;
  static bool added = false;
  if (added || std::getenv("QEL_SIGNALING_TEST_LOG") == nullptr) return;
  QelLogConsoleConsumerConstruct(&console, QelAllocatorGetDefault());
  for (const char* name : {"QelSignaling", "QelProtocolStackObjects", "QelProtocolStackRtt", "QelTransport"}) {
    QelLogConsumerSetLevels(QelLogConsoleConsumerGetBase(&console), 0x1FF, QelLogCategoryFind(name));
  }
  added = QelLogAddConsumer(QelLogConsoleConsumerGetBase(&console));
}

void SignalingTest::SetUp() {
  ASSERT_TRUE(QelSignalingInitialize());
  ShowLogWhenAsked();
  SetUpTransport("SigNet-0", "/tmp/qel-signaling-XXXXXX", false);
}

void SignalingTest::TearDown() {
  TearDownTransport();
  heap_.ExpectNoLeaks();
  QelSignalingUninitialize();
}

QelProtocolStackConfig SignalingTest::Config() const {
  QelProtocolStackConfig config;
  if (Datagram()) {
    QelProtocolStackConfigConstructUnreliable(&config);
  } else {
    QelProtocolStackConfigConstructReliable(&config);
  }
  config.packetCoalescingDelay = 0;  // as every embedding stack sets it
  return config;
}

QelRemoteEntity* SignalingTest::RemoteOf(TestPeer* from, TestPeer* to, QelUint16 port) {
  // Another port is given as text: a TLS address keeps its destination inside.
  QelTransportAddress remote;
  const std::string text = "127.0.0.1:" + std::to_string(port);
  if ((port != 0 ? QelTransportAddressConstructFromString(&remote, transport_, text.c_str(), text.size())
                 : QelTransportAddressConstructCopy(&remote, to->address())) == nullptr)
    return nullptr;
  const char* uri =
      QelStringCStr(&static_cast<QelProtocolStackListener*>(*QelVector_QelVoidPtrAt(&to->stack()->listeners, 0))->name);
  QelRemoteEntity* entity = QelProtocolStackGetRemoteByAddress(from->stack(), uri, transport_, &remote);
  QelTransportAddressDestruct(&remote);
  return entity;
}

}  // namespace qel::test
