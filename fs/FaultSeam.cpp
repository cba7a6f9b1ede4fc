#include "fs/FaultSeam.h"

#include <utility>

namespace tarnwick {

namespace {

// Per thread, so a test's hook never reaches work running elsewhere unless
// that work was handed over with it (see CurrentFaultHook).
thread_local FaultHook t_hook;

} // namespace

int InjectedFault(FaultPoint point, std::string_view diskName)
{
    return t_hook ? t_hook(point, diskName) : 0;
}

FaultHook CurrentFaultHook()
{
    return t_hook;
}

ScopedFaultHook::ScopedFaultHook(FaultHook hook) : m_previous(std::exchange(t_hook, std::move(hook))) {}

ScopedFaultHook::~ScopedFaultHook()
{
    t_hook = std::move(m_previous);
}

} // namespace tarnwick
