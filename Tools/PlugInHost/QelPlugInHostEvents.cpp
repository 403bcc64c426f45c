#include "QelPlugInHostEvents.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace qel::host {

std::vector<std::string> ReplyEvents(const std::string& reply) {
  std::vector<std::string> events;
  const std::string opening = "\"data\":[";
  const std::size_t data = reply.find(opening);
  if (data == std::string::npos) return events;
  // Records are objects; braces inside texts do not count.
  int depth = 0;
  bool inText = false;
  std::size_t start = 0;
  for (std::size_t i = data + opening.size(); i < reply.size(); ++i) {
    const char c = reply[i];
    if (inText) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inText = false;
      }
      continue;
    }
    if (c == '"') {
      inText = true;
    } else if (c == '{' || c == '[') {
      if (depth++ == 0) start = i;
    } else if (c == '}' || c == ']') {
      if (depth == 0) break;  // the end of the array
      if (--depth == 0) events.push_back(reply.substr(start, i + 1 - start));
    }
  }
  return events;
}

bool LeaveMark(const std::string& folder, const std::string& name) {
  std::ofstream mark(folder + "/" + name);
  return static_cast<bool>(mark << name << '\n');
}

bool AwaitMark(const std::string& folder, const std::string& name, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  const std::filesystem::path path = folder + "/" + name;
  while (!std::filesystem::exists(path)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace qel::host
