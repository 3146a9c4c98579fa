#pragma once
// The editor view as the edit controller sees it: the SDK's editor view plus the requests the
// controller forwards to it. The view itself (JucedBaseView) lives in the editor glue.

#include <public.sdk/source/vst/vsteditcontroller.h>

namespace Velmara
{
namespace JucedWrapperLib
{
class IBaseView : public Steinberg::Vst::EditorView
{
public:
    using Steinberg::Vst::EditorView::EditorView;

    virtual void ShowParamMidiConfigDialog(unsigned parameterId, void* component) = 0;
    virtual void HideParamMidiConfigDialog() = 0;
    virtual void DoGuiReponseForParamEdit(unsigned parameterId, void* component) = 0;
    virtual void BeginGuiReponseForParamEdit(unsigned parameterId, void* component) = 0;
    virtual void EndGuiReponseForParamEdit(unsigned parameterId, void* component) = 0;
    virtual void OpenAboutBox() = 0;
};
}  // namespace JucedWrapperLib
}  // namespace Velmara
