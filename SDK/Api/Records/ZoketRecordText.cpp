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
  const RecordDescription* description;
  QelUint8* fields;
  QelSizeT count;
};

QelBool RecordTextCollect(const QelString* name, const QelJson*, QelVoidPtr userData) {
  auto* learning = static_cast<RecordTextLearning*>(userData);
  for (QelSizeT i = 0; i < learning->description->fieldCount; ++i) {
    if (std::strcmp(learning->description->fields[i].name, QelStringCStr(name)) != 0) continue;
    learning->fields[learning->count++] = static_cast<QelUint8>(i);
    return true;
  }
  return false;
}

class RecordTextWriter {
 public:
  explicit RecordTextWriter(QelString* output) : output_(output), start_(output->length) {}

  bool Write(const RecordDescription& description, const void* record) {
    const bool written = Object(description, record);
    if (!written) output_->length = start_;
    if (output_->buffer != nullptr && output_->capacity != 0) output_->buffer[output_->length] = '\0';
    return written;
  }

 private:
  bool Room(QelSizeT count) {
    return output_->capacity - output_->length >= count || QelStringReserve(output_, output_->length + count);
  }

  bool Bytes(const char* bytes, QelSizeT count) {
    if (!Room(count)) return false;
    std::memcpy(output_->buffer + output_->length, bytes, count);
    output_->length += count;
    return true;
  }

  bool Char(char c) { return Bytes(&c, 1); }

  // Member names are identifiers of the tables: nothing in them is escaped.
  bool Name(const char* name) {
    const QelSizeT length = std::strlen(name);
    if (!Room(length + 3)) return false;
    char* out = output_->buffer + output_->length;
    out[0] = '"';
    std::memcpy(out + 1, name, length);
    out[length + 1] = '"';
    out[length + 2] = ':';
    output_->length += length + 3;
    return true;
  }

  // The tree takes strings up to their first NUL byte; so does the text.
  bool Text(const char* text) { return QelJsonSerializeString(text, std::strlen(text), output_); }

  template <class Number>
  bool Integer(Number number) {
    char digits[24];
    const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, number);
    return Bytes(digits, static_cast<QelSizeT>(written.ptr - digits));
  }

  bool Object(const RecordDescription& description, const void* record) {
    QelSizeT count = 0;
    QelUint8 learned[WrittenOrder::kMaxFields];
    const QelUint8* order = description.order != nullptr
                                ? description.order->Fields(description, record, output_->allocator, learned, &count)
                                : nullptr;
    if (order == nullptr || !Char('{')) return false;
    for (QelSizeT i = 0; i < count; ++i) {
      const FieldDescription& field = description.fields[order[i]];
      if ((i != 0 && !Char(',')) || !Name(field.name) || !Value(field, record)) return false;
    }
    return Char('}');
  }

  bool Array(const FieldDescription& field, const void* vector) {
    if (!Char('[')) return false;
    const QelSizeT count = field.vector->size(vector);
    for (QelSizeT i = 0; i < count; ++i)
      if ((i != 0 && !Char(',')) || !Object(*field.record, field.vector->at(vector, i))) return false;
    return Char(']');
  }

  bool Value(const FieldDescription& field, const void* record) {
    switch (field.kind) {
      case FieldKind::String: return Text(QelStringCStr(&RecordTextAt<QelString>(record, field)));
      case FieldKind::Uint32: return Integer(RecordTextAt<QelUint>(record, field));
      case FieldKind::Uint64:
      case FieldKind::UnsetInterval: return Integer(RecordTextAt<QelUint64>(record, field));
      case FieldKind::Int32: return Integer(RecordTextAt<QelInt>(record, field));
      case FieldKind::Bool: return RecordTextAt<QelBool>(record, field) ? Bytes("true", 4) : Bytes("false", 5);
      case FieldKind::Format: return Text(ZoketMediaFormatGetName(RecordTextAt<ZoketMediaFormat>(record, field)));
      case FieldKind::Record: return Object(*field.record, RecordTextMember(record, field));
      case FieldKind::Vector: return Array(field, RecordTextMember(record, field));
    }
    return false;
  }

  QelString* output_;
  QelSizeT start_;
};

}  // namespace

bool WrittenOrder::Learn(const RecordDescription& description, int variant, QelAllocator* allocator, QelUint8* fields,
                         QelSizeT* count) {
  if (description.fieldCount > kMaxFields) return false;
  QelSizeT formats = 0;
  QelJson scratch;
  if (QelJsonConstructObject(&scratch, allocator) == nullptr) return false;
  bool placed = true;
  for (QelSizeT i = 0; i < description.fieldCount && placed; ++i) {
    const FieldDescription& field = description.fields[i];
    if (field.kind == FieldKind::Format && (++formats > 1 || variant == 1)) continue;
    placed = QelJsonObjectSetNull(&scratch, field.name);
  }
  RecordTextLearning learning{&description, fields, 0};
  placed = placed && formats <= 1 && QelJsonObjectForEach(&scratch, RecordTextCollect, &learning);
  QelJsonDestruct(&scratch);
  *count = learning.count;
  return placed;
}

const QelUint8* WrittenOrder::Fields(const RecordDescription& description, const void* record, QelAllocator* allocator,
                                     QelUint8 (&learned)[kMaxFields], QelSizeT* count) {
  const int variant = RecordTextVariant(description, record);
  if (states_[variant].load(std::memory_order_acquire) == kKept) {
    *count = counts_[variant];
    return fields_[variant];
  }
  if (!Learn(description, variant, allocator, learned, count)) return nullptr;
  // The first writer to finish learning keeps the order; one that comes
  // while it is being kept uses what it learned itself.
  int unlearned = kUnlearned;
  if (states_[variant].compare_exchange_strong(unlearned, kKeeping, std::memory_order_acq_rel)) {
    std::memcpy(fields_[variant], learned, *count);
    counts_[variant] = *count;
    states_[variant].store(kKept, std::memory_order_release);
  }
  return learned;
}

bool WriteJsonText(const RecordDescription& description, const void* record, QelString* output) {
  return RecordTextWriter(output).Write(description, record);
}

}  // namespace zoket::records
