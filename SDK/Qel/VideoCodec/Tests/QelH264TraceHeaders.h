// ffmpeg's trace_headers bitstream filter as the independent reader of H.264
// headers: a stream is passed through it and every field it prints is
// collected, NAL unit by NAL unit. ffmpeg with libx264 also makes the test
// streams. A missing ffmpeg or libx264 skips the test, except under CI=true.
#pragma once

#include "Support/QelPeerProcess.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace qel::test {

// One NAL unit as trace_headers printed it: its title and its fields in order.
struct TracedUnit {
  std::string title;
  std::vector<std::pair<std::string, long long>> fields;

  // The first field of that name, or -1 when there is none.
  long long Get(const std::string& name) const {
    for (const auto& [field, value] : fields) {
      if (field == name) return value;
    }
    return -1;
  }
};

// Runs a program to its end within a minute; its output (both streams) or
// nothing when it failed.
inline bool RunPeer(const std::vector<std::string>& arguments, const std::filesystem::path& log, std::string* output) {
  PeerProcess process(arguments, log);
  if (!process.started() || process.Wait(std::chrono::seconds(60)) != 0) return false;
  if (output != nullptr) *output = process.Log();
  return true;
}

inline bool HaveLibx264(const std::filesystem::path& log) {
  std::string output;
  return RunPeer({"ffmpeg", "-hide_banner", "-h", "encoder=libx264"}, log, &output) &&
         output.find("libx264") != std::string::npos;
}

#define QEL_REQUIRE_FFMPEG_LIBX264(log)                                        \
  do {                                                                         \
    if (!::qel::test::HaveLibx264(log)) {                                      \
      if (::qel::test::RunningInCi()) FAIL() << "ffmpeg with libx264 missing"; \
      GTEST_SKIP() << "ffmpeg with libx264 missing";                           \
    }                                                                          \
  } while (false)

// The NAL units trace_headers prints for a raw H.264 stream, packets only
// (the extradata repeats the first parameter sets).
inline std::vector<TracedUnit> TraceHeaders(const std::filesystem::path& stream, const std::filesystem::path& log) {
  std::string output;
  if (!RunPeer(
          {"ffmpeg", "-hide_banner", "-i", stream.string(), "-c", "copy", "-bsf:v", "trace_headers", "-f", "null", "-"},
          log, &output)) {
    ADD_FAILURE() << "trace_headers failed:\n" << output;
    return {};
  }
  std::vector<TracedUnit> units;
  bool inPackets = false;
  std::istringstream lines(output);
  std::string line;
  std::string pendingTitle;
  const std::string prefix = "[trace_headers @ ";
  while (std::getline(lines, line)) {
    if (line.rfind(prefix, 0) != 0 || line.find("] ") == std::string::npos) continue;
    const std::string rest = line.substr(line.find("] ") + 2);
    if (rest.empty()) continue;
    if (!std::isdigit(static_cast<unsigned char>(rest[0]))) {
      // A title: "Packet: ...", a NAL unit's or a payload's name.
      if (rest.rfind("Packet:", 0) == 0) inPackets = true;
      pendingTitle = rest;
      continue;
    }
    // "<bit position> <name> <bits> = <value>"
    std::istringstream words(rest);
    std::string position, name, bits, equals;
    long long value = 0;
    if (!(words >> position >> name >> bits >> equals >> value) || equals != "=" || !inPackets) continue;
    if (name == "forbidden_zero_bit") units.push_back({pendingTitle, {}});
    if (!units.empty()) units.back().fields.emplace_back(name, value);
  }
  return units;
}

// A folder for the files of one test, removed with the object.
class TraceFolder {
 public:
  TraceFolder() {
    char name[] = "h264-trace-XXXXXX";
    path_ = std::filesystem::absolute(mkdtemp(name));
  }
  ~TraceFolder() { std::filesystem::remove_all(path_); }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace qel::test
