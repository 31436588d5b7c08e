// The event services of code models: event state that follows the event
// history (and is rolled back with it), and calls of the instance queued
// for a later event time.
#pragma once

struct MIFinstance;

// Reserves `bytes` of event state under `tag`; models call it in their
// initialisation call.
void cm_event_alloc_func(MIFinstance* instance, int tag, int bytes);
// The state under `tag`, `timepoint` records back: 0 the state of this call,
// 1 the state as of the previous event time. Null for an unknown tag.
void* cm_event_get_ptr_func(MIFinstance* instance, int tag, int timepoint);
// Calls the instance again at `time` when that lies after the present event
// time; `data` is handed to that call.
void cm_event_queue_func(MIFinstance* instance, double time, void* data);
