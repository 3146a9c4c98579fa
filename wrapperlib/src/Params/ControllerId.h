#pragma once
// The source of a parameter change.

#include <cstdint>

namespace Velmara
{
namespace WrapperLib
{
typedef uint32_t ControllerId;

constexpr ControllerId kControllerIdHost = 0;        // parameter change from the host
constexpr ControllerId kControllerIdState = 1;       // host state or default preset
constexpr ControllerId kControllerIdInternal = 2;    // the plug-in itself or a processor-controller message
constexpr ControllerId kControllerIdAudioThread = 3; // the processor side: audio thread or engine output
constexpr ControllerId kControllerIdPreset = 4;      // loading a preset
constexpr ControllerId kControllerIdMidi = 5;        // a mapped MIDI controller
constexpr ControllerId kControllerIdFirstGui = 6;    // GUI parameter controllers: 6, 8, 10 ...
constexpr ControllerId kControllerIdGuiStep = 2;
}  // namespace WrapperLib
}  // namespace Velmara
