#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace Tovra::Engine {

class Engine;

/// The state of every live particle system of an engine, for the preview to draw.
class ParticleSnapshot {
public:
    /// {"systems":[...]}: each active ParticleSystem's ParticleSystem::ToJson(), plus "canvas"
    /// ({"renderMode","sortingOrder"} of the nearest Canvas on its object or a parent, or null),
    /// in creation order.
    static nlohmann::json ToJson(const Engine& engine);
    /// ToJson() as compact text; invalid UTF-8 in names is replaced, never thrown.
    static std::string ToJsonText(const Engine& engine);
};

} // namespace Tovra::Engine
