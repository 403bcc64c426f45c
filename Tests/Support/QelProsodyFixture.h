// A prosody server of the test's own on loopback: a fresh folder holding its
// configuration, data and logs, accounts added before it starts, and the
// process stopped by its id when the fixture goes, whatever the outcome.
#pragma once

#include "Support/QelPeerProcess.h"

#include <memory>
#include <string>
#include <vector>

namespace qel::test {

struct ProsodyOptions {
  // Modules besides the account, roster, TLS and discovery ones every
  // server here runs.
  std::vector<std::string> modules;
  // A folder of the test's own Lua modules, found through plugin_paths.
  std::string pluginFolder;
  // XMPP over WebSocket on an HTTPS port and a plain HTTP one, the stream
  // counted as secure on both.
  bool websocket = false;
  // A port for external components (XEP-0114) on loopback.
  bool componentPort = false;
  // Further settings of the global section, one Lua line each.
  std::vector<std::string> settings;
};

class ProsodyFixture {
 public:
  static constexpr const char* kProgram = "/usr/bin/prosody";
  static constexpr const char* kControl = "/usr/bin/prosodyctl";
  static constexpr const char* kHost = "localhost";

  // Makes "prosody-XXXXXX" below `parent`; folder() is "" when it could not.
  explicit ProsodyFixture(const std::string& parent);
  ~ProsodyFixture();
  ProsodyFixture(const ProsodyFixture&) = delete;
  ProsodyFixture& operator=(const ProsodyFixture&) = delete;

  // Writes the configuration and the host's certificate; free ports are
  // chosen here.
  bool Configure(const ProsodyOptions& options);
  // An account of the host, through prosodyctl; before or after Start.
  bool Register(const std::string& user, const std::string& password, const std::string& host = kHost);
  // Runs prosody in the foreground and waits until its ports accept.
  bool Start();
  void Stop();
  // A server that stays connected but answers nothing while frozen.
  void Freeze(bool frozen);

  const std::string& folder() const { return folder_; }
  std::string configPath() const { return folder_ + "/prosody.cfg.lua"; }
  unsigned clientPort() const { return clientPort_; }
  unsigned httpsPort() const { return httpsPort_; }
  unsigned httpPort() const { return httpPort_; }
  unsigned componentPort() const { return componentPort_; }
  // prosody's own log and what it printed, for failure messages.
  std::string Log() const;

 private:
  std::string folder_;
  unsigned clientPort_ = 0;
  unsigned httpsPort_ = 0;
  unsigned httpPort_ = 0;
  unsigned componentPort_ = 0;
  std::unique_ptr<PeerProcess> process_;
};

}  // namespace qel::test
