// What each kind of frame does with a start tag, the attributes of a complex
// element, and the type chains of derived types.
#include "Xml/Private/QelXsdParserPrivate.h"

#include "Xml/QelXsdGenCallbacks.h"
#include "Xml/QelXsdSimpleTypes.h"

namespace qel::xsd {

namespace {

unsigned long Line(const QelXsdParser* parser) { return parser->tokenizer.line; }
unsigned long Column(const QelXsdParser* parser) { return parser->tokenizer.column; }

// Offers the element to a frame just pushed; a frame that does not take it
// is removed again with whatever it pushed.
int OfferToPushed(QelXsdParser* parser, QelUint height, QelXsdStackFrame* pushed, QelXsdParserElement** element) {
  if (pushed == nullptr) return kRefused;
  const int offer = StackFrameStartElementNs(parser, pushed, element);
  if (offer == kNotForThisFrame) DiscardFramesAbove(parser, height);
  return offer;
}

int ParticleStartMatched(QelXsdParser* parser, QelXsdStackFrame* frame, QelXsdParserElement** element,
                         const MatchResult& match);

// The caller matched the element against the particle already: the new
// frame takes that answer rather than matching again.
int PushParticleAndOffer(QelXsdParser* parser, const QelXsdParticle* particle, bool streamed,
                         QelXsdParserElement** element, const MatchResult& match) {
  const QelUint height = parser->frameCount;
  QelXsdStackFrame* pushed = PushParticleFrame(parser, particle, 0, streamed);
  if (pushed == nullptr) return kRefused;
  const int offer = ParticleStartMatched(parser, pushed, element, match);
  if (offer == kNotForThisFrame) DiscardFramesAbove(parser, height);
  return offer;
}

// Opens the frames of a type and of its bases: a simple type's frame, or a
// complex type's (its attributes are not read again) with its base's chain.
bool OpenTypeChain(QelXsdParser* parser, const QelXsdTypeRef* ref) {
  if (ref->kind != QEL_XSDTYPEREF_Complex) return PushSimpleTypeFrame(parser, ref->simpleType, false) != nullptr;
  const QelXsdType* type = ref->complexType;
  QelXsdStackFrame* frame = PushComplexTypeFrame(parser, type, 1, nullptr);
  if (frame == nullptr) return false;
  if (type->baseParticle == nullptr) return true;
  frame->phase = 2;
  return PushParticleFrame(parser, type->baseParticle, 1, false) != nullptr &&
         OpenTypeChain(parser, *type->baseParticle->type);
}

// Validates and converts the attribute's text into a value of the simple type.
int SimpleTypeProcessAttribute(QelXsdParser* parser, const QelXsdType* type, void* value,
                               const QelXsdParserAttribute* attribute) {
  const QelXsdSimpleType* facet = type->facet;
  if ((parser->flags & QEL_XSDPARSER_Validate) != 0 && !facet->validate(type->validationContext, &attribute->value)) {
    QEL_XSD_LOG(QEL_LOGLEVEL_Error, "Data validation failed for attribute <%s=%s> at line %lu column %lu",
                QelStringCStr(&attribute->name), QelStringCStr(&attribute->value), Line(parser), Column(parser));
    if ((parser->flags & QEL_XSDPARSER_ValidationFatal) != 0) return kInvalid;
  }
  facet->convert(value, &attribute->value);
  return kAccepted;
}

// A use whose value is made as its simple type's and that stores a simple
// value by plain copy (or by taking its text) converts straight into its own
// value: the simple type's frame would only be copied over. It still takes
// the room of that frame on the stack.
bool UseTakesSimpleValue(const QelXsdParser* parser, const QelXsdAttributeUse* use, const QelXsdType* type) {
  if (parser->frameCount >= QEL_XSDPARSER_MAX_FRAMES) return false;
  const QelXsdAttributeUseSetFunction set = use->set;
  if (set == QelXsdGenStringSet) {
    return use->create == QelXsdGenStringCreate &&
           (type->create == QelXsdSimpleType_QelString.create || type->create == QelXsdGenStringCreate);
  }
  const bool plain =
      set == QelXsdGenCellSet1 || set == QelXsdGenCellSet2 || set == QelXsdGenCellSet4 || set == QelXsdGenCellSet8;
  return plain && use->create == type->create && use->destroy == type->destroy;
}

bool UseMatches(const QelXsdAttributeUse* use, const QelXsdParserAttribute* attribute, int depth) {
  if (depth > static_cast<int>(QEL_XSDPARSER_MAX_FRAMES)) return false;
  if (use->kind == QEL_XSDATTRIBUTEUSE_Reference) return UseMatches(*use->referencedUse, attribute, depth + 1);
  const QelXsdAttribute* declaration = use->declaration;
  return declaration->hash == attribute->hash && QelStringEqualCStr(&attribute->name, declaration->name);
}

// An attribute frame for the use, converting through the declaration's
// simple type or through the use it refers to; popped into the frame below.
int ProcessUse(QelXsdParser* parser, const QelXsdAttributeUse* use, const QelXsdParserAttribute* attribute) {
  if (PushAttributeFrame(parser, use) == nullptr) return kRefused;
  int offer = kRefused;
  if (use->kind == QEL_XSDATTRIBUTEUSE_Reference) {
    offer = ProcessUse(parser, *use->referencedUse, attribute);
  } else if (const QelXsdType* type = use->declaration->type->simpleType; type != nullptr) {
    if (UseTakesSimpleValue(parser, use, type)) {
      offer = SimpleTypeProcessAttribute(parser, type, Top(parser)->value, attribute);
    } else if (QelXsdStackFrame* simple = PushSimpleTypeFrame(parser, type, false); simple != nullptr) {
      offer = SimpleTypeProcessAttribute(parser, type, simple->value, attribute);
      if (offer != kAccepted) {
        PopDiscarding(parser);
      } else if (!PopHandingOver(parser)) {
        offer = kRefused;
      }
    }
  }
  if (offer != kAccepted) {
    PopDiscarding(parser);
  } else if (!PopHandingOver(parser)) {
    offer = kRefused;
  }
  return offer;
}

int AttrSetProcessAttribute(QelXsdParser* parser, const QelXsdAttributeSet* set,
                            const QelXsdParserAttribute* attribute) {
  for (QelUint i = 0; i < set->count; ++i) {
    if (UseMatches(set->uses[i], attribute, 0)) return ProcessUse(parser, set->uses[i], attribute);
  }
  if ((set->anyAttribute & 0xFF) != 0) return kAccepted;
  if (parser->nonStrict) {
    QEL_XSD_LOG(QEL_LOGLEVEL_Warning, "Attribute [%s=%s] not found. Proceeding since the parsing is not strict.",
                QelStringCStr(&attribute->name), QelStringCStr(&attribute->value));
    return kAccepted;
  }
  QEL_XSD_LOG(QEL_LOGLEVEL_Error, "Attribute [%s=%s] not found.", QelStringCStr(&attribute->name),
              QelStringCStr(&attribute->value));
  StackDump_(parser);
  return kRefused;
}

// The attribute particle's frame is on top: every attribute of the start
// tag through an attribute-set frame, popped into it.
int ProcessAttributes(QelXsdParser* parser, const QelXsdStackFrame* frame, const QelXsdParserElement* element) {
  const QelXsdParticle* particle = FrameParticle(frame);
  if (particle->kind != QEL_XSDPARTICLE_Attributes) return kRefused;
  const QelXsdAttributeSet* set = *particle->attributeSet;
  if (PushAttributeSetFrame(parser, set) == nullptr) return kRefused;
  int offer = kAccepted;
  for (const QelXsdParserAttribute* a = element->attributes.begin; a != element->attributes.end; ++a) {
    offer = AttrSetProcessAttribute(parser, set, a);
    if (IsFailure(offer)) break;
  }
  if (!PopHandingOver(parser)) offer = kRefused;
  return offer;
}

// The element's complex-type frame was just pushed: its attributes, then its
// base type's chain.
int ComplexTypeStart(QelXsdParser* parser, QelXsdStackFrame* frame, const QelXsdParserElement* element) {
  const auto* type = static_cast<const QelXsdType*>(frame->descriptor);
  if (type->attributeParticle != nullptr) {
    frame->phase = 1;
    QelXsdStackFrame* attributes = PushParticleFrame(parser, type->attributeParticle, 1, false);
    if (attributes == nullptr) return kRefused;
    int offer = ProcessAttributes(parser, attributes, element);
    if (!PopHandingOver(parser)) offer = kRefused;
    if (frame->startCallback != nullptr) {
      frame->startCallback(parser, frame->elementName, type->name, frame->value, parser->userData);
    }
    if (IsFailure(offer)) return offer;
  }
  if (type->baseParticle != nullptr) {
    frame->phase = 2;
    if (PushParticleFrame(parser, type->baseParticle, 1, false) == nullptr ||
        !OpenTypeChain(parser, *type->baseParticle->type)) {
      return kRefused;
    }
  }
  return kAccepted;
}

// The record moves into the element's frame, then the type's frame is pushed.
int StartElementOccurrence(QelXsdParser* parser, QelXsdStackFrame* frame, QelXsdParserElement** element) {
  if (frame->element != nullptr) ElementRelease(parser, frame->element);
  frame->element = *element;
  *element = nullptr;
  frame->open = true;
  const QelXsdElement* declaration = FrameParticle(frame)->element;
  const QelXsdTypeRef* ref = declaration->type;
  if (ref->kind != QEL_XSDTYPEREF_Complex) {
    return PushSimpleTypeFrame(parser, ref->simpleType, false) != nullptr ? kAccepted : kRefused;
  }
  QelXsdStackFrame* typeFrame = PushComplexTypeFrame(parser, ref->complexType, 0, declaration->name);
  return typeFrame != nullptr ? ComplexTypeStart(parser, typeFrame, frame->element) : kRefused;
}

int CaptureWildcard(QelXsdParser* parser, const QelXsdParserElement* element) {
  QelXsdStackFrame* frame = PushSimpleTypeFrame(parser, &QelXsdSimpleType_AnyType, true);
  if (frame == nullptr) return kRefused;
  if (!AppendKeptRootStartTag(&frame->text, parser, element) || !WithinTextCap(parser, &frame->text)) {
    QEL_XSD_LOG_FOR(kStartOfferFunction, QEL_LOGLEVEL_Error, "Kept text of <%s> exceeds %zu bytes or memory",
                    QelStringCStr(&element->qualifiedName), parser->maxTextLength);
    return kRefused;
  }
  frame->depth = 1;
  return kKeptAsText;
}

// A wildcard gives way to a declared element (as XSD 1.1 has it): an element
// that a wildcard would take, but that another member names, goes to that
// member. In a sequence these are the later members (up to one that must
// occur), in an all group every other member.
bool NamedBy(QelXsdParser* parser, QelXsdParserElement* element, const QelXsdParticle* member) {
  const MatchResult match = MatchParticle(parser, element, member);
  return match.answer == Match::kMatched && match.particle != nullptr && match.particle->kind != QEL_XSDPARTICLE_Any;
}

bool LaterMemberNames(QelXsdParser* parser, QelXsdParserElement* element, const QelXsdModelGroup* group, QelUint from) {
  for (QelUint i = from; i < group->count; ++i) {
    if (NamedBy(parser, element, group->members[i])) return true;
    if (!MemberCanBeEmpty(group->members[i], parser->flags)) return false;
  }
  return false;
}

bool OtherMemberNames(QelXsdParser* parser, QelXsdParserElement* element, const QelXsdModelGroup* group,
                      const QelXsdParticle* member) {
  for (QelUint i = 0; i < group->count; ++i) {
    if (group->members[i] != member && NamedBy(parser, element, group->members[i])) return true;
  }
  return false;
}

bool MatchedByWildcard(const MatchResult& match) {
  return match.answer == Match::kMatched && match.particle != nullptr && match.particle->kind == QEL_XSDPARTICLE_Any;
}

// Whether the group frame right below the top one (the particle frame of
// one of its members) has a member that names the element.
bool GroupBelowNames(QelXsdParser* parser, QelXsdParserElement* element, const QelXsdParticle* member) {
  if (parser->frameCount < 2) return false;
  const QelXsdStackFrame* below = parser->frames[parser->frameCount - 2];
  const auto* group = static_cast<const QelXsdModelGroup*>(below->descriptor);
  if (below->kind == QEL_XSDFRAME_Sequence) return LaterMemberNames(parser, element, group, below->position);
  if (below->kind == QEL_XSDFRAME_All) return OtherMemberNames(parser, element, group, member);
  return false;
}

int ParticleStartMatched(QelXsdParser* parser, QelXsdStackFrame* frame, QelXsdParserElement** element,
                         const MatchResult& match) {
  const QelXsdParticle* particle = FrameParticle(frame);
  if (frame->count >= particle->maxOccurs) return kNotForThisFrame;
  if (match.answer != Match::kMatched) {
    return frame->count < particle->minOccurs ? kRefused : kNotForThisFrame;
  }
  if (MatchedByWildcard(match) && frame->count >= particle->minOccurs && frame == Top(parser) &&
      GroupBelowNames(parser, *element, particle)) {
    return kNotForThisFrame;
  }
  const QelUint height = parser->frameCount;
  int offer = kRefused;
  switch (particle->kind) {
    case QEL_XSDPARTICLE_Element: offer = StartElementOccurrence(parser, frame, element); break;
    case QEL_XSDPARTICLE_Reference:
      offer =
          PushParticleAndOffer(parser, *particle->referencedParticle, (particle->streamed & 0xFF) != 0, element, match);
      break;
    case QEL_XSDPARTICLE_Type:
      offer = OpenTypeChain(parser, *particle->type) ? OfferStart(parser, element, height) : kRefused;
      break;
    case QEL_XSDPARTICLE_Group:
    case QEL_XSDPARTICLE_GroupReference: {
      const QelXsdModelGroup* group =
          particle->kind == QEL_XSDPARTICLE_Group ? *particle->group : *particle->groupReference;
      offer = OfferToPushed(parser, height, PushGroupFrame(parser, group), element);
      break;
    }
    case QEL_XSDPARTICLE_Any: offer = CaptureWildcard(parser, *element); break;
    default: return kNotForThisFrame;
  }
  if (offer == kAccepted || offer == kKeptAsText) {
    ++frame->count;
    frame->open = true;
  }
  return offer;
}

int ParticleStart(QelXsdParser* parser, QelXsdStackFrame* frame, QelXsdParserElement** element) {
  const QelXsdParticle* particle = FrameParticle(frame);
  if (frame->count >= particle->maxOccurs) return kNotForThisFrame;
  return ParticleStartMatched(parser, frame, element, MatchParticle(parser, *element, particle));
}

int ChoiceStart(QelXsdParser* parser, QelXsdStackFrame* frame, QelXsdParserElement** element) {
  if (frame->chosen) return kNotForThisFrame;
  frame->chosen = true;
  const auto* group = static_cast<const QelXsdModelGroup*>(frame->descriptor);
  for (QelUint i = 0; i < group->count; ++i) {
    const MatchResult match = MatchParticle(parser, *element, group->members[i]);
    if (match.answer == Match::kMatched) return PushParticleAndOffer(parser, group->members[i], false, element, match);
  }
  return kNotForThisFrame;
}

// Whether an element particle of the group declares the element: a wildcard
// of a strict sequence does not keep a member that came out of order or
// beyond its count as unknown markup.
bool SequenceDeclares(QelXsdParser* parser, const QelXsdModelGroup* group, QelXsdParserElement* element) {
  for (QelUint i = 0; i < group->count; ++i) {
    const QelXsdParticle* member = group->members[i];
    if (member->kind != QEL_XSDPARTICLE_Any && MatchParticle(parser, element, member).answer == Match::kMatched) {
      return true;
    }
  }
  return false;
}

// The position moves past every member tried, matched or not. A strict
// sequence refuses an element that would pass over a required member.
int SequenceStart(QelXsdParser* parser, QelXsdStackFrame* frame, QelXsdParserElement** element) {
  const auto* group = static_cast<const QelXsdModelGroup*>(frame->descriptor);
  const bool lenient = (group->lenient & 0xFF) != 0;
  while (frame->position < group->count) {
    const QelXsdParticle* member = group->members[frame->position++];
    const MatchResult match = MatchParticle(parser, *element, member);
    if (match.answer == Match::kRefused && !lenient) {
      QEL_XSD_LOG_FOR(kStartOfferFunction, QEL_LOGLEVEL_Error, "Element <%s> where a required member is missing",
                      QelStringCStr(&(*element)->qualifiedName));
      return kRefused;
    }
    if (match.answer != Match::kMatched) continue;
    // A wildcard that may stay empty gives way to a later member naming the
    // element.
    if (MatchedByWildcard(match) && MemberCanBeEmpty(member, parser->flags) &&
        LaterMemberNames(parser, *element, group, frame->position)) {
      continue;
    }
    if (!lenient && member->kind == QEL_XSDPARTICLE_Any && SequenceDeclares(parser, group, *element)) {
      QEL_XSD_LOG_FOR(kStartOfferFunction, QEL_LOGLEVEL_Error, "Element <%s> out of order or beyond its count",
                      QelStringCStr(&(*element)->qualifiedName));
      return kRefused;
    }
    return PushParticleAndOffer(parser, member, false, element, match);
  }
  return kNotForThisFrame;
}

// A member that names the element comes before one whose wildcard takes it.
// A member that already had all its occurrences refuses the element rather
// than have a later occurrence replace an earlier value.
int AllStart(QelXsdParser* parser, QelXsdStackFrame* frame, QelXsdParserElement** element) {
  const auto* group = static_cast<const QelXsdModelGroup*>(frame->descriptor);
  QelUint chosen = group->count;
  MatchResult chosenMatch{Match::kRefused, nullptr};
  for (QelUint i = 0; i < group->count; ++i) {
    const MatchResult match = MatchParticle(parser, *element, group->members[i]);
    if (match.answer != Match::kMatched) continue;
    if (!MatchedByWildcard(match)) {
      chosen = i;
      chosenMatch = match;
      break;
    }
    if (chosen == group->count) {
      chosen = i;
      chosenMatch = match;
    }
  }
  if (chosen == group->count) return kNotForThisFrame;
  if (frame->memberCounts[chosen] >= group->members[chosen]->maxOccurs) {
    QEL_XSD_LOG_FOR(kStartOfferFunction, QEL_LOGLEVEL_Error, "In <all>, element <%s> beyond its count",
                    QelStringCStr(&(*element)->qualifiedName));
    return kRefused;
  }
  const int offer = PushParticleAndOffer(parser, group->members[chosen], false, element, chosenMatch);
  if (offer != kNotForThisFrame) frame->memberIndex = chosen;
  return offer;
}

int ComplexTypeStartElementNs(QelXsdParser* parser, QelXsdStackFrame* frame, QelXsdParserElement** element) {
  const auto* type = static_cast<const QelXsdType*>(frame->descriptor);
  for (;;) {
    const QelXsdParticle* particle;
    if (frame->phase < 2 && type->baseParticle != nullptr) {
      frame->phase = 2;
      particle = type->baseParticle;
    } else if (frame->phase < 3 && type->contentParticle != nullptr) {
      frame->phase = 3;
      particle = type->contentParticle;
    } else {
      frame->phase = 0;
      return kNotForThisFrame;
    }
    const char* name = QelStringCStr(&(*element)->qualifiedName);
    const MatchResult match = MatchParticle(parser, *element, particle);
    if (match.answer == Match::kRefused) {
      QEL_XSD_LOG(QEL_LOGLEVEL_Error, "Error processing %s.", name);
      StackDump_(parser);
      return kRefused;
    }
    if (match.answer != Match::kMatched) continue;
    if (match.particle != nullptr && match.particle->kind == QEL_XSDPARTICLE_Any) {
      QEL_XSD_LOG(QEL_LOGLEVEL_Warning, "Matched xs:any to element \"%s\" at line %lu column %lu", name, Line(parser),
                  Column(parser));
    }
    const int offer = PushParticleAndOffer(parser, particle, false, element, match);
    if (IsFailure(offer)) {
      QEL_XSD_LOG(QEL_LOGLEVEL_Error, "Error processing %s.", name);
      StackDump_(parser);
    }
    if (offer != kNotForThisFrame) return offer;
  }
}

int SimpleTypeStart(QelXsdParser* parser, QelXsdStackFrame* frame, const QelXsdParserElement* element) {
  if (frame->descriptor != &QelXsdSimpleType_AnyType) return kRefused;  // simple content takes no elements
  if (!AppendKeptStartTag(&frame->text, element) || !WithinTextCap(parser, &frame->text)) {
    QEL_XSD_LOG_FOR(kStartOfferFunction, QEL_LOGLEVEL_Error, "Kept text of <%s> exceeds %zu bytes or memory",
                    QelStringCStr(&element->qualifiedName), parser->maxTextLength);
    return kRefused;
  }
  ++frame->depth;
  return kKeptAsText;
}

}  // namespace

int StackFrameStartElementNs(QelXsdParser* parser, QelXsdStackFrame* frame, QelXsdParserElement** element) {
  switch (frame->kind) {
    case QEL_XSDFRAME_Particle: return ParticleStart(parser, frame, element);
    case QEL_XSDFRAME_Choice: return ChoiceStart(parser, frame, element);
    case QEL_XSDFRAME_Sequence: return SequenceStart(parser, frame, element);
    case QEL_XSDFRAME_All: return AllStart(parser, frame, element);
    case QEL_XSDFRAME_ComplexType: return ComplexTypeStartElementNs(parser, frame, element);
    case QEL_XSDFRAME_SimpleType: return SimpleTypeStart(parser, frame, *element);
    default:
      QEL_XSD_LOG(QEL_LOGLEVEL_Error, "Can't understand parser frame type %lu",
                  static_cast<unsigned long>(frame->kind));
      return kRefused;
  }
}

int OfferStart(QelXsdParser* parser, QelXsdParserElement** element, QelUint floor) {
  for (;;) {
    QelXsdStackFrame* top = Top(parser);
    const int offer = StackFrameStartElementNs(parser, top, element);
    if (offer != kNotForThisFrame) return offer;
    if (IsStreamedFrame(top)) return kRefused;
    if (!PopHandingOver(parser)) return kRefused;
    // A callback reset the reader: the frames are discarded at the next event.
    if (parser->state != QEL_XSDPARSERSTATE_Ok) return kAccepted;
    if (parser->frameCount == floor) return floor == 0 ? kRefused : kNotForThisFrame;
  }
}

}  // namespace qel::xsd
