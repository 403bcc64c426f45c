// Feeding a stream framer and collecting what it hands on, shared by the
// framer tests and the framer fuzz targets.
#pragma once

#include "Net/QelPacketStreamFramer.h"
#include "Net/QelRtpStreamFramer.h"

#include <cstddef>
#include <string>
#include <vector>

namespace qel::test {

// Pieces handed on, with the complete flag; whole messages once joined.
struct FramerOutput {
  std::vector<std::string> pieces;
  std::vector<bool> complete;
  std::string partial;  // bytes of the message not yet completed
  std::vector<std::string> messages;
  bool failed = false;

  static void Collect(void*, const void* data, QelSizeT length, QelUint8 complete, QelInt, void* userData) {
    FramerOutput* self = static_cast<FramerOutput*>(userData);
    self->pieces.emplace_back(static_cast<const char*>(data), length);
    self->complete.push_back(complete != 0);
    self->partial.append(static_cast<const char*>(data), length);
    if (complete) {
      self->messages.push_back(self->partial);
      self->partial.clear();
    }
  }
};

// Feeds the stream in pieces whose lengths come from `cut` (0 ends a piece
// list early: the rest goes whole); stops at the first refusal.
template <class Cut>
FramerOutput Feed(QelStreamFramer* framer, const std::string& stream, Cut cut) {
  FramerOutput output;
  std::size_t position = 0;
  while (position < stream.size() && !output.failed) {
    std::size_t length = cut(stream.size() - position);
    if (length == 0 || length > stream.size() - position) length = stream.size() - position;
    output.failed = !framer->input(framer, framer->framer, stream.data() + position, length, nullptr,
                                   FramerOutput::Collect, &output);
    position += length;
  }
  return output;
}

}  // namespace qel::test
