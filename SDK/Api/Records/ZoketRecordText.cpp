#include "Api/Records/Private/ZoketRecordText.h"

#include "Api/Records/ZoketMediaFormat.h"
#include "Json/QelJsonValue.h"

#include <charconv>
#include <cstring>

namespace zoket::records {

namespace {

const void* RecordTextMember(const void* record, const FieldDescription& field) {
  return static_cast<const char*>(record) + field.offset;
}

template <class T>
const T& RecordTextAt(const void* record, const FieldDescription& field) {
  return *static_cast<const T*>(RecordTextMember(record, field));
}

// The format fields of a record that has them: 1 when one has no name and is
// left out, else 0.
int RecordTextVariant(const RecordDescription& description, const void* record) {
  for (QelSizeT i = 0; i < description.fieldCount; ++i) {
    const FieldDescription& field = description.fields[i];
    if (field.kind == FieldKind::Format &&
        ZoketMediaFormatGetName(RecordTextAt<ZoketMediaFormat>(record, field)) == nullptr)
      return 1;
  }
  return 0;
}

struct RecordTextLearning {
  const char* const* names;
  QelSizeT nameCount;
  QelUint8* order;
  QelSizeT count;
};

QelBool RecordTextCollect(const QelString* name, const QelJson*, QelVoidPtr userData) {
  auto* learning = static_cast<RecordTextLearning*>(userData);
  for (QelSizeT i = 0; i < learning->nameCount; ++i) {
    if (std::strcmp(learning->names[i], QelStringCStr(name)) != 0) continue;
    learning->order[learning->count++] = static_cast<QelUint8>(i);
    return true;
  }
  return false;
}

class RecordTextWriter {
 public:
  explicit RecordTextWriter(QelString* output) : out_(output) {}

  bool Write(const RecordDescription& description, const void* record) {
    return out_.Finish(Object(description, record));
  }

 private:
  bool Object(const RecordDescription& description, const void* record) {
    QelSizeT count = 0;
    QelUint8 learned[WrittenOrder::kMaxFields];
    const QelUint8* order =
        description.order != nullptr
            ? description.order->Fields(description, record, out_.output()->allocator, learned, &count)
            : nullptr;
    if (order == nullptr || !out_.Char('{')) return false;
    for (QelSizeT i = 0; i < count; ++i) {
      const FieldDescription& field = description.fields[order[i]];
      if ((i != 0 && !out_.Char(',')) || !out_.Name(field.name) || !Value(field, record)) return false;
    }
    return out_.Char('}');
  }

  bool Array(const FieldDescription& field, const void* vector) {
    if (!out_.Char('[')) return false;
    const QelSizeT count = field.vector->size(vector);
    for (QelSizeT i = 0; i < count; ++i)
      if ((i != 0 && !out_.Char(',')) || !Object(*field.record, field.vector->at(vector, i))) return false;
    return out_.Char(']');
  }

  bool Value(const FieldDescription& field, const void* record) {
    switch (field.kind) {
      case FieldKind::String: return out_.Text(QelStringCStr(&RecordTextAt<QelString>(record, field)));
      case FieldKind::Uint32: return out_.Unsigned(RecordTextAt<QelUint>(record, field));
      case FieldKind::Uint64:
      case FieldKind::UnsetInterval: return out_.Unsigned(RecordTextAt<QelUint64>(record, field));
      case FieldKind::Int32: return out_.Signed(RecordTextAt<QelInt>(record, field));
      case FieldKind::Bool:
        return RecordTextAt<QelBool>(record, field) ? out_.Bytes("true", 4) : out_.Bytes("false", 5);
      case FieldKind::Format: return out_.Text(ZoketMediaFormatGetName(RecordTextAt<ZoketMediaFormat>(record, field)));
      case FieldKind::Record: return Object(*field.record, RecordTextMember(record, field));
      case FieldKind::Vector: return Array(field, RecordTextMember(record, field));
    }
    return false;
  }

  JsonTextOutput out_;
};

template <class Number>
bool RecordTextInteger(JsonTextOutput& out, Number number) {
  char digits[24];
  const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, number);
  return out.Bytes(digits, static_cast<QelSizeT>(written.ptr - digits));
}

}  // namespace

bool LearnNameOrder(const char* const* names, QelSizeT count, QelAllocator* allocator, QelUint8* order) {
  if (count > kMaxOrderedNames) return false;
  QelJson scratch;
  if (QelJsonConstructObject(&scratch, allocator) == nullptr) return false;
  bool placed = true;
  for (QelSizeT i = 0; i < count && placed; ++i) placed = QelJsonObjectSetNull(&scratch, names[i]);
  RecordTextLearning learning{names, count, order, 0};
  placed = placed && QelJsonObjectForEach(&scratch, RecordTextCollect, &learning) && learning.count == count;
  QelJsonDestruct(&scratch);
  return placed;
}

void KeptOrder::Keep(const QelUint8* learned, QelSizeT count) {
  int unlearned = kUnlearned;
  if (!state_.compare_exchange_strong(unlearned, kKeeping, std::memory_order_acq_rel)) return;
  std::memcpy(fields_, learned, count);
  count_ = count;
  state_.store(kKept, std::memory_order_release);
}

const QelUint8* WrittenOrder::Fields(const RecordDescription& description, const void* record, QelAllocator* allocator,
                                     QelUint8 (&learned)[kMaxFields], QelSizeT* count) {
  const int variant = RecordTextVariant(description, record);
  return orders_[variant].Use(
      [&](QelUint8* order, QelSizeT* learnedCount) {
        // The names the form writes, with the field each one is.
        if (description.fieldCount > kMaxFields) return false;
        const char* names[kMaxFields];
        QelUint8 fields[kMaxFields];
        QelSizeT named = 0;
        QelSizeT formats = 0;
        for (QelSizeT i = 0; i < description.fieldCount; ++i) {
          const FieldDescription& field = description.fields[i];
          if (field.kind == FieldKind::Format && (++formats > 1 || variant == 1)) continue;
          names[named] = field.name;
          fields[named++] = static_cast<QelUint8>(i);
        }
        if (formats > 1 || !LearnNameOrder(names, named, allocator, order)) return false;
        for (QelSizeT i = 0; i < named; ++i) order[i] = fields[order[i]];
        *learnedCount = named;
        return true;
      },
      learned, count);
}

bool JsonTextOutput::Finish(bool written) {
  if (!written) output_->length = start_;
  if (output_->buffer != nullptr && output_->capacity != 0) output_->buffer[output_->length] = '\0';
  return written;
}

bool JsonTextOutput::Text(const char* text) { return QelJsonSerializeString(text, std::strlen(text), output_); }

bool JsonTextOutput::Unsigned(QelUint64 number) { return RecordTextInteger(*this, number); }

bool JsonTextOutput::Signed(QelInt64 number) { return RecordTextInteger(*this, number); }

bool WriteJsonText(const RecordDescription& description, const void* record, QelString* output) {
  return RecordTextWriter(output).Write(description, record);
}

}  // namespace zoket::records
