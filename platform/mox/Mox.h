// The entity framework in one include.
#pragma once

#include "mox/Activity.h"
#include "mox/Base.h"
#include "mox/Collection.h"
#include "mox/Entity.h"
#include "mox/HashMap.h"
#include "mox/Nbo.h"
#include "mox/Notifiee.h"
#include "mox/Ptr.h"
#include "mox/Text.h"
#include "mox/Trace.h"
