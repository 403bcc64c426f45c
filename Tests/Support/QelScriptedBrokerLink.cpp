#include "Support/QelScriptedBrokerLink.h"

#include "Net/QelTransportPlugIn.h"
#include "Os/QelMallocAllocator.h"
#include "Os/QelString.h"
#include "Session/QelVeruTranslation.h"
#include "Support/QelScriptedBroker.h"
#include "Veru/QelVeru.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

namespace qel::test {
namespace {

// A frame is "kind\nroom id\naddress\nsources\nrest": the sources as
// "id type;" pairs, the rest (a route, a message) running to the end.
struct BrokerLinkFrame {
  std::string kind, roomId, address, sources, rest;
};

bool BrokerLinkParse(const std::string& payload, BrokerLinkFrame* frame) {
  std::string* fields[] = {&frame->kind, &frame->roomId, &frame->address, &frame->sources};
  std::size_t at = 0;
  for (std::string* field : fields) {
    const std::size_t end = payload.find('\n', at);
    if (end == std::string::npos) return false;
    field->assign(payload, at, end - at);
    at = end + 1;
  }
  frame->rest.assign(payload, at, std::string::npos);
  return true;
}

std::string BrokerLinkWriteSources(const std::vector<std::pair<std::string, QelSourceType>>& sources) {
  std::string text;
  for (const auto& [id, type] : sources) text += id + " " + std::to_string(static_cast<int>(type)) + ";";
  return text;
}

std::vector<std::pair<std::string, QelSourceType>> BrokerLinkReadSources(const std::string& text) {
  std::vector<std::pair<std::string, QelSourceType>> sources;
  std::istringstream in(text);
  std::string entry;
  while (std::getline(in, entry, ';')) {
    std::istringstream fields(entry);
    std::string id;
    int type = 0;
    if (fields >> id >> type) sources.emplace_back(id, static_cast<QelSourceType>(type));
  }
  return sources;
}

// The route as a capabilities document; empty without one.
std::string BrokerLinkWriteRoute(ScriptedRoom* member) {
  QelSessionDescription route;
  if (!member->CopyRoute(&route)) return {};
  QelAllocator* allocator = QelMallocAllocatorGetDefault();
  std::string text;
  QelVeruCapabilities capabilities;
  if (QelVeruCapabilitiesConstructFromGeneric(&capabilities, &route, allocator) != nullptr) {
    QelString output;
    QelStringConstructDefault(&output, allocator);
    if (QelVeruCapabilitiesEncodeRoot(&capabilities, 0, &output)) text.assign(QelStringCStr(&output), output.length);
    QelStringDestruct(&output);
    QelVeruCapabilitiesDestruct(&capabilities);
  }
  QelSessionDescriptionDestruct(&route);
  return text;
}

// Null for an empty or unreadable document.
std::unique_ptr<QelSessionDescription, void (*)(QelSessionDescription*)> BrokerLinkReadRoute(
    const std::string& text, QelTransportManager* transports) {
  std::unique_ptr<QelSessionDescription, void (*)(QelSessionDescription*)> route(nullptr, [](QelSessionDescription* d) {
    QelSessionDescriptionDestruct(d);
    delete d;
  });
  if (text.empty()) return route;
  QelAllocator* allocator = QelMallocAllocatorGetDefault();
  QelVeruCapabilities* capabilities = QelVeruCapabilitiesConstructFromXmlString(text.c_str(), 0, allocator);
  if (capabilities == nullptr) return route;
  auto* description = new QelSessionDescription;
  if (QelSessionDescriptionConstructFromVeru(description, capabilities, transports, allocator) != nullptr) {
    route.reset(description);
  } else {
    delete description;
  }
  QelVeruCapabilitiesDelete(capabilities);
  return route;
}

}  // namespace

ScriptedBrokerLink::ScriptedBrokerLink(ScriptedConference* conference, const std::string& path, QelTransport* transport)
    : conference_(conference), transport_(transport) {
  if (transport_ != nullptr) {
    QelTransportManagerConstruct(&transports_, QelMallocAllocatorGetDefault());
    if (!QelTransportManagerRegisterTransport(&transports_, transport_)) return;
    transportRegistered_ = true;
    if (!QelVeruTranslationInitialize()) return;
    routesCarried_ = true;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket < 0) return;
  if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(socket);
    return;
  }
  socket_ = socket;
  conference_->SetObserver([this](const ScriptedConference::News& news) { Observe(news); });
  reader_ = std::thread([this] { Run(); });
  {
    std::lock_guard<std::mutex> hold(sendLock_);
    ScriptedBrokerSendFrame(socket_, "hello\n\n\n\n");
  }
  for (ScriptedRoom* member : conference_->AllMembers()) {
    if (!IsStandIn(member->User())) Announce(member);
    member->Release();
  }
}

ScriptedBrokerLink::~ScriptedBrokerLink() {
  if (socket_ >= 0) {
    conference_->SetObserver(nullptr);
    for (ScriptedRoom* member : conference_->AllMembers()) {
      if (!IsStandIn(member->User())) Send("leave", member, {});
      member->Release();
    }
    ::shutdown(socket_, SHUT_RDWR);
    reader_.join();
    ::close(socket_);
    for (auto& [key, standIn] : standIns_) {
      if (standIn.room == nullptr) continue;
      QelRoomSignalingInterface* s = standIn.room->Interface();
      s->functions->stop(s);
      standIn.room->Release();
    }
    standIns_.clear();
  }
  if (routesCarried_) QelVeruTranslationUninitialize();
  if (transportRegistered_) QelTransportManagerUnregisterTransport(&transports_, transport_);
  if (transport_ != nullptr) QelTransportManagerDestruct(&transports_);
}

bool ScriptedBrokerLink::IsStandIn(const ScriptedUser* user) const {
  std::lock_guard<std::mutex> hold(standInLock_);
  return standInUsers_.count(user) != 0;
}

void ScriptedBrokerLink::Send(const std::string& kind, const ScriptedRoom* member, const std::string& rest) {
  const std::string payload = kind + "\n" + member->RoomId() + "\n" + member->User()->Address() + "\n" +
                              BrokerLinkWriteSources(member->User()->Sources()) + "\n" + rest;
  std::lock_guard<std::mutex> hold(sendLock_);
  ScriptedBrokerSendFrame(socket_, payload);
}

void ScriptedBrokerLink::Announce(ScriptedRoom* member) {
  Send("enter", member, {});
  if (member->HasMedia()) Send("media", member, routesCarried_ ? BrokerLinkWriteRoute(member) : std::string());
}

void ScriptedBrokerLink::Observe(const ScriptedConference::News& news) {
  if (IsStandIn(news.room->User())) return;
  switch (news.kind) {
    case ScriptedConference::News::kEntered: Send("enter", news.room, {}); break;
    case ScriptedConference::News::kLeft: Send("leave", news.room, {}); break;
    case ScriptedConference::News::kMediaOn:
    case ScriptedConference::News::kRouteChanged:
      Send("media", news.room, routesCarried_ ? BrokerLinkWriteRoute(news.room) : std::string());
      break;
    case ScriptedConference::News::kMediaOff: Send("nomedia", news.room, {}); break;
    case ScriptedConference::News::kChat: Send("chat", news.room, news.text); break;
    case ScriptedConference::News::kSubject: Send("subject", news.room, news.text); break;
    case ScriptedConference::News::kTyping: Send("typing", news.room, news.text); break;
  }
}

void ScriptedBrokerLink::Run() {
  std::string buffer, payload;
  while (ScriptedBrokerReceive(socket_, &buffer)) {
    while (ScriptedBrokerTakeFrame(&buffer, &payload)) Apply(payload);
  }
}

ScriptedBrokerLink::StandIn& ScriptedBrokerLink::StandInFor(const std::string& roomId, const std::string& address) {
  StandIn& standIn = standIns_[{roomId, address}];
  if (standIn.user == nullptr) {
    standIn.user = std::make_unique<ScriptedUser>(conference_, address);
    std::lock_guard<std::mutex> hold(standInLock_);
    standInUsers_.insert(standIn.user.get());
  }
  return standIn;
}

void ScriptedBrokerLink::Apply(const std::string& payload) {
  BrokerLinkFrame frame;
  if (!BrokerLinkParse(payload, &frame)) return;
  if (frame.kind == "hello") {
    for (ScriptedRoom* member : conference_->AllMembers()) {
      if (!IsStandIn(member->User())) Announce(member);
      member->Release();
    }
    return;
  }
  StandIn& standIn = StandInFor(frame.roomId, frame.address);
  standIn.user->SetSources(BrokerLinkReadSources(frame.sources));
  if (frame.kind == "enter") {
    if (standIn.room != nullptr) return;
    standIn.room = new ScriptedRoom(standIn.user.get(), frame.roomId);
    standIn.listener = std::make_unique<RecordingRoomListeners>();
    QelRoomSignalingInterface* s = standIn.room->Interface();
    s->functions->enter(s, standIn.listener->Room());
    return;
  }
  if (standIn.room == nullptr) return;
  QelRoomSignalingInterface* s = standIn.room->Interface();
  if (frame.kind == "leave") {
    s->functions->stop(s);
    standIn.room->Release();
    standIn.room = nullptr;
    standIn.media = false;
    standIn.route.clear();
  } else if (frame.kind == "media") {
    if (standIn.media && standIn.route == frame.rest) return;
    const auto route = BrokerLinkReadRoute(routesCarried_ ? frame.rest : std::string(), &transports_);
    standIn.route = frame.rest;
    if (standIn.media) {
      s->functions->updateLocalDescription(s, route.get());
    } else {
      standIn.media = true;
      s->functions->enableMedia(s, route.get(), nullptr);
    }
  } else if (frame.kind == "nomedia") {
    standIn.media = false;
    standIn.route.clear();
    s->functions->disableMedia(s);
  } else if (frame.kind == "chat") {
    s->functions->sendMessage(s, frame.rest.c_str());
  } else if (frame.kind == "subject") {
    s->functions->setSubject(s, frame.rest.c_str());
  } else if (frame.kind == "typing") {
    s->functions->sendTypingIndication(s, std::atoi(frame.rest.c_str()));
  }
}

}  // namespace qel::test
