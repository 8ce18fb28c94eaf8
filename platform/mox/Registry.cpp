/*
 * Builds one object per type with a tree of attribute nodes under it, and records types and
 * attributes by namespace in a registry that can be printed as text. A type keeps its attributes
 * in two places: as children of its root node, where a name can occur once, and in a queue that
 * gives their order. Registration runs through the reactor's stack of open scopes: namespace, then
 * type, then attribute, each closed before its parent. Module registrations wait in the reactor
 * until the registry is ready and no scope is open, then run in order of arrival. Type objects
 * must have their attributes queued before they are registered, because registration walks the
 * queue as it stands.
 */
#include "mox/Registry.h"

#include "mox/Entity.h"

#include <algorithm>
#include <utility>

#include "mox/GenericIfCore.h"

namespace Mox {

// 0x3f passes and 0x40 throws. The constructor is not explicit, so a plain integer given where
// these flags are expected goes through this check too.
MoxAttrIntrospectionFlags::MoxAttrIntrospectionFlags(std::uint32_t value) : value_(value) {
  if (value > maxValue) throwRangeException("MoxAttrIntrospectionFlags::value > 0x3f not allowed");
}

// ---- MoxAttr

MoxAttr::MoxAttr(String8 const& name, MoxType* owner, MoxType const* valueType, MoxAttr const* indexAttr,
                 MoxAttr const* second, AttrFlags flags, AttributeId id)
    : name_(name),
      owner_(owner),
      valueType_(valueType),
      indexAttr_(indexAttr),
      second_(second),
      flags_(flags),
      id_(id) {}

MoxAttr::~MoxAttr() = default;

// -1 is accepted and takes a position away again; -2 throws and leaves the stored position as it
// was.
void MoxAttr::keyPositionIs(int position) {
  if (position < noKeyPosition) throwRangeException(format("MoxAttr::keyPosition %d < -1 not allowed", position));
  keyPosition_ = position;
}

// Searches direct children only, so an attribute nested deeper must be looked up from its own
// parent. The pointer is borrowed from the child list.
MoxAttr const* MoxAttr::attr(String8 const& name) const noexcept {
  for (auto const& c : children_)
    if (c->name() == name) return c.ptr();
  return nullptr;
}

MoxAttr* MoxAttr::attr(String8 const& name) noexcept {
  // The static_cast picks the const overload; without it this method would call itself forever.
  // Casting const away again is valid because children are held as non-const nodes.
  return const_cast<MoxAttr*>(static_cast<MoxAttr const*>(this)->attr(name));
}

Ptr<MoxAttr> MoxAttr::attrDel(String8 const& name) {
  auto it = std::find_if(children_.begin(), children_.end(), [&](auto const& c) { return c->name() == name; });
  if (it == children_.end()) return nullptr;
  // Taking the reference out first keeps the node alive through the erase and the queue removal
  // below, which still needs its address.
  Ptr<MoxAttr> removed = std::move(*it);
  children_.erase(it);
  // Only children of the root node stand for the type's own attributes, so deleting a nested node
  // leaves the queue alone. An entry already recorded in the registry keeps its own reference to
  // the attribute.
  if (owner_ && owner_->attrNode() == this) owner_->attributeQDel(removed.ptr());
  return removed;
}

// Both checks come before the list changes, so a refused child leaves this node untouched. Names
// need to be unique among siblings only; the same name may occur at another depth. The caller must
// have built the child with the right owner, which is not compared here.
Ptr<MoxAttr> MoxAttr::adopt(Ptr<MoxAttr> child) {
  if (child->name().empty()) throwRangeException("MoxAttr: empty attribute name not allowed");
  if (attr(child->name()))
    throwNameInUseException(
        format("attribute '%s' of %s defined already", child->name(), owner_ ? owner_->displayName() : String8("?")));
  children_.push_back(child);
  return child;
}

Ptr<MoxAttr> MoxAttr::attrIs(String8 const& name, MoxType const* valueType, MoxAttr const* indexAttr,
                             MoxAttr const* second, AttrFlags flags, AttributeId id) {
  // The child takes this node's owner, so nested nodes belong to the same type as the root. It is
  // not queued on the type: callers that want that pass it to attributeQEnq afterwards.
  return adopt(Ptr<MoxAttr>(new MoxAttr(name, owner_, valueType, indexAttr, second, flags, id)));
}

Ptr<MoxAttr> MoxAttr::copyFor(MoxType* derived) const {
  if (!derived) throwRangeException("MoxAttr::copyFor: null type");
  // The copy is built whole before it joins the derived type, so a name
  // clash leaves the type as it was.
  std::function<Ptr<MoxAttr>(MoxAttr const&)> copy = [&](MoxAttr const& from) {
    // The owner is replaced at each depth, but the type, index and second pointers are taken over
    // unchanged, so a copy still refers to the same index attribute node as its source.
    Ptr<MoxAttr> to(
        new MoxAttr(from.name_, derived, from.valueType_, from.indexAttr_, from.second_, from.flags_, from.id_));
    // These fields are not constructor arguments and have to be carried over by hand. A field
    // added to MoxAttr needs a line here, or inherited attributes lose it.
    to->keyType_ = from.keyType_;
    to->indexAttrName_ = from.indexAttrName_;
    to->keyPosition_ = from.keyPosition_;
    to->introspectionFlags_ = from.introspectionFlags_;
    to->args_ = from.args_;
    // Nested copies skip adopt because names among the source's children are unique already; only
    // the top node can clash with something in the derived type.
    for (auto const& c : from.children_) to->children_.push_back(copy(*c));
    return to;
  };
  return derived->attrNode()->adopt(copy(*this));
}

// ---- MoxType

namespace {
// Built on the first call, so a type object made during static initialization can bind its name
// whichever source file is initialized first.
std::map<String8, MoxType*>& typeNodes() {
  static auto* nodes = new std::map<String8, MoxType*>();  // outlives every type object
  return *nodes;
}
}  // namespace

// The root node carries the type's name, id 0 and no value type, and only stores the pointer to
// the type still under construction. The base is not told of the new type here; newPlatformType
// does that, and copies the base's attributes.
MoxType::MoxType(String8 const& name, MoxType const* scope, MoxType const* base, MoxTypeFlags flags)
    : name_(name),
      scope_(scope),
      base_(base),
      flags_(flags),
      attrNode_(new MoxAttr(name, this, nullptr, nullptr, nullptr, MoxAttr::AttrFlags{}, 0)) {}

MoxType::~MoxType() {
  // Only type objects made for a while (tests, tools) ever go; they take
  // their name with them.
  if (!qualifiedName_.empty()) typeNodes().erase(qualifiedName_);
}

Ptr<GenericIf> MoxType::genericIf(void const*, bool) const {
  GenericIf::throwOpNotSupportedException(format("genericIf of %s from a value", displayName()), GenericIf::opGet,
                                          false);
}

Ptr<GenericIf> MoxType::genericIf(GenericIf const*, bool) const {
  GenericIf::throwOpNotSupportedException(format("genericIf of %s from arguments", displayName()), GenericIf::opGet,
                                          false);
}

Ptr<GenericIf> MoxType::genericIfFromStrep(String8 const&, bool) const {
  GenericIf::throwOpNotSupportedException(format("genericIfFromStrep of %s", displayName()), GenericIf::opGet, false);
}

Ptr<GenericIf> MoxType::genericIf_(PtrInterface*, bool) const { return nullptr; }

Ptr<Entity> MoxType::newEntity(NboAttrLog::In*) const {
  throwRangeException(format("type %s cannot be made from an attribute log", displayName().c_str()));
}

// All checks come before the first change, so an error leaves both the node and the queue as they
// were.
void MoxType::attributeQEnq(MoxAttr* attr) {
  if (!attr) throwRangeException("MoxType::attributeQEnq: null attribute");
  if (attr->owner() != this)
    throwRangeException(format("attribute '%s' belongs to %s, not %s", attr->name(),
                               attr->owner() ? attr->owner()->displayName() : String8("no type"), displayName()));
  // Three outcomes: nothing held (the attribute is new to the node), this same attribute held
  // (attrIs or copyFor put it there), or a different one of that name, which is an error.
  MoxAttr const* held = attrNode_->attr(attr->name());
  if (held && held != attr)
    throwNameInUseException(format("attribute '%s' of %s defined already", attr->name(), displayName()));
  for (auto const& a : attributeQ_)
    if (a.ptr() == attr) return;
  // An attribute made by attrIs or copyFor is a child already; adding it regardless would list it
  // twice under the node.
  if (!held) attrNode_->children_.push_back(Ptr<MoxAttr>(attr));
  attributeQ_.push_back(Ptr<MoxAttr>(attr));
}

// Matches by address, not by name, and does nothing for an attribute that was never queued. It
// drops the queue's reference, so attrDel holds one of its own across the call.
void MoxType::attributeQDel(MoxAttr const* attr) noexcept {
  std::erase_if(attributeQ_, [attr](auto const& a) { return a.ptr() == attr; });
}

void MoxType::derivedTypeQEnq(MoxType const* derived) const {
  if (!derived) throwRangeException("MoxType::derivedTypeQEnq: null type");
  // Each derived type is listed once, however often it reports itself. The entry is a plain
  // pointer and does not keep the derived type alive.
  if (std::find(derivedTypes_.begin(), derivedTypes_.end(), derived) == derivedTypes_.end())
    derivedTypes_.push_back(derived);
}

void MoxType::typeNodeIs(MoxType* type, String8 const& qualifiedName) {
  if (!type) throwRangeException("MoxType::typeNodeIs: null type");
  if (qualifiedName.empty()) throwRangeException("MoxType::typeNodeIs: empty name");
  auto& nodes = typeNodes();
  auto it = nodes.find(qualifiedName);
  if (it != nodes.end()) {
    // Tested before the check on the type's present name, so repeating a binding is accepted. A
    // type bound to "Mox::A" may be bound to "Mox::A" again, but "Mox::B" gets past this block and
    // throws below.
    if (it->second == type) return;
    throwNameInUseException(format("type name '%s' is bound to another type", qualifiedName));
  }
  if (!type->qualifiedName_.empty())
    throwRangeException(format("type %s is bound to '%s' already", type->name(), type->qualifiedName_));
  nodes.emplace(qualifiedName, type);
  // Map and type must agree: the destructor uses this name to find the entry it has to erase.
  type->qualifiedName_ = qualifiedName;
}

MoxType const* MoxType::typeNode(String8 const& qualifiedName) noexcept {
  auto const& nodes = typeNodes();
  auto it = nodes.find(qualifiedName);
  return it == nodes.end() ? nullptr : it->second;
}

// ---- Builtin

namespace {
// Declared without a body, so a Builtin of a type with no specialization below fails to build.
// Supporting another scalar takes a specialization here, an instantiation further down and an
// extern declaration in the header.
template <class T>
constexpr char const* builtinName();
template <>
constexpr char const* builtinName<bool>() {
  return "Builtin<bool>";
}
template <>
constexpr char const* builtinName<int>() {
  return "Builtin<int>";
}
template <>
constexpr char const* builtinName<unsigned int>() {
  return "Builtin<unsigned int>";
}
template <>
constexpr char const* builtinName<long long>() {
  return "Builtin<long long>";
}
template <>
constexpr char const* builtinName<unsigned long long>() {
  return "Builtin<unsigned long long>";
}
template <>
constexpr char const* builtinName<double>() {
  return "Builtin<double>";
}
template <>
constexpr char const* builtinName<void*>() {
  return "Builtin<void*>";
}
template <>
constexpr char const* builtinName<String8>() {
  return "Builtin<Mox::String8>";
}
}  // namespace

template <class T>
MoxType const* Builtin<T>::_fwkType() {
  // The static runs newPlatformType once per T; a second run would fail, as the qualified name is
  // taken by then. For int the name becomes "Mox::Builtin<int>".
  static MoxType const* const type =
      newPlatformType("Mox", builtinName<T>(), nullptr, sizeof(T), MoxTypeFlags(MoxTypeFlags::isValue_));
  return type;
}

// The body of _fwkType is in this source file only, and the header declares these instantiations
// extern, so users of a scalar share one static and hence one type object.
template struct Builtin<bool>;
template struct Builtin<int>;
template struct Builtin<unsigned int>;
template struct Builtin<long long>;
template struct Builtin<unsigned long long>;
template struct Builtin<double>;
template struct Builtin<void*>;
template struct Builtin<String8>;

// ---- Registry

Registry::~Registry() = default;

// Looks in what was recorded for this entry, not in the type object's node, so an attribute that
// exists on the type but was not recorded yields null.
MoxAttr const* Registry::Type::attr(String8 const& name) const noexcept {
  for (auto const& a : attrs_)
    if (a->name() == name) return a.ptr();
  return nullptr;
}

// The list is a snapshot: namespaces opened later are not in it, while the pointers stay good as
// long as the registry lives.
std::vector<Registry::NameSpace const*> Registry::nameSpaces() const {
  std::vector<NameSpace const*> out;
  for (auto const& ns : nameSpaces_) out.push_back(ns.get());
  return out;
}

Registry::NameSpace const* Registry::nameSpace(Name const& name) const noexcept {
  for (auto const& ns : nameSpaces_)
    if (ns->name() == name) return ns.get();
  return nullptr;
}

// The key is the name put together in typeIs from namespace and short name, which need not be the
// name the type object was bound to by typeNodeIs.
Registry::Type const* Registry::type(String8 const& qualifiedName) const noexcept {
  auto it = byName_.find(qualifiedName);
  return it == byName_.end() ? nullptr : it->second;
}

Registry::Type const* Registry::type(MoxType const* type) const noexcept {
  auto it = byType_.find(type);
  return it == byType_.end() ? nullptr : it->second;
}

// Opening a known name again gives the same entry, so several modules can add their types to one
// namespace.
Registry::NameSpace* Registry::nameSpaceIs(Name const& name) {
  if (auto* ns = const_cast<NameSpace*>(nameSpace(name))) return ns;
  // Held through unique_ptr so that the address survives growth of the vector; open scopes and
  // type entries keep raw pointers to it.
  nameSpaces_.push_back(std::make_unique<NameSpace>());
  nameSpaces_.back()->name_ = name;
  return nameSpaces_.back().get();
}

Registry::Type* Registry::typeIs(NameSpace* ns, MoxType const* type, MoxType const* base) {
  String8 qualified = ns->name() + "::" + type->name();
  // A type object can be registered once in the whole registry, not once per namespace. This check
  // and the name check come before the first change, so a refused type leaves no partial entry.
  if (byType_.count(type))
    throwNameInUseException(format("type %s registered already as %s", type->name(), byType_[type]->qualifiedName()));
  if (byName_.count(qualified)) throwNameInUseException(format("type %s registered already", qualified));
  // The registry owns the entry here; both maps and the namespace's list only point to it.
  types_.push_back(std::make_unique<Type>());
  Type* t = types_.back().get();
  t->type_ = type;
  t->base_ = base;
  t->nameSpace_ = ns;
  t->qualifiedName_ = qualified;
  byName_.emplace(qualified, t);
  byType_.emplace(type, t);
  ns->types_.push_back(t);
  return t;
}

// ---- IntrospectionReactor

IntrospectionReactor::IntrospectionReactor() : target_(new Registry()) {}

Ptr<IntrospectionReactor> IntrospectionReactor::global() {
  // Made on first use and never freed: registrations run from static
  // initializers of any library, in any order.
  static IntrospectionReactor* const reactor = [] {
    auto* r = new IntrospectionReactor();
    // Set before a Ptr to the reactor exists, since the counted Ptr objects handed out below come
    // and go and must not free it.
    r->isNondestructingIs(true);
    return r;
  }();
  return Ptr<IntrospectionReactor>(reactor);
}

void IntrospectionReactor::targetIs(Ptr<Registry> const& target) {
  // Open scopes point at entries of the present registry, and would go on recording there after a
  // switch.
  if (!scopes_.empty()) throwRangeException("IntrospectionReactor: target changed while a scope is open");
  target_ = target;
  // A null target makes this do nothing, and modules go on waiting. Modules that have run already
  // are gone from the queue, so a new registry does not receive them.
  runWaitingModules();
}

void IntrospectionReactor::targetReadyIs(bool ready) {
  if (!target_) throwRangeException("IntrospectionReactor: no registry target");
  // The flag is kept in the registry, not in the reactor, so replacing the target also replaces
  // the ready state.
  target_->readyIs(ready);
  runWaitingModules();
}

// Checked by the operations that record something. The two exit methods do not call it, so open
// scopes can still be closed after the registry has been switched to not ready.
Registry& IntrospectionReactor::readyTarget(char const* operation) const {
  if (!targetReady()) throwRangeException(format("IntrospectionReactor::%s: registry not ready", operation));
  return *target_;
}

Registry::Type* IntrospectionReactor::openType(char const* operation) const {
  // The type scope has to be the innermost one. While an attribute context is open this throws,
  // which is why handleAttr cannot be called twice without handleAttrContextExit in between.
  if (scopes_.empty() || scopes_.back().kind != ScopeKind::type)
    throwRangeException(format("IntrospectionReactor::%s: no type scope open", operation));
  return scopes_.back().type;
}

void IntrospectionReactor::handleNameSpace(Name const& name) {
  Registry& registry = readyTarget("handleNameSpace");
  if (name.empty()) throwRangeException("IntrospectionReactor::handleNameSpace: empty name");
  // A namespace may be opened inside another, but the names are not joined: opening "A" and then
  // "B" records types under "B", not "A::B".
  if (!scopes_.empty() && scopes_.back().kind != ScopeKind::nameSpace)
    throwRangeException("IntrospectionReactor::handleNameSpace: inside a type");
  scopes_.push_back(Scope{ScopeKind::nameSpace, registry.nameSpaceIs(name), nullptr});
}

void IntrospectionReactor::handleType(MoxType const* type, MoxType const* base) {
  Registry& registry = readyTarget("handleType");
  if (!type) throwRangeException("IntrospectionReactor::handleType: null type");
  if (scopes_.empty() || scopes_.back().kind != ScopeKind::nameSpace)
    throwRangeException("IntrospectionReactor::handleType: no namespace scope open");
  Registry::NameSpace* ns = scopes_.back().nameSpace;
  // If typeIs throws, nothing is pushed and the namespace scope stays innermost. The type's
  // attributes are not read here; handleAttr records them one by one.
  scopes_.push_back(Scope{ScopeKind::type, ns, registry.typeIs(ns, type, base)});
}

void IntrospectionReactor::handleScopeExit() {
  if (scopes_.empty()) throwRangeException("IntrospectionReactor::handleScopeExit: no scope open");
  // An attribute context has its own exit call, so a missing handleAttrContextExit is reported
  // here instead of shifting the later exits by one level.
  if (scopes_.back().kind == ScopeKind::attr)
    throwRangeException("IntrospectionReactor::handleScopeExit: attribute context open");
  scopes_.pop_back();
}

Ptr<MoxAttr> IntrospectionReactor::defNoninstantiatingAttr(MoxType* owner, String8 const& name,
                                                           MoxType const* valueType, MoxType const* keyType,
                                                           MoxAttr::AttrFlags flags,
                                                           MoxAttrIntrospectionFlags introspectionFlags,
                                                           AttributeId id) {
  Registry& registry = readyTarget("defNoninstantiatingAttr");
  if (!owner) throwRangeException("IntrospectionReactor::defNoninstantiatingAttr: null owner");
  // The entry is found through the type object, so the owner must be registered already but its
  // scope need not be open. No attribute context is opened, so there is nothing to close
  // afterwards.
  auto* entry = const_cast<Registry::Type*>(registry.type(owner));
  if (!entry)
    throwRangeException(
        format("IntrospectionReactor::defNoninstantiatingAttr: type %s not registered", owner->displayName()));
  Ptr<MoxAttr> attr = owner->attrNode()->attrIs(name, valueType, nullptr, nullptr, flags, id);
  attr->keyTypeIs(keyType);
  attr->introspectionFlagsIs(introspectionFlags);
  // attrIs has made the attribute a child of the node, so this call only adds it to the queue.
  // With the next line, node, queue and registry entry each hold a reference.
  owner->attributeQEnq(attr.ptr());
  entry->attrs_.push_back(Ptr<MoxAttr const>(attr.ptr()));
  return attr;
}

void IntrospectionReactor::handleAttr(MoxAttr const* attr) {
  readyTarget("handleAttr");
  if (!attr) throwRangeException("IntrospectionReactor::handleAttr: null attribute");
  Registry::Type* entry = openType("handleAttr");
  // An inherited attribute must be given as the derived type's own copy, made by copyFor; the
  // base's node has another owner and is refused.
  if (attr->owner() != entry->type())
    throwRangeException(format("IntrospectionReactor::handleAttr: attribute '%s' does not belong to %s", attr->name(),
                               entry->qualifiedName()));
  if (entry->attr(attr->name()))
    throwNameInUseException(format("attribute '%s' of %s registered already", attr->name(), entry->qualifiedName()));
  entry->attrs_.push_back(Ptr<MoxAttr const>(attr));
  // The new scope repeats the enclosing namespace and type. Its kind is what blocks further types
  // and attributes until it is closed.
  scopes_.push_back(Scope{ScopeKind::attr, scopes_.back().nameSpace, entry});
}

void IntrospectionReactor::handleAttrContextExit() {
  if (scopes_.empty() || scopes_.back().kind != ScopeKind::attr)
    throwRangeException("IntrospectionReactor::handleAttrContextExit: no attribute context open");
  scopes_.pop_back();
}

void IntrospectionReactor::moduleRegistrationIs(ModuleRegistration registration) {
  if (!registration) throwRangeException("IntrospectionReactor::moduleRegistrationIs: empty registration");
  // Queued even when the registry is ready, so a new module does not overtake those already
  // waiting. When it runs at once, an exception from it reaches the caller of this method.
  waiting_.push_back(std::move(registration));
  runWaitingModules();
}

// Called when the target changes, when its ready flag is set and when a registration arrives. The
// conditions are tested before every module, since the previous one may have changed them; an open
// scope holds modules back, so that their scopes do not land inside another registration's.
void IntrospectionReactor::runWaitingModules() {
  // Each runs once: it leaves the queue before it starts, so one that throws
  // is not tried again, like a library's own registration.
  while (targetReady() && scopes_.empty() && !waiting_.empty()) {
    // Moved out because the running module may queue further registrations, which can move the
    // vector's elements.
    ModuleRegistration next = std::move(waiting_.front());
    waiting_.erase(waiting_.begin());
    next(*this);
  }
}

// ---- platform helpers

void registerTypes(IntrospectionReactor& reactor, Name const& nameSpace, std::vector<TypeObjectFunction> const& types) {
  reactor.handleNameSpace(nameSpace);
  for (auto fn : types) {
    // The first call of the function may create the type object, attributes included, so the queue
    // is complete when it is read below.
    MoxType const* type = fn();
    reactor.handleType(type, type->base());
    // The queue starts with the copies of inherited attributes, so a derived type's entry lists
    // those too, ahead of its own.
    for (auto const& attr : type->attributeQ()) {
      reactor.handleAttr(attr.ptr());
      reactor.handleAttrContextExit();
    }
    reactor.handleScopeExit();
  }
  reactor.handleScopeExit();
}

ModuleTypes::ModuleTypes(Name const& nameSpace, std::initializer_list<TypeObjectFunction> types) {
  // Namespace and list are captured by value: the registration may run long after this constructor
  // has returned, when the initializer list's array is gone.
  IntrospectionReactor::global()->moduleRegistrationIs(
      [nameSpace, list = std::vector<TypeObjectFunction>(types)](IntrospectionReactor& reactor) {
        registerTypes(reactor, nameSpace, list);
      });
}

MoxType* newPlatformType(Name const& nameSpace, String8 const& name, MoxType const* base, std::size_t size,
                         MoxTypeFlags kind) {
  auto* type = new MoxType(name, nullptr, base, kind);
  type->isNondestructingIs(true);
  type->sizeIs(size);
  // Binding comes before the base is touched, so a name that is already taken throws without
  // leaving the new type in the base's list.
  MoxType::typeNodeIs(type, nameSpace + "::" + name);
  if (base) {
    base->derivedTypeQEnq(type);
    // Attributes are copied once, now: one added to the base later does not reach this type. With
    // a and b queued on the base and c added afterwards here, the order is a, b, c.
    for (auto const& attr : base->attributeQ()) type->attributeQEnq(attr->copyFor(type).ptr());
  }
  return type;
}

// Does not touch the registry. The attribute is recorded when registerTypes walks the owner's
// queue, so it has to be added before that. The returned pointer stays good while the owner's node
// or queue holds the attribute.
MoxAttr* platformAttrIs(MoxType* owner, String8 const& name, MoxType const* valueType, MoxType const* keyType,
                        MoxAttr::AttrFlags flags, MoxAttrIntrospectionFlags introspectionFlags, AttributeId id) {
  Ptr<MoxAttr> attr = owner->attrNode()->attrIs(name, valueType, nullptr, nullptr, flags, id);
  attr->keyTypeIs(keyType);
  attr->introspectionFlagsIs(introspectionFlags);
  owner->attributeQEnq(attr.ptr());
  return attr.ptr();
}

// ---- dump

namespace {
String8 typeText(MoxType const* type) { return type ? type->displayName() : String8("-"); }

// Arguments (a, int) and (b, bool) give "a=int, b=bool".
String8 argList(std::vector<MoxAttr::Arg> const& args) {
  if (args.empty()) return "-";
  String8 out;
  for (auto const& a : args) {
    if (!out.empty()) out += ", ";
    out += a.name + "=" + a.type;
  }
  return out;
}

// Flag value 0x5 has the value and genericIf bits set and gives "value,genericIf".
String8 kindMarks(MoxType const* type) {
  String8 out;
  auto mark = [&](bool on, char const* text) {
    if (!on) return;
    if (!out.empty()) out += ',';
    out += text;
  };
  mark(type->isValue(), "value");
  mark(type->isEntity(), "entity");
  mark(type->hasGenericIfSupport(), "genericIf");
  return out.empty() ? String8("-") : out;
}

// Needs a target but not a ready one, so a dump also works while registrations are held back.
Registry const& dumpTarget() {
  Registry const* registry = IntrospectionReactor::global()->target();
  if (!registry) throwRangeException("no introspection registry");
  return *registry;
}
}  // namespace

void dumpNamespace(std::ostream& os, Name const& nameSpace) {
  Registry const& registry = dumpTarget();
  Registry::NameSpace const* ns = registry.nameSpace(nameSpace);
  // Raised before the first output, so an unknown name writes nothing to the stream.
  if (!ns) throwRangeException(format("no namespace '%s' in the introspection registry", nameSpace));
  os << "namespace\t" << ns->name() << '\t' << ns->types().size() << '\n';
  for (Registry::Type const* entry : ns->types()) {
    MoxType const* type = entry->type();
    std::vector<MoxAttr::Arg> ctor;
    auto const& names = type->constructorArgNames();
    auto const& types = type->constructorArgTypes();
    // Names and types are queued separately and may differ in number, so the loop runs to the
    // longer list and fills gaps with "?". Names a and b with the single type int give "a=int,
    // b=?".
    for (std::size_t i = 0; i < std::max(names.size(), types.size()); ++i)
      ctor.push_back(
          MoxAttr::Arg{i < names.size() ? names[i] : String8("?"), i < types.size() ? types[i] : String8("?")});
    // A type object that was never bound has no qualified name of its own; the name made at
    // registration stands in for it.
    String8 const typeName = type->qualifiedName().empty() ? entry->qualifiedName() : type->qualifiedName();
    os << "type\t" << typeName << '\t' << kindMarks(type) << '\t' << typeText(entry->base()) << '\t' << argList(ctor)
       << '\n';
    for (auto const& attr : entry->attrs()) {
      os << "attr\t" << typeName << '\t' << attr->name() << '\t' << attr->id() << '\t' << typeText(attr->valueType())
         << '\t' << typeText(attr->keyType()) << '\t' << format("0x%08X", attr->flags().word0) << '\t'
         << format("0x%08X", attr->flags().word1) << '\t' << format("0x%02X", attr->introspectionFlags().value())
         << '\t';
      // Position 0 is a real key position and prints as 0; only -1 prints as a dash.
      if (attr->keyPosition() == MoxAttr::noKeyPosition) os << '-';
      else os << attr->keyPosition();
      os << '\t' << (attr->indexAttrName().empty() ? String8("-") : attr->indexAttrName()) << '\t'
         << argList(attr->args()) << '\n';
    }
  }
}

// A namespace that was opened without receiving types is listed too, with count 0.
void dumpNamespaceList(std::ostream& os) {
  for (Registry::NameSpace const* ns : dumpTarget().nameSpaces())
    os << ns->name() << '\t' << ns->types().size() << '\n';
}

}  // namespace Mox
