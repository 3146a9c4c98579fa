/*
 * Holds the process-wide editor host pointer in an atomic; the host object is not owned here.
 */
#include "VST3/EditorHost.h"

#include <atomic>

namespace Velmara
{
namespace WrapperLib
{
namespace
{
std::atomic<IEditorHost*> sEditorHost{nullptr};
}

void InstallEditorHost(IEditorHost* host)
{
    sEditorHost.store(host);
}

IEditorHost* GetEditorHost()
{
    return sEditorHost.load();
}
}  // namespace WrapperLib
}  // namespace Velmara
