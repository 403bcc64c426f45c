// A scripted proxy (Python, in the tests' folder) on loopback, running while
// the object lives: it writes the port it listens on to a file and logs what
// it reads to another, both in a folder of its own.
#pragma once

#include "Support/QelPeerProcess.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace qel::test {

class ScriptedProxyStub {
 public:
  // Runs `script` in `mode`; with `tls`, a certificate for 127.0.0.1 is made
  // first (certificate()). `logName` names the log in the stub's folder.
  ScriptedProxyStub(const char* script, const char* mode, bool tls, const char* logName) {
    char directory[] = "/tmp/qel-proxy-stub-XXXXXX";
    directory_ = mkdtemp(directory);
    const std::string portFile = directory_ + "/port";
    log_ = directory_ + "/" + logName;
    std::vector<std::string> arguments = {"/usr/bin/python3", std::string(QEL_WEBPROXY_TEST_DIR) + "/" + script, mode,
                                          portFile, log_};
    if (tls) {
      const std::string make =
          "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -addext "
          "subjectAltName=IP:127.0.0.1 -keyout " +
          directory_ + "/key.pem -out " + certificate() + " 2>/dev/null";
      if (std::system(make.c_str()) != 0) return;
      arguments.push_back(certificate());
      arguments.push_back(directory_ + "/key.pem");
    }
    process_ = std::make_unique<PeerProcess>(arguments, directory_ + "/stub.log");
    WaitUntil([&] { return static_cast<bool>(std::ifstream(portFile) >> port_); }, std::chrono::seconds(10));
  }
  ~ScriptedProxyStub() {
    process_.reset();
    std::filesystem::remove_all(directory_);
  }
  ScriptedProxyStub(const ScriptedProxyStub&) = delete;
  ScriptedProxyStub& operator=(const ScriptedProxyStub&) = delete;

  // 0 when the stub did not start.
  int port() const { return port_; }
  std::string certificate() const { return directory_ + "/certificate.pem"; }

 protected:
  const std::string& log() const { return log_; }

 private:
  std::string directory_;
  std::string log_;
  std::unique_ptr<PeerProcess> process_;
  int port_ = 0;
};

}  // namespace qel::test
