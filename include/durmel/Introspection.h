// For a host that reaches the library by name: the framework's type registry
// with the library's types in it, generic access and the generic shell.
#pragma once

#include <durmel/Durmel.h>
#include <durmel/introspection/TypeRegistry.h>
#include <durmel/mox/GenericIf.h>
#include <durmel/mox/Registry.h>
#include <durmel/mox/Shell.h>
