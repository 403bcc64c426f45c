// Matching an element against the particles of a content model: matched
// (with the particle that matched), not matched but the particle may be left
// out, or refused.
#include "Xml/Private/QelXsdParserPrivate.h"

#include <cstring>

namespace qel::xsd {

namespace {

// Descriptor graphs come from generated tables; the bound only keeps a
// faulty table from recursing without end.
constexpr int kMaxMatchDepth = 64;

MatchResult Answer(QelXsdParser* parser, QelXsdParserElement* element, const QelXsdParticle* particle, int depth);

bool GroupCanBeEmpty(const QelXsdModelGroup* group, QelUint flags, int depth);

bool MemberCanBeEmptyAt(const QelXsdParticle* member, QelUint flags, int depth) {
  return member->minOccurs == 0 ||
         (member->kind == QEL_XSDPARTICLE_Group && GroupCanBeEmpty(*member->group, flags, depth + 1));
}

// A choice can be empty when one member can, a sequence or all when every
// member can (so an empty choice cannot, an empty sequence or all can).
bool GroupCanBeEmpty(const QelXsdModelGroup* group, QelUint flags, int depth) {
  if (depth > kMaxMatchDepth) return false;
  const bool choice = QelXsdModelGroupGetCompositor(group, flags) == QEL_XSDCOMPOSITOR_Choice;
  for (QelUint i = 0; i < group->count; ++i) {
    if (MemberCanBeEmptyAt(group->members[i], flags, depth) == choice) return choice;
  }
  return !choice;
}

bool NameIs(const QelString* name, const char* declared) {
  return declared != nullptr && QelStringEqualCStr(name, declared);
}

bool HasAlias(const QelXsdElement* declaration) {
  return declaration->shortAlias != nullptr && declaration->shortAlias[0] != '\0';
}

bool RegularElementMatchElement(QelXsdParser* parser, QelXsdParserElement* element, const QelXsdParticle* particle) {
  const QelXsdElement* declaration = particle->element;
  const bool alias = HasAlias(declaration);
  if (element->localNameHash != declaration->hash && !(alias && element->localNameHash == declaration->aliasHash)) {
    return false;
  }
  if ((declaration->qualified & 0xFF) != 0) {
    const char* elementNamespace = ElementNamespace(parser, element, __func__);
    const char* particleNamespace = particle->namespaceUri != nullptr ? particle->namespaceUri : "";
    if (elementNamespace[0] != '\0' && particleNamespace[0] != '\0' &&
        std::strcmp(elementNamespace, particleNamespace) != 0) {
      return false;
    }
  }
  return NameIs(&element->localName, declaration->name) ||
         (alias && NameIs(&element->localName, declaration->shortAlias));
}

// ComplexTypeMatchElement: the base particle first (its refusal refuses),
// then the content particle; without either the particle may be left out.
MatchResult ComplexTypeMatchElement(QelXsdParser* parser, QelXsdParserElement* element, const QelXsdTypeRef* ref,
                                    int depth) {
  if (ref->kind != QEL_XSDTYPEREF_Complex) return {Match::kLeftOut, nullptr};
  const QelXsdType* type = ref->complexType;
  if (type->baseParticle != nullptr) {
    QEL_XSD_LOG(QEL_LOGLEVEL_Debug, "Searching element %s in base", QelStringCStr(&element->localName));
    const MatchResult base = Answer(parser, element, type->baseParticle, depth + 1);
    if (base.answer != Match::kLeftOut) return base;
  }
  if (type->contentParticle != nullptr) return Answer(parser, element, type->contentParticle, depth + 1);
  return {Match::kLeftOut, nullptr};
}

// A group matches when a member does. A sequence stops at a member that
// refuses, unless the group is lenient.
MatchResult GroupMatch(QelXsdParser* parser, QelXsdParserElement* element, const QelXsdModelGroup* group, int depth) {
  const bool sequence = QelXsdModelGroupGetCompositor(group, parser->flags) == QEL_XSDCOMPOSITOR_Sequence;
  const bool lenient = (group->lenient & 0xFF) != 0;
  for (QelUint i = 0; i < group->count; ++i) {
    const MatchResult member = Answer(parser, element, group->members[i], depth + 1);
    if (member.answer == Match::kMatched) return member;
    if (sequence && member.answer == Match::kRefused && !lenient) break;
  }
  return {Match::kRefused, nullptr};
}

// The particle's own answer: matched, or else whether it may be left out.
MatchResult Answer(QelXsdParser* parser, QelXsdParserElement* element, const QelXsdParticle* particle, int depth) {
  if (depth > kMaxMatchDepth) return {Match::kRefused, nullptr};
  bool matched = false;
  const QelXsdParticle* matching = particle;
  switch (particle->kind) {
    case QEL_XSDPARTICLE_Element: matched = RegularElementMatchElement(parser, element, particle); break;
    case QEL_XSDPARTICLE_Reference: {
      const MatchResult referenced = Answer(parser, element, *particle->referencedParticle, depth + 1);
      matched = referenced.answer == Match::kMatched;
      matching = referenced.particle;
      break;
    }
    case QEL_XSDPARTICLE_Type: return ComplexTypeMatchElement(parser, element, *particle->type, depth);
    case QEL_XSDPARTICLE_Group:
    case QEL_XSDPARTICLE_GroupReference: {
      const QelXsdModelGroup* group =
          particle->kind == QEL_XSDPARTICLE_Group ? *particle->group : *particle->groupReference;
      const MatchResult member = GroupMatch(parser, element, group, depth);
      matched = member.answer == Match::kMatched;
      matching = member.particle;
      break;
    }
    case QEL_XSDPARTICLE_Any: matched = true; break;
    default: break;  // an attribute particle matches no element
  }
  if (matched) return {Match::kMatched, matching};
  const bool leftOut = MemberCanBeEmptyAt(particle, parser->flags, depth);
  return {leftOut ? Match::kLeftOut : Match::kRefused, nullptr};
}

}  // namespace

bool MemberCanBeEmpty(const QelXsdParticle* member, QelUint parserFlags) {
  return MemberCanBeEmptyAt(member, parserFlags, 0);
}

MatchResult MatchParticle(QelXsdParser* parser, QelXsdParserElement* element, const QelXsdParticle* particle) {
  return Answer(parser, element, particle, 0);
}

const QelXsdParticle* ContentNames(QelXsdParser* parser, QelXsdParserElement* element, const QelXsdParticle* particle,
                                   int depth) {
  if (depth > kMaxMatchDepth) return nullptr;
  switch (particle->kind) {
    case QEL_XSDPARTICLE_Element: return RegularElementMatchElement(parser, element, particle) ? particle : nullptr;
    case QEL_XSDPARTICLE_Reference: return ContentNames(parser, element, *particle->referencedParticle, depth + 1);
    case QEL_XSDPARTICLE_Group:
    case QEL_XSDPARTICLE_GroupReference: {
      const QelXsdModelGroup* group =
          particle->kind == QEL_XSDPARTICLE_Group ? *particle->group : *particle->groupReference;
      for (QelUint i = 0; i < group->count; ++i) {
        if (const QelXsdParticle* named = ContentNames(parser, element, group->members[i], depth + 1)) return named;
      }
      return nullptr;
    }
    case QEL_XSDPARTICLE_Any: return particle;
    default: return nullptr;
  }
}

}  // namespace qel::xsd
