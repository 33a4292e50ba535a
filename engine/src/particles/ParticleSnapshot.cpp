/*
 * Gathers the particle systems the engine finds into one JSON object, adding to each system's own
 * ToJson the canvas it is drawn under.
 */
#include <tovra/engine/particles/ParticleSnapshot.h>

#include <tovra/engine/Engine.h>
#include <tovra/engine/gui/Canvas.h>
#include <tovra/engine/particles/ParticleSystem.h>
#include <tovra/thirdparty/NlohmannJson.h>

namespace Tovra::Engine {

namespace {

// The nearest canvas wins, starting with the object itself; without one the result is null, so the
// "canvas" key is still present.
nlohmann::json CanvasJson(const GameObject& object)
{
    for (const GameObject* o = &object; o; o = o->Parent())
        if (const auto* canvas = o->GetComponent<Canvas>())
            return {{"renderMode", CanvasRenderModeName(canvas->renderMode)}, {"sortingOrder", canvas->sortingOrder}};
    return nullptr;
}

} // namespace

nlohmann::json ParticleSnapshot::ToJson(const Engine& engine)
{
    auto systems = nlohmann::json::array();
    for (const auto* system : engine.FindObjectsOfType<ParticleSystem>()) {
        auto entry = system->ToJson();
        entry["canvas"] = CanvasJson(system->GetGameObject());
        systems.push_back(std::move(entry));
    }
    return {{"systems", std::move(systems)}};
}

std::string ParticleSnapshot::ToJsonText(const Engine& engine)
{
    // The replace handler substitutes invalid UTF-8, such as in an object name, where dump would
    // otherwise throw.
    return ToJson(engine).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace Tovra::Engine
