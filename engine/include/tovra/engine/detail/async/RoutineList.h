#pragma once

namespace Tovra::Engine {

struct RoutineState;

/// The routines one component started, threaded through their states so that ending them
/// visits only those, however many routines the scheduler holds. The component owns the list;
/// the scheduler links a routine in when it starts it and out when it stops or collects it.
/// A list that goes away lets go of whatever is still linked.
class RoutineList {
public:
    RoutineList() = default;
    ~RoutineList();
    RoutineList(const RoutineList&) = delete;
    RoutineList& operator=(const RoutineList&) = delete;

    /// The most recently linked routine, or null; the rest follow through RoutineState::nextInList.
    RoutineState* First() const { return head; }
    /// Links `state` in, first taking it out of any list that holds it.
    void Link(RoutineState& state);
    /// Takes `state` out of the list that holds it (no-op when none does).
    static void Unlink(RoutineState& state);

private:
    RoutineState* head = nullptr;
};

} // namespace Tovra::Engine
