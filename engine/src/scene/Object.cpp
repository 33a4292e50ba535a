/*
 * Gives each object a process-wide id and a shared life record, whose pointer the destructor nulls
 * for remaining holders.
 */
#include <tovra/engine/scene/Object.h>

#include <atomic>

namespace Tovra::Engine {

namespace {
std::atomic<std::uint64_t> nextInstanceId{1};
}

Object::Object(Engine& owner)
    : engine(&owner)
    , instanceId(nextInstanceId.fetch_add(1, std::memory_order_relaxed))
    , life(std::make_shared<ObjectLife>())
{
    life->object = this;
}

Object::~Object() { life->object = nullptr; }

} // namespace Tovra::Engine
