// Notifying entities that take what the framework asks of them from their
// description (mox/Description.h): the type object, the names of their
// attributes and whether they have an attribute-log interface. The class
// itself states only its own members.
#pragma once

#include "mox/Accessors.h"
#include "mox/Collection.h"
#include "mox/Description.h"

namespace Mox {

// `Self::_fwkType()` is the type's registered object; a replicated
// description means an attribute-log interface, whose adapter the type
// still makes itself (moxNboAttrLogSaIs). Notifiees are let go silently on
// the way out, after the entity's collections.
template <class Self, class Base = Entity>
class DescribedEntity : public NotifyingEntity<Self, Base> {
 public:
  using NotifyingEntity<Self, Base>::NotifyingEntity;

  MoxType const* fwkType() const override { return Self::_fwkType(); }
  String8 attributeString(AttributeId id) const override {
    return describedAttributeString<Self>(id, [this](AttributeId a) { return Base::attributeString(a); });
  }
  bool moxHasAttrLogInterface() const override { return description<Self>.replicated; }

 protected:
  // The body of a collection's `...Notify`: every registered notifiee hears
  // `handler(key)`. The handler is a template argument, so the call is the
  // same as one written out.
  template <class N, class Key, void (N::*handler)(Key)>
  void moxDeliverKeyed(AttributeId id, Key const& key) const {
    this->template moxDeliver<N>(id, [&key](N& n) { (n.*handler)(key); });
  }
};

}  // namespace Mox
