#include "Support/QelProsodyFixture.h"

#include "Support/QelLoopbackPeers.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace qel::test {

namespace {

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Lua's long-bracket string: no character of a path needs escaping.
std::string LuaString(const std::string& text) { return "[==[" + text + "]==]"; }

}  // namespace

ProsodyFixture::ProsodyFixture(const std::string& parent) {
  std::filesystem::create_directories(parent);
  std::string pattern = parent + "/prosody-XXXXXX";
  if (mkdtemp(pattern.data()) != nullptr) folder_ = pattern;
}

ProsodyFixture::~ProsodyFixture() {
  Stop();
  if (!folder_.empty()) std::filesystem::remove_all(folder_);
}

bool ProsodyFixture::Configure(const ProsodyOptions& options) {
  if (folder_.empty() || !MakeLocalhostCertificate(folder_)) return false;
  if (mkdir((folder_ + "/data").c_str(), 0700) != 0) return false;
  clientPort_ = FreePort();
  const std::string certificate = "{ certificate = " + LuaString(folder_ + "/certificate.pem") +
                                  ", key = " + LuaString(folder_ + "/key.pem") + " }";
  std::ostringstream modules;
  for (const char* module : {"roster", "saslauth", "tls", "disco"}) modules << " \"" << module << "\",";
  for (const std::string& module : options.modules) modules << " \"" << module << "\",";
  if (options.websocket) modules << " \"websocket\",";
  std::ofstream config(configPath());
  config << "run_as_root = true\n"
         << "pidfile = " << LuaString(folder_ + "/prosody.pid") << "\n"
         << "data_path = " << LuaString(folder_ + "/data") << "\n"
         << "certificates = " << LuaString(folder_) << "\n"
         << "log = { { levels = { min = \"info\" }, to = \"file\", filename = " << LuaString(folder_ + "/prosody.log")
         << " } }\n"
         << "modules_enabled = {" << modules.str() << " }\n"
         << "modules_disabled = { \"s2s\", \"posix\" }\n"
         << "authentication = \"internal_hashed\"\n"
         << "c2s_ports = { " << clientPort_ << " }\nc2s_interfaces = { \"127.0.0.1\" }\n"
         << "s2s_ports = { }\n";
  if (!options.pluginFolder.empty()) config << "plugin_paths = { " << LuaString(options.pluginFolder) << " }\n";
  if (options.websocket) {
    httpsPort_ = FreePort();
    httpPort_ = FreePort();
    config << "https_ports = { " << httpsPort_ << " }\nhttps_interfaces = { \"127.0.0.1\", \"::1\" }\n"
           << "http_ports = { " << httpPort_ << " }\nhttp_interfaces = { \"127.0.0.1\" }\n"
           << "http_default_host = \"" << kHost << "\"\nhttps_ssl = " << certificate << "\n"
           << "consider_websocket_secure = true\n";
  } else {
    config << "https_ports = { }\nhttp_ports = { }\n";
  }
  if (options.componentPort) {
    componentPort_ = FreePort();
    config << "component_ports = { " << componentPort_ << " }\ncomponent_interfaces = { \"127.0.0.1\" }\n";
  }
  for (const std::string& setting : options.settings) config << setting << "\n";
  config << "VirtualHost \"" << kHost << "\"\n  ssl = " << certificate << "\n";
  return static_cast<bool>(config.flush());
}

bool ProsodyFixture::Register(const std::string& user, const std::string& password, const std::string& host) {
  PeerProcess control({kControl, "--config", configPath(), "register", user, host, password},
                      folder_ + "/prosodyctl.out");
  return control.started() && control.Wait(std::chrono::seconds(10)) == 0;
}

bool ProsodyFixture::Start() {
  process_ = std::make_unique<PeerProcess>(std::vector<std::string>{kProgram, "-F", "--config", configPath()},
                                           folder_ + "/prosody.out");
  if (!process_->started() || !WaitForPort(clientPort_)) return false;
  return (httpsPort_ == 0 || WaitForPort(httpsPort_)) && (componentPort_ == 0 || WaitForPort(componentPort_));
}

void ProsodyFixture::Stop() { process_.reset(); }

void ProsodyFixture::Freeze(bool frozen) {
  if (process_ != nullptr) process_->Freeze(frozen);
}

std::string ProsodyFixture::Log() const {
  return ReadWhole(folder_ + "/prosody.log") + ReadWhole(folder_ + "/prosody.out");
}

}  // namespace qel::test
