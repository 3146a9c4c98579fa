#pragma once
// The test engine journals every call until its journal is full, and from then on only
// counts them. Benchmarks run blocks until it is full, so that the engine costs the same
// whichever way it is called.

#include "../wrapperlib/tests/EngineHostSupport.h"

template <class Block>
void FillJournal(enginetest::Journal const& journal, Block block)
{
    while (journal.mReader && journal.mReader->Count() < TestEngine::kJournalCapacity)
        block();
}
