#pragma once
// A VST2 effect over the processor class of a VST3 factory: the component and its controller
// are made, initialised and connected when the effect is created, and the effect record
// forwards to them: open and close, sample rate, block size and activation, replacing
// 32-bit processing (stereo out, no input), parameters (the controller's list, in its order),
// MIDI events (notes, and controllers through the controller's MIDI mapping) and the chunk
// state (component state and controller state in one block).
//
// Threads: setParameter and processEvents may come on the audio thread; they only write
// preallocated slots. The controller is told of parameter changes on the next dispatcher
// call made outside processing (idle, parameter texts, chunk, activation).

#include "Vst2Abi.h"

#include <pluginterfaces/base/ipluginbase.h>

namespace Velmara::Vst2
{
class Vst2Wrapper;

// The effect of the processor class, or null when the class cannot be made. The factory's
// reference passes to the effect (released when the host closes it) also on failure.
AEffect* CreateEffect(Steinberg::IPluginFactory* factory, const Steinberg::TUID processorClass, int32_t uniqueId,
                      AudioMasterCallback audioMaster);
}  // namespace Velmara::Vst2
