"""Reading a binding description: one line per row of the schema's tables.

The format is told in the README. Every error names the file and line and
stops the generation, so that a description and its schema tables can only
disagree loudly.
"""

import os
import re
import shlex

BUILTIN_TYPES = {
    # name: (kind, C type, exported type reference)
    "string": ("String", "QelString", "QelXsdTypeRef_QelString"),
    "anyType": ("RawString", "QelString", "QelXsdTypeRef_AnyType"),
    "bool": ("Bool", "QelBool", "QelXsdTypeRef_QelBool"),
    "int8": ("Int8", "QelInt8", "QelXsdTypeRef_QelInt8"),
    "uint8": ("Uint8", "QelUint8", "QelXsdTypeRef_QelUint8"),
    "int16": ("Int16", "QelInt16", "QelXsdTypeRef_QelInt16"),
    "uint16": ("Uint16", "QelUint16", "QelXsdTypeRef_QelUint16"),
    "int": ("Int", "QelInt", "QelXsdTypeRef_QelInt"),
    "uint": ("Uint", "QelUint", "QelXsdTypeRef_QelUint"),
    "int64": ("Int64", "QelInt64", "QelXsdTypeRef_QelInt64"),
    "uint64": ("Uint64", "QelUint64", "QelXsdTypeRef_QelUint64"),
    "positiveInteger": ("Uint64", "QelUint64", "QelXsdTypeRef_PositiveInteger"),
    "float": ("Float32", "QelFloat32", "QelXsdTypeRef_QelFloat32"),
    "double": ("Float64", "QelFloat64", "QelXsdTypeRef_QelFloat64"),
}

UNBOUNDED = None
IDENTIFIER = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")
GROUP_SHAPES = ("sequence", "all", "choice")


class DescriptionError(Exception):
    pass


class Place:
    def __init__(self, path, line):
        self.path, self.line = path, line

    def fail(self, message):
        raise DescriptionError("%s:%d: %s" % (self.path, self.line, message))


class Member:
    """A row of a record's member table."""

    def __init__(self, place, name, item):
        self.place = place
        self.name = name  # the member name accessors are named after
        self.item = item  # element, ref, group, any, attribute, attrref, unparsed
        self.xml_name = ""
        self.type_name = None
        self.min, self.max = 1, 1
        self.namespace = None  # alias or URI; None: the binding's
        self.qualified = True
        self.streamed = False
        self.constructed = False  # an optional member the value constructors still take
        self.short = ""
        self.stated_bit = None
        self.range = None  # (low, high): the values the reader accepts
        self.index = None
        self.default = None
        self.writer = None
        self.optional = None  # attributes: "optional" or "required" as given


class Record:
    def __init__(self, place, name, shape):
        self.place = place
        self.name = name
        self.shape = shape  # type, sequence, all, choice, attributes
        self.members = []
        self.parts = []  # type records: (field, target name, min, max)
        self.any_attribute = False
        self.mixed = False
        self.lenient = False
        self.streamed = False


class Enum:
    def __init__(self, place, name, literals, fixed, constants, empty=False):
        self.place, self.name, self.literals, self.fixed = place, name, literals, fixed
        self.empty = empty
        self.constants = constants  # prefix of the C constants of the values, or None
        # Constants spelled by their words with capitals (jid-multi: JidMulti).
        self.capitalized = False


class GlobalElement:
    def __init__(self, place, name, type_name, root, namespace, short, qualified=True):
        self.place, self.name, self.type_name = place, name, type_name
        self.root, self.namespace, self.short = root, namespace, short
        self.qualified = qualified


class GlobalAttribute:
    def __init__(self, place, name, type_name):
        self.place, self.name, self.type_name = place, name, type_name


class Description:
    def __init__(self, path):
        self.path = path
        self.binding = None
        self.profile = "standard"
        self.namespace = None
        self.namespaces = {}
        self.imports = []
        self.names = []  # (operation, templates) overrides of the profile
        self.options = {}
        self.includes = []
        self.omitted = set()
        self.spellings = {}  # record: (other spellings of its name, place)
        self.aliases = {}  # generated name: ([other names], place)
        self.records = []
        self.enums = []
        self.elements = []
        self.attributes = []


def parse_occurs(place, text):
    if text == "*":
        return 0, UNBOUNDED
    match = re.match(r"^(\d+)(?:\.\.(\d+|\*))?$", text)
    if not match:
        place.fail("occurrence %r is neither n, n..m nor n..*" % text)
    low = int(match.group(1))
    if match.group(2) is None:
        return low, low
    high = UNBOUNDED if match.group(2) == "*" else int(match.group(2))
    if high is not None and high < low:
        place.fail("occurrence %r ends below its start" % text)
    return low, high


def is_occurs(text):
    return re.match(r"^(\d+(\.\.(\d+|\*))?|\*)$", text) is not None


def split_options(place, words):
    """Positional words, then key=value options and bare flags."""
    positional, options = [], {}
    for word in words:
        if "=" in word:
            key, value = word.split("=", 1)
            if key in options:
                place.fail("option %s given twice" % key)
            options[key] = value
        else:
            positional.append(word)
    return positional, options


def take_flag(positional, flag):
    """Removes the flag; flags follow the positional words, so the last one counts."""
    for index in range(len(positional) - 1, 0, -1):
        if positional[index] == flag:
            del positional[index]
            return True
    return False


def parse_member(place, words):
    if len(words) < 2:
        place.fail("a member row needs a member name and a schema item")
    name, item = words[0], words[1]
    member = Member(place, name, item)
    positional, options = split_options(place, words[2:])
    occurs = [w for w in positional if is_occurs(w)]
    positional = [w for w in positional if not is_occurs(w)]
    if len(occurs) > 1:
        place.fail("more than one occurrence")
    if occurs:
        member.min, member.max = parse_occurs(place, occurs[0])
    member.qualified = not take_flag(positional, "local")
    member.streamed = take_flag(positional, "streamed")
    member.constructed = take_flag(positional, "constructed")
    if item == "element":
        if len(positional) != 2:
            place.fail("element rows read: member element <name> <type> [occurs] [options]")
        member.xml_name, member.type_name = positional
    elif item in ("ref", "group"):
        if len(positional) != 1:
            place.fail("%s rows read: member %s <target> [occurs] [options]" % (item, item))
        member.type_name = positional[0]
    elif item == "any":
        if positional:
            place.fail("unexpected words %s" % positional)
        if not occurs:
            member.min, member.max = 0, UNBOUNDED
    elif item in ("attribute", "attrref"):
        for use in ("optional", "required"):
            if take_flag(positional, use):
                member.optional = use == "optional"
        if member.optional is None:
            place.fail("an attribute is optional or required")
        expected = 2 if item == "attribute" else 1
        if len(positional) != expected:
            place.fail("attribute rows read: member attribute <name> <type> optional|required, "
                       "member attrref <global attribute> optional|required")
        if item == "attribute":
            member.xml_name, member.type_name = positional
        else:
            member.type_name = positional[0]
    elif item == "unparsed":
        if positional:
            place.fail("unexpected words %s" % positional)
        member.xml_name = "unparsed"
    else:
        place.fail("unknown schema item %r" % item)
    for key, value in options.items():
        if key == "bit":
            member.stated_bit = int(value, 0)
        elif key == "index":
            member.index = int(value)
        elif key == "ns":
            member.namespace = value
        elif key == "short":
            member.short = value
        elif key == "default":
            member.default = value
        elif key == "range":
            bounds = re.match(r"^(-?\d+)\.\.(-?\d+)$", value)
            if bounds is None or int(bounds.group(1)) > int(bounds.group(2)):
                place.fail("range reads low..high, low at most high")
            member.range = (int(bounds.group(1)), int(bounds.group(2)))
        elif key == "writer":
            member.writer = value
        else:
            place.fail("unknown option %s" % key)
    return member


def parse_type(place, words):
    if not words:
        place.fail("type rows read: type <Name> [mixed] part=<Record or simple type>...")
    record = Record(place, words[0], "type")
    for word in words[1:]:
        if word == "mixed":
            record.mixed = True
            continue
        if "=" not in word:
            place.fail("a type's parts are written field=target, not %r" % word)
        field, target = word.split("=", 1)
        low, high = 1, 1
        if ":" in target:
            target, occurs = target.split(":", 1)
            low, high = parse_occurs(place, occurs)
        if not IDENTIFIER.match(field):
            place.fail("part field %r is no identifier" % field)
        record.parts.append((field, target, low, high))
    return record


def enum_literals(place, text):
    """The names of an enumeration; a name holding blanks is written between
    double quotes ("Simultaneous Open")."""
    try:
        return shlex.split(text, posix=True)
    except ValueError as error:
        place.fail("enumeration names: %s" % error)


def parse(path):
    description = Description(path)
    current = None
    with open(path, encoding="utf-8") as lines:
        for number, raw in enumerate(lines, 1):
            place = Place(path, number)
            # A comment starts a word; "#" inside a word (a URI's fragment) is text.
            text = re.split(r"(?:^|\s)#", raw, 1)[0].rstrip()
            if not text.strip():
                continue
            indented = text[0] in " \t"
            words = text.split()
            if indented:
                if current is None or current.shape == "type":
                    place.fail("a member row belongs under a sequence, all, choice or attributes row")
                current.members.append(parse_member(place, words))
                continue
            keyword, rest = words[0], words[1:]
            current = None
            if keyword == "binding":
                description.binding = rest[0]
            elif keyword == "profile":
                description.profile = rest[0]
            elif keyword == "namespace":
                if "=" in rest[0]:
                    alias, uri = rest[0].split("=", 1)
                    description.namespaces[alias] = uri
                else:
                    description.namespace = rest[0]
            elif keyword == "import":
                description.imports.append(rest[0])
            elif keyword == "name":
                description.names.append((rest[0], rest[1:], place))
            elif keyword == "option":
                description.options[rest[0]] = rest[1]
            elif keyword == "include":
                description.includes.append(rest[0])
            elif keyword == "omit":
                description.omitted.update(rest)
            elif keyword == "alias":
                if len(rest) < 2 or not all(IDENTIFIER.match(word) for word in rest):
                    place.fail("alias rows read: alias <generated name> <other name>...")
                description.aliases[rest[0]] = (rest[1:], place)
            elif keyword == "spelling":
                if len(rest) < 2 or not all(IDENTIFIER.match(word) for word in rest):
                    place.fail("spelling rows read: spelling <Record> <other name>...")
                description.spellings[rest[0]] = (rest[1:], place)
            elif keyword == "enum":
                usage = ("enum rows read: enum <Name> [fixed] [capitalized] [constants=<prefix>] : <name>..., "
                         "or enum <Name> empty")
                if rest[1:] == ["empty"]:
                    # The marker of elements without content: one value, the empty text.
                    description.enums.append(Enum(place, rest[0], [""], True, None, empty=True))
                    continue
                if ":" not in rest:
                    place.fail(usage)
                colon = rest.index(":")
                flags, options = split_options(place, rest[1:colon])
                literals = enum_literals(place, re.split(r"\s:(?:\s|$)", text, 1)[1])
                if not literals or any(f not in ("fixed", "capitalized") for f in flags) or any(k != "constants" for k in options):
                    place.fail(usage)
                constants = options.get("constants")
                if constants is not None and not IDENTIFIER.match(constants):
                    place.fail("constant prefix %r is no identifier" % constants)
                enum = Enum(place, rest[0], literals, "fixed" in flags, constants)
                enum.capitalized = "capitalized" in flags
                description.enums.append(enum)
            elif keyword == "element":
                positional, options = split_options(place, rest)
                root = take_flag(positional, "root")
                local = take_flag(positional, "local")
                if len(positional) != 2 or any(k not in ("ns", "short") for k in options):
                    place.fail("element rows read: element <name> <Type> [root] [local] [ns=..] [short=..]")
                description.elements.append(GlobalElement(place, positional[0], positional[1], root,
                                                          options.get("ns"), options.get("short", ""), not local))
            elif keyword == "attribute":
                if len(rest) != 2:
                    place.fail("attribute rows read: attribute <name> <Type>")
                description.attributes.append(GlobalAttribute(place, rest[0], rest[1]))
            elif keyword == "type":
                description.records.append(parse_type(place, rest))
            elif keyword in GROUP_SHAPES or keyword == "attributes":
                current = Record(place, rest[0], keyword)
                for flag in rest[1:]:
                    if flag == "anyAttribute" and keyword == "attributes":
                        current.any_attribute = True
                    elif flag == "lenient" and keyword == "sequence":
                        current.lenient = True
                    elif flag == "streamed" and keyword != "attributes":
                        current.streamed = True
                    else:
                        place.fail("unknown flag %r" % flag)
                description.records.append(current)
            else:
                place.fail("unknown row %r" % keyword)
    if description.binding is None or description.namespace is None:
        Place(path, 1).fail("a description names its binding and its namespace")
    return description


def find_description(name, search_dirs):
    for directory in search_dirs:
        candidate = os.path.join(directory, name + ".xsdgen")
        if os.path.exists(candidate):
            return candidate
    raise DescriptionError("imported binding %s: no %s.xsdgen in %s" % (name, name, ", ".join(search_dirs)))
