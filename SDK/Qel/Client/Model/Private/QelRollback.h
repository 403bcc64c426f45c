// Constructors build a record member by member; when a step fails, the
// members already built are destroyed in reverse order. Rollback keeps those
// undo steps and runs them unless the constructor commits.
#pragma once

#include "Types/QelTypes.h"

namespace qel::model {

template <class Record, QelSizeT kCapacity = 24>
class Rollback {
 public:
  using Undo = void (*)(Record* record);

  explicit Rollback(Record* record) : record_(record) {}
  Rollback(const Rollback&) = delete;
  Rollback& operator=(const Rollback&) = delete;
  ~Rollback() {
    if (committed_) return;
    while (count_ != 0) undo_[--count_](record_);
  }

  // Records how to destroy the member just built.
  void Built(Undo undo) { undo_[count_++] = undo; }
  Record* Commit() {
    committed_ = true;
    return record_;
  }

 private:
  Record* record_;
  Undo undo_[kCapacity];
  QelSizeT count_ = 0;
  bool committed_ = false;
};

}  // namespace qel::model
