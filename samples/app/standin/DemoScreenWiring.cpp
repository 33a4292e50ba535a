/*
 * Update looks for a button each frame until it finds one, then registers a single click handler
 * and stays idle. From there on the handler does the work, with its own counter and weak pointers
 * instead of members.
 */
#include "app/standin/DemoScreenWiring.h"

#include <tovra/engine/core/Log.h>
#include <tovra/engine/scene/GameObject.h>
#include <tovra/engine/ui/Button.h>
#include <tovra/engine/ui/Label.h>
#include <tovra/engine/ui/ScreenDocument.h>

namespace Tovra::Samples::StandIn {

using namespace Tovra::Engine;

void DemoScreenWiring::Update()
{
    if (wired) return;
    auto* document = GetGameObject().GetComponent<ScreenDocument>();
    if (!document) return;
    auto& root = document->Root();
    std::shared_ptr<VisualElement> button = root->Q<Button>("demo-button");
    if (!button) button = root->Q<Button>("store-tab-button");
    if (!button) return;
    wired = true;
    // The handler holds the button weakly: the document may replace its tree.
    std::weak_ptr<VisualElement> weakButton = button;
    std::weak_ptr<VisualElement> weakRoot = root;
    // Shared, so copies of the handler count together, and the count lives as long as the handler
    // does.
    auto clicks = std::make_shared<int>(0);
    button->RegisterClickCallback(*this, [clicks, weakButton, weakRoot](ClickEvent&) {
        int count = ++*clicks;
        // The result of RemoveClass decides the toggle: click 1 finds no class and adds it, click
        // 2 removes it, click 3 adds it again.
        if (auto b = weakButton.lock(); b && !b->RemoveClass(CLICKED_CLASS)) b->AddClass(CLICKED_CLASS);
        if (auto r = weakRoot.lock())
            if (auto status = r->Q<Label>("demo-status")) status->SetText("Clicked " + std::to_string(count) + (count == 1 ? " time" : " times"));
        Log::Info("[Demo] screen button clicked (" + std::to_string(count) + ")");
    });
}

} // namespace Tovra::Samples::StandIn
