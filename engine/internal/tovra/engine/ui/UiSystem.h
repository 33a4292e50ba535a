#pragma once

#include <tovra/engine/ui/ScheduledAction.h>
#include <tovra/engine/ui/UiChange.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace Tovra::Engine {

class Engine;
class VisualElement;

/// The UI of one engine (Engine::GetUi()).
///
/// It runs the element schedulers in the frame's UI step, keeps the change journal of every
/// registered tree, and applies input sent by element id.
///
/// Journal: every change to an element of a registered tree is appended as a UiChange. The
/// journal is read with TakeJournal (the preview does so in the FrameEnd step). The UiSystem's
/// own FrameEnd work, which runs before anyone else's, closes the frame: the records of the
/// frame just ended are kept for whoever takes them, and the records of the frame before, if
/// nobody took them, are dropped. So at most two frames of records are ever held.
///
/// Input: Click and SetToggleValue are queued and applied in the next Input step (or, called
/// from posted work, in the same frame's). Main thread only, like everything here: other
/// threads hand input over with Engine::Post.
class UiSystem {
public:
    explicit UiSystem(Engine& engine);
    /// Detaches every still-registered tree from the journal. Does not touch the engine's hooks
    /// (the engine is being destroyed when this runs).
    ~UiSystem();
    UiSystem(const UiSystem&) = delete;
    UiSystem& operator=(const UiSystem&) = delete;

    /// Starts journaling a tree: its elements become reachable by id and an "add" record is
    /// written for each (the root with parent 0). Registering a registered root does nothing;
    /// throws std::invalid_argument for null or for an element that has a parent.
    void RegisterTree(const std::shared_ptr<VisualElement>& root);
    /// Stops journaling a tree (writes a "remove" record for its root); false when not registered.
    bool UnregisterTree(const VisualElement& root);
    /// How many trees are registered.
    std::size_t TreeCount() const { return roots.size(); }

    /// The retained records (see the class comment), oldest first; the journal is empty afterwards.
    std::vector<UiChange> TakeJournal();
    /// The same records, swapped into `into`, whose old records the journal takes back: a caller
    /// that reads the journal every frame with the same vector lets it reuse their room, so
    /// recording a frame allocates nothing once the frames are alike.
    void TakeJournal(std::vector<UiChange>& into);
    /// How many records are retained now.
    std::size_t JournalSize() const { return completed.size() + open.size(); }
    /// The whole tree under `root` as "add" records in document order (for a late viewer); the
    /// root's record has parent 0.
    static std::vector<UiChange> Snapshot(const VisualElement& root);
    /// Snapshots of every registered tree, in registration order.
    std::vector<UiChange> SnapshotAll() const;

    /// The element of a registered tree with that id; null when none. Shares ownership.
    std::shared_ptr<VisualElement> FindById(std::uint64_t id) const;

    /// Queues a click on an element by id (applied in the next frame's Input step).
    void Click(std::uint64_t elementId);
    /// Queues setting a toggle's value by id (notifying, as a click would).
    void SetToggleValue(std::uint64_t elementId, bool value);

    /// Pending scheduled actions.
    std::size_t ScheduledCount() const { return scheduled.size(); }
    /// Repaint requests of all elements so far.
    std::uint64_t RepaintRequests() const { return repaintRequests; }

private:
    friend class VisualElement;
    friend class ElementScheduler;
    friend class ScheduledItem;

    struct Input {
        std::uint64_t id;
        bool isClick;
        bool value;
    };

    void Record(UiChange change);
    void RecordStyle(std::uint64_t id, StyleProperty property, const StyleValue* value);
    void Recycle(std::vector<UiChange>& records);
    void Attach(VisualElement& element);
    void Forget(const VisualElement& element);
    void Schedule(const std::shared_ptr<ScheduledAction>& action);
    std::int64_t NowTicks() const;
    void ApplyInput();
    void RunScheduled();
    void CloseFrame();

    Engine& engine;
    std::vector<VisualElement*> roots;
    std::unordered_map<std::uint64_t, VisualElement*> elements;
    std::vector<UiChange> completed; ///< the last closed frame, not taken yet
    std::vector<UiChange> open;      ///< since the last close
    /// The emptied style lists of dropped records, for the next style records.
    std::vector<decltype(UiChange::styles)> spareStyles;
    static constexpr std::size_t MAX_SPARE_STYLES = 4096;
    std::vector<std::shared_ptr<ScheduledAction>> scheduled;
    std::uint64_t repaintRequests = 0;
    std::vector<Input> inputs;
};

} // namespace Tovra::Engine
