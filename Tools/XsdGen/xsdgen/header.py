"""The generated header: record structs, the tables other code refers to, and
every name of the binding as a one-line inline function over the runtime.
"""

from .resolve import capitalized
from .source import c_string, holder, root_entries

STRING_KINDS = ("String", "RawString")
VALUE_KINDS = ("Bool", "Int8", "Uint8", "Int16", "Uint16", "Int", "Uint", "Int64", "Uint64", "Float32", "Float64",
               "Enum")
WRITER_ARGS = "const char* name, const char* prefix, const char* namespaceUri, const char* namespaceInForce, " \
              "QelUint flags, QelString* output"
WRITER_PASS = "name, prefix, namespaceUri, namespaceInForce, flags, output"


def content_owners(binding):
    """The type whose content each content record (and each group nested in one) is."""
    owners = {}
    for record in binding.records:
        if record.shape != "type":
            continue
        for member in record.members:
            if member.role in ("Part", "Group") and member.target.shape in ("sequence", "all", "choice"):
                owners[member.target.name] = record.name
    pending = list(owners)
    while pending:
        content = binding.lookup(pending.pop(), "records")
        for member in content.members:
            if member.role == "Group" and member.target.name not in owners:
                owners[member.target.name] = owners[content.name]
                pending.append(member.target.name)
    return owners


def attribute_owners(binding):
    """The type whose attributes each attribute record is."""
    return {member.target.name: record.name for record in binding.records if record.shape == "type"
            for member in record.members if member.role == "Part" and member.target.shape == "attributes"}


def holder_calls(member):
    """What the named callbacks of a particle or attribute use call: those of
    its table entry, except that a record value is created holding a default
    record of its type rather than empty."""
    create, destroy, set_ = holder(member)
    if member.kind == "Handle":
        create = "QelXsdGenCreateRecordHandle(&%s, allocator)" % member.target.model
    elif member.kind == "Enum":
        create = "QelXsdGenEnumCreate(&%s, allocator)" % member.target.model
    else:
        create = "%s(allocator)" % create
    return create, destroy, set_


class Header:
    def __init__(self, binding, profile):
        self.binding = binding
        self.profile = profile
        self.omitted = binding.description.omitted
        self.lines = []
        self.emitted = set()
        self.owners = content_owners(binding)
        self.attribute_owners = attribute_owners(binding)
        self.spellings = {}
        known = {record.name for record in binding.records}
        for record, (others, place) in binding.description.spellings.items():
            if record not in known:
                place.fail("spelling of %s, which is no record of the binding" % record)
            self.spellings[record] = others

    def names(self, operation, **fields):
        """The profile's names, then the same names over each other spelling
        of the record's name."""
        names = self.profile.names(operation, self.omitted, B=self.binding.name, **fields)
        for other in self.spellings.get(fields.get("T"), ()):
            spelled = self.profile.names(operation, self.omitted, B=self.binding.name, **dict(fields, T=other))
            names += [name for name in spelled if name not in names]
        return names

    def inline(self, operation, returns, params, body, **fields):
        """One inline function per name the profile gives the operation, and
        per alias the description gives one of those names."""
        for name in self.names(operation, **fields):
            for spelled in [name] + self.binding.description.aliases.get(name, ([], None))[0]:
                if spelled in self.emitted:
                    raise ValueError("%s: the name %s is generated twice" % (self.binding.description.path, spelled))
                self.emitted.add(spelled)
                self.lines.append("inline %s %s(%s) { %s }" % (returns, spelled, params, body))

    # ------------------------------------------------------------- handles

    def handle_family(self, record):
        t, m, r = record.name, "&" + record.model, record.struct
        cast = "reinterpret_cast<%s*>" % t
        self.inline("handle.ConstructWithDeleter", t + "*",
                    "%s* x, %s* record, QelXsdDeleter deleter, QelAllocator* allocator" % (t, r),
                    "return %s(QelXsdHandleConstructWithDeleter(QEL_XSDGEN_H(x), record, deleter, allocator));" % cast,
                    T=t)
        self.inline("handle.ConstructFromRecord", t + "*", "%s* x, %s* record, QelAllocator* allocator" % (t, r),
                    "return %s(QelXsdGenConstructFromRecord(QEL_XSDGEN_H(x), %s, record, allocator));" % (cast, m), T=t)
        self.inline("handle.DefaultDeleter", "void", "void* record, QelAllocator* allocator",
                    "QelXsdGenDeleteRecord(%s, record, allocator);" % m, T=t)
        for operation in ("handle.Construct", "handle.ConstructDefault"):
            self.inline(operation, t + "*", "%s* x, QelAllocator* allocator" % t,
                        "return %s(QelXsdGenConstruct(QEL_XSDGEN_H(x), %s, allocator));" % (cast, m), T=t)
        self.construct_with_values(record)
        self.inline("handle.Destruct", "void", t + "* x", "QelXsdHandleRelease(QEL_XSDGEN_H(x));", T=t)
        self.inline("handle.ConstructCopy", t + "*", "%s* x, const %s* source" % (t, t),
                    "return %s(QelXsdHandleConstructCopy(QEL_XSDGEN_H(x), QEL_XSDGEN_CH(source)));" % cast, T=t)
        self.inline("handle.Assign", t + "*", "%s* x, const %s* source" % (t, t),
                    "return %s(QelXsdHandleAssign(QEL_XSDGEN_H(x), QEL_XSDGEN_CH(source)));" % cast, T=t)
        self.inline("handle.Equal", "QelBool", "const %s* x, const %s* other" % (t, t),
                    "return x->object == other->object;", T=t)
        self.inline("handle.MakeUnique", "QelBool", t + "* x", "return QelXsdGenMakeUnique(QEL_XSDGEN_H(x), %s);" % m,
                    T=t)
        # The reader's callbacks of any particle holding the record: an empty
        # handle the child's value replaces, and the store into it.
        self.inline("reader.HolderCreateEmpty", "void*", "QelAllocator* allocator",
                    "return QelXsdGenHandleCreate(allocator);", T=t)
        self.inline("reader.HolderAssign", "QelBool", "void* holder, void* value",
                    "return QelXsdGenHandleSet(holder, value);", T=t)
        self.inline("handle.Clone", t + "*", "%s* x, const %s* source" % (t, t),
                    "return %s(QelXsdGenClone(QEL_XSDGEN_H(x), QEL_XSDGEN_CH(source), %s));" % (cast, m), T=t)
        self.inline("handle.GetAllocator", "QelAllocator*", "const %s* x" % t,
                    "return QelXsdGenGetAllocator(QEL_XSDGEN_CH(x), %s);" % m, T=t)
        self.inline("handle.Serialize", "QelBool", "const %s* x, %s" % (t, WRITER_ARGS),
                    "return QelXsdGenSerialize(QEL_XSDGEN_CH(x), %s, %s);" % (m, WRITER_PASS), T=t)
        self.inline("handle.SerializeWithNamespace", "QelBool",
                    "const %s* x, const char* name, const char* prefix, const char* namespaceUri, QelUint flags, "
                    "QelString* output" % t,
                    "return QelXsdGenSerialize(QEL_XSDGEN_CH(x), %s, name, prefix, namespaceUri, namespaceUri, flags, "
                    "output);" % m, T=t)
        self.inline("record.Allocate", r + "*", "QelAllocator* allocator",
                    "return static_cast<%s*>(QelXsdGenAllocate(%s, allocator));" % (r, m), T=t)
        self.inline("record.Init", r + "*", r + "* record", "QelXsdGenInit(%s, record); return record;" % m, T=t)
        self.inline("record.ConstructRecord", r + "*", "QelAllocator* allocator",
                    "return static_cast<%s*>(QelXsdGenConstructRecord(%s, allocator));" % (r, m), T=t)
        self.inline("record.CopyRecord", r + "*", "%s* record, const %s* source" % (r, r),
                    "return static_cast<%s*>(QelXsdGenCopyRecord(%s, record, source));" % (r, m), T=t)
        self.inline("record.DestructRecord", "void", r + "* record", "QelXsdGenDestructRecord(%s, record);" % m, T=t)

    def value_targets(self, record):
        """(member, part member or None) pairs a ConstructWith takes values for."""
        if record.shape == "choice":
            return []
        targets = []
        for member in record.members:
            if member.role == "Text":
                targets.append((member, None))
            elif member.role == "Part" and member.target.shape in ("sequence", "all", "attributes"):
                part = member.target
                targets += [(member, inner) for inner in part.members if not inner.optional or inner.constructed]
            elif member.role not in ("Part", "Group") and (not member.optional or member.constructed):
                targets.append((member, None))
        return targets

    def construct_record_with_values(self, record, targets):
        """A bare record from its required values as texts (or from the allocator alone)."""
        if record.shape == "choice":
            return
        r, m = record.struct, "&" + record.model
        values = "".join((inner or member).accessor for member, inner in targets)
        if not targets:
            # A name that spells the values needs some.
            if not any("{V}" in template for template in self.profile.entries["record.ConstructRecordWithValues"]):
                self.inline("record.ConstructRecordWithValues", r + "*", "QelAllocator* allocator",
                            "return static_cast<%s*>(QelXsdGenConstructRecord(%s, allocator));" % (r, m),
                            T=record.name)
            return
        params, passed, indices = [], [], []
        for member, inner in targets:
            value = inner or member
            indices.append(str(record.members.index(member)))
            indices.append(str(inner.record.members.index(inner)) if inner else "QEL_XSDGEN_SELF")
            name = value.field + "Value" if value.field in ("allocator", "values", "kTargets") else value.field
            if value.is_string:
                params.append("const char* " + name)
                passed.append(name)
            elif value.kind in VALUE_KINDS:
                params.append("%s %s" % (value.c_type, name))
                passed.append("&" + name)
            else:
                params.append("const %s* %s" % (value.c_type, name))
                passed.append(name)
        params.append("QelAllocator* allocator")
        body = ("static constexpr QelUint16 kTargets[] = {%s}; const void* values[] = {%s}; "
                "return static_cast<%s*>(QelXsdGenConstructRecordWithValues(%s, kTargets, %d, values, QEL_XSDGEN_CStr, "
                "allocator));" % (", ".join(indices), ", ".join(passed), r, m, len(targets)))
        self.inline("record.ConstructRecordWithValues", r + "*", ", ".join(params), body, T=record.name, V=values)

    def construct_with_values(self, record):
        targets = self.value_targets(record)
        self.construct_record_with_values(record, targets)
        if not targets:
            t, m = record.name, "&" + record.model
            self.inline("handle.ConstructRequired", t + "*", "%s* x, QelAllocator* allocator" % t,
                        "return reinterpret_cast<%s*>(QelXsdGenConstruct(QEL_XSDGEN_H(x), %s, allocator));" % (t, m),
                        T=t, V="", A="")
            return
        t, cast = record.name, "reinterpret_cast<%s*>" % record.name
        values = "".join((inner or member).accessor for member, inner in targets)
        # The values besides the type's own text, for families that name a
        # constructor after its attributes alone.
        others = "".join((inner or member).accessor for member, inner in targets if member.role != "Text")
        indices = []
        for member, inner in targets:
            indices.append(str(record.members.index(member)))
            indices.append(str(inner.record.members.index(inner)) if inner else "QEL_XSDGEN_SELF")
        for operation, string_type, form in (("handle.ConstructWithValues", "const QelString*", "QEL_XSDGEN_QelString"),
                                             ("handle.ConstructWithValuesCStr", "const char*", "QEL_XSDGEN_CStr"),
                                             ("handle.ConstructRequired", "const QelString*", "QEL_XSDGEN_QelString"),
                                             ("handle.ConstructRequiredCStr", "const char*", "QEL_XSDGEN_CStr")):
            params, passed = ["%s* x" % t], []
            for member, inner in targets:
                value = inner or member
                # Values are named after their members, clear of the other parameters.
                name = value.field + "Value" if value.field in ("x", "allocator", "values", "kTargets") else value.field
                if value.is_string:
                    params.append("%s %s" % (string_type, name))
                    passed.append(name)
                elif value.kind in VALUE_KINDS:
                    params.append("%s %s" % (value.c_type, name))
                    passed.append("&" + name)
                else:
                    params.append("const %s* %s" % (value.c_type, name))
                    passed.append(name)
            params.append("QelAllocator* allocator")
            body = ("static constexpr QelUint16 kTargets[] = {%s}; const void* values[] = {%s}; "
                    "return %s(QelXsdGenConstructWithValues(QEL_XSDGEN_H(x), &%s, kTargets, %d, values, %s, "
                    "allocator));" % (", ".join(indices), ", ".join(passed), cast, record.model, len(targets), form))
            self.inline(operation, t + "*", ", ".join(params), body, T=t, V=values, A=others)

    def member_accessors(self, record):
        t, m = record.name, "&" + record.model
        for index, member in enumerate(record.members):
            self.inline(self.getter_family(record, member) + ".Get", "const %s*" % member.c_type, "const %s* x" % t,
                        "return static_cast<const %s*>(QelXsdGenGet(QEL_XSDGEN_CH(x), %s, %d));"
                        % (member.c_type, m, index), T=t, M=member.accessor)
            if self.member_family(record, member) == "member":
                self.inline("member.GetWritable", "%s*" % member.c_type, "%s* x" % t,
                            "return QelXsdGenMakeUnique(QEL_XSDGEN_H(x), %s) ? const_cast<%s*>(static_cast<const %s*>("
                            "QelXsdGenGet(QEL_XSDGEN_CH(x), %s, %d))) : nullptr;"
                            % (m, member.c_type, member.c_type, m, index), T=t, M=member.accessor)
            call = "QelXsdGenSet(QEL_XSDGEN_H(x), %s, %d, " % (m, index)
            self.setters(self.member_family(record, member), t, member, call)
            if record.shape == "choice":
                self.choice_constructors(record, index, member)
        if record.shape in ("sequence", "all"):
            self.nested_setters(record, [], record, ("choice",), "member.choice")
        if record.shape == "choice":
            self.nested_setters(record, [], record, ("sequence", "all"), "choice.group")
        if record.shape != "type":
            return
        for part_index, part in enumerate(record.members):
            if part.role == "Part" and part.target.shape == "choice":
                self.nested_setters(record, [part_index], part.target, ("sequence", "all"), "part.choice.group")
        for part_index, part in enumerate(record.members):
            if part.role == "Part" and part.target.shape in ("sequence", "all"):
                self.nested_setters(record, [part_index], part.target, ("choice",), "part.member.choice")
        for part_index, part in enumerate(record.members):
            if part.role != "Part" or part.target.shape not in ("sequence", "all", "choice", "attributes"):
                continue
            if part.target.shape == "choice" and not part.optional:
                self.inline("type.choice.ConstructWithContent", t + "*",
                            "%s* x, const %s* value, QelAllocator* allocator" % (t, part.c_type),
                            "static constexpr QelUint16 kTargets[] = {%d, QEL_XSDGEN_SELF}; const void* values[] = "
                            "{value}; return reinterpret_cast<%s*>(QelXsdGenConstructWithValues(QEL_XSDGEN_H(x), %s, "
                            "kTargets, 1, values, QEL_XSDGEN_QelString, allocator));" % (part_index, t, m),
                            T=t, M=part.accessor)
            for index, member in enumerate(part.target.members):
                if part.target.shape == "choice" and member.role != "Wildcard":
                    # Null unless the choice holds the member.
                    self.inline("part.choice.Get", "const %s*" % member.c_type, "const %s* x" % t,
                                "const QelXsdHandle* part = static_cast<const QelXsdHandle*>(QelXsdGenGet("
                                "QEL_XSDGEN_CH(x), %s, %d)); return part == nullptr ? nullptr : static_cast<const %s*>("
                                "QelXsdGenGet(part, &%s, %d));" % (m, part_index, member.c_type, part.target.model, index),
                                T=t, M=member.accessor)
                if part.target.shape != "choice":
                    self.inline("part.GetWritable", "%s*" % member.c_type, "%s* x" % t,
                                "if (!QelXsdGenMakeUnique(QEL_XSDGEN_H(x), %s)) return nullptr; QelXsdHandle* part = "
                                "const_cast<QelXsdHandle*>(static_cast<const QelXsdHandle*>(QelXsdGenGet(QEL_XSDGEN_CH(x), "
                                "%s, %d))); return part != nullptr && QelXsdGenMakeUnique(part, &%s) ? const_cast<%s*>("
                                "static_cast<const %s*>(QelXsdGenGet(part, &%s, %d))) : nullptr;"
                                % (m, m, part_index, part.target.model, member.c_type, member.c_type,
                                   part.target.model, index), T=t, M=member.accessor)
                    self.inline("part.Get", "const %s*" % member.c_type, "const %s* x" % t,
                                "const QelXsdHandle* part = static_cast<const QelXsdHandle*>(QelXsdGenGet("
                                "QEL_XSDGEN_CH(x), %s, %d)); return part == nullptr ? nullptr : static_cast<const %s*>("
                                "QelXsdGenGet(part, &%s, %d));" % (m, part_index, member.c_type, part.target.model, index),
                                T=t, M=member.accessor)
                call = "QelXsdGenSetInPart(QEL_XSDGEN_H(x), %s, %d, %d, " % (m, part_index, index)
                unparsed = part.target.shape == "attributes" and member.kind == "RawString"
                family = "part.unparsed" if unparsed else "part.wildcard" if member.role == "Wildcard" else "part"
                if part.target.shape == "choice":
                    family = "part.choice"
                    # An optional content is absent from a new type: only a
                    # required one can be made holding a member.
                    if not part.optional:
                        self.type_choice_constructors(record, part_index, index, member)
                self.setters(family, t, member, call)

    def nested_setters(self, record, path, holder, shapes, family):
        """The members of each record of a shape in `shapes` that `holder`
        (reached from `record` through `path`) holds, set through `record`:
        the single choices a content holds, or the group alternatives of a
        choice (null unless the choice holds that alternative)."""
        m = "&" + record.model
        for index, nested in enumerate(holder.members):
            if nested.kind != "Handle" or getattr(nested.target, "shape", None) not in shapes:
                continue
            steps = path + [index]
            for member_index, member in enumerate(nested.target.members):
                call = "QelXsdGenSetAt(QEL_XSDGEN_H(x), %s, kPath, %d, %d, " % (m, len(steps), member_index)
                prefix = "static constexpr QelUint16 kPath[] = {%s}; " % ", ".join(str(step) for step in steps)
                self.setters(family, record.name, member, call, prefix)

    @staticmethod
    def member_family(record, member):
        """A type's content and attributes parts have setters of their own
        (a family may name them apart from the members they hold)."""
        if record.shape == "type" and member.role == "Part":
            shape = getattr(member.target, "shape", None)
            if shape in ("sequence", "all", "choice"):
                return "type.content"
            if shape == "attributes":
                return "type.attributes"
        return "member"

    @staticmethod
    def getter_family(record, member):
        """A type's content part (a record, or a list of choices) and its
        attributes part have getters of their own."""
        if record.shape == "type" and member.role in ("Part", "Group"):
            shape = getattr(member.target, "shape", None)
            if shape in ("sequence", "all", "choice"):
                return "type.content"
            if shape == "attributes":
                return "type.attributes"
        return "member"

    def setters(self, family, t, member, call, prefix=""):
        """Set{M} (and for strings Set{M}CStr) calling `call` + value, form,
        after `prefix`."""
        c_type = member.c_type
        if member.is_string:
            self.inline(family + ".Set", "QelString*", "%s* x, const QelString* value" % t,
                        "%sreturn static_cast<QelString*>(%svalue, QEL_XSDGEN_QelString));" % (prefix, call), T=t,
                        M=member.accessor)
            self.inline(family + ".SetCStr", "QelString*", "%s* x, const char* value" % t,
                        "%sreturn static_cast<QelString*>(%svalue, QEL_XSDGEN_CStr));" % (prefix, call), T=t,
                        M=member.accessor)
        elif member.kind in VALUE_KINDS:
            self.inline(family + ".Set", c_type + "*", "%s* x, %s value" % (t, c_type),
                        "%sreturn static_cast<%s*>(%s&value, QEL_XSDGEN_Value));" % (prefix, c_type, call), T=t,
                        M=member.accessor)
        else:
            self.inline(family + ".Set", c_type + "*", "%s* x, const %s* value" % (t, c_type),
                        "%sreturn static_cast<%s*>(%svalue, QEL_XSDGEN_Value));" % (prefix, c_type, call), T=t,
                        M=member.accessor)

    def type_choice_constructors(self, record, part_index, index, member):
        """A type made with one member of its choice content held: a default
        type whose choice is then set; a failure gives back what was made and
        leaves the handle owning nothing."""
        t, m = record.name, "&" + record.model
        body = ("if (QelXsdGenConstruct(QEL_XSDGEN_H(x), %s, allocator) == nullptr) return nullptr; "
                "if (QelXsdGenSetInPart(QEL_XSDGEN_H(x), %s, %d, %d, %%s, %%s) != nullptr) return x; "
                "QelXsdHandleRelease(QEL_XSDGEN_H(x)); QelXsdHandleClear(QEL_XSDGEN_H(x)); return nullptr;"
                % (m, m, part_index, index))
        if member.is_string:
            self.inline("type.choice.ConstructWith", t + "*", "%s* x, const QelString* value, QelAllocator* allocator" % t,
                        body % ("value", "QEL_XSDGEN_QelString"), T=t, M=member.accessor)
            self.inline("type.choice.ConstructWithCStr", t + "*", "%s* x, const char* value, QelAllocator* allocator" % t,
                        body % ("value", "QEL_XSDGEN_CStr"), T=t, M=member.accessor)
        elif member.kind in VALUE_KINDS:
            self.inline("type.choice.ConstructWith", t + "*",
                        "%s* x, %s value, QelAllocator* allocator" % (t, member.c_type),
                        body % ("&value", "QEL_XSDGEN_Value"), T=t, M=member.accessor)
        else:
            self.inline("type.choice.ConstructWith", t + "*",
                        "%s* x, const %s* value, QelAllocator* allocator" % (t, member.c_type),
                        body % ("value", "QEL_XSDGEN_Value"), T=t, M=member.accessor)

    def choice_constructors(self, record, index, member):
        t, cast = record.name, "reinterpret_cast<%s*>" % record.name
        r = record.struct
        make = "return static_cast<%s*>(QelXsdGenConstructChoiceRecord(&%s, %d, " % (r, record.model, index)
        if member.is_string:
            # A family that spells the text form apart names only that one.
            text_form = "choice.ConstructRecordWithCStr"
            if not self.names(text_form, T=t, M=member.accessor):
                text_form = "choice.ConstructRecordWith"
            self.inline(text_form, r + "*", "const char* value, QelAllocator* allocator",
                        make + "value, QEL_XSDGEN_CStr, allocator));", T=t, M=member.accessor)
        elif member.kind in VALUE_KINDS:
            self.inline("choice.ConstructRecordWith", r + "*", "%s value, QelAllocator* allocator" % member.c_type,
                        make + "&value, QEL_XSDGEN_Value, allocator));", T=t, M=member.accessor)
        else:
            self.inline("choice.ConstructRecordWith", r + "*", "const %s* value, QelAllocator* allocator" % member.c_type,
                        make + "value, QEL_XSDGEN_Value, allocator));", T=t, M=member.accessor)
        call = "return %s(QelXsdGenConstructWithChoice(QEL_XSDGEN_H(x), &%s, %d, " % (cast, record.model, index)
        if member.is_string:
            self.inline("choice.ConstructWith", t + "*", "%s* x, const QelString* value, QelAllocator* allocator" % t,
                        call + "value, QEL_XSDGEN_QelString, allocator));", T=t, M=member.accessor)
            self.inline("choice.ConstructWithCStr", t + "*", "%s* x, const char* value, QelAllocator* allocator" % t,
                        call + "value, QEL_XSDGEN_CStr, allocator));", T=t, M=member.accessor)
        elif member.kind in VALUE_KINDS:
            self.inline("choice.ConstructWith", t + "*", "%s* x, %s value, QelAllocator* allocator" % (t, member.c_type),
                        call + "&value, QEL_XSDGEN_Value, allocator));", T=t, M=member.accessor)
        else:
            self.inline("choice.ConstructWith", t + "*",
                        "%s* x, const %s* value, QelAllocator* allocator" % (t, member.c_type),
                        call + "value, QEL_XSDGEN_Value, allocator));", T=t, M=member.accessor)

    def particular_writers(self, record):
        t, m = record.name, "&" + record.model
        if record.shape == "choice":
            self.inline("choice.GetChoice", "QelUint", "const %s* x" % t, "return QelXsdGenGetChoice(QEL_XSDGEN_CH(x));",
                        T=t)
            self.inline("choice.GetChoiceName", "const char*", "const %s* x" % t,
                        "return QelXsdGenGetChoiceName(QEL_XSDGEN_CH(x), %s);" % m, T=t)
        if record.shape == "choice":
            self.inline("choice.IndexName", "const char*", "QelUint index",
                        "return QelXsdGenChoiceName(%s, index);" % m, T=t)
            cases = "".join("case %du: return %s; " % (member.choice_index, c_string(member.name))
                            for member in record.members)
            self.inline("choice.IndexMemberName", "const char*", "QelUint index",
                        "switch (index) { %sdefault: return \"Unknown enum\"; }" % cases, T=t)
            self.inline("choice.ConstructEmptyRecord", record.struct + "*", "QelAllocator* allocator",
                        "return static_cast<%s*>(QelXsdGenAllocate(%s, allocator));" % (record.struct, m), T=t)
            self.inline("choice.ListWrite", "QelBool",
                        "const QelVector_%s* value, const char*, const char* namespaceInForce, QelUint flags, "
                        "QelString* output" % t,
                        "return QelXsdGenVectorSerialize(QEL_XSDGEN_CV(value), %s, \"\", \"\", \"\", namespaceInForce, "
                        "flags, output);" % m, T=t)
        if record.shape == "attributes":
            self.inline("attributes.SerializeAttributes", "QelBool", "const %s* x, QelString* output" % t,
                        "return QelXsdGenSerializeAttributes(QEL_XSDGEN_CH(x), %s, output);" % m, T=t)
            self.inline("attributes.Write", "QelBool", "const %s* x, const char*, const char*, QelUint, QelString* output"
                        % t, "return QelXsdGenSerializeAttributes(QEL_XSDGEN_CH(x), %s, output);" % m, T=t)
        if record.shape == "type":
            for member in record.members:
                if member.role == "Part" and member.target.shape == "type":
                    self.inline("type.WriteBase", "QelBool",
                                "const %s* value, const char* namespaceUri, const char* namespaceInForce, QelUint flags, "
                                "QelString* output" % member.c_type,
                                "return QelXsdGenSerialize(QEL_XSDGEN_CH(value), &%s, \"\", \"\", namespaceUri, "
                                "namespaceInForce, flags, output);" % member.target.model, T=t)
        if record.shape in ("sequence", "all", "choice"):
            self.inline("content.SerializeMembers", "QelBool",
                        "const %s* x, const char*, const char* namespaceInForce, QelUint flags, QelString* output" % t,
                        "return QelXsdGenSerializeMembers(QEL_XSDGEN_CH(x), %s, namespaceInForce, flags, output);" % m,
                        T=t)
            if record.shape != "choice":
                self.inline("content.WriteParticle", "QelBool",
                            "const %s* x, const char*, const char* namespaceInForce, QelUint flags, QelString* output"
                            % t,
                            "return QelXsdGenSerializeMembers(QEL_XSDGEN_CH(x), %s, namespaceInForce, flags, output);"
                            % m, T=t)
            self.member_writers(record)
        text = [member for member in record.members if member.role == "Text" and member.kind in ("String", "Enum")]
        if record.shape == "type" and text and text[0].kind == "String":
            self.inline("type.SerializeText", "QelBool",
                        "const QelString* text, const char* namespaceUri, const char* namespaceInForce, QelUint flags, "
                        "QelString* output",
                        "return QelXsdWriteString(text, \"\", \"\", namespaceUri, namespaceInForce, flags, output);",
                        T=t)
        elif record.shape == "type" and text:
            self.inline("type.SerializeText", "QelBool",
                        "const %s* text, const char*, const char*, QelUint, QelString* output" % text[0].c_type,
                        "return QelXsdGenEnumSerialize(&%s, *text, \"\", \"\", \"\", output);" % text[0].target.model,
                        T=t)

    def member_writers(self, record):
        """A writer per child element or kept markup, named after the type
        holding the content, or after the record alone where a family's name
        does not need that type (a group that no type of the binding holds)."""
        owner = self.owners.get(record.name)
        if owner is None:
            if any("{O}" in template for template in self.profile.entries["content.WriteMember"]):
                return
            owner = record.name
        for index, member in enumerate(record.members):
            operation = "content.WriteMember"
            if member.role == "Element":
                element = capitalized(member.xml_name)
            elif member.role == "Wildcard":
                element = "Unparsed"
            elif member.role == "Group":
                operation, element = "content.WriteGroup", member.accessor
            else:
                continue
            self.inline(operation, "QelBool",
                        "const %s* value, const char*, const char* namespaceInForce, QelUint flags, QelString* output"
                        % member.c_type,
                        "return QelXsdGenWriteMember(&%s, %d, value, namespaceInForce, flags, output);"
                        % (record.model, index), O=owner, E=element, T=record.name, M=member.accessor)

    # ------------------------------------------------------------- reader callbacks

    def callbacks(self, operation, create, destroy, set_name, set_params, set_body, **fields):
        """The create, destroy and set names of one table entry; a family may
        spell the destroy verb (`reader-destroy`), the set verb of groups and
        attribute sets (`reader-set-member`) and that of types
        (`reader-set-type`) its own way."""
        options = self.profile.options
        if set_name == "Set" and operation in ("reader.Group", "reader.AttributeSet"):
            set_name = options.get("reader-set-member", set_name)
        elif operation == "reader.Type":
            set_name = options.get("reader-set-type", set_name)
        self.inline(operation, "void*", "QelAllocator* allocator", "return %s;" % create, C="Create", **fields)
        self.inline(operation, "void", "void* value, QelAllocator* allocator", "%s(value, allocator);" % destroy,
                    C=options.get("reader-destroy", "Destroy"), **fields)
        self.inline(operation, "QelBool", set_params, "return %s;" % set_body, C=set_name, **fields)

    def holder_callbacks(self, operation, member, **fields):
        create, destroy, set_ = holder_calls(member)
        self.callbacks(operation, create, destroy, "Set", "void* holder, void* value", "%s(holder, value)" % set_,
                       **fields)

    def vector_holder_callbacks(self, member):
        """The callbacks of the list of a repeated element or group, named
        after the list ({T} its item type): the same for every list of that
        type, so made once."""
        names = self.names("reader.VectorHolder", T=member.target.name, C="Create")
        if not names or names[0] in self.emitted:
            return
        self.holder_callbacks("reader.VectorHolder", member, T=member.target.name)

    def reader_callbacks(self, record):
        m = "&" + record.model
        store = "QelXsdGenStoreFrom(handle, %s, %s, value)"
        if record.shape == "type":
            self.callbacks("reader.Type", "QelXsdGenCreateRecordHandle(%s, allocator)" % m, "QelXsdGenHandleDestroy",
                           "SetMember", "void* handle, void* value, const QelXsdParticle* particle",
                           store % (m, "particle"), T=record.name)
            for member in record.members:
                how = member.particle[0] if member.particle else None
                if how == "attributes":
                    self.holder_callbacks("reader.AttributeSetParticle", member, O=record.name)
                elif how == "content":
                    self.holder_callbacks("reader.GroupParticle", member, T=member.target.name, O=record.name)
            return
        if record.shape == "attributes":
            owner = self.attribute_owners.get(record.name)
            if owner is None:  # no type to name its entries after
                return
            self.callbacks("reader.AttributeSet", "QelXsdGenCreateAttributeHandle(%s, allocator)" % m,
                           "QelXsdGenHandleDestroy", "Set", "void* handle, void* value, const QelXsdAttributeUse* use",
                           store % (m, "use"), O=owner)
            for member in record.members:
                self.holder_callbacks("reader.AttributeUse", member, O=owner, A=capitalized(member.xml_name))
            return
        self.callbacks("reader.Group", "QelXsdGenCreateRecordHandle(%s, allocator)" % m, "QelXsdGenHandleDestroy",
                       "Set", "void* handle, void* value, const QelXsdParticle* particle", store % (m, "particle"),
                       T=record.name)
        owner = self.owners.get(record.name)
        for member in record.members:
            if member.role == "Group":
                self.holder_callbacks("reader.GroupParticle", member, T=member.target.name, O=record.name)
            elif owner is not None:
                element = "Any" if member.role == "Wildcard" else capitalized(member.xml_name)
                self.holder_callbacks("reader.ElementParticle", member, O=owner, E=element, T=record.name)
            if member.role in ("Element", "Group") and member.kind == "HandleVector":
                self.vector_holder_callbacks(member)

    def shared_pointer_family(self, record):
        t, r = record.name, record.struct
        cast = "reinterpret_cast<%s*>" % t
        self.inline("sharedptr.Assign", t + "*", "%s* x, const %s* source" % (t, t),
                    "return %s(QelXsdHandleAssign(QEL_XSDGEN_H(x), QEL_XSDGEN_CH(source)));" % cast, T=t)
        self.inline("sharedptr.ConstructCopy", t + "*", "%s* x, const %s* source" % (t, t),
                    "return %s(QelXsdHandleConstructCopy(QEL_XSDGEN_H(x), QEL_XSDGEN_CH(source)));" % cast, T=t)
        for operation in ("sharedptr.Destruct", "sharedptr.Release"):
            self.inline(operation, "void", t + "* x", "QelXsdHandleRelease(QEL_XSDGEN_H(x));", T=t)
        self.inline("sharedptr.Equal", "QelBool", "const %s* x, const %s* other" % (t, t),
                    "return x->object == other->object;", T=t)
        self.inline("sharedptr.Get", r + "*", "const %s* x" % t, "return x->object;", T=t)
        self.inline("sharedptr.GetAllocator", "QelAllocator*", "const %s* x" % t, "return x->allocator;", T=t)
        self.inline("sharedptr.GetDeleter", "QelXsdDeleter", "const %s* x" % t, "return x->deleter;", T=t)
        self.inline("sharedptr.IncrementUseCount", "QelBool", t + "* x",
                    "return QelXsdHandleIncrementUseCount(QEL_XSDGEN_H(x));", T=t)
        self.inline("sharedptr.Swap", "QelBool", "%s* x, %s* other" % (t, t),
                    "return QelXsdHandleSwap(QEL_XSDGEN_H(x), QEL_XSDGEN_H(other));", T=t)
        self.inline("sharedptr.IsUnique", "QelBool", "const %s* x" % t,
                    "return QelXsdHandleIsUnique(QEL_XSDGEN_CH(x));", T=t)

    def vector_family(self, record):
        t, m = record.name, "&" + record.model
        v = "QelVector_" + t
        vcast, ecast = "reinterpret_cast<%s*>" % v, "reinterpret_cast<%s*>" % t
        h = "QEL_XSDGEN_H"
        ch = "QEL_XSDGEN_CH"

        def op(name, returns, params, body):
            self.inline("vector." + name, returns, params, body, T=t)

        op("ConstructDefault", v + "*", "%s* x, QelAllocator* allocator" % v,
           "return %s(QelXsdHandleVectorConstructDefault(QEL_XSDGEN_V(x), allocator));" % vcast)
        op("ConstructN", v + "*", "%s* x, QelSizeT n, const %s* value, QelAllocator* allocator" % (v, t),
           "return %s(QelXsdHandleVectorConstructN(QEL_XSDGEN_V(x), n, %s(value), allocator));" % (vcast, ch))
        op("ConstructRange", v + "*", "%s* x, const %s* first, const %s* last, QelAllocator* allocator" % (v, t, t),
           "return %s(QelXsdHandleVectorConstructRange(QEL_XSDGEN_V(x), %s(first), %s(last), allocator));"
           % (vcast, ch, ch))
        op("ConstructCopy", v + "*", "%s* x, const %s* source" % (v, v),
           "return %s(QelXsdHandleVectorConstructCopy(QEL_XSDGEN_V(x), QEL_XSDGEN_CV(source)));" % vcast)
        op("ConstructClone", v + "*", "%s* x, const %s* source" % (v, v),
           "return %s(QelXsdGenVectorConstructClone(QEL_XSDGEN_V(x), QEL_XSDGEN_CV(source), %s));" % (vcast, m))
        op("Destruct", "void", v + "* x", "QelXsdHandleVectorDestruct(QEL_XSDGEN_V(x));")
        op("Assign", v + "*", "%s* x, const %s* source" % (v, v),
           "return %s(QelXsdHandleVectorAssign(QEL_XSDGEN_V(x), QEL_XSDGEN_CV(source)));" % vcast)
        op("Swap", "QelBool", "%s* x, %s* other" % (v, v),
           "return QelXsdHandleVectorSwap(QEL_XSDGEN_V(x), QEL_XSDGEN_V(other));")
        op("Reserve", "QelBool", "%s* x, QelSizeT n" % v, "return QelXsdHandleVectorReserve(QEL_XSDGEN_V(x), n);")
        op("Insert", t + "*", "%s* x, %s* position, const %s* value" % (v, t, t),
           "return %s(QelXsdHandleVectorInsert(QEL_XSDGEN_V(x), %s(position), %s(value)));" % (ecast, h, ch))
        op("InsertN", "QelBool", "%s* x, %s* position, QelSizeT n, const %s* value" % (v, t, t),
           "return QelXsdHandleVectorInsertN(QEL_XSDGEN_V(x), %s(position), n, %s(value));" % (h, ch))
        op("InsertRange", "QelBool", "%s* x, %s* position, const %s* first, const %s* last" % (v, t, t, t),
           "return QelXsdHandleVectorInsertRange(QEL_XSDGEN_V(x), %s(position), %s(first), %s(last));" % (h, ch, ch))
        op("Erase", t + "*", "%s* x, %s* position" % (v, t),
           "return %s(QelXsdHandleVectorErase(QEL_XSDGEN_V(x), %s(position)));" % (ecast, h))
        op("EraseRange", t + "*", "%s* x, %s* first, %s* last" % (v, t, t),
           "return %s(QelXsdHandleVectorEraseRange(QEL_XSDGEN_V(x), %s(first), %s(last)));" % (ecast, h, h))
        op("Clear", "void", v + "* x", "QelXsdHandleVectorClear(QEL_XSDGEN_V(x));")
        op("Resize", "QelBool", "%s* x, QelSizeT n, const %s* value" % (v, t),
           "return QelXsdHandleVectorResize(QEL_XSDGEN_V(x), n, %s(value));" % ch)
        op("PushBack", "QelBool", "%s* x, const %s* value" % (v, t),
           "return QelXsdHandleVectorPushBack(QEL_XSDGEN_V(x), %s(value));" % ch)
        op("At", t + "*", "%s* x, QelSizeT index" % v, "return x->begin + index;")
        op("Begin", t + "*", v + "* x", "return x->begin;")
        op("End", t + "*", v + "* x", "return x->end;")
        op("IteratorGet", t + "*", "%s* const* iterator" % t, "return *iterator;")
        op("IteratorEqual", "QelBool", "%s* const* iterator, %s* const* other" % (t, t), "return *iterator == *other;")
        op("IteratorIncrement", t + "**", t + "** iterator", "++*iterator; return iterator;")
        op("Size", "QelSizeT", "const %s* x" % v, "return static_cast<QelSizeT>(x->end - x->begin);")
        op("GetAllocator", "QelAllocator*", "const %s* x" % v, "return x->allocator;")
        op("Serialize", "QelBool", "const %s* x, %s" % (v, WRITER_ARGS),
           "return QelXsdGenVectorSerialize(QEL_XSDGEN_CV(x), %s, %s);" % (m, WRITER_PASS))

    # ------------------------------------------------------------- others

    def enum_family(self, enum):
        t, m = enum.name, "&" + enum.model

        def op(name, returns, params, body):
            self.inline("enum." + name, returns, params, body, T=t)

        op("Create", "void*", "QelAllocator* allocator", "return QelXsdGenEnumCreate(%s, allocator);" % m)
        op("Destroy", "void", "void* value, QelAllocator* allocator", "QelXsdGenEnumDestroy(value, allocator);")
        op("FromString", "QelBool", "void* value, const QelString* text",
           "return QelXsdGenEnumFromString(%s, static_cast<QelUint*>(value), text);" % m)
        op("ConstructFromString", t + "*", "%s* value, const QelString* text" % t,
           "return QelXsdGenEnumConstructFromString(%s, value, text);" % m)
        op("Validate", "QelBool", "const void*, const QelString*", "return true;")
        op("HolderSet", "QelBool", "void* holder, void* value", "return QelXsdGenCellSet4(holder, value);")
        op("ToCStr", "const char*", "const %s* value" % t, "return QelXsdGenEnumToCStr(%s, *value);" % m)
        op("GetName", "const char*", "%s value" % t, "return QelXsdGenEnumToCStr(%s, value);" % m)
        op("IsValid", "QelBool", "%s value" % t, "return %s.fixed || value < %s.count;" % (enum.model, enum.model))
        op("AppendToString", "QelString*", "const %s* value, QelString* output" % t,
           "return QelXsdGenEnumAppendToString(%s, *value, output);" % m)
        op("Serialize", "QelBool",
           "const %s* value, const char* name, const char* prefix, const char* namespaceUri, const char*, QelUint, "
           "QelString* output" % t,
           "return QelXsdGenEnumSerialize(%s, *value, name, prefix, namespaceUri, output);" % m)
        op("Construct", t + "*", t + "* value", "*value = %s.unsetValue; return value;" % enum.model)
        op("Destruct", "void", t + "*", "")
        for name in ("ConstructCopy", "Assign", "CopyValue"):
            op(name, t + "*", "%s* x, const %s* source" % (t, t), "*x = *source; return x;")

    def simple_element_family(self, element):
        """Writers of a global element of an enumeration type, named after the
        element, and its particle."""
        e = capitalized(element.name)
        self.inline("element.simple.GetParticle", "const QelXsdParticle*", "", "return %s;" % element.cell, E=e)
        ns = c_string(element.namespace)
        in_force = "__builtin_strcmp(namespaceInForce, %s) == 0 ? \"\" : %s" % (ns, ns)
        if element.kind == "String":
            write = "return QelXsdWriteString(value, %s, \"\", %%s, %s, flags, output);" % (c_string(element.name), ns)
            self.inline("element.simple.SerializeElement", "QelBool",
                        "const QelString* value, QelUint flags, QelString* output", write % ns, E=e)
            self.inline("element.simple.SerializeChildElement", "QelBool",
                        "const QelString* value, const char*, const char* namespaceInForce, QelUint flags, "
                        "QelString* output", write % in_force, E=e)
            self.inline("element.simple.SerializeInNamespace", "QelBool",
                        "const QelString* value, const char* namespaceInForce, QelUint flags, QelString* output",
                        write % in_force, E=e)
        if element.kind != "Enum":
            return
        t, m = element.c_type, "&" + element.target.model
        write = "return QelXsdGenEnumSerialize(%s, *value, %s, \"\", %%s, output);" % (m, c_string(element.name))
        self.inline("element.simple.SerializeElement", "QelBool",
                    "const %s* value, QelUint, QelString* output" % t, write % ns, E=e)
        self.inline("element.simple.SerializeChildElement", "QelBool",
                    "const %s* value, const char*, const char* namespaceInForce, QelUint, QelString* output" % t,
                    write % in_force, E=e)
        self.inline("element.simple.SerializeInNamespace", "QelBool",
                    "const %s* value, const char* namespaceInForce, QelUint, QelString* output" % t, write % in_force,
                    E=e)

    def element_family(self, element):
        self.holder_callbacks("reader.GlobalElement", element, E=capitalized(element.name))
        if element.kind != "Handle":
            self.simple_element_family(element)
            return
        t, g, m = element.type_target.name, "&" + element.model, "&" + element.type_target.model
        cast = "reinterpret_cast<%s*>" % t

        def op(name, returns, params, body):
            self.inline("element." + name, returns, params, body, T=t, E=capitalized(element.name))

        op("SerializeElement", "QelBool",
           "const %s* x, const char* namespaceInForce, QelUint flags, QelString* output" % t,
           "return QelXsdGenSerializeElement(QEL_XSDGEN_CH(x), %s, namespaceInForce, flags, output);" % g)
        op("EncodeRoot", "QelBool", "const %s* x, QelUint flags, QelString* output" % t,
           "return QelXsdGenEncodeRoot(QEL_XSDGEN_CH(x), %s, flags, output);" % g)
        op("ConstructFromXml", t + "*", "const QelString* text, QelUint parserFlags, QelAllocator* allocator",
           "return text == nullptr ? nullptr : %s(QelXsdGenConstructFromXml(%s, QelStringCStr(text), text->length, "
           "parserFlags, allocator));" % (cast, g))
        op("ConstructFromXmlString", t + "*", "const char* text, QelUint parserFlags, QelAllocator* allocator",
           "return text == nullptr ? nullptr : %s(QelXsdGenConstructFromXml(%s, text, __builtin_strlen(text), "
           "parserFlags, allocator));" % (cast, g))
        op("ConstructFromXmlBuffer", t + "*",
           "const char* buffer, QelSizeT length, QelUint parserFlags, QelAllocator* allocator",
           "return %s(QelXsdGenConstructFromXml(%s, buffer, length, parserFlags, allocator));" % (cast, g))
        op("CreateFromXml", t + "*", "const char* buffer, QelSizeT length, QelAllocator* allocator",
           "return %s(QelXsdGenCreateFromXml(%s, buffer, length, allocator));" % (cast, g))
        op("CreateFromXmlString", t + "*", "const char* text, QelAllocator* allocator",
           "return text == nullptr ? nullptr : %s(QelXsdGenCreateFromXml(%s, text, __builtin_strlen(text), "
           "allocator));" % (cast, g))
        op("Delete", "void", t + "* x", "QelXsdGenDelete(QEL_XSDGEN_H(x), %s);" % m)
        self.inline("element.GetParticle", "const QelXsdParticle*", "", "return %s;" % element.cell,
                    T=t, E=capitalized(element.name))
        self.inline("element.Write", "QelBool",
                    "const %s* value, const char*, const char* namespaceInForce, QelUint flags, QelString* output" % t,
                    "return QelXsdGenSerializeElement(QEL_XSDGEN_CH(value), %s, namespaceInForce, flags, output);" % g,
                    T=t, E=capitalized(element.name))

    # ------------------------------------------------------------- file

    def declarations(self):
        binding = self.binding
        out = self.lines
        for record in binding.records:
            out.append("QEL_XSDGEN_HANDLE(%s)" % record.name)
            out += ["typedef QelSharedPtr_%s %s;" % (record.name, name)
                    for name in self.names("handle.Type", T=record.name)]
            for other in self.spellings.get(record.name, ()):
                out.append("typedef QelSharedPtr_%s QelSharedPtr_%s;" % (record.name, other))
                out.append("typedef %s %s;" % (record.name, other))
                out.append("typedef QelVector_%s QelVector_%s;" % (record.name, other))
        for enum in binding.enums:
            out.append("typedef QelUint %s;" % enum.name)
            out += ["constexpr %s %s = %du;" % (enum.name, constant, value) for constant, value in enum.constants]
        out.append("")
        for record in binding.records:
            out.append("struct %s {" % record.struct)
            if record.shape == "choice":
                out.append("  QelUint index;")
                out.append("  union {")
                out += ["    %s %s;" % (member.c_type, member.field) for member in record.members]
                out.append("  } value;")
            else:
                out += ["  %s %s;" % (member.c_type, member.field) for member in record.members]
            out.append("  QelAllocator* allocator;")
            if record.has_presence:
                out.append("  QelUint presence;")
            out.append("};")
            out += ["typedef %s %s;" % (record.struct, name) for name in self.names("record.Type", T=record.name)]
        out.append("")
        for record in binding.records:
            out.append("extern const QelXsdGenRecord %s;" % record.model)
            if record.shape == "type":
                out.append("extern const QelXsdType %s;" % record.type)
                out.append("extern const QelXsdTypeRef %s;" % record.typeref)
            elif record.shape in ("sequence", "all", "choice"):
                out.append("extern const QelXsdModelGroup* const %s;" % record.group_cell)
        for enum in binding.enums:
            out.append("extern const QelXsdGenEnum %s;" % enum.model)
            out.append("extern const QelXsdType %s;" % enum.type)
            out.append("extern const QelXsdTypeRef %s;" % enum.typeref)
        for element in binding.elements:
            out.append("extern const QelXsdParticle* const %s;" % element.cell)
            out.append("extern const QelXsdGenElement %s;" % element.model)
            out += ["extern const QelXsdParticle* const %s[2];" % name for name in root_entries(self.profile, element)]
        for attribute in binding.attributes:
            out.append("extern const QelXsdAttributeUse* const %s;" % attribute.cell)
        out.append("extern const QelXsdGenBinding %s;" % binding.table)
        out.append("")

    def records_text(self):
        """<Binding>Records.h: the records and tables, without the names."""
        binding = self.binding
        head = ["// Generated by Tools/XsdGen from %s.xsdgen; do not edit." % binding.name,
                "// The records and tables of the binding; %s declares its names." % binding.header,
                "#pragma once", "", '#include "Xml/QelXsdGen.h"']
        head += ['#include "%s"' % imported.records_header for imported in binding.imports]
        head.append("")
        self.lines = []
        self.declarations()
        return "\n".join(head + self.lines) + "\n"

    def check_aliases(self):
        for name, (_, place) in self.binding.description.aliases.items():
            if name not in self.emitted:
                place.fail("alias of %s, which the binding does not generate" % name)

    def text(self):
        """<Binding>.h: every name of the binding over its records."""
        binding = self.binding
        head = ["// Generated by Tools/XsdGen from %s.xsdgen; do not edit." % binding.name,
                "#pragma once", "", '#include "%s"' % binding.records_header, '#include "Xml/QelXsdGenCallbacks.h"',
                '#include "Xml/QelXsdWriter.h"']
        head += ['#include "%s"' % imported.header for imported in binding.imports]
        head.append("")
        self.lines = []
        for record in binding.records:
            self.handle_family(record)
            self.member_accessors(record)
            self.particular_writers(record)
            self.reader_callbacks(record)
            self.shared_pointer_family(record)
            self.vector_family(record)
        for enum in binding.enums:
            self.enum_family(enum)
        for element in binding.elements:
            self.element_family(element)
        roots = [element for element in binding.elements if element.root]
        if roots:
            self.inline("binding.GetRootElements", "const QelXsdParticle* const*", "", "return &%s;" % roots[0].cell)
        self.check_aliases()
        tail = [""] + ['#include "%s"' % include for include in binding.description.includes]
        return "\n".join(head + self.lines + tail) + "\n"
