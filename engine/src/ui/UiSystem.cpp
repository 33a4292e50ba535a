/*
 * Connects registered UI element trees to the engine's frame loop and keeps a journal of their
 * changes. Queued input is applied, due actions are run and the journal is closed, each at its own
 * frame hook. Changes gather in `open`; the end of a frame moves them to `completed`, where a
 * reader can take them until the next frame ends. Trees are referenced by raw pointer, so elements
 * must report when they leave or die.
 */
#include <tovra/engine/ui/UiSystem.h>

#include <tovra/engine/Engine.h>
#include <tovra/engine/core/Log.h>
#include <tovra/engine/ui/Toggle.h>
#include <tovra/engine/ui/VisualElement.h>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string>

namespace Tovra::Engine {

UiSystem::UiSystem(Engine& engine)
    : engine(engine)
{
    // The hooks capture a bare `this`, so the engine must not run them once this object is
    // destroyed.
    engine.AddFrameHook(FrameHook::Input, [this] { ApplyInput(); });
    engine.AddFrameHook(FrameHook::UiScheduler, [this] { RunScheduled(); });
    engine.AddFrameHook(FrameHook::FrameEnd, [this] { CloseFrame(); });
}

UiSystem::~UiSystem()
{
    // Works on a copy because SetSystem(nullptr) leads to Forget, which erases from `roots` during
    // the loop.
    auto registered = roots;
    for (VisualElement* root : registered) root->SetSystem(nullptr);
}

// Registering a tree twice does nothing. Otherwise the whole tree enters the journal as add
// records, so a reader needs no separate description of it. The system takes no ownership: the
// caller must keep the root alive.
void UiSystem::RegisterTree(const std::shared_ptr<VisualElement>& root)
{
    if (!root) throw std::invalid_argument("Cannot register a null UI tree");
    if (root->Parent()) throw std::invalid_argument("Only a root element (without parent) can be registered as a UI tree");
    if (std::find(roots.begin(), roots.end(), root.get()) != roots.end()) return;
    roots.push_back(root.get());
    root->SetSystem(this);
    for (auto& change : Snapshot(*root)) Record(std::move(change));
}

bool UiSystem::UnregisterTree(const VisualElement& root)
{
    auto it = std::find(roots.begin(), roots.end(), &root);
    if (it == roots.end()) return false;
    // One remove record for the root stands for its whole subtree.
    UiChange change;
    change.op = UiChangeOp::Remove;
    change.id = root.Id();
    Record(std::move(change));
    const_cast<VisualElement&>(root).SetSystem(nullptr); // Forget takes it off `roots`
    return true;
}

void UiSystem::Attach(VisualElement& element) { elements[element.Id()] = &element; }

// Called for any element that leaves, including descendants, for which the erase on `roots` finds
// nothing.
void UiSystem::Forget(const VisualElement& element)
{
    elements.erase(element.Id());
    std::erase(roots, &element);
}

void UiSystem::Record(UiChange change) { open.push_back(std::move(change)); }

// A null value means the property was cleared and is kept as an empty optional, which the JSON
// shows as null. Writing left = 10, top = 5, left = 12 to one element in a row yields one record
// with left = 12 and top = 5.
void UiSystem::RecordStyle(std::uint64_t id, StyleProperty property, const StyleValue* value)
{
    // Consecutive style writes to one element share a record (see UiChange), written in place:
    // an animation writes a few values on hundreds of elements every frame.
    if (open.empty() || open.back().op != UiChangeOp::Style || open.back().id != id) {
        UiChange& change = open.emplace_back();
        change.op = UiChangeOp::Style;
        change.id = id;
        // Reuses a buffer saved by Recycle, so steady animation need not allocate one per record.
        if (!spareStyles.empty()) {
            change.styles = std::move(spareStyles.back());
            spareStyles.pop_back();
        } else {
            change.styles.reserve(4); // what a moving element writes: left, top, rotation, opacity
        }
    }
    auto& styles = open.back().styles;
    auto same = std::find_if(styles.begin(), styles.end(), [&](const auto& e) { return e.first == property; });
    if (same == styles.end()) {
        styles.emplace_back(property, std::nullopt);
        same = styles.end() - 1;
    }
    if (value) same->second = *value;
    else same->second.reset();
}

void UiSystem::Recycle(std::vector<UiChange>& records)
{
    for (auto& record : records) {
        // Records without a style buffer have nothing worth saving, and the cap bounds the memory
        // held. Buffers beyond it are freed by the final clear.
        if (record.styles.capacity() == 0 || spareStyles.size() >= MAX_SPARE_STYLES) continue;
        record.styles.clear();
        spareStyles.push_back(std::move(record.styles));
    }
    records.clear();
}

std::vector<UiChange> UiSystem::TakeJournal()
{
    std::vector<UiChange> out;
    TakeJournal(out);
    return out;
}

// Hands over the closed frame followed by what is open so far, oldest first. Passing the same
// vector each time lets its buffers be reused; its old records are discarded.
void UiSystem::TakeJournal(std::vector<UiChange>& into)
{
    Recycle(into);
    std::swap(into, completed);
    // With no closed frame the open records are swapped in whole, which avoids moving them one by
    // one.
    if (into.empty()) std::swap(into, open);
    else into.insert(into.end(), std::make_move_iterator(open.begin()), std::make_move_iterator(open.end()));
    // After the insert, `open` still holds moved-from records, which must not be reported again.
    open.clear();
}

void UiSystem::CloseFrame()
{
    Recycle(completed); // an untaken previous frame is dropped here
    // `completed` was just emptied, so the swap also gives the next frame an empty `open`.
    std::swap(completed, open);
}

// Lists parents before their children, so each add record can refer to a parent already known. If
// 1 has children 2 and 3, and 2 has child 4, the order is 1, 2, 4, 3. The starting element gets
// parent 0, which no element has as its id.
std::vector<UiChange> UiSystem::Snapshot(const VisualElement& root)
{
    std::vector<UiChange> out;
    std::function<void(const VisualElement&, std::uint64_t, std::size_t)> visit
        = [&](const VisualElement& e, std::uint64_t parentId, std::size_t index) {
              UiChange change;
              change.op = UiChangeOp::Add;
              change.id = e.Id();
              e.Describe(change.element);
              change.element["parent"] = parentId;
              change.element["index"] = index;
              out.push_back(std::move(change));
              for (std::size_t i = 0; i < e.ChildCount(); ++i) visit(*e.Children()[i], e.Id(), i);
          };
    visit(root, 0, 0);
    return out;
}

std::vector<UiChange> UiSystem::SnapshotAll() const
{
    std::vector<UiChange> out;
    for (VisualElement* root : roots) {
        auto tree = Snapshot(*root);
        out.insert(out.end(), std::make_move_iterator(tree.begin()), std::make_move_iterator(tree.end()));
    }
    return out;
}

// Returns null for an unknown id, and also for an element that no shared_ptr owns.
std::shared_ptr<VisualElement> UiSystem::FindById(std::uint64_t id) const
{
    auto it = elements.find(id);
    return it == elements.end() ? nullptr : it->second->weak_from_this().lock();
}

void UiSystem::Click(std::uint64_t elementId) { inputs.push_back({elementId, true, false}); }

void UiSystem::SetToggleValue(std::uint64_t elementId, bool value) { inputs.push_back({elementId, false, value}); }

void UiSystem::ApplyInput()
{
    // Handlers may queue further input. Taking the list first keeps this loop valid and leaves the
    // new entries for the next pass.
    std::vector<Input> pending;
    pending.swap(inputs);
    for (auto& input : pending) {
        // Looked up only now, so an element removed by an earlier input of this batch is skipped.
        // The shared_ptr keeps it alive while its handlers run.
        auto element = FindById(input.id);
        if (!element) {
            Log::Warning("[UI] Input for unknown element id " + std::to_string(input.id) + " ignored");
            continue;
        }
        if (input.isClick) {
            element->DispatchClick();
        } else if (auto* toggle = dynamic_cast<Toggle*>(element.get())) {
            toggle->SetValue(input.value);
        } else {
            Log::Warning("[UI] Toggle value for element id " + std::to_string(input.id) + ", which is no toggle, ignored");
        }
    }
}

std::int64_t UiSystem::NowTicks() const { return engine.Time().timeTicks; }

void UiSystem::Schedule(const std::shared_ptr<ScheduledAction>& action) { scheduled.push_back(action); }

void UiSystem::RunScheduled()
{
    auto now = NowTicks();
    std::size_t count = scheduled.size(); // actions scheduled while running wait for the next frame
    for (std::size_t i = 0; i < count; ++i) {
        // Copies the pointer and loops by index, since running work may grow `scheduled` and move
        // its storage.
        auto action = scheduled[i];
        if (action->done || action->dueTicks > now) continue;
        auto owner = action->owner.lock();
        // The callable is taken out and the action marked done before it runs, so neither an
        // exception nor a nested call can run it twice.
        auto work = std::move(action->action);
        action->done = true;
        if (!owner || !action->bound.Holds()) continue; // its element or its owner is gone: dropped unrun
        try {
            if (work) work();
        } catch (const std::exception& e) {
            Log::Error(std::string("[UI] Error in scheduled action: ") + e.what());
        } catch (...) {
            Log::Error("[UI] Error in scheduled action: unknown error");
        }
    }
    // Also removes actions that are not due yet when their element or owner is gone, so their
    // captures are not held until the due time.
    std::erase_if(scheduled, [](const auto& a) {
        if (a->owner.expired() || !a->bound.Holds()) {
            a->done = true;
            a->action = nullptr; // release what it captured
        }
        return a->done;
    });
}

} // namespace Tovra::Engine
