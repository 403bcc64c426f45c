// The JSON module's shared internals: payload blocks, the member table,
// moving values into containers without a deep copy, and the number grammar.
//
// Blocks are laid out so that a value costs as few allocations as its data
// model allows: a string's or number's QelString record shares one block
// with its bytes, and a member node shares one with its name's hash, its
// name and (set under a new name) a short text; the nodes a table makes for
// itself are carved from chunks that it owns. Neither text
// is ever handed out as a string that could grow, and member tables are
// changed only here, never through the generic hash-map functions (which
// would free a name as a block of its own).
#pragma once

#include "Json/QelJsonValue.h"

#include <cstdint>

namespace qel::json {

using Members = QelUnordered_QelString__QelJson;
using MemberNode = QelListNode_QelPair_QelString__QelJson;
using MemberBucket = QelUnorderedBucket_QelString__QelJson;
using Items = QelVector_QelJson;

// A value that owns nothing: what a failed construction leaves behind.
inline void MakeNull(QelJson* value, QelAllocator* allocator) {
  value->allocator = allocator;
  value->type = QEL_JSONTYPE_Null;
  value->payload = nullptr;
}

// ------------------------------------------------------------------ texts

// An empty text record with room for `room` bytes behind it, in one block;
// null when memory runs out.
QelString* AllocateText(QelSizeT room, QelAllocator* allocator);
void FreeText(QelString* text);

// A short text set as a new member lives in its member node's block (see
// SetMemberText); the payload pointer of such a value carries a set low bit,
// so that destroying or moving the value never treats the text as a block of
// its own.
inline bool IsInlineText(const QelJson* value) { return (reinterpret_cast<std::uintptr_t>(value->payload) & 1) != 0; }
// The text record of a string or number value.
inline QelString* TextOf(const QelJson* value) {
  return reinterpret_cast<QelString*>(reinterpret_cast<std::uintptr_t>(value->payload) & ~std::uintptr_t{1});
}

// Makes the value a string or a number holding the text (AllocateText).
inline void AdoptText(QelJson* value, QelJsonType type, QelString* text) {
  value->type = type;
  value->payload = text;
}

// A string or number value holding a copy of the bytes; null (and the value
// null) when memory runs out.
QelJson* ConstructText(QelJson* value, QelJsonType type, const char* bytes, QelSizeT length, QelAllocator* allocator);

// ---------------------------------------------------------- member tables

// A node holding a copy of the name and the value null, not linked; null
// when memory runs out.
MemberNode* NewMember(const char* name, QelSizeT length, QelAllocator* allocator);
// Destroys the node's value and frees the node with its name.
void DeleteMember(MemberNode* node, QelAllocator* allocator);

// An empty table with two buckets; null when memory runs out.
Members* NewMembers(QelAllocator* allocator);
// Same members in the same order, same bucket count; null when memory runs out.
Members* CopyMembers(const Members* source, QelAllocator* allocator);
void DeleteMembers(Members* members, QelAllocator* allocator);

MemberNode* FindMember(const Members* members, const char* name, QelSizeT length);

// Moves `member` into the table under the name by the placement rules: the
// table grows first (when it can) and an existing member gets the value in
// its place. The table takes the value over bit for bit and leaves `member`
// null; answers the placed value. On failure (memory) the answer is null,
// `member` is untouched and the table keeps its members in their order.
QelJson* SetMember(Members* members, const char* name, QelSizeT length, QelJson* member, QelAllocator* allocator);

// Sets a string or number member holding a copy of the bytes, the text in
// the member node's block when the name is new and the text short; same
// placement and failure rules as SetMember.
QelBool SetMemberText(Members* members, const char* name, QelSizeT length, QelJsonType type, const char* bytes,
                      QelSizeT textLength, QelAllocator* allocator);

// Deletes the nodes chained through their next links (the last one's is
// null).
void DeleteChain(MemberNode* chain, QelAllocator* allocator);

// A table of the `count` nodes chained through their next links, placed one
// after another as SetMember would place them (repeated names keep the last
// value), with the buckets allocated once at their final count. On failure
// (memory) every node of the chain is deleted and the result is null.
Members* BuildMembers(MemberNode* chain, QelSizeT count, QelAllocator* allocator);

// Makes the value an array of `count` items in storage of the capacity that
// appending them one by one would have given; the caller moves the items
// into the storage (from its begin) bit for bit before the value is used.
// Null when memory runs out.
QelJson* ConstructArrayOfSize(QelJson* value, QelSizeT count, QelAllocator* allocator);

// ------------------------------------------------------------------ numbers

// The length of the longest prefix of the text that is a JSON number
// (-?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?), 0 when there is none.
// The text is NUL-terminated.
QelSizeT NumberPrefixLength(const char* text);
// Whether the whole range is one JSON number.
QelBool IsNumber(const char* bytes, QelSizeT length);

// The category of the parser's log lines; -1 while the module is down.
QelInt LogCategory();

}  // namespace qel::json
