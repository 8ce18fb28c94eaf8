// Attribute logs: replication of entities between processes.
//
// A host mounts an entity in a log (one connection, mox/Nbo.h); the entity's
// type makes a stream adapter for it (moxNboAttrLogSaIs). The adapter's
// listener sits at the head of the entity's notifiee list and writes every
// change into the log's output, or parks it as a dirty bit in the adapter's
// flow for the flow-out pass when the output buffer is full. Inbound
// messages are found by their header's entity id in the log's
// demultiplexer and applied by the adapter through the entity's mutators.
//
// The parts, each in its own header:
//   mox/AttrLogFlow.h       an adapter's flows towards and from its log
//   mox/StreamAdapter.h     the framework part of every adapter
//   mox/StreamDemux.h       a log's map from entity ids to adapters
//   mox/AttrLogListener.h   the listener an adapter registers with its entity
//   mox/EntityAttrLogSa.h   the adapter base of replicated entity types
#pragma once

#include "mox/AttrLogFlow.h"
#include "mox/AttrLogListener.h"
#include "mox/EntityAttrLogSa.h"
#include "mox/StreamAdapter.h"
#include "mox/StreamDemux.h"
