// Documents compared as xmllint's canonical form (without the blanks
// between elements), for the tests that write back what peers and protocol
// examples send. Needs /usr/bin/xmllint (QEL_REQUIRE_PEER).
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace qel::test {

inline std::string XmllintReadFile(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// What a shell command prints, or "(xmllint failed) " and that when it fails.
inline std::string XmllintOutput(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    if (pclose(pipe) != 0) out = "(xmllint failed) " + out;
  }
  return out;
}

// The canonical form of `document`, written to `directory`/`name`.xml
// first; `filter` (a shell pipeline stage, "cat" for none) runs between
// taking out the blanks and canonicalising.
inline std::string XmllintCanonical(const std::string& document, const std::filesystem::path& directory,
                                    const std::string& name, const std::string& filter = "cat") {
  const std::filesystem::path file = directory / (name + ".xml");
  std::ofstream(file) << document;
  return XmllintOutput("xmllint --noblanks '" + file.string() + "' 2>/dev/null | " + filter +
                       " | xmllint --c14n - 2>&1");
}

}  // namespace qel::test
