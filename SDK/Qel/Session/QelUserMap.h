// Contacts by id: the roster of the XMPP client and the participants of the
// portal membership. An ordered map of the framework's AVL family whose
// nodes hold the contact itself (keyed by its id), with a merge that leaves
// the stored and the given record holding the same combined values. No lock:
// its users hold their own.
#pragma once

#include "Model/QelContact.h"
#include "Os/QelOrdered.h"

// The contact first, so an iterator dereferences to it.
struct QelUserMapNode {
  QelContact contact;
  QelUserMapNode* left;
  QelUserMapNode* right;
  QelUserMapNode* parent;  // the map's header for the root
  QelUserMapNode** link;   // the field that points at this node
  QelUint height;          // 1 for a leaf
};

struct QelUserMap {
  QelUserMapNode header;  // left: the root; the end position of every walk
  QelUint count;
  QelAllocator* allocator;
};

struct QelUserMapInsertResult {
  QelUserMapNode* first;  // the new node, the existing one, or the end on failure
  QelBool second;         // inserted
};

struct QelUserMapRange {
  QelUserMapNode* first;
  QelUserMapNode* second;
};

QelUserMap* QelUserMapConstruct(QelUserMap* map, QelAllocator* allocator);
void QelUserMapDestruct(QelUserMap* map);
// Null without memory, nothing left allocated.
QelUserMap* QelUserMapConstructCopy(QelUserMap* map, const QelUserMap* other);
QelUserMap* QelUserMapAssign(QelUserMap* map, const QelUserMap* other);
// False when maps of different allocators could not be copied.
QelBool QelUserMapSwap(QelUserMap* map, QelUserMap* other);

QelUserMapNode* QelUserMapBegin(QelUserMap* map);
QelUserMapNode* QelUserMapEnd(QelUserMap* map);
QelContact* QelUserMapFront(QelUserMap* map);
QelContact* QelUserMapBack(QelUserMap* map);
QelSizeT QelUserMapSize(const QelUserMap* map);
QelBool QelUserMapEmpty(const QelUserMap* map);
QelSizeT QelUserMapMaxSize(const QelUserMap* map);
QelAllocator* QelUserMapGetAllocator(const QelUserMap* map);

QelContact* QelUserMapFind(QelUserMap* map, const QelString* id);
QelUserMapNode* QelUserMapFindIterator(QelUserMap* map, const QelString* id);
QelSizeT QelUserMapCount(const QelUserMap* map, const QelString* id);
QelUserMapNode* QelUserMapLowerBound(QelUserMap* map, const QelString* id);
QelUserMapNode* QelUserMapUpperBound(QelUserMap* map, const QelString* id);
QelUserMapRange QelUserMapEqualRange(QelUserMap* map, const QelString* id);

// Stores a copy; an existing id keeps its contact.
QelUserMapInsertResult QelUserMapInsert(QelUserMap* map, const QelContact* contact);
// Each returns the position after what it erased.
QelUserMapNode* QelUserMapErase(QelUserMap* map, QelUserMapNode* position);
QelUserMapNode* QelUserMapEraseRange(QelUserMap* map, QelUserMapNode* first, QelUserMapNode* last);
QelSizeT QelUserMapEraseKey(QelUserMap* map, const QelString* id);
void QelUserMapClear(QelUserMap* map);

// Stores a copy of the contact, or merges it with the stored contact of the
// same id; afterwards both records hold the merged values.
void QelUserMapMerge(QelUserMap* map, QelContact* contact);

QelUserMapNode** QelUserMapIteratorNext(QelUserMapNode** iterator);
