#pragma once

namespace Tovra::Engine {

/// Points of the frame where a module (UI tree, GUI, preview) can add its own work.
enum class FrameHook {
    Input,       ///< after platform messages and input were delivered (step 1)
    UiScheduler, ///< step 6: the UI's scheduled actions
    BeforeGui,   ///< step 7, before the OnGUI calls
    AfterGui,    ///< step 7, after them
    FrameEnd,    ///< step 10: after destruction, e.g. handing the UI change journal on
};

} // namespace Tovra::Engine
