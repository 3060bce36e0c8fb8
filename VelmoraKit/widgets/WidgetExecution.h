#pragma once
// Widget runs on the real script runtime: installs the factory through which each
// widget run gets its own widget run context and an Executor that runs the script.

namespace velmora {

// Call once per process before the first timeline request.
void installWidgetExecution();

}  // namespace velmora
