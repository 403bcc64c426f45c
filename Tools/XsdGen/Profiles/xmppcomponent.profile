# The names of the product's own extension bindings (component messages,
# far-end camera control, hello and identify, discovery update): handles
# over bodies ({T}Body, QelSharedPtr_{T}Body...), made by BodyNew and
# BodyAlloc, writers Serialize (the document), SerializeInNamespace (inside
# a parent), SerializeNamed (under a given name) and SerializeElement (the
# one the others call), documents read by CreateFromXml and
# CreateFromXmlBuffer or their ...WithFlags forms from GetXsdRoot, a choice
# naming its kind by KindToCStr, and the type descriptors' callbacks
# {T}XsdCreate, XsdDestroy and XsdSetMember.

# What an enumeration holds before a value is read or set: `unset` (a value
# outside the table, whose name reads "ERROR!") or `first` (the first name).
option enum-default first

# Handles of every record.
handle.ConstructWithDeleter      {T}ConstructWithDeleter  QelSharedPtr_{T}BodyConstructWithDeleter
handle.ConstructFromRecord       {T}ConstructFromRecord  QelSharedPtr_{T}BodyConstruct
handle.DefaultDeleter            {T}DefaultDeleter
handle.Construct                 {T}Construct
handle.ConstructDefault          {T}ConstructDefault
handle.ConstructWithValues       {T}ConstructWith{V}
handle.ConstructWithValuesCStr   {T}ConstructWith{V}CStr
# The constructor from the required values, which is the default one for a
# record without any.
handle.ConstructRequired         {T}ConstructWithMembers
handle.ConstructRequiredCStr     {T}ConstructWithMembersCStr
handle.Destruct                  {T}Destruct
handle.ConstructCopy             {T}ConstructCopy
handle.Assign                    {T}Assign
handle.Equal                     {T}Equal
handle.MakeUnique                {T}MakeUnique
handle.Clone                     {T}Clone
handle.GetAllocator              {T}GetAllocator
handle.Serialize                 {T}SerializeElement
handle.SerializeWithNamespace    {T}SerializeNamed

# Records without their handles: the record's own type name (besides
# QelXsdRecord_{T}), then its operations.
record.Type                      {T}Body
record.Allocate                  {T}BodyAlloc
record.Init                      {T}BodyResetPresence
record.ConstructRecord           {T}BodyNew
record.CopyRecord                {T}BodyConstructCopy
record.DestructRecord            {T}BodyDestruct
# A record from its required values as texts (only the allocator where it
# has none).
record.ConstructRecordWithValues {T}BodyNewWithMembersCStr

# Members, and on a type the members of its parts again.
member.Get                       {T}Get{M}
# A member's address once the record is its own (copy on write), for
# callers that change it in place; on a type, once the content is too.
member.GetWritable               -
member.Set                       {T}Set{M}
member.SetCStr                   {T}Set{M}CStr
part.Set                         {T}Set{M}
part.SetCStr                     {T}Set{M}CStr
# The members of a type's sequence, all or attribute parts read through the
# type (null while the part or the member is absent).
part.Get                         -
part.GetWritable                 -
# A type's raw attribute text repeated on the type, and the setters that
# replace a type's whole content or attributes part.
part.unparsed.Set                {T}Set{M}Attributes
part.unparsed.SetCStr            {T}Set{M}AttributesCStr
type.content.Set                 {T}Set{M}
type.attributes.Set              {T}Set{M}
# The getters of a type's content (a record, or a list of choices) and
# attributes parts, and the setter of its content's kept children repeated
# on the type.
type.content.Get                 {T}Get{M}
type.attributes.Get              {T}Get{M}
part.wildcard.Set                {T}Set{M}
# The members of a type's optional choice content, set through the type
# (null while the type holds no content).
part.choice.Set                  {T}Set{M}
part.choice.SetCStr              {T}Set{M}CStr
# A type made holding one member of its choice content (emitted only where
# a family names it).
type.choice.ConstructWith        -
type.choice.ConstructWithCStr    -
# The members of a single choice a content record holds, set through that
# record and through the type whose content it is (null while the choice is
# absent).
member.choice.Set                -
member.choice.SetCStr            -
part.member.choice.Set           -
part.member.choice.SetCStr       -

# Choices.
choice.ConstructWith             {T}Construct{M}  {T}ConstructWith{M}
choice.ConstructWithCStr         {T}Construct{M}CStr  {T}ConstructWith{M}CStr
choice.GetChoice                 {T}GetKind  {T}GetChoice
choice.GetChoiceName             {T}GetChoiceName
# The element name of a member index; choice records without handles:
# empty, or holding one member; a list of choices written item by item with
# the child writers' arguments.
choice.IndexName                 -
# The member's name in the description of a member index ("Unknown enum"
# for none).
choice.IndexMemberName           {T}KindToCStr
choice.ConstructEmptyRecord      -
choice.ConstructRecordWith       {T}BodyNewWith{M}
# The same for a text member, where a family spells its text form apart
# (otherwise ConstructRecordWith takes the text).
choice.ConstructRecordWithCStr   {T}BodyNewWith{M}CStr
choice.ListWrite                 -

# Writers of particular records.
type.SerializeText               {T}SerializeText
attributes.SerializeAttributes   {T}SerializeAttributes
# The attributes with the child writers' arguments (namespaces and flags unused).
attributes.Write                 -
# The base part of a derived type: its children, without a tag.
type.WriteBase                   -
content.SerializeMembers         {T}SerializeMembers
# The members of a sequence or all record as a particle of its type, with the
# child writers' arguments (a list of choices is written by choice.ListWrite).
content.WriteParticle            -
# One child of a type's content as its element ({O} the type holding the
# content, {E} the element's name with a capital, "Unparsed" for kept markup;
# {T} the content record and {M} the member).
content.WriteMember              {T}Serialize{M}

# Global elements (named after their type) and the binding.
element.SerializeElement         -
element.EncodeRoot               {T}Serialize
element.ConstructFromXml         {T}CreateFromXmlStringWithFlags
element.ConstructFromXmlString   {T}CreateFromXmlWithFlags
element.ConstructFromXmlBuffer   {T}CreateFromXmlBufferWithFlags
element.CreateFromXml            {T}CreateFromXmlBuffer
element.CreateFromXmlString      {T}CreateFromXml
element.Delete                   {T}Delete
# The element as a child, with the member writers' arguments ({E} its name
# with a capital).
element.Write                    {T}SerializeInNamespace
# A global element of an enumeration or string type ({E} its name with a capital): as
# the document, as a child (declaring its namespace unless it is in force;
# with the child writers' arguments, and with the namespace in force alone),
# and its particle.
element.simple.SerializeElement      -
element.simple.SerializeChildElement -
element.simple.SerializeInNamespace  -
element.simple.GetParticle       {B}{E}GetXsdRoot
# The element's particle, the root of documents read against it ({T} its type).
element.GetParticle              {T}GetXsdRoot
binding.GetRootElements          {B}GetRootElements

# The reader's callbacks under names of their own, emitted only where a family
# names them; {C} is Create, Destroy and Set (SetMember for a type). Each
# behaves as the table entry's callback, except that a create of a record
# value makes a default record where the table's makes an empty handle.
# A type descriptor ({T} the type), a sequence, all or choice record's group
# and the particle that delivers that record ({T} the group record), a type's
# attribute set and its particle ({O} the type), one attribute use ({A} the
# attribute's name with a capital), one element or wildcard particle of a
# content ({E} the element's name with a capital, "Any" for kept children),
# and a global element's particle ({E} its name with a capital).
reader.Type                      {T}Xsd{C}
reader.Group                     {T}GroupXsd{C}
reader.GroupParticle             {T}Xsd{C}
reader.AttributeSet              {O}AttributeSetXsd{C}
reader.AttributeSetParticle      {O}AttributesXsd{C}
reader.AttributeUse              {O}Attributes{A}Xsd{C}
reader.ElementParticle           {O}Content{E}Xsd{C}
reader.GlobalElement             {B}{E}ElementXsd{C}

# Shared pointers.
sharedptr.Assign                 QelSharedPtr_{T}BodyAssign
sharedptr.ConstructCopy          QelSharedPtr_{T}BodyConstructCopy
sharedptr.Destruct               QelSharedPtr_{T}BodyDestruct
sharedptr.Release                QelSharedPtr_{T}BodyRelease
sharedptr.Equal                  QelSharedPtr_{T}BodyEqual
sharedptr.Get                    QelSharedPtr_{T}BodyGet  {T}GetBody
sharedptr.GetAllocator           QelSharedPtr_{T}BodyGetAllocator
sharedptr.GetDeleter             QelSharedPtr_{T}BodyGetDeleter
sharedptr.IncrementUseCount      QelSharedPtr_{T}BodyIncUseCount
sharedptr.Swap                   QelSharedPtr_{T}BodySwap
sharedptr.IsUnique               QelSharedPtr_{T}BodyIsUnique

# Vectors of handles.
vector.ConstructDefault          QelVector_{T}Construct  QelVector_{T}ConstructDefault
vector.ConstructN                QelVector_{T}ConstructN
vector.ConstructRange            QelVector_{T}ConstructRange
vector.ConstructCopy             QelVector_{T}ConstructCopy
vector.ConstructClone            QelVector_{T}ConstructClone
vector.Destruct                  QelVector_{T}Destruct
vector.Assign                    QelVector_{T}Assign
vector.Swap                      QelVector_{T}Swap
vector.Reserve                   QelVector_{T}Reserve
vector.Insert                    QelVector_{T}Insert
vector.InsertN                   QelVector_{T}InsertN
vector.InsertRange               QelVector_{T}InsertRange
vector.Erase                     QelVector_{T}Erase
vector.EraseRange                QelVector_{T}EraseRange
vector.Clear                     QelVector_{T}Clear
vector.Resize                    QelVector_{T}Resize
vector.PushBack                  QelVector_{T}PushBack
vector.At                        QelVector_{T}At
vector.Begin                     QelVector_{T}Begin
vector.End                       QelVector_{T}End
# Iterators (the address of an element, passed by address): the element,
# whether two are at the same element, and the next element.
vector.IteratorGet               -
vector.IteratorEqual             -
vector.IteratorIncrement         -
vector.Size                      QelVector_{T}Size
vector.GetAllocator              QelVector_{T}GetAllocator
vector.Serialize                 QelVector_{T}Serialize

# Enumerations.
enum.Create                      {T}Create
enum.Destroy                     {T}Destroy
enum.FromString                  {T}FromString  {T}FromCStr
# The value of a text, answering the value, or null for a text of no value.
enum.ConstructFromString         -
enum.Validate                    {T}Validate
enum.ToCStr                      {T}ToCStr
# The name of a value given by value, and whether a value is one of the
# names (every value of a fixed enumeration is).
enum.GetName                     -
enum.IsValid                     -
enum.AppendToString              {T}AppendToString
enum.Serialize                   {T}Serialize
enum.Construct                   {T}Construct
enum.Destruct                    {T}Destruct
enum.ConstructCopy               {T}ConstructCopy
enum.Assign                      {T}Assign
enum.CopyValue                   {T}CopyValue
