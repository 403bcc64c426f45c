// What the feedback kinds share: the common fields (type, fmt and the two
// SSRCs) and the kinds whose only part is one data string.
#pragma once

#include "Os/QelVectorT.h"
#include "Rtp/Private/QelRtcpElements.h"
#include "Rtp/Private/QelRtcpKind.h"

namespace qel::rtp {

template <class Record>
void CopyFeedbackHeader(Record* target, const Record* source) {
  target->type = source->type;
  target->fmt = source->fmt;
  target->senderSsrc = source->senderSsrc;
  target->mediaSsrc = source->mediaSsrc;
}

template <class Record>
void WriteFeedbackSsrcs(const Record* record, RtcpOut& out) {
  out.Put32(record->senderSsrc);
  out.Put32(record->mediaSsrc);
}

// Reads the two SSRCs; false when the body is shorter.
template <class Record>
bool ReadFeedbackHeader(Record* record, RtcpIn& in, QelUint type, QelUint count) {
  if (!in.Has(8)) return false;
  record->type = type;
  record->fmt = count;
  record->senderSsrc = in.Get32();
  record->mediaSsrc = in.Get32();
  return true;
}

// Feedback kinds with no part but their fixed fields.
template <class R>
struct PlainFeedbackKind {
  using Record = R;
  static bool Init(Record*, QelAllocator*) { return true; }
  static void Destroy(Record*) {}
  static bool Copy(Record* target, const Record* source) {
    *target = *source;
    return true;
  }
  static QelAllocator* Allocator(const Record*) { return nullptr; }
  static QelUint Count(const Record* record) { return record->fmt; }
};

// Feedback kinds whose FCI is one data string kept as it travels. With
// `words`, data that is not a multiple of 4 bytes cannot be written.
template <class R, bool words>
struct DataFeedbackKind {
  using Record = R;
  static bool Init(Record* record, QelAllocator* allocator) {
    QelStringConstructDefault(&record->data, allocator);
    return true;
  }
  static void Destroy(Record* record) { QelStringDestruct(&record->data); }
  static bool Copy(Record* target, const Record* source) {
    if (QelStringAssign(&target->data, &source->data) == nullptr) return false;
    CopyFeedbackHeader(target, source);
    return true;
  }
  static QelAllocator* Allocator(const Record* record) { return record->data.allocator; }
  static QelUint Count(const Record* record) { return record->fmt; }
  static QelSizeT Length(const Record* record) {
    return words && record->data.length % 4 != 0 ? 0 : RoundUp4(12 + record->data.length);
  }
  static bool WriteBody(const Record* record, RtcpOut& out) {
    WriteFeedbackSsrcs(record, out);
    out.PutString(&record->data);
    out.PutZeros(RoundUp4(record->data.length) - record->data.length);
    return true;
  }
  static bool Read(Record* record, RtcpIn in, QelUint type, QelUint count) {
    return ReadFeedbackHeader(record, in, type, count) && in.GetString(&record->data, in.Left());
  }
};

// The entry list of a policy's kind: all of the reader's bytes, whole entries.
template <class Policy, class Vector>
bool GetEntries(RtcpIn& in, Vector* entries) {
  using Entry = typename Policy::Entry;
  if (in.Left() % Policy::kEntrySize != 0) return false;
  const Entry empty{};
  if (!VectorOps<Vector, Entry>::Resize(entries, in.Left() / Policy::kEntrySize, &empty)) return false;
  for (Entry* entry = entries->begin; entry != entries->end; ++entry) Policy::Get(entry, in);
  return true;
}

// The same list appended to a string, and read from [*position, end) of one.
template <class Policy, class Vector>
bool AppendEntries(const Vector* entries, QelString* out) {
  using Entry = typename Policy::Entry;
  const QelSizeT count = static_cast<QelSizeT>(entries->end - entries->begin);
  return AppendWritten(out, count * Policy::kEntrySize, [&](RtcpOut& writer) {
    for (const Entry* entry = entries->begin; entry != entries->end; ++entry) Policy::Put(entry, writer);
  });
}
template <class Policy, class Vector>
bool ReadEntries(const QelString* packet, QelSizeT* position, QelSizeT end, Vector* entries) {
  RtcpIn in;
  if (!SpanOf(packet, *position, end, &in) || !GetEntries<Policy>(in, entries)) return false;
  *position = end;
  return true;
}

// Feedback kinds whose FCI is a list of fixed-size entries. The policy gives
// the record, its entry type and size, how one entry is written and read,
// whether a message needs an entry, and the media SSRC as it is written and
// what reading one says about it.
template <class Policy>
struct EntryFeedbackKind {
  using Record = typename Policy::Record;
  using Entry = typename Policy::Entry;
  using Vector = decltype(Record::entries);
  using Entries = VectorOps<Vector, Entry>;
  static bool Init(Record* record, QelAllocator* allocator) {
    record->entries = Vector{allocator, nullptr, nullptr, nullptr};
    return true;
  }
  static void Destroy(Record* record) { Entries::Destruct(&record->entries); }
  static bool Copy(Record* target, const Record* source) {
    if (Entries::Assign(&target->entries, &source->entries) == nullptr) return false;
    CopyFeedbackHeader(target, source);
    return true;
  }
  static QelAllocator* Allocator(const Record* record) { return record->entries.allocator; }
  static QelUint Count(const Record* record) { return record->fmt; }
  static QelSizeT Length(const Record* record) {
    const QelSizeT count = Entries::Size(&record->entries);
    return count == 0 && Policy::kWriteNeedsEntry ? 0 : 12 + Policy::kEntrySize * count;
  }
  static bool WriteBody(const Record* record, RtcpOut& out) {
    out.Put32(record->senderSsrc);
    out.Put32(Policy::WrittenMediaSsrc(record));
    for (const Entry* entry = record->entries.begin; entry != record->entries.end; ++entry) Policy::Put(entry, out);
    return true;
  }
  static bool Read(Record* record, RtcpIn in, QelUint type, QelUint count) {
    if (!ReadFeedbackHeader(record, in, type, count) || in.Left() % Policy::kEntrySize != 0) return false;
    if (in.Left() == 0 && Policy::kReadNeedsEntry) return false;
    Policy::CheckMediaSsrc(record);
    return GetEntries<Policy>(in, &record->entries);
  }
};

}  // namespace qel::rtp
