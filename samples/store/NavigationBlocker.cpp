#include "store/NavigationBlocker.h"

#include <tovra/engine/Engine.h>
#include <tovra/engine/core/Log.h>
#include <tovra/engine/ui/ClickEvent.h>
#include <tovra/engine/ui/StyleKeywords.h>

namespace Tovra::Samples {

// A reference reads empty once its engine is gone, so a fresh engine never sees an old blocker.
Engine::WeakRef<NavigationBlocker> NavigationBlocker::instance;

NavigationBlocker::NavigationBlocker() = default;

NavigationBlocker* NavigationBlocker::InstanceIn(Engine::Engine& engine)
{
    NavigationBlocker* current = instance.Get();
    return current && &current->GetEngine() == &engine ? current : nullptr;
}

NavigationBlocker& NavigationBlocker::Instance()
{
    auto& engine = Engine::Engine::Require();
    if (auto* existing = InstanceIn(engine)) return *existing;
    auto& object = engine.CreateGameObject(OBJECT_NAME);
    auto& created = object.AddComponent<NavigationBlocker>();
    // Awake made it the instance; should a callback error have stopped Awake, still hand out this one.
    if (!InstanceIn(engine)) instance = &created;
    return *instance.Get();
}

void NavigationBlocker::Awake()
{
    NavigationBlocker* current = InstanceIn(GetEngine());
    if (!current) {
        instance = this;
        GetEngine().KeepAcrossLoads(GetGameObject());
    } else if (current != this) {
        GetEngine().Destroy(GetGameObject());
    }
    SetUpElement();
}

void NavigationBlocker::SetUpElement()
{
    Engine::ScreenDocument* document = uiDocument.Get();
    if (!document) document = GetEngine().FindObjectOfType<Engine::ScreenDocument>();
    if (!document) {
        Engine::Log::Error("No UI document found in the scene");
        return;
    }
    const auto& root = document->Root();
    if (auto existing = root->Q(ELEMENT_NAME)) {
        navigationBlocker = std::move(existing);
        return;
    }
    auto element = Engine::VisualElement::Create();
    element->SetName(ELEMENT_NAME);
    element->AddClass(ELEMENT_CLASS);
    // Bubble-up on the element itself runs at the target; stopping there keeps the click from
    // every ancestor's bubble-up handler, so nothing behind the blocker reacts.
    element->RegisterClickCallback(
        *this, [](Engine::ClickEvent& click) { click.StopPropagation(); }, Engine::Phase::BubbleUp);
    root->Add(element);
    navigationBlocker = std::move(element);
}

void NavigationBlocker::BlockNavigation()
{
    if (!navigationBlocker) return;
    // A hide still pending from the last unblock would open the screen in mid-checkout.
    if (pendingHide) pendingHide->Cancel();
    pendingHide.reset();
    navigationBlocker->SetStyle(Engine::StyleProperty::Display, Engine::Display::Flex);
    navigationBlocker->AddClass(VISIBLE_CLASS);
    Engine::Log::Info("Navigation blocked");
}

void NavigationBlocker::UnblockNavigation()
{
    if (!navigationBlocker) return;
    navigationBlocker->RemoveClass(VISIBLE_CLASS);
    if (pendingHide) pendingHide->Cancel();
    std::weak_ptr<Engine::VisualElement> element = navigationBlocker;
    pendingHide = navigationBlocker->Schedule().Execute(*this, [element] {
        if (auto target = element.lock()) target->SetStyle(Engine::StyleProperty::Display, Engine::Display::None);
    });
    pendingHide->StartingIn(HIDE_DELAY_MS);
    Engine::Log::Info("Navigation unblocked");
}

} // namespace Tovra::Samples
