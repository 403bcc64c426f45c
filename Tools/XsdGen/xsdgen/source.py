"""The generated source: the constant descriptor tables of the reader and the
record descriptions of the runtime, nothing else.
"""

from .description import DescriptionError
from .resolve import PLAIN_BYTES, name_hash

COMPOSITORS = {"choice": "QEL_XSDCOMPOSITOR_Choice", "sequence": "QEL_XSDCOMPOSITOR_Sequence",
               "all": "QEL_XSDCOMPOSITOR_All"}
UNBOUNDED = "QEL_XSD_UNBOUNDED"


def c_string(text):
    return '"%s"' % text.replace("\\", "\\\\").replace('"', '\\"')


def occurs(value):
    return UNBOUNDED if value is None else str(value)


def holder(member):
    """The create, destroy and set callbacks of values of the member's kind."""
    kind = member.kind
    if kind == "Handle":
        return "QelXsdGenHandleCreate", "QelXsdGenHandleDestroy", "QelXsdGenHandleSet"
    if kind == "HandleVector":
        return "QelXsdGenVectorCreate", "QelXsdGenVectorDestroy", "QelXsdGenVectorSet"
    if kind in ("String", "RawString"):
        return "QelXsdGenStringCreate", "QelXsdGenStringDestroy", "QelXsdGenStringSet"
    if kind in ("StringVector", "RawStringVector"):
        return "QelXsdGenStringsCreate", "QelXsdGenStringsDestroy", "QelXsdGenStringsSet"
    if kind == "UintVector":
        return "QelXsdGenUintsCreate", "QelXsdGenUintsDestroy", ranged(member, "QelXsdGenUintsSet")
    if kind == "Enum":
        return "QelXsdGenEnumCreateFor<&%s>" % member.target.model, "QelXsdGenCellDestroy4", "QelXsdGenCellSet4"
    size = PLAIN_BYTES[kind]
    return "QelXsdGenCellCreate%d" % size, "QelXsdGenCellDestroy%d" % size, ranged(member, "QelXsdGenCellSet%d" % size)


def ranged(member, set_):
    """The set callback, or for a member read within bounds the check before it."""
    if getattr(member, "range", None) is None:
        return set_
    low, high = member.range
    return "QelXsdGenRangedSet<%s, %dLL, %dLL, %s>" % (member.value_c_type, low, high, set_)


def particle(kind, ns, low, high, callbacks, target_field=None, target=None, streamed=False):
    fields = {"element": "nullptr", "referencedParticle": "nullptr", "attributeSet": "nullptr", "type": "nullptr",
              "group": "nullptr", "groupReference": "nullptr", "wildcardType": "nullptr"}
    if target_field is not None:
        fields[target_field] = target
    return "{QEL_XSDPARTICLE_%s, %s, %s, %s, %d, %s, %s, %s, %s}" % (
        kind, c_string(ns), occurs(low), occurs(high), 1 if streamed else 0, callbacks[0], callbacks[1], callbacks[2],
        ", ".join(fields.values()))


def root_entries(profile, element):
    """The names of a document element's root entry: its particle's address
    and a null word, as a reader takes a list of roots."""
    if not element.root or element.kind != "Handle":
        return []
    return profile.names("element.RootEntry", set(), T=element.type_target.name)


class Source:
    def __init__(self, binding, profile):
        self.binding = binding
        self.profile = profile
        self.forward = []  # declarations of internal tables
        self.tables = []
        self.exported = []

    def element_declaration(self, symbol, name, ns, qualified, short, typeref):
        self.forward.append("extern const QelXsdElement %s;" % symbol)
        self.tables.append("const QelXsdElement %s = {%s, %uu, %s, %d, %s, %uu, &%s};" % (
            symbol, c_string(name), name_hash(name), c_string(ns), 1 if qualified else 0, c_string(short),
            name_hash(short) if short else 0, typeref))

    def internal_particle(self, symbol, text):
        self.forward.append("extern const QelXsdParticle %s;" % symbol)
        self.tables.append("const QelXsdParticle %s = %s;" % (symbol, text))

    # ------------------------------------------------------------- records

    def member_particle(self, record, index, member):
        """The particle of a group member; its symbol."""
        symbol = "k%s_P%d" % (record.name, index)
        how = member.particle[0]
        callbacks = holder(member)
        if how == "element":
            element = "k%s_E%d" % (record.name, index)
            self.element_declaration(element, member.xml_name, member.namespace, member.qualified, member.short,
                                     member.typeref)
            text = particle("Element", member.namespace, member.min, member.max, callbacks, "element", "&" + element,
                            member.streamed)
        elif how == "ref":
            text = particle("Reference", member.namespace, member.min, member.max, callbacks, "referencedParticle",
                            "&" + member.particle[2].cell, member.streamed)
        elif how == "group":
            text = particle("Group", record.binding.namespace, member.min, member.max, callbacks, "group",
                            "&" + member.particle[2].group_cell, member.streamed)
        else:
            text = particle("Any", record.binding.namespace, member.min, member.max, callbacks, "wildcardType",
                            "&kAnyTypeCell")
        self.internal_particle(symbol, text)
        return symbol

    def attribute_use(self, record, index, member):
        symbol = "k%s_U%d" % (record.name, index)
        create, destroy, set_ = holder(member)
        use_flag = 1 if member.optional else 0
        self.forward.append("extern const QelXsdAttributeUse %s;" % symbol)
        if member.particle is not None and member.particle[0] == "attrref":
            self.tables.append("const QelXsdAttributeUse %s = {QEL_XSDATTRIBUTEUSE_Reference, %d, 0, \"\", %s, %s, "
                               "%s, nullptr, &%s};" % (symbol, use_flag, create, destroy, set_,
                                                       member.particle[2].cell))
        else:
            declaration = "k%s_A%d" % (record.name, index)
            self.tables.append("const QelXsdAttribute %s = {%s, %uu, &%s};" % (
                declaration, c_string(member.xml_name), name_hash(member.xml_name), member.typeref))
            self.tables.append("const QelXsdAttributeUse %s = {QEL_XSDATTRIBUTEUSE_Declaration, %d, 0, \"\", %s, %s, "
                               "%s, &%s, nullptr};" % (symbol, use_flag, create, destroy, set_, declaration))
        return symbol

    def group_record(self, record):
        sources = [self.member_particle(record, i, m) for i, m in enumerate(record.members)]
        self.tables.append("const QelXsdParticle* const k%s_Members[] = {%s};" % (
            record.name, ", ".join("&" + s for s in sources) or "nullptr"))
        lenient = 1 if record.source.lenient else 0
        streamed = 1 if record.source.streamed else 0
        self.forward.append("extern const QelXsdModelGroup k%s_Group;" % record.name)
        self.tables.append("const QelXsdModelGroup k%s_Group = {%s, QelXsdGenCreateFor<&%s>, QelXsdGenHandleDestroy, "
                           "QelXsdGenSetMemberFor<&%s>, %d, k%s_Members, %d, %d};" % (
                               record.name, COMPOSITORS[record.shape], record.model, record.model,
                               len(record.members), record.name, streamed, lenient))
        self.exported.append("const QelXsdModelGroup* const %s = &k%s_Group;" % (record.group_cell, record.name))
        return sources

    def attribute_record(self, record):
        sources = []
        uses = []
        for index, member in enumerate(record.members):
            symbol = self.attribute_use(record, index, member)
            sources.append(symbol)
            # Raw attribute text is never read: its use is named by the set's
            # callback only and listed nowhere.
            if member.particle is not None:
                uses.append("&" + symbol)
        self.tables.append("const QelXsdAttributeUse* const k%s_Uses[] = {%s};" % (
            record.name, ", ".join(uses) or "nullptr"))
        self.tables.append("const QelXsdAttributeSet k%s_Set = {QelXsdGenCreateAttributesFor<&%s>, "
                           "QelXsdGenHandleDestroy, QelXsdGenSetAttributeFor<&%s>, %d, k%s_Uses, %d};" % (
                               record.name, record.model, record.model, len(uses), record.name,
                               1 if record.source.any_attribute else 0))
        self.tables.append("const QelXsdAttributeSet* const k%s_SetCell = &k%s_Set;" % (record.name, record.name))
        return sources

    def type_record(self, record):
        sources = []
        attributes = base = content = "nullptr"
        for index, member in enumerate(record.members):
            how = member.particle[0] if member.particle else None
            symbol = "k%s_P%d" % (record.name, index)
            callbacks = holder(member)
            if how is None:  # mixed text comes through the text accessor
                sources.append(None)
                continue
            if how == "attributes":
                text = particle("Attributes", "", 1, 1, callbacks, "attributeSet", "&k%s_SetCell" % member.target.name)
                attributes = "&" + symbol
            elif how == "base":
                cell = "k%s_BaseType" % record.name
                self.tables.append("const QelXsdTypeRef* const %s = &%s;" % (cell, member.typeref))
                text = particle("Type", "", 1, 1, callbacks, "type", "&" + cell)
                base = "&" + symbol
            else:
                text = particle("Group", record.binding.namespace, member.min, member.max, callbacks, "group",
                                "&" + member.target.group_cell)
                content = "&" + symbol
            self.internal_particle(symbol, text)
            sources.append(symbol)
        accessor = "QelXsdGenMixedText" if record.mixed else "nullptr"
        self.exported.append("const QelXsdType %s = {%s, %s, QelXsdGenCreateFor<&%s>, QelXsdGenHandleDestroy, "
                             "QelXsdGenSetMemberFor<&%s>, {.textAccessor = %s}, {.attributeParticle = %s}, %s, %s};" % (
                                 record.type, c_string(record.name), c_string(record.binding.namespace),
                                 record.model, record.model, accessor, attributes, base, content))
        self.exported.append("const QelXsdTypeRef %s = {QEL_XSDTYPEREF_Complex, nullptr, &%s};" % (
            record.typeref, record.type))
        return sources

    def model(self, record, sources):
        rows = []
        for member, source in zip(record.members, sources):
            name = member.xml_name or member.name
            target = "&" + member.target.model if member.target is not None else "nullptr"
            default = c_string(member.default) if member.default is not None else "nullptr"
            field = "value" if record.shape == "choice" else member.field
            bounds = "nullptr"
            if getattr(member, "range", None) is not None:
                bounds = "&k%s_R%d" % (record.name, len(rows))
                self.tables.append("const QelXsdGenRange %s = {%dLL, %dLL};" % ((bounds[1:],) + member.range))
            # A reference to an unqualified global element is written in the
            # namespace in force.
            unqualified = member.particle is not None and member.particle[0] == "ref" and not member.qualified
            written_in = member.namespace if member.role == "Element" and not unqualified else ""
            rows.append("    {%s, %s, %s, %s, %s, %s, %s, %uu, %uu, offsetof(%s, %s), QEL_XSDGEN_%s, QEL_XSDGEN_%s, %s},"
                        % (c_string(name), c_string(member.short), c_string(written_in),
                           "&" + source if source else "nullptr", target, default, member.writer or "nullptr",
                           member.bit, member.choice_index, record.struct, field, member.kind, member.role, bounds))
        members = "k%s_Model" % record.name
        if rows:
            self.tables.append("const QelXsdGenMember %s[] = {\n%s\n};" % (members, "\n".join(rows)))
        presence = "offsetof(%s, presence)" % record.struct if record.has_presence else "QEL_XSDGEN_NO_PRESENCE"
        self.exported.append("const QelXsdGenRecord %s = {%s, %s, %s, %d, sizeof(%s), offsetof(%s, allocator), %s, "
                             "QEL_XSDGEN_%s};" % (record.model, c_string(record.name), "QelXsdGenDeleteFor<&%s>" % record.model,
                                                  members if rows else "nullptr", len(rows), record.struct,
                                                  record.struct, presence, record.model_shape))

    # ------------------------------------------------------------- others

    def enum(self, enum):
        unset = "QEL_XSDGEN_ENUM_UNSET" if self.profile.options.get("enum-default", "unset") == "unset" else "0"
        if enum.empty:  # the one value, QEL_XSD_EMPTY, from the start
            unset = "QEL_XSD_EMPTY"
        self.tables.append("const char* const k%s_Names[] = {%s};" % (
            enum.name, ", ".join(c_string(name) for name in enum.literals)))
        outside = self.profile.options.get("enum-outside", "fail")
        if outside not in ("fail", "empty"):
            raise DescriptionError("option enum-outside takes fail or empty, not %r" % outside)
        self.exported.append("const QelXsdGenEnum %s = {%s, k%s_Names, %d, %s, %d, %d};" % (
            enum.model, c_string(enum.name), enum.name, len(enum.literals), unset, 1 if enum.fixed else 0,
            1 if outside == "empty" else 0))
        self.tables.append("const QelXsdSimpleType k%s_Facet = {%s, QelXsdGenEnumValidate, "
                           "QelXsdGenEnumConvertFor<&%s>, nullptr};" % (enum.name, c_string(enum.name), enum.model))
        self.exported.append("const QelXsdType %s = {%s, %s, QelXsdGenEnumCreateFor<&%s>, QelXsdGenCellDestroy4, "
                             "nullptr, {.validationContext = nullptr}, {.facet = &k%s_Facet}, nullptr, nullptr};" % (
                                 enum.type, c_string(enum.name), c_string(self.binding.namespace), enum.model,
                                 enum.name))
        self.exported.append("const QelXsdTypeRef %s = {QEL_XSDTYPEREF_Simple, &%s, nullptr};" % (enum.typeref,
                                                                                                  enum.type))

    def global_element(self, element):
        declaration = "k%s_Declaration" % element.particle
        self.element_declaration(declaration, element.name, element.namespace, element.qualified, element.short,
                                 element.typeref)
        self.exported.append("const QelXsdParticle %s = %s;" % (
            element.particle, particle("Element", element.namespace, 1, 1, holder(element), "element",
                                       "&" + declaration)))
        self.exported.append("const QelXsdParticle* const %s = &%s;" % (element.cell, element.particle))
        for name in root_entries(self.profile, element):
            self.exported.append("const QelXsdParticle* const %s[2] = {&%s, nullptr};" % (name, element.particle))
        if element.kind == "Handle":
            self.exported.append("const QelXsdGenElement %s = {%s, %s, &%s, &%s};" % (
                element.model, c_string(element.name), c_string(element.namespace), element.type_target.model,
                element.cell))

    def global_attribute(self, attribute):
        declaration = "k%s_Declaration" % attribute.use
        create, destroy, set_ = holder(attribute)
        self.tables.append("const QelXsdAttribute %s = {%s, %uu, &%s};" % (
            declaration, c_string(attribute.name), name_hash(attribute.name), attribute.typeref))
        self.exported.append("const QelXsdAttributeUse %s = {QEL_XSDATTRIBUTEUSE_Declaration, 1, 0, \"\", %s, %s, %s, "
                             "&%s, nullptr};" % (attribute.use, create, destroy, set_, declaration))
        self.exported.append("const QelXsdAttributeUse* const %s = &%s;" % (attribute.cell, attribute.use))

    def text(self):
        binding = self.binding
        for record in binding.records:
            if record.shape == "attributes":
                self.forward.append("extern const QelXsdAttributeSet* const k%s_SetCell;" % record.name)
        for enum in binding.enums:
            self.enum(enum)
        for attribute in binding.attributes:
            self.global_attribute(attribute)
        for record in binding.records:
            if record.shape == "type":
                sources = self.type_record(record)
            elif record.shape == "attributes":
                sources = self.attribute_record(record)
            else:
                sources = self.group_record(record)
            self.model(record, sources)
        for element in binding.elements:
            self.global_element(element)
        elements = [e for e in binding.elements if e.kind == "Handle"]
        lists = [
            ("const QelXsdGenRecord* const", "Records", [r.model for r in binding.records]),
            ("const QelXsdGenEnum* const", "Enums", [e.model for e in binding.enums]),
            ("const QelXsdGenElement* const", "Elements", [e.model for e in elements]),
        ]
        for c_type, name, items in lists:
            self.tables.append("%s k%s[] = {%s};" % (c_type, name, ", ".join("&" + i for i in items) or "nullptr"))
        self.exported.append("const QelXsdGenBinding %s = {%s, kRecords, %d, kEnums, %d, kElements, %d, %d};" % (
            binding.table, c_string(binding.name), len(binding.records), len(binding.enums), len(elements),
            len(binding.elements) - len(elements)))
        lines = ["// Generated by Tools/XsdGen from %s.xsdgen; do not edit." % binding.name,
                 "// The binding's descriptor tables and record descriptions.",
                 '#include "%s"' % binding.records_header]
        lines += ['#include "%s"' % include for include in binding.description.includes]
        lines += ["",
                 '#include "Xml/QelXsdGenCallbacks.h"', '#include "Xml/QelXsdSimpleTypes.h"', "", "#include <cstddef>", "",
                 "namespace {", ""]
        if any("&kAnyTypeCell" in table for table in self.tables):
            lines.append("const QelXsdTypeRef* const kAnyTypeCell = &QelXsdTypeRef_AnyType;")
        lines += self.forward
        lines.append("")
        lines += self.tables
        lines += ["", "}  // namespace", ""]
        lines += self.exported
        return "\n".join(lines) + "\n"
