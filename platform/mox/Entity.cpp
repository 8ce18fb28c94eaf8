/*
 * Builds an entity's two path strings by recursing up the parent chain, and names the attribute
 * ids used in them.
 */
#include "mox/Entity.h"

namespace Mox {

void Entity::parentIs(Ptr<Entity> const& parent) {
  if (parent.ptr() == parent_) return;
  parent_ = parent.ptr();
  // Runs after parent_ is stored, so the hook sees the new parent.
  handleParent(parent);
}

String8 Entity::fullName() const {
  String8 path = parent_ ? parent_->fullName() : String8();
  if (parent_) path += '/';
  path += pathName();
  return path;
}

String8 Entity::uriPath() const {
  if (!parent_) return String8("/") + pathName();
  String8 path = parent_->uriPath();
  path += '/';
  // The parent names the attribute holding this entity: "b" under root "a" with id 1 gives
  // "/a/name/b".
  path += parent_->attributeString(parentAttrId_);
  path += '/';
  path += pathName();
  return path;
}

String8 Entity::attributeString(AttributeId id) const {
  switch (id) {
    case 1: return "name";
    case 2: return "parent";
    case 3: return "fullName";
    case 4: return "references";
    case attrIdZeroReferences: return "zeroReferences";
    case attrIdIsNondestructing: return "isNondestructing";
    case 154: return "moxHasAttrLogInterface";
    // Unlisted ids still yield a path step: the initial parentAttrId_ 0 gives "attribute0".
    default: return format("attribute%d", id);
  }
}

}  // namespace Mox
