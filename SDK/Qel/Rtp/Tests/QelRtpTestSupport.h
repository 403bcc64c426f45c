// Helpers of the module's tests: a fixture that starts the module and
// records its log, and conversions between byte strings and buffers.
#pragma once

#include "Os/QelDataBufferViews.h"
#include "Os/Tests/QelOsTestRuntime.h"
#include "Rtp/QelRtp.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace qel::test {

using Bytes = std::vector<QelUint8>;

// Starts the module and its media tools around each test and records every log record.
class RtpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QelMediaToolsInitialize());
    log_ = std::make_unique<RecordingConsumer>("all");
  }
  void TearDown() override {
    log_.reset();
    QelMediaToolsUninitialize();
  }
  // The messages recorded at a level.
  std::vector<std::string> Messages(QelInt level) const {
    std::vector<std::string> texts;
    for (const SeenRecord& record : log_->Snapshot()) {
      if (record.level == level) texts.push_back(record.message);
    }
    return texts;
  }
  bool Logged(QelInt level, const std::string& pattern) const {
    for (const std::string& text : Messages(level)) {
      if (Matches(text, pattern)) return true;
    }
    return false;
  }
  void ClearLog() { log_->clear(); }

 private:
  std::unique_ptr<RecordingConsumer> log_;
};

// A buffer over a copy of the bytes, destroyed with its scope.
class Buffer {
 public:
  Buffer(const Bytes& bytes, QelAllocator* allocator) {
    QelDataBufferConstruct(&buffer_, bytes.size(), allocator);
    if (!bytes.empty()) std::memcpy(buffer_.data, bytes.data(), bytes.size());
    buffer_.length = static_cast<QelUint>(bytes.size());
  }
  explicit Buffer(QelAllocator* allocator = nullptr) { QelDataBufferConstruct(&buffer_, 0, allocator); }
  ~Buffer() { QelDataBufferDestruct(&buffer_); }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  QelDataBuffer* get() { return &buffer_; }
  operator QelDataBuffer*() { return &buffer_; }

 private:
  QelDataBuffer buffer_;
};

inline Bytes BytesOf(const QelDataBuffer* buffer) {
  return buffer->length == 0 ? Bytes{} : Bytes(buffer->data, buffer->data + buffer->length);
}

inline Bytes BytesOf(const QelString* string) {
  const auto* data = reinterpret_cast<const QelUint8*>(QelStringCStr(string));
  return Bytes(data, data + string->length);
}

// A string, destroyed with its scope.
class String {
 public:
  explicit String(QelAllocator* allocator, const Bytes& bytes = {}) {
    QelStringConstructCStrLen(&string_, reinterpret_cast<const char*>(bytes.data()), bytes.size(), allocator);
  }
  String(QelAllocator* allocator, const char* text) { QelStringConstructCStr(&string_, text, allocator); }
  ~String() { QelStringDestruct(&string_); }
  String(const String&) = delete;
  String& operator=(const String&) = delete;
  QelString* get() { return &string_; }
  operator QelString*() { return &string_; }

 private:
  QelString string_;
};

}  // namespace qel::test
