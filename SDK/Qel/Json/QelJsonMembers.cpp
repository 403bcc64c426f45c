// The member table of an object: a hash map whose node list is the written
// order. Placement: before a name is looked up the table grows when one more
// member would outnumber the buckets (also when the name is present, so a
// replacement can reorder members); a new node goes right behind its
// bucket's run, or at the end of the list for an empty bucket. Growing
// relinks the whole list in its old order, each node in front of its new
// bucket's run, or at the end for an empty bucket.
//
// Each node, its name's hash and its name are one block, so the table's own
// code makes, copies and frees them; the generic hash-map functions never
// touch it. Keeping the hash spares rehashing every name each time the
// table grows. A short text set under a new name joins that block too (one
// allocation per member instead of two); the block keeps its room for the
// text after the value is replaced, and goes with the node.
#include "Json/Private/QelJsonPrivate.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace {

using qel::json::MemberBucket;
using qel::json::MemberNode;
using qel::json::Members;

constexpr QelSizeT kPrimes[] = {
    2,       3,        7,        17,       31,        61,        127,       257,        509,        1021,      2053,
    4093,    8191,     16381,    32771,    65537,     131071,    262147,    524287,     1048573,    2097143,   4194301,
    8388617, 16777213, 33554467, 67108859, 134217757, 268435459, 536870909, 1073741827, 2147483647, 4294967291};

// The bucket count for n members: 2 up to 2, else the first prime from 3 on
// that is not below n; 0 beyond the table.
QelSizeT BucketCountFor(QelSizeT n) {
  if (n <= 2) return 2;
  for (QelSizeT prime : kPrimes) {
    if (prime >= n && prime != 2) return prime;
  }
  return 0;
}

QelSizeT BucketCount(const Members* members) {
  return static_cast<QelSizeT>(members->buckets.end - members->buckets.begin);
}

QelListLink* Head(Members* members) { return &members->nodes.head; }
MemberNode* End(Members* members) { return reinterpret_cast<MemberNode*>(Head(members)); }
MemberNode* NodeOf(QelListLink* link) { return reinterpret_cast<MemberNode*>(link); }

void LinkBefore(QelListLink* position, QelListLink* link) {
  link->prev = position->prev;
  link->next = position;
  position->prev->next = link;
  position->prev = link;
}

QelUint Hash(const char* name, QelSizeT length) {
  const QelString view{nullptr, const_cast<char*>(name), length, length};
  return QelStringHash(&view);
}

// A node's block: the node record, the name's hash, the room of the text
// that shares the block (0 for none, else its bytes with the terminator),
// the name with its terminator, then (aligned) the text record and its bytes.
QelUint* HashSlot(MemberNode* node) { return reinterpret_cast<QelUint*>(node + 1); }
QelUint HashOf(const MemberNode* node) { return *reinterpret_cast<const QelUint*>(node + 1); }
QelUint* TextRoomSlot(MemberNode* node) { return HashSlot(node) + 1; }
// Set in the text room slot of a node carved from its table's chunks.
constexpr QelUint kCarvedNode = 0x80000000u;
QelSizeT NodeBytes(QelSizeT length) { return sizeof(MemberNode) + 2 * sizeof(QelUint) + length + 1; }
QelSizeT TextOffset(QelSizeT length) {
  return (NodeBytes(length) + alignof(QelString) - 1) & ~(alignof(QelString) - 1);
}
QelSizeT BlockBytes(MemberNode* node) {
  const QelSizeT length = node->element.first.length;
  const QelUint room = *TextRoomSlot(node) & ~kCarvedNode;
  return room == 0 ? NodeBytes(length) : TextOffset(length) + sizeof(QelString) + room;
}

// Texts up to this long share their member's block.
constexpr QelSizeT kMostSharedText = 64;

// Bucket counts come from the prime table and fit 32 bits: a 32-bit
// remainder is much cheaper than a 64-bit one.
MemberBucket* BucketOf(const Members* members, QelUint hash) {
  return members->buckets.begin + hash % static_cast<QelUint>(BucketCount(members));
}

bool NameIs(const MemberNode* node, const char* name, QelSizeT length) {
  const QelString& own = node->element.first;
  return own.length == length && std::memcmp(own.buffer, name, length) == 0;
}

// The bucket's node of that name, or null; *after gets the node behind the
// bucket's run (the end of the list for an empty bucket).
MemberNode* FindInBucket(const MemberBucket* bucket, const char* name, QelSizeT length, MemberNode** after) {
  MemberNode* node = bucket->first;
  for (QelSizeT i = 0; i < bucket->count; ++i, node = NodeOf(node->link.next)) {
    if (NameIs(node, name, length)) return node;
  }
  *after = node;
  return nullptr;
}

void LinkInto(Members* members, MemberBucket* bucket, MemberNode* after, MemberNode* node) {
  LinkBefore(&after->link, &node->link);
  if (bucket->count++ == 0) bucket->first = node;
  ++members->size;
}

// Makes `buckets` (count of them) the table's buckets and relinks every
// node into them. The old buckets are left to the caller, and so is the
// buckets' capacity end (see Room below).
void Relink(Members* members, MemberBucket* buckets, QelSizeT count) {
  for (QelSizeT i = 0; i < count; ++i) buckets[i] = MemberBucket{End(members), 0};
  members->buckets.begin = buckets;
  members->buckets.end = buckets + count;
  QelListLink* link = Head(members)->next;
  Head(members)->next = Head(members)->prev = Head(members);
  while (link != Head(members)) {
    QelListLink* next = link->next;
    MemberBucket* bucket = BucketOf(members, HashOf(NodeOf(link)));
    LinkBefore(&bucket->first->link, link);
    bucket->first = NodeOf(link);
    ++bucket->count;
    link = next;
  }
}

MemberBucket* AllocateBuckets(QelSizeT count, QelAllocator* allocator) {
  if (count == 0 || count > allocator->maxSingleAllocation / sizeof(MemberBucket)) return nullptr;
  return static_cast<MemberBucket*>(QelAllocatorAllocate(allocator, count * sizeof(MemberBucket)));
}

// The nodes a table makes for itself are carved from chunks it owns, since
// an object loses no member before it is destroyed: one allocation for many
// members, all given back with the table. Nodes made before their table
// (the parser's) are blocks of their own.
struct MemberChunk {
  MemberChunk* next;
  QelSizeT size;  // of the bytes behind this record
  QelSizeT used;
};
// Small, so that the many small objects of a large tree stay compact; a
// copy's table gets one chunk of the size its nodes need.
constexpr QelSizeT kFirstChunk = 512 - sizeof(MemberChunk);
constexpr QelSizeT kMostChunk = 16384;

// A table and its first buckets share one block: the table record, its
// chunk list, then room for those buckets, whose end the buckets' capacity end marks while they
// are in the room; the table grows within the room without allocating (a
// relink needs only the list). Once it outgrows the room its buckets get a
// block of their own, and the first slot of the room keeps the room's size,
// with which the table's block is given back.
MemberChunk** ChunksOf(Members* members) { return reinterpret_cast<MemberChunk**>(members + 1); }
MemberBucket* Room(Members* members) { return reinterpret_cast<MemberBucket*>(ChunksOf(members) + 1); }
constexpr QelSizeT kTableBytes = sizeof(Members) + sizeof(MemberChunk*);

// `bytes` from the table's newest chunk, or from a new one; null when no
// chunk can be had, in which case the node is made as a block of its own.
QelSizeT CarvedBytes(QelSizeT bytes) { return (bytes + alignof(MemberChunk) - 1) & ~(alignof(MemberChunk) - 1); }

// A new chunk of `size` bytes becomes the table's newest; null when memory
// runs out.
MemberChunk* AddChunk(Members* members, QelSizeT size, QelAllocator* allocator) {
  if (allocator->maxSingleAllocation < sizeof(MemberChunk) ||
      size > allocator->maxSingleAllocation - sizeof(MemberChunk)) {
    return nullptr;
  }
  auto* chunk = static_cast<MemberChunk*>(QelAllocatorAllocate(allocator, sizeof(MemberChunk) + size));
  if (chunk == nullptr) return nullptr;
  *chunk = MemberChunk{*ChunksOf(members), size, 0};
  *ChunksOf(members) = chunk;
  return chunk;
}

void* Carve(Members* members, QelSizeT bytes, QelAllocator* allocator) {
  bytes = CarvedBytes(bytes);
  MemberChunk* chunk = *ChunksOf(members);
  if (chunk == nullptr || chunk->size - chunk->used < bytes) {
    QelSizeT size = chunk == nullptr ? kFirstChunk : chunk->size * 2;
    if (size > kMostChunk) size = kMostChunk;
    if (size < bytes) return nullptr;
    chunk = AddChunk(members, size, allocator);
    if (chunk == nullptr) return nullptr;
  }
  void* carved = reinterpret_cast<char*>(chunk + 1) + chunk->used;
  chunk->used += bytes;
  return carved;
}
bool BucketsInRoom(Members* members) { return members->buckets.begin == Room(members); }
QelSizeT RoomCount(Members* members) {
  return BucketsInRoom(members) ? static_cast<QelSizeT>(members->buckets.capacityEnd - members->buckets.begin)
                                : Room(members)->count;
}

// Grows for one more member and answers whether the buckets changed; a
// failure to grow is no error, the table stays correct with its old buckets.
bool GrowForOneMore(Members* members, QelAllocator* allocator) {
  if (members->size + 1 <= BucketCount(members)) return false;
  const QelSizeT count = BucketCountFor(members->size + 1);
  if (BucketsInRoom(members) && count <= RoomCount(members)) {
    Relink(members, Room(members), count);
    return true;
  }
  MemberBucket* buckets = AllocateBuckets(count, allocator);
  if (buckets == nullptr) return false;
  if (BucketsInRoom(members)) {
    *Room(members) = MemberBucket{nullptr, RoomCount(members)};
  } else {
    QelAllocatorDeallocate(allocator, members->buckets.begin, BucketCount(members) * sizeof(MemberBucket));
  }
  Relink(members, buckets, count);
  members->buckets.capacityEnd = buckets + count;
  return true;
}

void InitializeMembers(Members* members, QelAllocator* allocator) {
  members->size = 0;
  members->hash = QelStringHash;
  Head(members)->prev = Head(members)->next = Head(members);
  members->nodes.allocator = allocator;
  members->buckets = QelVector_QelUnorderedBucket_QelString__QelJson{allocator, nullptr, nullptr, nullptr};
}

// An empty table with room for `room` buckets, which are not yet set.
Members* AllocateMembers(QelSizeT room, QelAllocator* allocator) {
  if (allocator->maxSingleAllocation < kTableBytes ||
      room > (allocator->maxSingleAllocation - kTableBytes) / sizeof(MemberBucket)) {
    return nullptr;
  }
  auto* members = static_cast<Members*>(QelAllocatorAllocate(allocator, kTableBytes + room * sizeof(MemberBucket)));
  if (members == nullptr) return nullptr;
  InitializeMembers(members, allocator);
  *ChunksOf(members) = nullptr;
  return members;
}

void FreeMembers(Members* members, QelAllocator* allocator) {
  for (MemberChunk* chunk = *ChunksOf(members); chunk != nullptr;) {
    MemberChunk* next = chunk->next;
    QelAllocatorDeallocate(allocator, chunk, sizeof(MemberChunk) + chunk->size);
    chunk = next;
  }
  if (!BucketsInRoom(members)) {
    QelAllocatorDeallocate(allocator, members->buckets.begin, BucketCount(members) * sizeof(MemberBucket));
  }
  QelAllocatorDeallocate(allocator, members, kTableBytes + RoomCount(members) * sizeof(MemberBucket));
}

// Takes over the nodes and buckets of `placed`, whose list head and bucket
// count the table's room were made for.
void MoveInto(Members* members, Members* placed) {
  const QelSizeT count = BucketCount(placed);
  members->size = placed->size;
  if (placed->size != 0) {
    *Head(members) = *Head(placed);
    Head(members)->next->prev = Head(members);
    Head(members)->prev->next = Head(members);
  }
  MemberBucket* room = Room(members);
  for (QelSizeT i = 0; i < count; ++i) {
    const MemberBucket& bucket = placed->buckets.begin[i];
    room[i] = MemberBucket{bucket.count != 0 ? bucket.first : End(members), bucket.count};
  }
  members->buckets.begin = room;
  members->buckets.end = members->buckets.capacityEnd = room + count;
}

void DeleteNodes(Members* members, QelAllocator* allocator) {
  for (QelListLink* link = Head(members)->next; link != Head(members);) {
    QelListLink* next = link->next;
    qel::json::DeleteMember(NodeOf(link), allocator);
    link = next;
  }
}

// Buckets on the stack for the placement of most parsed objects.
constexpr QelSizeT kStackBuckets = 127;

// The room a new empty table gets: objects that are built member by member
// mostly stay within seven buckets (up to seven members), and growing within
// the room costs no allocation.
constexpr QelSizeT kNewTableRoom = 7;

// A node with room for a text of `textRoom` bytes (terminator included; 0
// for none) in its block, carved from the chunks of `owner` when given.
MemberNode* NewHashedMember(const char* name, QelSizeT length, QelUint hash, QelAllocator* allocator,
                            QelSizeT textRoom = 0, Members* owner = nullptr) {
  QelSizeT bound;
  if (__builtin_add_overflow(length, NodeBytes(0) + alignof(QelString) + sizeof(QelString) + textRoom, &bound)) {
    return nullptr;
  }
  const QelSizeT bytes = textRoom == 0 ? NodeBytes(length) : TextOffset(length) + sizeof(QelString) + textRoom;
  if (bytes > allocator->maxSingleAllocation) return nullptr;
  QelUint carved = 0;
  void* block = owner != nullptr ? Carve(owner, bytes, allocator) : nullptr;
  if (block != nullptr) {
    carved = kCarvedNode;
  } else {
    block = QelAllocatorAllocate(allocator, bytes);
    if (block == nullptr) return nullptr;
  }
  auto* node = static_cast<MemberNode*>(block);
  *HashSlot(node) = hash;
  *TextRoomSlot(node) = static_cast<QelUint>(textRoom) | carved;
  char* buffer = reinterpret_cast<char*>(TextRoomSlot(node) + 1);
  std::memcpy(buffer, name, length);
  buffer[length] = '\0';
  node->element.first = QelString{allocator, buffer, length, length};
  qel::json::MakeNull(&node->element.second, allocator);
  return node;
}

// Links a node of a new name: the table grows first (a new bucket count
// changes where the name's run ends), then the node goes behind its run.
void PlaceNew(Members* members, QelUint hash, MemberNode* node, MemberNode* after, QelAllocator* allocator) {
  if (GrowForOneMore(members, allocator)) {
    const QelString& name = node->element.first;
    FindInBucket(BucketOf(members, hash), name.buffer, name.length, &after);
  }
  LinkInto(members, BucketOf(members, hash), after, node);
}

// Makes the node's value a string or number whose text is in the node's
// block, made with room for it.
void SetSharedText(MemberNode* node, QelJsonType type, const char* bytes, QelSizeT length, QelAllocator* allocator) {
  char* text = reinterpret_cast<char*>(node) + TextOffset(node->element.first.length);
  char* buffer = text + sizeof(QelString);
  std::memcpy(buffer, bytes, length);
  buffer[length] = '\0';
  auto* record = new (text) QelString{allocator, buffer, length, length};
  node->element.second =
      QelJson{allocator, type, reinterpret_cast<QelVoidPtr>(reinterpret_cast<std::uintptr_t>(record) | 1)};
}

// A short string or number text, which a copied member keeps in its block.
const QelString* ShareableText(const QelJson* value) {
  if (value->type != QEL_JSONTYPE_String && value->type != QEL_JSONTYPE_Number) return nullptr;
  const QelString* text = qel::json::TextOf(value);
  return text->length <= kMostSharedText ? text : nullptr;
}

}  // namespace

namespace qel::json {

MemberNode* NewMember(const char* name, QelSizeT length, QelAllocator* allocator) {
  return NewHashedMember(name, length, Hash(name, length), allocator);
}

void DeleteMember(MemberNode* node, QelAllocator* allocator) {
  QelJsonDestruct(&node->element.second);
  if ((*TextRoomSlot(node) & kCarvedNode) == 0) QelAllocatorDeallocate(allocator, node, BlockBytes(node));
}

void DeleteChain(MemberNode* chain, QelAllocator* allocator) {
  while (chain != nullptr) {
    MemberNode* next = NodeOf(chain->link.next);
    DeleteMember(chain, allocator);
    chain = next;
  }
}

Members* NewMembers(QelAllocator* allocator) {
  Members* members = AllocateMembers(kNewTableRoom, allocator);
  if (members == nullptr) return nullptr;
  Relink(members, Room(members), 2);
  members->buckets.capacityEnd = Room(members) + kNewTableRoom;
  return members;
}

// Nodes of one bucket stand together in the source's list, so appending the
// copies in list order rebuilds the same runs.
Members* CopyMembers(const Members* source, QelAllocator* allocator) {
  Members* members = AllocateMembers(BucketCount(source), allocator);
  if (members == nullptr) return nullptr;
  Relink(members, Room(members), BucketCount(source));
  members->buckets.capacityEnd = members->buckets.end;
  const auto* sourceHead = &source->nodes.head;
  // One chunk for all the copies' blocks; without it each is carved or
  // allocated as it comes.
  QelSizeT need = 0;
  for (const QelListLink* link = sourceHead->next; link != sourceHead; link = link->next) {
    const MemberNode* from = reinterpret_cast<const MemberNode*>(link);
    const QelString* shared = ShareableText(&from->element.second);
    const QelSizeT length = from->element.first.length;
    need += CarvedBytes(shared != nullptr ? TextOffset(length) + sizeof(QelString) + shared->length + 1
                                          : NodeBytes(length));
  }
  if (need != 0) AddChunk(members, need, allocator);
  for (const QelListLink* link = sourceHead->next; link != sourceHead; link = link->next) {
    const MemberNode* from = reinterpret_cast<const MemberNode*>(link);
    const QelString* shared = ShareableText(&from->element.second);
    MemberNode* node = NewHashedMember(from->element.first.buffer, from->element.first.length, HashOf(from), allocator,
                                       shared != nullptr ? shared->length + 1 : 0, members);
    if (node != nullptr && shared != nullptr) {
      SetSharedText(node, from->element.second.type, shared->buffer, shared->length, allocator);
    } else if (node == nullptr || QelJsonConstructCopy(&node->element.second, &from->element.second) == nullptr) {
      if (node != nullptr) DeleteMember(node, allocator);
      DeleteMembers(members, allocator);
      return nullptr;
    }
    LinkInto(members, BucketOf(members, HashOf(node)), End(members), node);
  }
  return members;
}

void DeleteMembers(Members* members, QelAllocator* allocator) {
  DeleteNodes(members, allocator);
  FreeMembers(members, allocator);
}

MemberNode* FindMember(const Members* members, const char* name, QelSizeT length) {
  MemberNode* after;
  return FindInBucket(BucketOf(members, Hash(name, length)), name, length, &after);
}

QelJson* SetMember(Members* members, const char* name, QelSizeT length, QelJson* member, QelAllocator* allocator) {
  if (IsInlineText(member)) {
    // Its text lives in another member's block: what moves is a copy.
    QelJson copy;
    if (QelJsonConstructCopy(&copy, member) == nullptr) return nullptr;
    QelJson* placed = SetMember(members, name, length, &copy, allocator);
    if (placed == nullptr) {
      QelJsonDestruct(&copy);
      return nullptr;
    }
    MakeNull(member, member->allocator);
    return placed;
  }
  const QelUint hash = Hash(name, length);
  MemberNode* after;
  MemberNode* node = FindInBucket(BucketOf(members, hash), name, length, &after);
  if (node == nullptr) {
    node = NewHashedMember(name, length, hash, allocator, 0, members);
    if (node == nullptr) return nullptr;
    PlaceNew(members, hash, node, after, allocator);
  } else {
    if (member == &node->element.second) return member;
    // Growing can move the node's neighbours, never the node itself.
    GrowForOneMore(members, allocator);
    QelJsonDestruct(&node->element.second);
  }
  node->element.second = *member;
  MakeNull(member, member->allocator);
  return &node->element.second;
}

QelBool SetMemberText(Members* members, const char* name, QelSizeT length, QelJsonType type, const char* bytes,
                      QelSizeT textLength, QelAllocator* allocator) {
  const QelUint hash = Hash(name, length);
  MemberNode* after;
  MemberNode* node =
      textLength <= kMostSharedText ? FindInBucket(BucketOf(members, hash), name, length, &after) : nullptr;
  if (textLength > kMostSharedText || node != nullptr) {
    QelJson member;
    if (ConstructText(&member, type, bytes, textLength, allocator) == nullptr) return false;
    if (SetMember(members, name, length, &member, allocator) != nullptr) return true;
    QelJsonDestruct(&member);
    return false;
  }
  node = NewHashedMember(name, length, hash, allocator, textLength + 1, members);
  if (node == nullptr) return false;
  SetSharedText(node, type, bytes, textLength, allocator);
  PlaceNew(members, hash, node, after, allocator);
  return true;
}

// Placement runs in a table record of its own over scratch buckets, rebuilt
// in place as the table grows (a rebuild needs only the list, not the old
// buckets); the table's block is allocated once, with room for the bucket
// count placement ends with.
Members* BuildMembers(MemberNode* chain, QelSizeT count, QelAllocator* allocator) {
  MemberBucket stackBuckets[kStackBuckets];
  MemberBucket* scratch = stackBuckets;
  const QelSizeT scratchCount = BucketCountFor(count);
  if (scratchCount > kStackBuckets) scratch = AllocateBuckets(scratchCount, allocator);
  if (scratch == nullptr) {
    DeleteChain(chain, allocator);
    return nullptr;
  }
  Members placed;
  InitializeMembers(&placed, allocator);
  Relink(&placed, scratch, 2);
  while (chain != nullptr) {
    MemberNode* node = chain;
    chain = NodeOf(node->link.next);
    if (placed.size + 1 > BucketCount(&placed)) Relink(&placed, scratch, BucketCountFor(placed.size + 1));
    const QelString& name = node->element.first;
    MemberBucket* bucket = BucketOf(&placed, HashOf(node));
    MemberNode* after;
    MemberNode* existing = FindInBucket(bucket, name.buffer, name.length, &after);
    if (existing == nullptr) {
      LinkInto(&placed, bucket, after, node);
      continue;
    }
    QelJsonDestruct(&existing->element.second);
    existing->element.second = node->element.second;
    MakeNull(&node->element.second, allocator);
    DeleteMember(node, allocator);
  }
  Members* members = AllocateMembers(BucketCount(&placed), allocator);
  if (members != nullptr) {
    MoveInto(members, &placed);
  } else {
    DeleteNodes(&placed, allocator);
  }
  if (scratch != stackBuckets) QelAllocatorDeallocate(allocator, scratch, scratchCount * sizeof(MemberBucket));
  return members;
}

}  // namespace qel::json
