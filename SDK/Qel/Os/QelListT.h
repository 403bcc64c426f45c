// The list family, written once (see QelList.h). Only links are touched
// through the sentinel; an element is never read from it.
#pragma once

#include "Os/QelAssert.h"
#include "Os/QelElementTraits.h"
#include "Os/QelList.h"

#include <utility>

namespace qel {

template <class List, class Node, class E>
struct ListOps {
  using Traits = ElementTraits<E>;

  static QelListLink* Link(Node* node) { return reinterpret_cast<QelListLink*>(node); }
  static const QelListLink* Link(const Node* node) { return reinterpret_cast<const QelListLink*>(node); }
  static Node* NodeOf(QelListLink* link) { return reinterpret_cast<Node*>(link); }
  static Node* End(List* list) { return NodeOf(&list->head); }
  static const Node* EndConst(const List* list) { return reinterpret_cast<const Node*>(&list->head); }

  static void LinkBefore(QelListLink* position, QelListLink* link) {
    link->prev = position->prev;
    link->next = position;
    position->prev->next = link;
    position->prev = link;
  }

  static void Unlink(QelListLink* link) {
    link->prev->next = link->next;
    link->next->prev = link->prev;
  }

  static void FreeNode(List* list, Node* node) {
    Traits::Destruct(&node->element);
    QelAllocatorDeallocate(list->allocator, node, sizeof(Node));
  }

  static void ResetHead(List* list) { list->head.prev = list->head.next = &list->head; }

  static List* Construct(List* list, QelAllocator* allocator) {
    list->allocator = allocator;
    ResetHead(list);
    return list;
  }

  static Node* Insert(List* list, Node* position, const E* element) {
    auto* node = static_cast<Node*>(QelAllocatorAllocate(list->allocator, sizeof(Node)));
    if (node == nullptr) return nullptr;
    if (!Traits::ConstructCopy(&node->element, element)) {
      QelAllocatorDeallocate(list->allocator, node, sizeof(Node));
      return nullptr;
    }
    LinkBefore(Link(position), Link(node));
    return node;
  }

  static QelBool InsertRange(List* list, Node* position, const Node* first, const Node* last) {
    for (const QelListLink* link = Link(first); link != Link(last); link = link->next) {
      if (Insert(list, position, &reinterpret_cast<const Node*>(link)->element) == nullptr) return false;
    }
    return true;
  }

  static List* ConstructCopy(List* list, const List* source) {
    Construct(list, source->allocator);
    const Node* first = reinterpret_cast<const Node*>(source->head.next);
    const Node* end = reinterpret_cast<const Node*>(&source->head);
    if (InsertRange(list, End(list), first, end)) return list;
    Clear(list);
    return nullptr;
  }

  static Node* Erase(List* list, Node* node) {
    QelListLink* next = Link(node)->next;
    Unlink(Link(node));
    FreeNode(list, node);
    return NodeOf(next);
  }

  static Node* EraseRange(List* list, Node* first, Node* last) {
    while (first != last) first = Erase(list, first);
    return last;
  }

  static void Clear(List* list) { EraseRange(list, NodeOf(list->head.next), End(list)); }

  static void Destruct(List* list) { Clear(list); }

  // Overwrites the existing elements in order, then appends copies of the
  // rest or erases the surplus.
  static List* Assign(List* list, const List* source) {
    if (list == source) return list;
    QelListLink* to = list->head.next;
    const QelListLink* from = source->head.next;
    for (; to != &list->head && from != &source->head; to = to->next, from = from->next) {
      if (!Traits::Assign(&NodeOf(to)->element, &reinterpret_cast<const Node*>(from)->element)) return nullptr;
    }
    if (to != &list->head) {
      EraseRange(list, NodeOf(to), End(list));
      return list;
    }
    const Node* rest = reinterpret_cast<const Node*>(from);
    return InsertRange(list, End(list), rest, reinterpret_cast<const Node*>(&source->head)) ? list : nullptr;
  }

  // Hangs the chain [first, last] on `to`'s head; an empty chain (null) leaves `to` empty.
  static void AdoptChain(List* to, QelListLink* first, QelListLink* last) {
    if (first == nullptr) {
      ResetHead(to);
      return;
    }
    to->head.next = first;
    to->head.prev = last;
    first->prev = &to->head;
    last->next = &to->head;
  }

  static QelBool Swap(List* list, List* other) {
    auto chain = [](List* l) {
      return l->head.next == &l->head ? std::pair<QelListLink*, QelListLink*>{nullptr, nullptr}
                                      : std::pair<QelListLink*, QelListLink*>{l->head.next, l->head.prev};
    };
    const auto mine = chain(list);
    const auto theirs = chain(other);
    AdoptChain(list, theirs.first, theirs.second);
    AdoptChain(other, mine.first, mine.second);
    std::swap(list->allocator, other->allocator);
    return true;
  }

  // Moves [first, last) of `source` before `position` without allocating.
  static void Splice(List* list, Node* position, List* source, Node* first, Node* last) {
    QEL_ASSERT(list->allocator == source->allocator);
    if (first == last) return;
    QelListLink* begin = Link(first);
    QelListLink* end = Link(last)->prev;  // last node moved
    begin->prev->next = Link(last);
    Link(last)->prev = begin->prev;
    QelListLink* at = Link(position);
    begin->prev = at->prev;
    end->next = at;
    at->prev->next = begin;
    at->prev = end;
  }
};

}  // namespace qel
