// Collects the log records of chosen categories while it lives, with the
// video common module started around it.
#pragma once

#include "Os/QelLog.h"
#include "Os/QelLogConsumer.h"
#include "Os/QelMallocAllocator.h"
#include "Video/QelVideoCommon.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qel::video::test {

struct LoggedRecord {
  QelInt level;
  std::string file;
  std::string function;
  std::string message;
};

class LogCapture {
 public:
  explicit LogCapture(std::initializer_list<const char*> categories) {
    EXPECT_TRUE(QelVideoCommonInitialize());
    QelLogConsumerConstruct(&consumer_, &LogCapture::Collect, this, QelAllocatorGetDefault());
    for (const char* name : categories) {
      QelLogConsumerSetLevels(&consumer_, QEL_LOG_LEVELMASK_All, QelLogCategoryFind(name));
    }
    QelLogAddConsumer(&consumer_);
  }
  ~LogCapture() {
    QelLogRemoveConsumer(&consumer_);
    QelLogConsumerDestruct(&consumer_);
    QelVideoCommonUninitialize();
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LoggedRecord> records;

 private:
  static QelBool Collect(QelLogConsumer* consumer, const QelLogRecord* record) {
    auto* self = static_cast<LogCapture*>(consumer->userData);
    self->records.push_back({record->level, record->file, record->function, record->message});
    return true;
  }

  QelLogConsumer consumer_;
};

}  // namespace qel::video::test
