"""Naming profiles: how one family of Parts spells each generated operation.

A profile maps every operation to name templates, the first its name and
the others aliases that call the same code; "-" emits nothing. Templates
use {T} (the handle or enumeration type), {B} (the binding), {M} (the
member in accessor form) and {V} (the values a constructor takes, in
accessor form). A description may replace single entries with `name` rows.
"""

import os

from .description import DescriptionError


# Operations added after the first profiles were written: a profile that
# does not list them emits nothing for them.
OPTIONAL_OPERATIONS = {
    "choice.group.Set",
    "choice.group.SetCStr",
    "part.choice.group.Set",
    "part.choice.group.SetCStr",
    "content.WriteGroup",
    "reader.VectorHolder",
    "handle.Type",
    "part.choice.Get",
    "type.choice.ConstructWithContent",
    "element.RootEntry",
    "enum.HolderSet",
    "reader.HolderCreateEmpty",
    "reader.HolderAssign",
}


class Profile:
    def __init__(self, entries, options):
        self.entries = entries  # operation: [templates]
        self.options = options

    def names(self, operation, omitted, **fields):
        if operation not in self.entries:
            if operation in OPTIONAL_OPERATIONS:
                return []
            raise DescriptionError("the profile names no operation %s" % operation)
        names = []
        for template in self.entries[operation]:
            name = template.format(**fields)
            if name not in omitted and name not in names:
                names.append(name)
        return names


def load(directory, description):
    path = os.path.join(directory, description.profile + ".profile")
    if not os.path.exists(path):
        raise DescriptionError("%s: no profile %s" % (description.path, path))
    entries, options = {}, {}
    with open(path, encoding="utf-8") as lines:
        for number, raw in enumerate(lines, 1):
            words = raw.split("#", 1)[0].split()
            if not words:
                continue
            if words[0] == "option":
                options[words[1]] = words[2]
                continue
            if len(words) < 2:
                raise DescriptionError("%s:%d: an operation needs a template or -" % (path, number))
            entries[words[0]] = [] if words[1:] == ["-"] else words[1:]
    for operation, templates, place in description.names:
        if operation not in entries and operation not in OPTIONAL_OPERATIONS:
            place.fail("the profile has no operation %s" % operation)
        entries[operation] = [] if templates == ["-"] else templates
    options.update(description.options)
    return Profile(entries, options)
