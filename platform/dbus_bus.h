// Which message bus a D-Bus layer talks to. The services live on the system bus; tests point a layer
// at the private session bus, where they export stand-ins.
#pragma once

namespace tavlin::platform {

enum class Bus { System, Session };

}  // namespace tavlin::platform
