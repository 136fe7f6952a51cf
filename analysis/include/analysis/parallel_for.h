// A fixed pool of worker threads for the numeric kernels of the analysis: the solver's bins, the
// FIR synthesis's ports and the minimum-phase integral's output bins. The pool starts on first use
// (the only allocation it ever makes) and lives until the process ends.
#pragma once

// Runs body(context, begin, end) over [0, count) in chunks of at most `grain` items, on the calling
// thread and the pool's workers, and returns when every chunk has run. Which thread runs which
// chunk varies from call to call, so a body must write only what belongs to its own range; a
// result that depends only on the range is then identical however the work was shared.
// Calls from several threads run one after the other; a body must not call it again.
using ParallelRangeBody = void (*)(void* context, int begin, int end);
void parallelForRanges(int count, int grain, ParallelRangeBody body, void* context);

// The same for any callable body(begin, end); the callable is used by reference, not copied.
template <class Body>
void parallelFor(int count, int grain, Body& body)
{
  parallelForRanges(
      count, grain, [](void* context, int begin, int end) { (*static_cast<Body*>(context))(begin, end); }, &body);
}

// Threads that share a call: the workers and the caller.
int parallelThreadCount();
