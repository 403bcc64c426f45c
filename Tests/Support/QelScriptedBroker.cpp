#include "Support/QelScriptedBroker.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qel::test {

bool ScriptedBrokerSendFrame(int socket, const std::string& payload) {
  const auto size = static_cast<std::uint32_t>(payload.size());
  std::string frame;
  frame.reserve(payload.size() + 4);
  for (int shift = 24; shift >= 0; shift -= 8) frame.push_back(static_cast<char>((size >> shift) & 0xff));
  frame += payload;
  std::size_t sent = 0;
  while (sent < frame.size()) {
    const ssize_t n = ::send(socket, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

bool ScriptedBrokerReceive(int socket, std::string* buffer) {
  char chunk[4096];
  ssize_t n;
  do {
    n = ::recv(socket, chunk, sizeof chunk, 0);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return false;
  buffer->append(chunk, static_cast<std::size_t>(n));
  return true;
}

bool ScriptedBrokerTakeFrame(std::string* buffer, std::string* payload) {
  if (buffer->size() < 4) return false;
  std::uint32_t size = 0;
  for (int i = 0; i < 4; ++i) size = (size << 8) | static_cast<unsigned char>((*buffer)[i]);
  if (buffer->size() - 4 < size) return false;
  payload->assign(*buffer, 4, size);
  buffer->erase(0, 4 + static_cast<std::size_t>(size));
  return true;
}

ScriptedBroker::ScriptedBroker(std::string path) : path_(std::move(path)) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path_.size() >= sizeof address.sun_path || ::pipe(wake_) != 0) return;
  std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
  ::unlink(path_.c_str());
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) return;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 16) != 0) {
    ::close(listener);
    return;
  }
  listener_ = listener;
  thread_ = std::thread([this] { Run(); });
}

ScriptedBroker::~ScriptedBroker() {
  if (thread_.joinable()) {
    const char stop = 0;
    (void)!::write(wake_[1], &stop, 1);
    thread_.join();
  }
  if (listener_ >= 0) {
    ::close(listener_);
    ::unlink(path_.c_str());
  }
  for (int end : wake_) {
    if (end >= 0) ::close(end);
  }
}

std::size_t ScriptedBroker::Links() const {
  std::lock_guard<std::mutex> hold(lock_);
  return links_;
}

// One thread serves every link; a link whose socket fails is dropped.
void ScriptedBroker::Run() {
  struct Link {
    int socket;
    std::string buffer;
  };
  std::vector<Link> links;
  for (;;) {
    std::vector<pollfd> waits{{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
    for (const Link& link : links) waits.push_back({link.socket, POLLIN, 0});
    if (::poll(waits.data(), waits.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (waits[0].revents != 0) break;
    std::vector<int> dropped;
    for (std::size_t i = 0; i < links.size(); ++i) {
      if (waits[i + 2].revents == 0) continue;
      Link& link = links[i];
      if (!ScriptedBrokerReceive(link.socket, &link.buffer)) {
        dropped.push_back(link.socket);
        continue;
      }
      std::string payload;
      while (ScriptedBrokerTakeFrame(&link.buffer, &payload)) {
        for (const Link& other : links) {
          if (other.socket != link.socket && !ScriptedBrokerSendFrame(other.socket, payload)) {
            dropped.push_back(other.socket);
          }
        }
      }
    }
    if ((waits[1].revents & POLLIN) != 0) {
      const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (socket >= 0) links.push_back(Link{socket, {}});
    }
    for (int socket : dropped) {
      for (auto it = links.begin(); it != links.end(); ++it) {
        if (it->socket != socket) continue;
        ::close(socket);
        links.erase(it);
        break;
      }
    }
    std::lock_guard<std::mutex> hold(lock_);
    links_ = links.size();
  }
  for (const Link& link : links) ::close(link.socket);
}

}  // namespace qel::test
