/*
 * Links routine states into an intrusive doubly linked list: the pointers live in the states
 * themselves, so the list allocates and owns nothing.
 */
#include <tovra/engine/detail/async/RoutineList.h>

#include <tovra/engine/detail/async/RoutineState.h>

namespace Tovra::Engine {

RoutineList::~RoutineList()
{
    while (head) Unlink(*head);
}

void RoutineList::Link(RoutineState& state)
{
    // A state can be in one list at a time, so it leaves its old one first.
    Unlink(state);
    state.list = this;
    state.prevInList = nullptr;
    state.nextInList = head;
    if (head) head->prevInList = &state;
    head = &state;
}

void RoutineList::Unlink(RoutineState& state)
{
    RoutineList* list = state.list;
    if (!list) return;
    if (state.prevInList) state.prevInList->nextInList = state.nextInList;
    else list->head = state.nextInList;
    if (state.nextInList) state.nextInList->prevInList = state.prevInList;
    state.list = nullptr;
    state.prevInList = state.nextInList = nullptr;
}

} // namespace Tovra::Engine
