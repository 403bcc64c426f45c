"""Turning a description into the records, members and descriptors to emit:
kinds, presence bits, choice indices, the reader's particles and holders,
and the symbols one binding exports to others.
"""

import os
import re

from .description import (BUILTIN_TYPES, GROUP_SHAPES, UNBOUNDED, DescriptionError, Place, find_description,
                          parse)

CPP_KEYWORDS = {
    "alignas", "alignof", "and", "asm", "auto", "bool", "break", "case", "catch", "char", "class", "const",
    "continue", "default", "delete", "do", "double", "else", "enum", "explicit", "export", "extern", "false",
    "float", "for", "friend", "goto", "if", "inline", "int", "long", "mutable", "namespace", "new", "not",
    "operator", "or", "private", "protected", "public", "register", "return", "short", "signed", "sizeof",
    "static", "struct", "switch", "template", "this", "throw", "true", "try", "typedef", "typename", "union",
    "unsigned", "using", "virtual", "void", "volatile", "while", "xor",
}

# Holders the reader keeps a particle's or attribute use's values in, by the
# member kind they receive: (create, destroy, set).
PLAIN_BYTES = {"Bool": 1, "Int8": 1, "Uint8": 1, "Int16": 2, "Uint16": 2, "Int": 4, "Uint": 4, "Float32": 4,
               "Int64": 8, "Uint64": 8, "Float64": 8, "Enum": 4}


def identifier(name):
    """A C identifier for a member or element name."""
    text = re.sub(r"[^A-Za-z0-9_]", "_", name)
    if text[0].isdigit():
        text = "_" + text
    return text + "_" if text in CPP_KEYWORDS else text


def capitalized(name):
    """The member name in accessor names: "local-part" gives LocalPart."""
    return "".join(piece[:1].upper() + piece[1:] for piece in re.split(r"[-.]", name) if piece)


def name_hash(text):
    value = 0
    for byte in text.encode("utf-8"):
        signed = byte - 256 if byte >= 128 else byte
        value = (value * 33 + signed) & 0xFFFFFFFF
    return value


class Enum:
    def __init__(self, binding, source):
        self.binding, self.name, self.literals, self.fixed = binding, source.name, source.literals, source.fixed
        self.empty = source.empty
        # (C constant, value) of each name when the description asks for them.
        self.constants = []
        if source.constants is not None:
            def spelled(literal):
                if source.capitalized:
                    return "".join(word[:1].upper() + word[1:] for word in re.split(r"[^A-Za-z0-9]+", literal))
                return re.sub(r"[^A-Za-z0-9_]", "_", literal)

            self.constants = [(source.constants + spelled(literal), value)
                              for value, literal in enumerate(source.literals)]
            if len({constant for constant, _ in self.constants}) != len(self.constants):
                source.place.fail("two names of %s give one constant" % self.name)
        self.model = "QelXsdEnum_" + self.name
        self.typeref = "QelXsdTypeRef_" + self.name
        self.type = "QelXsdType_" + self.name


class Record:
    def __init__(self, binding, source):
        self.binding = binding
        self.source = source
        self.name = source.name
        self.shape = source.shape
        self.members = []
        self.model = "QelXsdModel_" + self.name
        self.struct = "QelXsdRecord_" + self.name
        self.group_cell = "QelXsdGroupCell_" + self.name
        self.type = "QelXsdType_" + self.name
        self.typeref = "QelXsdTypeRef_" + self.name
        self.mixed = source.mixed

    @property
    def has_presence(self):
        return any(m.bit for m in self.members)

    @property
    def model_shape(self):
        return {"type": "TypeRecord", "sequence": "SequenceRecord", "all": "SequenceRecord",
                "choice": "ChoiceRecord", "attributes": "AttributeRecord"}[self.shape]


class Member:
    def __init__(self, record, name, place):
        self.record, self.name, self.place = record, name, place
        self.field = identifier(name)
        self.accessor = capitalized(name)
        self.kind = None
        self.role = None
        self.target = None  # Record or Enum
        self.c_type = None
        self.xml_name = ""
        self.short = ""
        self.namespace = ""
        self.qualified = True
        self.bit = 0
        self.choice_index = 0
        self.default = None
        self.writer = None
        self.range = None  # (low, high) of an integer element the reader holds to them
        self.value_c_type = None  # of one value: the element type of a repeated number
        self.min, self.max = 1, 1
        self.streamed = False  # its elements go to the reader's element callbacks
        self.constructed = False  # optional, yet a value of the value constructors
        self.particle = None  # what the reader delivers the member through, see Binding.particles
        self.typeref = None  # simple members: the type reference of their value

    @property
    def optional(self):
        return self.bit != 0

    @property
    def is_string(self):
        return self.kind in ("String", "RawString")


class GlobalElement:
    def __init__(self, binding, source, type_target, kind, typeref, c_type):
        self.binding, self.name = binding, source.name
        self.root, self.short = source.root, source.short
        self.qualified = source.qualified
        self.namespace = binding.uri(source.namespace, source.place)
        self.type_target, self.kind, self.typeref, self.c_type = type_target, kind, typeref, c_type
        self.target = type_target
        suffix = binding.name + "_" + identifier(self.name)
        self.particle = "QelXsdParticle_" + suffix
        self.cell = "QelXsdRoot_" + suffix
        self.model = "QelXsdGenElement_" + suffix


class GlobalAttribute:
    def __init__(self, binding, source, kind, target, typeref):
        self.binding, self.name = binding, source.name
        self.kind, self.target, self.typeref = kind, target, typeref
        suffix = binding.name + "_" + identifier(self.name)
        self.use = "QelXsdAttributeUse_" + suffix
        self.cell = "QelXsdAttributeUseCell_" + suffix


class Binding:
    """A resolved description and the bindings it imports."""

    def __init__(self, description, imports):
        self.description = description
        self.name = description.binding
        self.imports = imports
        self.namespace = description.namespace
        self.records = []
        self.enums = []
        self.elements = []
        self.attributes = []
        self.header = self.name + ".h"
        self.records_header = self.name + "Records.h"
        self.source = self.name + ".cpp"
        self.table = "QelXsdBinding_" + self.name

    def uri(self, namespace, place):
        if namespace is None:
            return self.namespace
        if namespace in self.description.namespaces:
            return self.description.namespaces[namespace]
        if ":" in namespace:
            return namespace
        place.fail("namespace %r is neither an alias nor a URI" % namespace)

    def lookup(self, name, table):
        for binding in [self] + self.all_imports():
            for item in getattr(binding, table):
                if item.name == name:
                    return item
        return None

    def all_imports(self):
        seen = []
        for binding in self.imports:
            for item in [binding] + binding.all_imports():
                if item not in seen:
                    seen.append(item)
        return seen


def simple_kind(binding, type_name, place):
    """(kind, C type, target, type reference) of a simple type name."""
    if type_name in BUILTIN_TYPES:
        kind, c_type, typeref = BUILTIN_TYPES[type_name]
        return kind, c_type, None, typeref
    enum = binding.lookup(type_name, "enums")
    if enum is not None:
        return "Enum", enum.name, enum, enum.typeref
    return None


def value_of(binding, type_name, place):
    """(kind, C type, target, type reference) of any type name; records give Handle."""
    simple = simple_kind(binding, type_name, place)
    if simple is not None:
        return simple
    record = binding.lookup(type_name, "records")
    if record is None:
        place.fail("unknown type %s" % type_name)
    if record.shape != "type":
        place.fail("%s is a %s record, not a type" % (type_name, record.shape))
    return "Handle", record.name, record, record.typeref


def repeated(kind, place):
    vectors = {"Handle": "HandleVector", "String": "StringVector", "RawString": "RawStringVector",
               "Uint": "UintVector"}
    if kind not in vectors:
        place.fail("repeated values of kind %s are not supported; hold them in a complex type" % kind)
    return vectors[kind]


def c_type_of(kind, base):
    if kind == "HandleVector":
        return "QelVector_" + base
    if kind in ("StringVector", "RawStringVector"):
        return "QelVector_QelString"
    if kind == "UintVector":
        return "QelVector_QelUint"
    return base


def resolve_element_member(binding, record, member, source):
    kind, c_type, target, typeref = value_of(binding, source.type_name, source.place)
    member.xml_name, member.short = source.xml_name, source.short
    member.namespace = binding.uri(source.namespace, source.place)
    member.qualified = source.qualified
    member.role = "Element"
    member.typeref = typeref
    if source.max is UNBOUNDED or source.max > 1:
        kind = repeated(kind, source.place)
    member.kind, member.target, member.c_type = kind, target, c_type_of(kind, c_type)
    member.value_c_type = c_type
    if source.range is not None:
        if kind not in RANGED_KINDS or typeref == "QelXsdTypeRef_PositiveInteger":
            source.place.fail("range= holds integer elements only")
        member.range = source.range
    member.particle = ("element", member)


def lookup_element(binding, source):
    """The global element a ref row names; with ns=, the one of that name in
    that namespace (several imported bindings may declare one name)."""
    if source.namespace is None:
        return binding.lookup(source.type_name, "elements")
    uri = binding.uri(source.namespace, source.place)
    for other in [binding] + binding.all_imports():
        for element in other.elements:
            if element.name == source.type_name and element.namespace == uri:
                return element
    return None


def resolve_ref_member(binding, record, member, source):
    element = lookup_element(binding, source)
    if element is None:
        source.place.fail("no global element %s" % source.type_name)
    kind = element.kind
    if source.max is UNBOUNDED or source.max > 1:
        kind = repeated(kind, source.place)
    member.xml_name, member.short, member.namespace = element.name, element.short, element.namespace
    member.qualified = element.qualified
    member.role = "Element"
    member.kind, member.target = kind, element.type_target
    member.c_type = c_type_of(kind, element.c_type)
    member.particle = ("ref", member, element)


def resolve_group_member(binding, record, member, source):
    group = binding.lookup(source.type_name, "records")
    if group is None or group.shape not in GROUP_SHAPES:
        source.place.fail("%s is no sequence, all or choice record" % source.type_name)
    member.role = "Group"
    member.target = group
    member.kind = "Handle" if source.max == 1 else "HandleVector"
    member.c_type = c_type_of(member.kind, group.name)
    member.particle = ("group", member, group)


def resolve_attribute_member(binding, record, member, source):
    member.role = "Attribute"
    if source.item == "unparsed":
        member.xml_name, member.kind, member.c_type = "unparsed", "RawString", "QelString"
        member.typeref = "QelXsdTypeRef_AnyType"
        return
    if source.item == "attrref":
        attribute = binding.lookup(source.type_name, "attributes")
        if attribute is None:
            source.place.fail("no global attribute %s" % source.type_name)
        member.xml_name = attribute.name
        member.kind, member.target, member.typeref = attribute.kind, attribute.target, attribute.typeref
        member.c_type = attribute.target.name if attribute.kind == "Enum" else BUILTIN_C_TYPES[attribute.kind]
        member.particle = ("attrref", member, attribute)
    else:
        simple = simple_kind(binding, source.type_name, source.place)
        if simple is None:
            source.place.fail("attribute %s needs a simple type, not %s" % (source.xml_name, source.type_name))
        member.xml_name = source.xml_name
        member.kind, member.c_type, member.target, member.typeref = simple
        member.particle = ("attribute", member)
    if source.default is not None:
        if member.kind == "Enum" and source.default not in member.target.literals:
            source.place.fail("default %r is none of %s's names" % (source.default, member.target.name))
        member.default = source.default


# Kinds whose values the reader can hold to bounds (a repeated one per value).
RANGED_KINDS = ("Int8", "Uint8", "Int16", "Uint16", "Int", "Uint", "Int64", "Uint64", "UintVector")

BUILTIN_C_TYPES = {kind: c_type for kind, c_type, _ in BUILTIN_TYPES.values()}


def resolve_members(binding, record):
    source_record = record.source
    optional_count = 0
    indices = set()
    for position, source in enumerate(source_record.members):
        member = Member(record, source.name, source.place)
        member.min, member.max = source.min, source.max
        member.writer = source.writer
        member.streamed = source.streamed
        if source.streamed and source.item not in ("element", "ref", "group"):
            source.place.fail("only element, ref and group members are streamed")
        member.constructed = source.constructed
        if source.constructed and (source.item not in ("element", "ref") or source.min != 0 or source.max != 1
                                   or record.shape == "choice"):
            source.place.fail("only a 0..1 element or ref member of a sequence or all group is constructed")
        if record.shape == "attributes":
            if source.item not in ("attribute", "attrref", "unparsed"):
                source.place.fail("an attribute record holds attributes only")
            resolve_attribute_member(binding, record, member, source)
            optional = source.item == "unparsed" or source.optional
        else:
            if source.item in ("attribute", "attrref", "unparsed"):
                source.place.fail("attributes belong in an attribute record")
            if source.item == "element":
                resolve_element_member(binding, record, member, source)
            elif source.item == "ref":
                resolve_ref_member(binding, record, member, source)
            elif source.item == "group":
                resolve_group_member(binding, record, member, source)
            else:
                member.role = "Wildcard"
                member.kind = "RawString" if record.shape == "choice" else "RawStringVector"
                member.c_type = "QelString" if record.shape == "choice" else "QelVector_QelString"
                member.particle = ("any", member)
            optional = source.min == 0
            if source.default is not None:
                source.place.fail("only attributes have defaults")
        if record.shape == "choice":
            member.choice_index = source.index if source.index is not None else position + 1
            if member.choice_index == 0 or member.choice_index in indices:
                source.place.fail("choice index %d is 0 or used twice" % member.choice_index)
            indices.add(member.choice_index)
            if source.stated_bit is not None:
                source.place.fail("choice members have no presence bits")
        else:
            if source.index is not None:
                source.place.fail("only choice members have an index")
            if optional:
                member.bit = 1 << optional_count
                optional_count += 1
                if optional_count > 32:
                    source.place.fail("more than 32 optional members")
            if source.stated_bit is not None and source.stated_bit != member.bit:
                source.place.fail("member %s has presence bit %d, not %d" % (member.name, member.bit,
                                                                            source.stated_bit))
        record.members.append(member)


def resolve_type_parts(binding, record):
    source = record.source
    seen = set()
    optional_count = 0
    for position, (field, target_name, low, high) in enumerate(source.parts):
        member = Member(record, field, source.place)
        member.min, member.max = low, high
        simple = simple_kind(binding, target_name, source.place)
        target = None if simple is not None else binding.lookup(target_name, "records")
        if simple is not None:
            role = "text"
            member.role = "Text"
            member.kind, member.c_type, member.target, member.typeref = simple
            if record.mixed and (position != 0 or member.kind != "String"):
                source.place.fail("a mixed type's text is its first part, a string")
            if position != 0:
                source.place.fail("a type's simple content is its first part")
            member.particle = None if record.mixed else ("base", member)
        elif target is None:
            source.place.fail("unknown part %s" % target_name)
        elif target.shape == "attributes":
            role = "attributes"
            member.role, member.kind, member.target, member.c_type = "Part", "Handle", target, target.name
            member.particle = ("attributes", member, target)
        elif target.shape == "type":
            role = "base"
            member.role, member.kind, member.target, member.c_type = "Part", "Handle", target, target.name
            member.typeref = target.typeref
            member.particle = ("base", member)
        else:
            role = "content"
            member.target = target
            if high == 1:
                member.role, member.kind, member.c_type = "Part", "Handle", target.name
            else:
                member.role, member.kind, member.c_type = "Group", "HandleVector", "QelVector_" + target.name
            member.particle = ("content", member, target)
        if role in seen or (role == "text" and "base" in seen) or (role == "base" and "text" in seen):
            source.place.fail("a type has at most one %s part" % role)
        seen.add(role)
        if low == 0:
            member.bit = 1 << optional_count
            optional_count += 1
        record.members.append(member)
    if record.mixed and "text" not in seen:
        source.place.fail("a mixed type needs a text part")


def check_required_cycles(records):
    """A required member of a record type builds that record with its owner;
    a cycle of them would never end."""
    def required_targets(record):
        return [m.target for m in record.members
                if not m.optional and m.kind == "Handle" and record.shape != "choice" and m.target is not None]

    for start in records:
        stack, seen = [(start, [start.name])], set()
        while stack:
            record, path = stack.pop()
            for target in required_targets(record):
                if target is start:
                    start.source.place.fail("required members build one another without end: %s"
                                            % " -> ".join(path + [target.name]))
                if target.name not in seen:
                    seen.add(target.name)
                    stack.append((target, path + [target.name]))


def check_names(record):
    fields, accessors = set(), set()
    for member in record.members:
        if member.field in fields or member.accessor in accessors:
            member.place.fail("member %s of %s is named twice" % (member.name, record.name))
        fields.add(member.field)
        accessors.add(member.accessor)
    if record.source.any_attribute and record.shape != "attributes":
        record.source.place.fail("only attribute records take anyAttribute")
    raw = [m for m in record.members if m.role == "Attribute" and m.particle is None]
    if raw and not record.source.any_attribute:
        record.source.place.fail("raw attribute text is written back as an attribute: the record needs anyAttribute")


def resolve(path, search_dirs, seen=None, include_root=None):
    """The binding described at `path`, with its imports resolved first.

    With `include_root`, the generated files are named by their folder below
    it (as "Xml/Bindings/QelHostMeta.h"), the way every project header is
    included."""
    seen = {} if seen is None else seen
    description = parse(path)
    imports = []
    for name in description.imports:
        if name not in seen:
            seen[name] = resolve(find_description(name, search_dirs), search_dirs, seen, include_root)
        imports.append(seen[name])
    binding = Binding(description, imports)
    if include_root is not None:
        folder = os.path.relpath(os.path.dirname(os.path.abspath(path)), include_root)
        binding.header, binding.records_header, binding.source = (
            folder + "/" + name for name in (binding.header, binding.records_header, binding.source))
    for source in description.enums:
        if source.fixed and len(source.literals) != 1:
            source.place.fail("a fixed enumeration has exactly one name")
        binding.enums.append(Enum(binding, source))
    # Records are known by name before their members are resolved: members
    # refer to records defined further down.
    records = [Record(binding, source) for source in description.records]
    binding.records = records
    for source in description.attributes:
        simple = simple_kind(binding, source.type_name, source.place)
        if simple is None:
            source.place.fail("global attribute %s needs a simple type" % source.name)
        kind, _, target, typeref = simple
        binding.attributes.append(GlobalAttribute(binding, source, kind, target, typeref))
    for source in description.elements:
        kind, c_type, target, typeref = value_of(binding, source.type_name, source.place)
        binding.elements.append(GlobalElement(binding, source, target, kind, typeref, c_type))
    names = set()
    for record in records:
        if record.name in names:
            record.source.place.fail("record %s is defined twice" % record.name)
        names.add(record.name)
        if record.shape == "type":
            resolve_type_parts(binding, record)
        else:
            resolve_members(binding, record)
        check_names(record)
    check_required_cycles(records)
    roots = [e for e in binding.elements if e.root]
    if len(roots) > 1:
        Place(path, 1).fail("at most one global element is the root")
    return binding
