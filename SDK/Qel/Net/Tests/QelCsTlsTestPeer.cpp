#include "Net/Tests/QelCsTlsTestPeer.h"

#include "Os/QelMallocAllocator.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace qel::test {
namespace {

constexpr const char* kOpenssl = "/usr/bin/openssl";

void AssignString(QelString* string, const std::string& value) {
  ASSERT_NE(QelStringAssignCStrLen(string, value.data(), value.size()), nullptr);
}

std::chrono::steady_clock::time_point Deadline(int timeoutMs) {
  return std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
}

bool Before(std::chrono::steady_clock::time_point deadline) { return std::chrono::steady_clock::now() < deadline; }

}  // namespace

// Writes the settings into a constructed record.
void ApplySettings(QelCsTlsTransportAddressData* data, const TlsSettings& settings) {
  AssignString(&data->certificate, settings.certificate);
  AssignString(&data->privateKey, settings.privateKey);
  AssignString(&data->privateKeyPassword, settings.password);
  AssignString(&data->authorityList, settings.authorityList);
  AssignString(&data->authorityString, settings.authorityString);
  AssignString(&data->hostName, settings.hostName);
  AssignString(&data->cipherList, settings.cipherList);
  AssignString(&data->pskIdentity, settings.pskIdentity);
  AssignString(&data->pskHint, settings.pskHint);
  data->requireClientCertificate = settings.requireClientCertificate;
  data->verifyServerCertificate = settings.verifyServerCertificate;
  data->checkHostName = settings.checkHostName;
  data->tls12Only = settings.tls12Only;
  data->startPlain = settings.startPlain;
  if (!settings.preSharedKey.empty()) {
    ASSERT_TRUE(QelDataBufferReserveEmpty(&data->preSharedKey, settings.preSharedKey.size(), data->allocator));
    std::memcpy(data->preSharedKey.data, settings.preSharedKey.data(), settings.preSharedKey.size());
    data->preSharedKey.length = static_cast<QelUint>(settings.preSharedKey.size());
  }
}

void FillAddressData(QelCsTlsTransportAddressData* data, const TlsSettings& settings, QelAllocator* allocator) {
  ASSERT_NE(QelCsTlsTransportAddressDataConstruct(data, allocator), nullptr);
  ApplySettings(data, settings);
}

bool OpensslProgramAvailable() { return access(kOpenssl, X_OK) == 0; }

OpensslProcess::OpensslProcess(const std::vector<std::string>& arguments, const std::string& inputFile) {
  int input[2];
  int output[2];
  if (pipe2(input, O_CLOEXEC) != 0) return;
  if (pipe2(output, O_CLOEXEC) != 0) {
    close(input[0]);
    close(input[1]);
    return;
  }
  std::vector<std::string> all = {kOpenssl};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : all) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (inputFile.empty()) {
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, inputFile.c_str(), O_RDONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&actions, output[1], 1);
  posix_spawn_file_actions_adddup2(&actions, output[1], 2);
  pid_t pid = -1;
  if (posix_spawn(&pid, kOpenssl, &actions, nullptr, argv.data(), environ) == 0) pid_ = pid;
  posix_spawn_file_actions_destroy(&actions);
  close(input[0]);
  close(output[1]);
  input_ = input[1];
  output_ = output[0];
  fcntl(output_, F_SETFL, fcntl(output_, F_GETFL) | O_NONBLOCK);
}

OpensslProcess::~OpensslProcess() {
  if (pid_ > 0 && !exited_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (input_ >= 0) close(input_);
  if (output_ >= 0) close(output_);
}

bool OpensslProcess::Drain() {
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(output_, buffer, sizeof buffer);
    if (n > 0) {
      text_.append(buffer, static_cast<size_t>(n));
      continue;
    }
    return n < 0 && errno == EAGAIN;
  }
}

bool OpensslProcess::WaitForOutput(const std::string& needle, int timeoutMs) {
  const auto deadline = Deadline(timeoutMs);
  while (text_.find(needle) == std::string::npos) {
    if (!Before(deadline)) return false;
    pollfd entry = {output_, POLLIN, 0};
    poll(&entry, 1, 20);
    if (!Drain() && text_.find(needle) == std::string::npos) return false;
  }
  return true;
}

int OpensslProcess::WaitForAcceptPort(int timeoutMs) {
  if (!WaitForOutput("ACCEPT ", timeoutMs) || !WaitForOutput("\n", timeoutMs)) return 0;
  const size_t line = text_.find("ACCEPT ");
  const size_t colon = text_.find(':', line);
  return colon == std::string::npos ? 0 : std::atoi(text_.c_str() + colon + 1);
}

void OpensslProcess::Write(const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(input_, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

void OpensslProcess::CloseInput() {
  if (input_ >= 0) close(input_);
  input_ = -1;
}

int OpensslProcess::WaitForExit(int timeoutMs) {
  const auto deadline = Deadline(timeoutMs);
  while (!exited_ && Before(deadline)) {
    Drain();
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      exited_ = true;
      exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    usleep(5000);
  }
  Drain();
  if (!exited_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    exited_ = true;
    return -1;
  }
  return exitStatus_;
}

LoopbackListener::LoopbackListener() {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd_, 4) != 0 ||
      getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return;
  }
  port_ = ntohs(address.sin_port);
}

LoopbackListener::~LoopbackListener() {
  if (fd_ >= 0) close(fd_);
}

int LoopbackListener::Accept(int timeoutMs) {
  pollfd entry = {fd_, POLLIN, 0};
  if (poll(&entry, 1, timeoutMs) != 1) return -1;
  return accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
}

int ConnectLoopback(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

namespace {
const char* FakeName(QelTransport*) { return "FAKE"; }
QelBool FakeNo(QelTransport*) { return false; }
}  // namespace

const QelTransportPlugIn TlsEndpoint::kBaseTransportTable = {nullptr,  nullptr, nullptr, nullptr, nullptr,
                                                             nullptr,  nullptr, nullptr, nullptr, FakeName,
                                                             FakeName, FakeNo,  FakeNo,  FakeNo,  FakeNo};
const QelTransportSocketPlugIn TlsEndpoint::kBaseSocketTable = {
    nullptr, nullptr, nullptr, BaseCreateConnection, BaseDestroy, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr};
const QelTransportConnectionPlugIn TlsEndpoint::kBaseConnectionTable = {
    nullptr, nullptr, BaseSend, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr,  nullptr, nullptr, nullptr, nullptr, nullptr};
const QelTransportReceiverPlugIn TlsEndpoint::kUserTable = {NewConnection,    nullptr,     nullptr, ConnectComplete,
                                                            ConnectionClosed, ProcessData, nullptr};

TlsEndpoint::TlsEndpoint(QelAllocator* allocator) : allocator_(allocator) {
  baseSocket_.socket.table = &kBaseSocketTable;
  baseSocket_.owner = this;
  base_.connection.table = &kBaseConnectionTable;
  base_.owner = this;
  user_.receiver.table = &kUserTable;
  user_.owner = this;
  // Transport records come from the default allocator: refusals in tests
  // hit the socket's and the connection's own records only.
  transportMade_ =
      QelCsTlsTransportConstruct(&transport_, nullptr, &baseTransport_, nullptr, QelAllocatorGetDefault()) != nullptr;
  EXPECT_TRUE(transportMade_);
  socket_.transport = &transport_.base;
  socket_.baseReceiver = {&transport_.receiverTable, &transport_};
  socket_.baseSocket = &baseSocket_.socket;
  socket_.receiver = &user_.receiver;
  socket_.dhParameters = transport_.dhParameters;
  socket_.allocator = allocator;
  socket_.references = 1;  // the endpoint's own, never released
}

TlsEndpoint::~TlsEndpoint() {
  if (connectionAlive()) QelCsTlsTransportConnectionDestroy(connection_);
  if (socketCreated_) QelCsTlsTransportOpenSslSocketDestroy(&socket_);
  if (transportMade_) QelCsTlsTransportDestruct(&transport_);
  if (fd_ >= 0) close(fd_);
}

bool TlsEndpoint::CreateSocket(const TlsSettings& local, int* status) {
  QelCsTlsTransportAddressData data;
  FillAddressData(&data, local, QelAllocatorGetDefault());
  socketCreated_ = QelCsTlsTransportOpenSslSocketCreate(&socket_, &data, status);
  QelCsTlsTransportAddressDataDestruct(&data);
  return socketCreated_;
}

bool TlsEndpoint::Connect(int fd, const TlsSettings& remote, TlsEndpoint* peer) {
  fd_ = fd;
  peer_ = peer;
  int status = 0;
  connection_ = QelCsTlsTransportConnectionCreate(&socket_, nullptr, this, &status);
  if (connection_ == nullptr) return false;
  QelTransportAddress address;
  if (QelTransportAddressConstruct(&address, &transport_.base) == nullptr) return false;
  ApplySettings(static_cast<QelCsTlsTransportAddressData*>(QelTransportAddressGetPlugInData(&address)), remote);
  int state = 0;
  const bool started = QelCsTlsTransportConnectionConnect(connection_, &address, &state, &status);
  QelTransportAddressDestruct(&address);
  if (!started) return false;
  QelCsTlsReceiverConnectComplete(connection_, true, 0);
  return true;
}

bool TlsEndpoint::Accept(int fd, TlsEndpoint* peer) {
  fd_ = fd;
  peer_ = peer;
  connection_ = QelCsTlsReceiverNewConnection(&socket_, &base_.connection);
  return connection_ != nullptr;
}

bool TlsEndpoint::Send(const std::string& data) {
  return QelCsTlsTransportConnectionSend(connection_, reinterpret_cast<const QelUint8*>(data.data()), data.size());
}

void TlsEndpoint::ReportBaseClosed() {
  if (baseClosedReported_ || !connectionAlive()) return;
  baseClosedReported_ = true;
  QelCsTlsReceiverConnectionClosed(connection_, kBaseClosedStatus);
}

void TlsEndpoint::DeliverInbox() {
  while (!inbox_.empty() && connectionAlive()) {
    std::string bytes;
    bytes.swap(inbox_);
    QelCsTlsReceiverProcessData(connection_, reinterpret_cast<const QelUint8*>(bytes.data()), bytes.size());
  }
}

void TlsEndpoint::Pump(int waitMs, OpensslProcess* process) {
  if (peer_ != nullptr) {
    DeliverInbox();
    if (streamEnded && inbox_.empty()) ReportBaseClosed();
    return;
  }
  pollfd entries[2] = {};
  nfds_t count = 0;
  if (fd_ >= 0 && !baseDestroyed_)
    entries[count++] = {fd_, static_cast<short>(POLLIN | (outbox_.empty() ? 0 : POLLOUT)), 0};
  if (process != nullptr) entries[count++] = {process->outputFd(), POLLIN, 0};
  if (count == 0 || poll(entries, count, waitMs) <= 0) return;
  if (process != nullptr) process->Drain();
  if (fd_ < 0 || baseDestroyed_) return;
  if ((entries[0].revents & POLLOUT) != 0 && !outbox_.empty()) {
    const ssize_t n = send(fd_, outbox_.data(), outbox_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) outbox_.erase(0, static_cast<size_t>(n));
  }
  if ((entries[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
    char buffer[65536];
    ssize_t n = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0 && deliverOnly >= 0) {
      n = std::min<ssize_t>(n, deliverOnly);
      deliverOnly -= n;
      if (deliverOnly == 0) streamEnded = true;
    }
    if (n > 0 && connectionAlive()) {
      QelCsTlsReceiverProcessData(connection_, reinterpret_cast<const QelUint8*>(buffer), static_cast<size_t>(n));
    }
    if (streamEnded || n == 0 || (n < 0 && errno != EAGAIN)) ReportBaseClosed();
  }
}

bool TlsEndpoint::PumpUntil(const std::function<bool()>& done, OpensslProcess* process, int timeoutMs) {
  const auto deadline = Deadline(timeoutMs);
  while (!done()) {
    if (!Before(deadline)) return false;
    Pump(10, process);
  }
  return true;
}

bool TlsEndpoint::PumpPair(TlsEndpoint& a, TlsEndpoint& b, const std::function<bool()>& done, int maxRounds) {
  for (int round = 0; round < maxRounds; ++round) {
    if (done()) return true;
    a.Pump(0);
    b.Pump(0);
  }
  return done();
}

QelTransportConnection* TlsEndpoint::BaseCreateConnection(QelTransportSocketBase* socket, const QelTransportAddress*,
                                                          void*, QelInt* state, QelInt* status) {
  TlsEndpoint* self = reinterpret_cast<BaseSocket*>(socket)->owner;
  *state = self->baseConnectsAtOnce ? 1 : 2;
  *status = 0;
  return &self->base_.connection;
}

QelBool TlsEndpoint::BaseSend(QelTransportConnection* connection, const void* bytes, QelSizeT length) {
  TlsEndpoint* self = reinterpret_cast<BaseConnection*>(connection)->owner;
  const char* data = static_cast<const char*>(bytes);
  if (self->peer_ == nullptr) {
    self->outbox_.append(data, length);
    // Give the kernel what it takes now; the rest goes out in Pump.
    if (self->fd_ >= 0) {
      const ssize_t n = send(self->fd_, self->outbox_.data(), self->outbox_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) self->outbox_.erase(0, static_cast<size_t>(n));
    }
    return true;
  }
  if (self->peer_->streamEnded) return false;
  if (self->truncateNextSendTo >= 0) {
    length = std::min<QelSizeT>(length, static_cast<QelSizeT>(self->truncateNextSendTo));
    self->peer_->streamEnded = true;
  }
  self->peer_->inbox_.append(data, length);
  return true;
}

void TlsEndpoint::BaseDestroy(QelTransportSocketBase* socket, QelTransportConnection*) {
  TlsEndpoint* self = reinterpret_cast<BaseSocket*>(socket)->owner;
  self->baseDestroyed_ = true;
  if (self->fd_ >= 0) {
    close(self->fd_);
    self->fd_ = -1;
  }
  if (self->peer_ != nullptr) self->peer_->streamEnded = true;
}

void* TlsEndpoint::NewConnection(QelTransportReceiver* receiver, QelTransportSocketBase*, QelTransportConnection*,
                                 QelTransport*) {
  TlsEndpoint* self = reinterpret_cast<User*>(receiver)->owner;
  self->accepted = true;
  return self->acceptNewConnections ? self : nullptr;
}

void TlsEndpoint::ConnectComplete(QelTransportReceiver* receiver, QelTransportConnection*, void*, QelUint8 connected,
                                  QelInt status) {
  TlsEndpoint* self = reinterpret_cast<User*>(receiver)->owner;
  self->connectCompleted = true;
  self->connected = connected;
  self->connectStatus = status;
}

void TlsEndpoint::ConnectionClosed(QelTransportReceiver* receiver, QelTransportConnection*, void*, QelInt status) {
  TlsEndpoint* self = reinterpret_cast<User*>(receiver)->owner;
  ++self->closedCount;
  self->closedStatus = status;
}

void TlsEndpoint::ProcessData(QelTransportReceiver* receiver, QelTransportConnection*, void*, const void* data,
                              QelSizeT size, QelUint8, const QelSocketPacketInfo*) {
  TlsEndpoint* self = reinterpret_cast<User*>(receiver)->owner;
  self->received.append(static_cast<const char*>(data), size);
  self->largestChunk = std::max(self->largestChunk, static_cast<size_t>(size));
  if (self->onData) self->onData(*self);
}

}  // namespace qel::test
