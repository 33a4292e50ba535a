#pragma once

#include <tovra/engine/scene/Component.h>
#include <tovra/engine/scene/WeakRef.h>
#include <tovra/engine/ui/ScreenDocument.h>

#include <string>

namespace Tovra::Samples {

/// Makes a part of a screen follow its scene object: the element named `elementName` in
/// `document` is visible while the object is active and hidden while it is not. The sample app
/// puts the store on an object of its own with one of these, so opening and closing the store
/// (StoreExample, S and Escape) shows on the main screen.
class ScreenSection : public Engine::Component {
public:
    Engine::WeakRef<Engine::ScreenDocument> document;
    std::string elementName;
    /// An element inside the section shown in its place while it is hidden (how to reopen
    /// it), and taken out of the layout while it shows; none when empty.
    std::string closedHintName;

protected:
    void OnEnable() override { Show(true); }
    void OnDisable() override { Show(false); }

private:
    void Show(bool visible);
};

} // namespace Tovra::Samples
