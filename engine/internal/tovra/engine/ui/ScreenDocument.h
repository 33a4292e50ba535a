#pragma once

#include <tovra/engine/scene/Component.h>
#include <tovra/engine/ui/VisualElement.h>

#include <memory>
#include <string>
#include <vector>

namespace Tovra::Engine {

/// The component that holds a screen's UI tree, built from a layout file (see LayoutLoader).
///
/// Set `layoutPath` before the component starts (it loads at Start), or call Load. Root() is
/// never null: before loading, and after a layout that could not be used (logged as an error
/// naming the file and line), it is an empty element. While the component lives, its tree is
/// registered with the engine's UiSystem (the change journal); a new load replaces the tree.
class ScreenDocument : public Component {
public:
    ScreenDocument();
    ~ScreenDocument() override;

    /// The layout file to load at Start (a scene setting); empty: none.
    std::string layoutPath;

    /// Loads a layout file now, replacing the tree; false (and an empty root) when it cannot be used.
    bool Load(const std::string& path);
    /// The root element; the document owns it, callers may share it.
    const std::shared_ptr<VisualElement>& Root() const { return root; }
    /// The style sheet paths the layout names, as written, for the renderer.
    const std::vector<std::string>& StyleSheets() const { return styleSheets; }
    /// The path of the last layout loaded successfully; empty when none.
    const std::string& LoadedPath() const { return loadedPath; }

protected:
    void Start() override;
    void OnDestroy() override;

private:
    void Replace(std::shared_ptr<VisualElement> newRoot);
    void Unregister();

    std::shared_ptr<VisualElement> root;
    std::vector<std::string> styleSheets;
    std::string loadedPath;
    bool registered = false;
};

} // namespace Tovra::Engine
