/*
 * Holds the element tree of one screen and keeps it registered with the UI system. Each change of
 * tree goes through Replace, which unregisters the old root before it registers the new one. A
 * failed load is logged and leaves an empty root without style sheets.
 */
#include <tovra/engine/ui/ScreenDocument.h>

#include <tovra/engine/Engine.h>
#include <tovra/engine/core/Log.h>
#include <tovra/engine/ui/LayoutLoader.h>
#include <tovra/engine/ui/UiSystem.h>

namespace Tovra::Engine {

ScreenDocument::ScreenDocument() { Replace(VisualElement::Create()); }

ScreenDocument::~ScreenDocument() { Unregister(); }

void ScreenDocument::Start()
{
    // Skips a layout that an earlier Load has already brought in.
    if (!layoutPath.empty() && layoutPath != loadedPath) Load(layoutPath);
}

void ScreenDocument::OnDestroy() { Unregister(); }

bool ScreenDocument::Load(const std::string& path)
{
    try {
        auto layout = LayoutLoader::LoadFile(path);
        styleSheets = std::move(layout.styleSheets);
        loadedPath = path;
        Replace(std::move(layout.root));
        return true;
    } catch (const LayoutLoader::Error& e) {
        Log::Error(std::string("[UI] ") + e.what());
    }
    styleSheets.clear();
    loadedPath.clear();
    Replace(VisualElement::Create());
    return false;
}

void ScreenDocument::Replace(std::shared_ptr<VisualElement> newRoot)
{
    Unregister();
    root = std::move(newRoot);
    // A destroyed document keeps the new root but does not register it.
    if (IsDestroyed()) return;
    GetEngine().GetUi().RegisterTree(root);
    registered = true;
}

void ScreenDocument::Unregister()
{
    // Makes the second call harmless when both OnDestroy and the destructor get here.
    if (!registered) return;
    registered = false;
    GetEngine().GetUi().UnregisterTree(*root);
}

} // namespace Tovra::Engine
