// Generic access in one include: a type-erased, counted wrapper (GenericIf)
// around any registered object or value, through which a client that knows
// nothing of a type reads, writes, iterates and calls its attributes by
// attribute id. The parts, each in its own header:
//   mox/GenericIfCore.h       the interface, its op ids and raisers
//   mox/GenericIfErrors.h     the errors it raises
//   mox/GenericConvert.h      C++ values to generic values and back
//   mox/GenericIfArgs.h       argument lists of calls and creations
//   mox/GenericIterRecord.h   positions in collections
//   mox/GenericIfValue.h      adapters of values and built-in scalars
//   mox/GenericIfObject.h     adapters of objects and entities
//   mox/GenericIfOps.h        the helpers of adapters' attributeOp
//   mox/GenericIfNotifying.h  adapters of notifying entities
//   mox/GenericIfType.h       type objects of types with adapters
#pragma once

#include "mox/GenericConvert.h"
#include "mox/GenericIfArgs.h"
#include "mox/GenericIfCore.h"
#include "mox/GenericIfErrors.h"
#include "mox/GenericIfNotifying.h"
#include "mox/GenericIfObject.h"
#include "mox/GenericIfOps.h"
#include "mox/GenericIfType.h"
#include "mox/GenericIfValue.h"
#include "mox/GenericIterRecord.h"
