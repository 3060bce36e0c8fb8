#pragma once
// When the main loop last had a turn: the last time it looked for work (its sources'
// prepare and check, which every iteration of the default main context calls, nested
// loops included). Work that keeps the main thread busy keeps the loop from turning,
// however many separate calls into the script engine it takes (a loop of microtasks is
// one call per step), so the length of a script's stretch is measured from here.

namespace velmora::mainloop {

// Starts noting the turns of the default main context, once per process (main thread).
// Until its first turn, the moment of this call counts as the last one.
void watchTurns();

// Seconds since the last turn (or since the last noteTurn, when that is later). Safe on
// any thread.
double secondsSinceLastTurn();

// Counts now as a turn: a run that starts is the start of a stretch, even when the loop
// has not turned since it last slept.
void noteTurn();

}  // namespace velmora::mainloop
