// Pushing, popping and destroying frames, and handing a popped frame's value
// to the frame below.
#include "Xml/Private/QelXsdParserPrivate.h"

#include "Os/QelAssert.h"
#include "Xml/QelXsdGenCallbacks.h"
#include "Xml/QelXsdSimpleTypes.h"

#include <cstring>

namespace qel::xsd {

namespace {

const QelXsdModelGroup* FrameGroup(const QelXsdStackFrame* frame) {
  return static_cast<const QelXsdModelGroup*>(frame->descriptor);
}
const QelXsdType* FrameType(const QelXsdStackFrame* frame) { return static_cast<const QelXsdType*>(frame->descriptor); }
const QelXsdAttributeSet* FrameAttributeSet(const QelXsdStackFrame* frame) {
  return static_cast<const QelXsdAttributeSet*>(frame->descriptor);
}
const QelXsdAttributeUse* FrameUse(const QelXsdStackFrame* frame) {
  return static_cast<const QelXsdAttributeUse*>(frame->descriptor);
}

// Popped frames kept for reuse, with the storage of their text while it is small.
constexpr QelUint kMaxSpareFrames = 32;
constexpr QelSizeT kMaxSpareText = 1024;

// Values that the shared holder callbacks make (handles, strings, vectors of
// handles, cells) live in room kept after the frame: the frame builds and
// takes them down as those callbacks would, without a trip to the allocator
// for each element. The document element's frame gives its value away, so
// it keeps making it with the callbacks.
constexpr QelSizeT kFrameValueRoom = 32;

struct FrameBlock {
  QelXsdStackFrame frame;
  // How the value in the room is taken down, kept from the push so that
  // popping does not look the callbacks up again; null when nothing is held.
  void (*takeDown)(void* value);
  alignas(16) unsigned char room[kFrameValueRoom];
};

FrameBlock* BlockOf(QelXsdStackFrame* frame) { return reinterpret_cast<FrameBlock*>(frame); }
void* FrameRoom(QelXsdStackFrame* frame) { return BlockOf(frame)->room; }

struct FrameValueKind {
  QelXsdCreateFunction create;
  QelXsdDestroyFunction destroy;
  void (*build)(void* value, QelAllocator* allocator);  // on zeroed room; null when zeros are the value
  void (*takeDown)(void* value);                        // null when nothing is held
};

void FrameBuildString(void* value, QelAllocator* allocator) {
  QelStringConstructDefault(static_cast<QelString*>(value), allocator);
}
void FrameTakeDownString(void* value) { QelStringDestruct(static_cast<QelString*>(value)); }
void FrameBuildVector(void* value, QelAllocator* allocator) {
  QelXsdHandleVectorConstructDefault(static_cast<QelXsdHandleVector*>(value), allocator);
}
void FrameTakeDownVector(void* value) { QelXsdHandleVectorDestruct(static_cast<QelXsdHandleVector*>(value)); }
void FrameTakeDownHandle(void* value) { QelXsdHandleRelease(static_cast<QelXsdHandle*>(value)); }

static_assert(sizeof(QelXsdHandle) <= kFrameValueRoom && sizeof(QelString) <= kFrameValueRoom &&
              sizeof(QelXsdHandleVector) <= kFrameValueRoom);

const FrameValueKind* FindFrameValueKind(QelXsdCreateFunction create, QelXsdDestroyFunction destroy) {
  static const FrameValueKind kinds[] = {
      {QelXsdGenHandleCreate, QelXsdGenHandleDestroy, nullptr, FrameTakeDownHandle},
      {QelXsdGenStringCreate, QelXsdGenStringDestroy, FrameBuildString, FrameTakeDownString},
      {QelXsdSimpleType_QelString.create, QelXsdSimpleType_QelString.destroy, FrameBuildString, FrameTakeDownString},
      {QelXsdGenVectorCreate, QelXsdGenVectorDestroy, FrameBuildVector, FrameTakeDownVector},
      {QelXsdGenCellCreate1, QelXsdGenCellDestroy1, nullptr, nullptr},
      {QelXsdGenCellCreate2, QelXsdGenCellDestroy2, nullptr, nullptr},
      {QelXsdGenCellCreate4, QelXsdGenCellDestroy4, nullptr, nullptr},
      {QelXsdGenCellCreate8, QelXsdGenCellDestroy8, nullptr, nullptr},
  };
  for (const FrameValueKind& kind : kinds) {
    if (kind.create == create && kind.destroy == destroy) return &kind;
  }
  return nullptr;
}

// The value for a new frame: in its room when the callbacks are shared
// ones, else from create.
void* CreateFrameValue(QelXsdParser* parser, QelXsdStackFrame* frame, QelXsdCreateFunction create,
                       QelXsdDestroyFunction destroy) {
  if (parser->frameCount == 0) return create(parser->allocator);
  const FrameValueKind* kind = FindFrameValueKind(create, destroy);
  // Record handles and enumeration cells are made by creates of their own
  // for each record and enumeration; those take the room when offered.
  if (kind == nullptr && (destroy == QelXsdGenHandleDestroy || destroy == QelXsdGenCellDestroy4)) {
    void* room = FrameRoom(frame);
    OfferValueRoom(room, parser->sharedParts);
    void* value = create(parser->allocator);
    const bool taken = WithdrawValueRoom();
    // Only the handle the create answers may live in the room: any other
    // taker would give the room back to the allocator.
    QEL_ASSERT(!taken || value == room || value == nullptr);
    if (value == room) BlockOf(frame)->takeDown = destroy == QelXsdGenHandleDestroy ? FrameTakeDownHandle : nullptr;
    return value;
  }
  if (kind == nullptr) return create(parser->allocator);
  void* value = FrameRoom(frame);
  std::memset(value, 0, kFrameValueRoom);
  if (kind->build != nullptr) kind->build(value, parser->allocator);
  BlockOf(frame)->takeDown = kind->takeDown;
  return value;
}

QelXsdStackFrame* TakeFrame(QelXsdParser* parser) {
  QelXsdStackFrame* frame = parser->spareFrames;
  if (frame != nullptr) {
    parser->spareFrames = frame->nextSpare;
    --parser->spareFrameCount;
    return frame;
  }
  frame = static_cast<QelXsdStackFrame*>(QelAllocatorAllocate(parser->allocator, sizeof(FrameBlock)));
  if (frame != nullptr) QelStringConstructDefault(&frame->text, parser->allocator);
  return frame;
}

void FreeFrame(QelXsdParser* parser, QelXsdStackFrame* frame) {
  if (parser->spareFrameCount < kMaxSpareFrames && frame->text.capacity <= kMaxSpareText) {
    QelStringClear(&frame->text);
    frame->nextSpare = parser->spareFrames;
    parser->spareFrames = frame;
    ++parser->spareFrameCount;
    return;
  }
  QelStringDestruct(&frame->text);
  QelAllocatorDeallocate(parser->allocator, frame, sizeof(FrameBlock));
}

// A frame with the value its descriptor's create made; null when the stack
// is full or memory runs out.
QelXsdStackFrame* Push(QelXsdParser* parser, QelUint kind, const void* descriptor, QelXsdCreateFunction create,
                       QelXsdDestroyFunction destroy) {
  if (parser->frameCount == QEL_XSDPARSER_MAX_FRAMES) {
    QEL_XSD_LOG_FOR(kStartOfferFunction, QEL_LOGLEVEL_Error, "The content model nests deeper than %u frames",
                    QEL_XSDPARSER_MAX_FRAMES);
    return nullptr;
  }
  QelXsdStackFrame* frame = TakeFrame(parser);
  void* value = nullptr;
  if (frame != nullptr && create != nullptr && (value = CreateFrameValue(parser, frame, create, destroy)) == nullptr) {
    FreeFrame(parser, frame);
    frame = nullptr;
  }
  if (frame == nullptr) {
    QEL_XSD_LOG_FOR(kStartOfferFunction, QEL_LOGLEVEL_Error, "Out of memory for a parser frame");
    return nullptr;
  }
  // Field by field rather than a memset of the whole frame: frames are
  // pushed for every element and attribute, and the kept text stays.
  frame->kind = kind;
  frame->value = value;
  frame->parser = parser;
  frame->allocator = parser->allocator;
  frame->descriptor = descriptor;
  frame->element = nullptr;
  frame->count = 0;
  frame->open = false;
  frame->streamed = false;
  frame->chosen = false;
  frame->position = 0;
  frame->memberCounts = nullptr;
  frame->memberCount = 0;
  frame->memberIndex = 0;
  frame->phase = 0;
  frame->elementName = nullptr;
  frame->startCallback = nullptr;
  frame->depth = 0;
  frame->wildcardCapture = false;
  frame->nextSpare = nullptr;
  parser->frames[parser->frameCount++] = frame;
  return frame;
}

// Whether a particle's record holder gets a record that replaces its own
// before anything reads it, so that it may start empty rather than with a
// default record made for nothing: an attribute particle's takes the
// attribute set's record right away (when the set's frame fits on the
// stack too), a group particle's the record of its one occurrence. The
// records of a streamed group go to the element callbacks instead, and its
// holder keeps the default.
bool HolderIsReplaced(const QelXsdParser* parser, const QelXsdParticle* particle) {
  if (particle->destroy != QelXsdGenHandleDestroy || particle->set == nullptr || parser->frameCount == 0) return false;
  switch (particle->kind) {
    case QEL_XSDPARTICLE_Attributes: return parser->frameCount + 2 <= QEL_XSDPARSER_MAX_FRAMES;
    case QEL_XSDPARTICLE_Group: return particle->maxOccurs == 1 && ((*particle->group)->streamed & 0xFF) == 0;
    case QEL_XSDPARTICLE_GroupReference: return particle->maxOccurs == 1;
    default: return false;
  }
}

struct FrameCallbacks {
  QelXsdCreateFunction create;
  QelXsdDestroyFunction destroy;
};

FrameCallbacks CallbacksOf(const QelXsdStackFrame* frame) {
  switch (frame->kind) {
    case QEL_XSDFRAME_Particle: return {FrameParticle(frame)->create, FrameParticle(frame)->destroy};
    case QEL_XSDFRAME_Choice:
    case QEL_XSDFRAME_Sequence:
    case QEL_XSDFRAME_All: return {FrameGroup(frame)->create, FrameGroup(frame)->destroy};
    case QEL_XSDFRAME_ComplexType:
    case QEL_XSDFRAME_SimpleType: return {FrameType(frame)->create, FrameType(frame)->destroy};
    case QEL_XSDFRAME_AttributeSet: return {FrameAttributeSet(frame)->create, FrameAttributeSet(frame)->destroy};
    case QEL_XSDFRAME_Attribute: return {FrameUse(frame)->create, FrameUse(frame)->destroy};
    default: return {nullptr, nullptr};
  }
}

void DestroyValue(QelXsdStackFrame* frame) {
  if (frame->value == nullptr) return;
  if (frame->value == FrameRoom(frame)) {
    if (BlockOf(frame)->takeDown != nullptr) BlockOf(frame)->takeDown(frame->value);
    return;
  }
  const FrameCallbacks callbacks = CallbacksOf(frame);
  if (callbacks.destroy != nullptr) callbacks.destroy(frame->value, frame->allocator);
}

bool AllStackFrameCheckChildCount(QelXsdParser* parser, const QelXsdStackFrame* frame) {
  const QelXsdModelGroup* group = FrameGroup(frame);
  for (QelUint i = 0; i < group->count; ++i) {
    const QelXsdParticle* member = group->members[i];
    if (!MemberCanBeEmpty(member, parser->flags) && frame->memberCounts[i] < member->minOccurs) {
      QEL_XSD_LOG(QEL_LOGLEVEL_Error, "In <all>, missing element");
      return false;
    }
  }
  return true;
}

// The members after the last one read must be ones that can be left out,
// unless the sequence is lenient.
bool SequenceStackFrameCheckRest(QelXsdParser* parser, const QelXsdStackFrame* frame) {
  const QelXsdModelGroup* group = FrameGroup(frame);
  if ((group->lenient & 0xFF) != 0) return true;
  for (QelUint i = frame->position; i < group->count; ++i) {
    if (!MemberCanBeEmpty(group->members[i], parser->flags)) {
      QEL_XSD_LOG(QEL_LOGLEVEL_Error, "In <sequence>, missing element");
      return false;
    }
  }
  return true;
}

// A type whose content never arrived: only a content that may be empty (or a
// lenient sequence) may be left out.
bool ComplexTypeStackFrameCheckContent(QelXsdParser* parser, const QelXsdStackFrame* frame) {
  const QelXsdParticle* content = FrameType(frame)->contentParticle;
  if (content == nullptr || frame->count > 0 || MemberCanBeEmpty(content, parser->flags)) return true;
  if (content->kind == QEL_XSDPARTICLE_Group && ((*content->group)->lenient & 0xFF) != 0) return true;
  QEL_XSD_LOG(QEL_LOGLEVEL_Error, "Type %s without its content", FrameType(frame)->name);
  return false;
}

void AllStackFrameUpdateChildCount(QelXsdParser*, QelXsdStackFrame* frame, const QelXsdStackFrame* child) {
  const QelXsdModelGroup* group = FrameGroup(frame);
  for (QelUint i = 0; i < group->count; ++i) {
    if (group->members[i] != child->descriptor) continue;
    frame->memberCounts[i] += child->count;
    QEL_XSD_LOG(QEL_LOGLEVEL_Debug, "Updating <all> element count at pos %u to %u", i, frame->memberCounts[i]);
    return;
  }
}

const char* TypeName(const QelXsdTypeRef* ref) {
  const QelXsdType* type = ref->kind == QEL_XSDTYPEREF_Complex ? ref->complexType : ref->simpleType;
  return type->name;
}

// A particle frame receives a finished occurrence; the element callback
// sees it first where the particle or the frame is streamed.
bool StoreOccurrence(QelXsdParser* parser, QelXsdStackFrame* parent, void* value) {
  const QelXsdParticle* particle = FrameParticle(parent);
  bool store = !(particle->kind == QEL_XSDPARTICLE_Group && ((*particle->group)->streamed & 0xFF) != 0);
  if (particle->kind == QEL_XSDPARTICLE_Element && ((particle->streamed & 0xFF) != 0 || parent->streamed)) {
    const QelXsdElement* element = particle->element;
    const char* namespaceUri = particle->namespaceUri != nullptr ? particle->namespaceUri : "";
    QelXsdParserElementCallback callback = FindElementCallback(parser, namespaceUri, element->name);
    if (callback != nullptr) {
      QelBool keep = true;
      callback(parser, element->name, namespaceUri, TypeName(element->type), value, &keep, parser->userData);
      store = store && keep;
    }
  }
  return !store || particle->set == nullptr || particle->set(parent->value, value);
}

// StackFrameProcessValue: the child's value goes to the parent by the
// parent's kind; false when a check or the receiving callback fails.
bool StackFrameProcessValue(QelXsdParser* parser, QelXsdStackFrame* child, QelXsdStackFrame* parent) {
  if (child->kind == QEL_XSDFRAME_Particle && child->count < FrameParticle(child)->minOccurs) {
    QEL_XSD_LOG(QEL_LOGLEVEL_Error, "Count mismatch.");
    return false;
  }
  if (child->kind == QEL_XSDFRAME_All && !AllStackFrameCheckChildCount(parser, child)) return false;
  if (child->kind == QEL_XSDFRAME_Sequence && !SequenceStackFrameCheckRest(parser, child)) return false;
  if (child->kind == QEL_XSDFRAME_ComplexType && !ComplexTypeStackFrameCheckContent(parser, child)) return false;
  const bool fromParticle = child->kind == QEL_XSDFRAME_Particle;
  switch (parent->kind) {
    case QEL_XSDFRAME_Particle: return StoreOccurrence(parser, parent, child->value);
    case QEL_XSDFRAME_Choice:
    case QEL_XSDFRAME_Sequence:
    case QEL_XSDFRAME_All: {
      const QelXsdModelGroup* group = FrameGroup(parent);
      const bool stored =
          fromParticle && (group->set == nullptr || group->set(parent->value, child->value, FrameParticle(child)));
      if (stored && parent->kind == QEL_XSDFRAME_All) AllStackFrameUpdateChildCount(parser, parent, child);
      return stored;
    }
    case QEL_XSDFRAME_ComplexType: {
      const QelXsdType* type = FrameType(parent);
      const bool stored = fromParticle && (type->setMember == nullptr ||
                                           type->setMember(parent->value, child->value, FrameParticle(child)));
      if (stored && FrameParticle(child) == type->contentParticle) ++parent->count;
      return stored;
    }
    case QEL_XSDFRAME_AttributeSet: {
      const QelXsdAttributeSet* set = FrameAttributeSet(parent);
      return child->kind == QEL_XSDFRAME_Attribute &&
             (set->set == nullptr || set->set(parent->value, child->value, FrameUse(child)));
    }
    case QEL_XSDFRAME_Attribute: {
      const QelXsdAttributeUse* use = FrameUse(parent);
      return use->set == nullptr || use->set(parent->value, child->value);
    }
    default: return false;
  }
}

}  // namespace

QelXsdStackFrame* PushParticleFrame(QelXsdParser* parser, const QelXsdParticle* particle, QelUint count,
                                    bool streamed) {
  QelXsdStackFrame* frame;
  if (HolderIsReplaced(parser, particle)) {
    frame = Push(parser, QEL_XSDFRAME_Particle, particle, nullptr, nullptr);
    if (frame != nullptr) {
      frame->value = FrameRoom(frame);
      QelXsdHandleClear(static_cast<QelXsdHandle*>(frame->value));
      BlockOf(frame)->takeDown = FrameTakeDownHandle;
    }
  } else {
    frame = Push(parser, QEL_XSDFRAME_Particle, particle, particle->create, particle->destroy);
  }
  if (frame != nullptr) {
    frame->count = count;
    frame->open = true;
    frame->streamed = streamed;
  }
  return frame;
}

QelXsdStackFrame* PushGroupFrame(QelXsdParser* parser, const QelXsdModelGroup* group) {
  QelUint kind = QEL_XSDFRAME_Choice;
  switch (QelXsdModelGroupGetCompositor(group, parser->flags)) {
    case QEL_XSDCOMPOSITOR_Sequence: kind = QEL_XSDFRAME_Sequence; break;
    case QEL_XSDCOMPOSITOR_All: kind = QEL_XSDFRAME_All; break;
  }
  QelUint* counts = nullptr;
  const QelSizeT countBytes = sizeof(QelUint) * group->count;
  if (kind == QEL_XSDFRAME_All && group->count > 0) {
    counts = static_cast<QelUint*>(QelAllocatorAllocate(parser->allocator, countBytes));
    if (counts == nullptr) {
      QEL_XSD_LOG_FOR(kStartOfferFunction, QEL_LOGLEVEL_Error, "Out of memory for a parser frame");
      return nullptr;
    }
    std::memset(counts, 0, countBytes);
  }
  QelXsdStackFrame* frame = Push(parser, kind, group, group->create, group->destroy);
  if (frame == nullptr) {
    if (counts != nullptr) QelAllocatorDeallocate(parser->allocator, counts, countBytes);
    return nullptr;
  }
  frame->memberCounts = counts;
  frame->memberCount = counts != nullptr ? group->count : 0;
  return frame;
}

QelXsdStackFrame* PushComplexTypeFrame(QelXsdParser* parser, const QelXsdType* type, QelUint phase,
                                       const char* elementName) {
  QelXsdStackFrame* frame = Push(parser, QEL_XSDFRAME_ComplexType, type, type->create, type->destroy);
  if (frame != nullptr) {
    frame->phase = phase;
    frame->elementName = elementName;
    if (elementName != nullptr) frame->startCallback = FindStartCallback(parser, elementName);
  }
  return frame;
}

QelXsdStackFrame* PushSimpleTypeFrame(QelXsdParser* parser, const QelXsdType* type, bool wildcardCapture) {
  QelXsdStackFrame* frame = Push(parser, QEL_XSDFRAME_SimpleType, type, type->create, type->destroy);
  if (frame != nullptr) frame->wildcardCapture = wildcardCapture;
  return frame;
}

QelXsdStackFrame* PushAttributeSetFrame(QelXsdParser* parser, const QelXsdAttributeSet* set) {
  return Push(parser, QEL_XSDFRAME_AttributeSet, set, set->create, set->destroy);
}

QelXsdStackFrame* PushAttributeFrame(QelXsdParser* parser, const QelXsdAttributeUse* use) {
  return Push(parser, QEL_XSDFRAME_Attribute, use, use->create, use->destroy);
}

void StackFrameDestroy(QelXsdParser* parser, QelXsdStackFrame* frame) {
  DestroyValue(frame);
  if (frame->element != nullptr) ElementRelease(parser, frame->element);
  if (frame->memberCounts != nullptr) {
    QelAllocatorDeallocate(frame->allocator, frame->memberCounts, sizeof(QelUint) * frame->memberCount);
  }
  FreeFrame(parser, frame);
}

void DestroySpareFrames(QelXsdParser* parser) {
  while (QelXsdStackFrame* frame = parser->spareFrames) {
    parser->spareFrames = frame->nextSpare;
    QelStringDestruct(&frame->text);
    QelAllocatorDeallocate(parser->allocator, frame, sizeof(FrameBlock));
  }
  parser->spareFrameCount = 0;
}

bool PopHandingOver(QelXsdParser* parser) {
  QelXsdStackFrame* child = parser->frames[--parser->frameCount];
  const bool handed = parser->frameCount == 0 || StackFrameProcessValue(parser, child, Top(parser));
  StackFrameDestroy(parser, child);
  return handed;
}

void PopDiscarding(QelXsdParser* parser) { StackFrameDestroy(parser, parser->frames[--parser->frameCount]); }

void DiscardFramesAbove(QelXsdParser* parser, QelUint height) {
  while (parser->frameCount > height) PopDiscarding(parser);
}

}  // namespace qel::xsd
