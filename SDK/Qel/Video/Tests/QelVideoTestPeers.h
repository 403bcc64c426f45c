// Peer programs run at test time: their output read whole, files handed to
// them, and the binary PGM and PPM pictures they write.
#pragma once

#include "Video/Tests/QelVideoTestPictures.h"

#include <unistd.h>
#include <cctype>
#include <cstdio>
#include <string>

namespace qel::video::test {

inline constexpr const char* kFfmpeg = "/usr/bin/ffmpeg";

// What `command` writes to its standard output, up to `limit` bytes.
inline Bytes CommandOutput(const std::string& command, std::size_t limit) {
  Bytes out(limit);
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  const std::size_t read = std::fread(out.data(), 1, out.size(), pipe);
  pclose(pipe);
  out.resize(read);
  return out;
}

// ffmpeg's test pattern at any size (odd ones too: made one larger and
// cropped in RGB), as a binary PPM file.
inline Bytes TestPatternPpm(int width, int height) {
  return CommandOutput(std::string(kFfmpeg) + " -v error -f lavfi -i testsrc2=size=" + std::to_string(width + 1) + "x" +
                           std::to_string(height + 1) + ",format=rgb24,crop=" + std::to_string(width) + ":" +
                           std::to_string(height) + ":0:0 -frames:v 1 -c:v ppm -f image2pipe -",
                       1 << 22);
}

// A file holding `bytes`, removed when the holder goes.
class TempFile {
 public:
  explicit TempFile(const Bytes& bytes) {
    const int fd = mkstemp(path_);
    if (fd < 0) return;
    ok_ = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    close(fd);
  }
  ~TempFile() { std::remove(path_); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  bool ok() const { return ok_; }
  std::string path() const { return path_; }

 private:
  char path_[21] = "/tmp/qelvideoXXXXXX";
  bool ok_ = false;
};

// The samples of a binary PGM or PPM file, empty unless it holds width x
// height pixels of `channels` bytes.
inline Bytes PnmSamples(const Bytes& file, int width, int height, int channels) {
  std::size_t at = 2;
  int fields[3] = {};
  for (int& field : fields) {
    while (at < file.size() && std::isspace(file[at])) ++at;
    while (at < file.size() && std::isdigit(file[at])) field = 10 * field + (file[at++] - '0');
  }
  ++at;  // the one blank after the largest value
  const std::size_t size = static_cast<std::size_t>(width * height * channels);
  if (fields[0] != width || fields[1] != height || at + size != file.size()) return {};
  return Bytes(file.begin() + static_cast<std::ptrdiff_t>(at), file.end());
}

}  // namespace qel::video::test
