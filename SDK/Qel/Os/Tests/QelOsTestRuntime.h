// Helpers for the tests of the runtime's services: a fixture that starts the
// operating-system layer around each test, and a log consumer that records
// what it receives.
#pragma once

#include "Os/QelOs.h"

#include <gtest/gtest.h>

#include <fnmatch.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qel::test {

// Shell-style patterns: "*" any run, "?" any character, "[0-9]" classes, "\\[" a bracket.
inline bool Matches(const std::string& text, const std::string& pattern) {
  return fnmatch(pattern.c_str(), text.c_str(), 0) == 0;
}

// Polls until the condition holds; false after ten seconds, so that a test
// of threads fails instead of hanging.
template <class Condition>
bool WaitFor(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// The local date and time of decorated records.
inline const std::string kTimePattern =
    "[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9].[0-9][0-9][0-9]";

// "0x" and hexadecimal digits.
inline bool IsAddress(const std::string& text) {
  return text.size() > 2 && text.compare(0, 2, "0x") == 0 &&
         text.find_first_not_of("0123456789abcdef", 2) == std::string::npos;
}

// The parts of a text between separators.
inline std::vector<std::string> Split(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  for (std::string::size_type start = 0;;) {
    const std::string::size_type end = text.find(separator, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string::npos) return parts;
    start = end + separator.size();
  }
}

// Starts the operating-system layer around each test, so that each test gets
// the whole foundation afresh (a new log registry among it).
class OsRuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(QelOsInitialize()); }
  void TearDown() override { QelOsUninitialize(); }
};

// What a consumer saw of one record.
struct SeenRecord {
  QelInt level;
  std::string category;
  std::string file;
  QelInt line;
  std::string function;
  std::string message;
  std::string threadName;
  QelThreadId threadId;
  QelTime time;
};

// A consumer that keeps a copy of every record it receives; added to the log
// with the given filter for its lifetime.
class RecordingConsumer {
 public:
  explicit RecordingConsumer(const char* filter = "all") {
    QelLogConsumerConstruct(&consumer_, &Record, this, QelAllocatorGetDefault());
    EXPECT_TRUE(QelLogConsumerConfigure(&consumer_, filter, false)) << filter;
    EXPECT_TRUE(QelLogAddConsumer(&consumer_));
  }
  ~RecordingConsumer() {
    QelLogRemoveConsumer(&consumer_);
    QelLogConsumerDestruct(&consumer_);
  }
  RecordingConsumer(const RecordingConsumer&) = delete;
  RecordingConsumer& operator=(const RecordingConsumer&) = delete;

  QelLogConsumer* get() { return &consumer_; }
  // Only while no other thread logs; Snapshot() otherwise.
  const std::vector<SeenRecord>& records() const { return records_; }
  std::vector<SeenRecord> Snapshot() const {
    std::lock_guard<std::mutex> hold(*lock_);
    return records_;
  }
  std::vector<std::string> messages() const {
    std::lock_guard<std::mutex> hold(*lock_);
    std::vector<std::string> texts;
    for (const SeenRecord& record : records_) texts.push_back(record.message);
    return texts;
  }
  void clear() {
    std::lock_guard<std::mutex> hold(*lock_);
    records_.clear();
  }

 private:
  static QelBool Record(QelLogConsumer* consumer, const QelLogRecord* record) {
    auto* self = static_cast<RecordingConsumer*>(consumer->userData);
    const char* category = QelLogCategoryGetName(record->category);
    std::lock_guard<std::mutex> hold(*self->lock_);
    self->records_.push_back({record->level, category != nullptr ? category : "", record->file ? record->file : "",
                              record->line, record->function ? record->function : "",
                              record->message ? record->message : "", record->threadName, record->threadId,
                              record->time});
    return true;
  }

  QelLogConsumer consumer_;
  // Network threads log while the test reads. On the heap: ThreadSanitizer
  // forgets a mutex whose memory is freed, but not a std::mutex that leaves
  // the stack, and would pin the lock order seen here on the next mutex at
  // that address (logging holds the log's lock around Record).
  const std::unique_ptr<std::mutex> lock_ = std::make_unique<std::mutex>();
  std::vector<SeenRecord> records_;
};

}  // namespace qel::test
