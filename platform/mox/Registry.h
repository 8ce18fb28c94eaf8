// The type registry: one type object per type (MoxType), a tree of attribute
// nodes per type (MoxAttr), and the introspection reactor through which
// modules record their namespaces, types and attributes in the process-wide
// registry, from which tools and generic access find them by name.
//
// Type objects are made once, on first use, are non-destructing and are never
// freed, so raw pointers to them stay valid for the life of the process.
// Attribute nodes are counted; a type holds its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <ostream>
#include <vector>

#include "mox/Base.h"
#include "mox/NboAttrLog.h"
#include "mox/Ptr.h"

namespace Mox {

class Entity;
class GenericIf;
class MoxAttr;
class MoxType;

// Kind marks of a type object.
class MoxTypeFlags {
 public:
  static constexpr std::uint32_t isValue_ = 0x1;
  static constexpr std::uint32_t isEntity_ = 0x2;
  static constexpr std::uint32_t hasGenericIfSupport_ = 0x4;

  constexpr MoxTypeFlags() noexcept = default;
  constexpr explicit MoxTypeFlags(std::uint32_t value) noexcept : value_(value) {}
  constexpr std::uint32_t value() const noexcept { return value_; }
  constexpr bool has(std::uint32_t bits) const noexcept { return (value_ & bits) == bits; }
  void bitsIs(std::uint32_t bits, bool on) noexcept { value_ = on ? (value_ | bits) : (value_ & ~bits); }
  friend constexpr bool operator==(MoxTypeFlags a, MoxTypeFlags b) noexcept { return a.value_ == b.value_; }

 private:
  std::uint32_t value_ = 0;
};

// How generic tools treat an attribute: a set of 6 bits. Only the bits below
// have names; the others are kept as given.
class MoxAttrIntrospectionFlags {
 public:
  static constexpr std::uint32_t isIndependentDomainAttr_ = 0x02;
  static constexpr std::uint32_t isFunction_ = 0x08;
  static constexpr std::uint32_t hasInternalIndex_ = 0x20;
  static constexpr std::uint32_t maxValue = 0x3f;

  constexpr MoxAttrIntrospectionFlags() noexcept = default;
  // Range error for a value that does not fit in 6 bits.
  MoxAttrIntrospectionFlags(std::uint32_t value);
  constexpr std::uint32_t value() const noexcept { return value_; }
  constexpr bool has(std::uint32_t bits) const noexcept { return (value_ & bits) == bits; }
  friend constexpr bool operator==(MoxAttrIntrospectionFlags a, MoxAttrIntrospectionFlags b) noexcept {
    return a.value_ == b.value_;
  }

 private:
  std::uint32_t value_ = 0;
};

// One attribute of a type, or the root node of a type's attributes. A node's
// children are looked up by name; the root node's children are the type's
// attributes, and deleting one there also takes it off the type's queue.
class MoxAttr : public PtrInterface {
 public:
  // Two words of attribute flags, word 0 first; the registry keeps them as
  // given.
  struct AttrFlags {
    std::uint32_t word0 = 0;
    std::uint32_t word1 = 0;
    friend constexpr bool operator==(AttrFlags const&, AttrFlags const&) noexcept = default;
  };
  // A (name, type text) pair: a function's argument, or a constructor
  // argument of the elements an instantiating attribute creates.
  struct Arg {
    String8 name;
    String8 type;
    friend bool operator==(Arg const&, Arg const&) = default;
  };
  static constexpr int noKeyPosition = -1;

  MoxAttr(String8 const& name, MoxType* owner, MoxType const* valueType, MoxAttr const* indexAttr,
          MoxAttr const* second, AttrFlags flags, AttributeId id);
  ~MoxAttr() override;

  String8 const& name() const noexcept { return name_; }
  // The type the attribute belongs to.
  MoxType* owner() const noexcept { return owner_; }
  MoxType const* valueType() const noexcept { return valueType_; }
  MoxType const* keyType() const noexcept { return keyType_; }
  void keyTypeIs(MoxType const* keyType) noexcept { keyType_ = keyType; }
  // The element attribute a collection is indexed by, when it was found.
  MoxAttr const* indexAttr() const noexcept { return indexAttr_; }
  MoxAttr const* second() const noexcept { return second_; }
  String8 const& indexAttrName() const noexcept { return indexAttrName_; }
  void indexAttrNameIs(String8 const& name) { indexAttrName_ = name; }
  // Which of the element's constructor arguments is its key, or
  // noKeyPosition. Range error below noKeyPosition.
  int keyPosition() const noexcept { return keyPosition_; }
  void keyPositionIs(int position);
  AttrFlags flags() const noexcept { return flags_; }
  MoxAttrIntrospectionFlags introspectionFlags() const noexcept { return introspectionFlags_; }
  void introspectionFlagsIs(MoxAttrIntrospectionFlags flags) noexcept { introspectionFlags_ = flags; }
  AttributeId id() const noexcept { return id_; }

  // Argument pairs, in the order they were appended.
  std::vector<Arg> const& args() const noexcept { return args_; }
  void argQEnq(String8 const& name, String8 const& typeText) { args_.push_back(Arg{name, typeText}); }

  // Child attributes, in creation order.
  MoxAttr const* attr(String8 const& name) const noexcept;
  MoxAttr* attr(String8 const& name) noexcept;
  std::vector<Ptr<MoxAttr>> const& attrs() const noexcept { return children_; }
  // Removes a child and returns it; null when there was none.
  Ptr<MoxAttr> attrDel(String8 const& name);
  // Creates a child of this node's owner; name-in-use error when a child of
  // that name exists, range error for an empty name.
  Ptr<MoxAttr> attrIs(String8 const& name, MoxType const* valueType, MoxAttr const* indexAttr, MoxAttr const* second,
                      AttrFlags flags, AttributeId id);

  // A copy of this attribute (children included) that belongs to `derived`
  // and is a child of its attribute node, as a derived type inherits it. It
  // is not queued: the caller decides where it goes in the type's queue.
  // Name-in-use error when `derived` has an attribute of that name already.
  Ptr<MoxAttr> copyFor(MoxType* derived) const;

 private:
  friend class MoxType;
  Ptr<MoxAttr> adopt(Ptr<MoxAttr> child);

  String8 name_;
  MoxType* owner_;
  MoxType const* valueType_;
  MoxType const* keyType_ = nullptr;
  MoxAttr const* indexAttr_;
  MoxAttr const* second_;
  String8 indexAttrName_;
  int keyPosition_ = noKeyPosition;
  AttrFlags flags_;
  MoxAttrIntrospectionFlags introspectionFlags_;
  AttributeId id_;
  std::vector<Arg> args_;
  std::vector<Ptr<MoxAttr>> children_;
};

// A type object. Subclasses add the factories generic access needs.
class MoxType : public PtrInterface {
 public:
  MoxType(String8 const& name, MoxType const* scope, MoxType const* base, MoxTypeFlags flags);
  ~MoxType() override;

  // ---- Generic access. The defaults raise op-not-supported naming the
  // operation and the type, except genericIf_.
  //
  // A generic value holding a copy of the value of this type at `value`.
  virtual Ptr<GenericIf> genericIf(void const* value, bool isConst) const;
  // A new value or object made from a GenericIf::List_ of the registered
  // constructor arguments; the result is never const.
  virtual Ptr<GenericIf> genericIf(GenericIf const* arguments, bool isConst) const;
  // The value or object reference whose text form is `text`.
  virtual Ptr<GenericIf> genericIfFromStrep(String8 const& text, bool isConst) const;
  // This type's own adapter over `object` (over null when the object is not
  // of this type). Null by default: the type has no adapter of its own, and
  // toGeneric uses the adapter of the static type.
  virtual Ptr<GenericIf> genericIf_(PtrInterface* object, bool isConst) const;
  // A new entity of this type whose constructor arguments are read from an
  // attribute log (an orphan announcement). The default raises a range
  // error: the type cannot be made from a log.
  virtual Ptr<Entity> newEntity(NboAttrLog::In* in) const;

  // The type's own name, without namespace.
  String8 const& name() const noexcept { return name_; }
  // The name bound by typeNodeIs; empty until then.
  String8 const& qualifiedName() const noexcept { return qualifiedName_; }
  // The qualified name when bound, else the short name.
  String8 const& displayName() const noexcept { return qualifiedName_.empty() ? name_ : qualifiedName_; }
  // The enclosing type of a nested type, or null.
  MoxType const* scope() const noexcept { return scope_; }
  MoxType const* base() const noexcept { return base_; }
  MoxTypeFlags flags() const noexcept { return flags_; }

  std::size_t size() const noexcept { return size_; }
  void sizeIs(std::size_t size) noexcept { size_ = size; }
  bool isValue() const noexcept { return flags_.has(MoxTypeFlags::isValue_); }
  void isValueIs(bool b) noexcept { flags_.bitsIs(MoxTypeFlags::isValue_, b); }
  bool isEntity() const noexcept { return flags_.has(MoxTypeFlags::isEntity_); }
  void isEntityIs(bool b) noexcept { flags_.bitsIs(MoxTypeFlags::isEntity_, b); }
  bool hasGenericIfSupport() const noexcept { return flags_.has(MoxTypeFlags::hasGenericIfSupport_); }
  void hasGenericIfSupportIs(bool b) noexcept { flags_.bitsIs(MoxTypeFlags::hasGenericIfSupport_, b); }

  // Constructor arguments: names and type texts, queued separately and
  // paired by position.
  std::vector<String8> const& constructorArgNames() const noexcept { return constructorArgNames_; }
  std::vector<String8> const& constructorArgTypes() const noexcept { return constructorArgTypes_; }
  void constructorArgNameQEnq(String8 const& name) { constructorArgNames_.push_back(name); }
  void constructorArgTypeQEnq(String8 const& typeText) { constructorArgTypes_.push_back(typeText); }

  // The type's attributes in registration order, inherited ones first.
  std::vector<Ptr<MoxAttr>> const& attributeQ() const noexcept { return attributeQ_; }
  // Queues an attribute of this type (a child of its attribute node, which
  // it becomes if it is not yet); queuing it again changes nothing. Range
  // error for null or another type's attribute, name-in-use error when the
  // node holds a different attribute of that name.
  void attributeQEnq(MoxAttr* attr);

  MoxAttr* attrNode() noexcept { return attrNode_.ptr(); }
  MoxAttr const* attrNode() const noexcept { return attrNode_.ptr(); }
  // The type's attribute of that name, or null.
  MoxAttr const* attr(String8 const& name) const noexcept { return attrNode_->attr(name); }

  // Types derived from this one, in the order they made themselves known.
  // Const: a derived type only ever sees its base as const.
  std::vector<MoxType const*> const& derivedTypes() const noexcept { return derivedTypes_; }
  void derivedTypeQEnq(MoxType const* derived) const;

  // Binds `type` to its qualified name, under which typeNode finds it.
  // Binding the same pair again changes nothing. Range error for a null type
  // or an empty name, or a type bound to another name already; name-in-use
  // error when another type holds the name.
  static void typeNodeIs(MoxType* type, String8 const& qualifiedName);
  static MoxType const* typeNode(String8 const& qualifiedName) noexcept;

 private:
  friend class MoxAttr;
  void attributeQDel(MoxAttr const* attr) noexcept;

  String8 name_;
  String8 qualifiedName_;
  MoxType const* scope_;
  MoxType const* base_;
  MoxTypeFlags flags_;
  std::size_t size_ = 0;
  std::vector<String8> constructorArgNames_;
  std::vector<String8> constructorArgTypes_;
  std::vector<Ptr<MoxAttr>> attributeQ_;
  Ptr<MoxAttr> attrNode_;
  mutable std::vector<MoxType const*> derivedTypes_;
};

// Type objects of built-in scalars. Supported: bool, int, unsigned int, long
// long, unsigned long long, double, void* (the value type of function
// attributes) and Mox::String8. Short names are "Builtin<T>" with T as
// written here ("Builtin<unsigned long long>", "Builtin<void*>",
// "Builtin<Mox::String8>"), qualified names "Mox::Builtin<T>".
template <class T>
struct Builtin {
  static MoxType const* _fwkType();
};
extern template struct Builtin<bool>;
extern template struct Builtin<int>;
extern template struct Builtin<unsigned int>;
extern template struct Builtin<long long>;
extern template struct Builtin<unsigned long long>;
extern template struct Builtin<double>;
extern template struct Builtin<void*>;
extern template struct Builtin<String8>;

// The type object of T: T::_fwkType() for classes. Types that cannot carry a
// static member (enumerations) specialise FwkTypeOf.
template <class T>
struct FwkTypeOf {
  static MoxType const* _fwkType() { return T::_fwkType(); }
};
template <class T>
MoxType const* fwkTypeOf() {
  return FwkTypeOf<T>::_fwkType();
}

// Where registrations land: namespaces with their types in registration
// order, each type with the attributes recorded for it in order.
class Registry : public PtrInterface {
 public:
  class NameSpace;
  class Type {
   public:
    MoxType const* type() const noexcept { return type_; }
    // The base given at registration (may differ from the type object's).
    MoxType const* base() const noexcept { return base_; }
    NameSpace const* nameSpace() const noexcept { return nameSpace_; }
    // Namespace name, "::", short name.
    String8 const& qualifiedName() const noexcept { return qualifiedName_; }
    std::vector<Ptr<MoxAttr const>> const& attrs() const noexcept { return attrs_; }
    // The recorded attribute of that name, or null.
    MoxAttr const* attr(String8 const& name) const noexcept;

   private:
    friend class Registry;
    friend class IntrospectionReactor;
    MoxType const* type_ = nullptr;
    MoxType const* base_ = nullptr;
    NameSpace const* nameSpace_ = nullptr;
    String8 qualifiedName_;
    std::vector<Ptr<MoxAttr const>> attrs_;
  };
  class NameSpace {
   public:
    Name const& name() const noexcept { return name_; }
    std::vector<Type const*> const& types() const noexcept { return types_; }

   private:
    friend class Registry;
    friend class IntrospectionReactor;
    Name name_;
    std::vector<Type const*> types_;
  };

  Registry() = default;
  ~Registry() override;

  bool ready() const noexcept { return ready_; }
  void readyIs(bool ready) noexcept { ready_ = ready; }

  // In the order they were first opened.
  std::vector<NameSpace const*> nameSpaces() const;
  NameSpace const* nameSpace(Name const& name) const noexcept;
  Type const* type(String8 const& qualifiedName) const noexcept;
  Type const* type(MoxType const* type) const noexcept;

 private:
  friend class IntrospectionReactor;
  NameSpace* nameSpaceIs(Name const& name);
  Type* typeIs(NameSpace* ns, MoxType const* type, MoxType const* base);

  bool ready_ = true;
  std::vector<std::unique_ptr<NameSpace>> nameSpaces_;
  std::vector<std::unique_ptr<Type>> types_;
  std::map<String8, Type*> byName_;
  std::map<MoxType const*, Type*> byType_;
};

// The process-wide entry point for registrations. Scopes nest: a namespace
// holds types, a type holds attributes, and an attribute recorded with
// handleAttr opens a context that handleAttrContextExit closes. Every
// recording operation raises a range error when the registry is not ready
// (no target, or its ready flag is off) or the scopes do not fit.
class IntrospectionReactor : public PtrInterface {
 public:
  static Ptr<IntrospectionReactor> global();

  // The registry registrations go to; the process starts with a ready one.
  Registry* target() const noexcept { return target_.ptr(); }
  void targetIs(Ptr<Registry> const& target);
  // Yes when there is a target and it is ready.
  bool targetReady() const noexcept { return target_ && target_->ready(); }
  // Switches the current target's ready flag, for hosts (and tests) that
  // bring the registry up late. Becoming ready runs the waiting module
  // registrations.
  void targetReadyIs(bool ready);

  void handleNameSpace(Name const& name);
  void handleType(MoxType const* type, MoxType const* base);
  void handleScopeExit();
  // Creates a non-instantiating attribute on `owner` (child of its node and
  // queued on it) and records it in the owner's registry entry.
  Ptr<MoxAttr> defNoninstantiatingAttr(MoxType* owner, String8 const& name, MoxType const* valueType,
                                       MoxType const* keyType, MoxAttr::AttrFlags flags,
                                       MoxAttrIntrospectionFlags introspectionFlags, AttributeId id);
  // Records an attribute the caller built, in the innermost open type scope
  // (which must be the attribute's owner).
  void handleAttr(MoxAttr const* attr);
  void handleAttrContextExit();
  // Open scopes, namespaces, types and attribute contexts together.
  std::size_t scopeDepth() const noexcept { return scopes_.size(); }

  // A platform module's registration of its own types: run at once when the
  // registry is ready, else as soon as it becomes ready; at most once either
  // way.
  using ModuleRegistration = std::function<void(IntrospectionReactor&)>;
  void moduleRegistrationIs(ModuleRegistration registration);

 private:
  IntrospectionReactor();
  enum class ScopeKind { nameSpace, type, attr };
  struct Scope {
    ScopeKind kind;
    Registry::NameSpace* nameSpace;
    Registry::Type* type;
  };
  Registry& readyTarget(char const* operation) const;
  Registry::Type* openType(char const* operation) const;
  void runWaitingModules();

  Ptr<Registry> target_;
  std::vector<Scope> scopes_;
  std::vector<ModuleRegistration> waiting_;
};

using TypeObjectFunction = MoxType const* (*)();

// Registers existing type objects with their queued attributes in one
// namespace; for modules whose type objects build their own attributes.
void registerTypes(IntrospectionReactor& reactor, Name const& nameSpace, std::vector<TypeObjectFunction> const& types);

// Defined at namespace scope in a platform module: registers the module's
// type objects under `nameSpace` once the registry is ready.
class ModuleTypes {
 public:
  ModuleTypes(Name const& nameSpace, std::initializer_list<TypeObjectFunction> types);
};

// A platform type object: bound to "<nameSpace>::<name>", non-destructing,
// derived from `base` (which lists it) with copies of the base's attributes
// queued first.
MoxType* newPlatformType(Name const& nameSpace, String8 const& name, MoxType const* base, std::size_t size,
                         MoxTypeFlags kind);
// An attribute of a platform type object, queued after those it has.
MoxAttr* platformAttrIs(MoxType* owner, String8 const& name, MoxType const* valueType, MoxType const* keyType,
                        MoxAttr::AttrFlags flags, MoxAttrIntrospectionFlags introspectionFlags, AttributeId id);

// Text dump of one namespace of the global registry; range error when the
// registry has no such namespace. Tab-separated lines:
//   namespace <name> <number of types>
//   type <qualified name> <kind marks> <base> <constructor arguments>
//   attr <type> <name> <id> <value type> <key type> <word 0> <word 1> <introspection flags>
//        <key position> <index attribute name> <arguments>
// Kind marks are "value", "entity", "genericIf" joined by ','; a list of
// arguments is "name=type text" pairs joined by ", ". Types print by their
// qualified name when bound, flag words as 0x%08X, introspection flags as
// 0x%02X; an absent item prints as "-". Types and attributes come in
// registration order.
void dumpNamespace(std::ostream& os, Name const& nameSpace);
// One line per namespace of the global registry, in registration order: its
// name and number of types, tab-separated.
void dumpNamespaceList(std::ostream& os);

}  // namespace Mox
