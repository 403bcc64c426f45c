// Files of the interop tests' peers: reading one whole, and a fresh work
// folder in the build tree for a peer's configuration, content and logs.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace qel::test {

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Readable by every user (nginx's workers run as nobody); "" when it could
// not be made. The caller removes it.
inline std::string MakeWorkFolder(const char* name) {
  std::string pattern = std::string(QEL_HTTP_WORK_DIR) + "/" + name + "-XXXXXX";
  mkdir(QEL_HTTP_WORK_DIR, 0755);
  if (mkdtemp(pattern.data()) == nullptr) return "";
  chmod(pattern.c_str(), 0755);
  return pattern;
}

}  // namespace qel::test
