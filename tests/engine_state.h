// engine_state.h -- the engine's globals as at program start, for tests.
#pragma once

// The frame state (Reset_Frame_State: factors, far plane, view, draw lists,
// current scene, frame), no material library, no memory core, pool or
// palette of an earlier machine, the timer at 0 and no key down. Every
// fixture calls it first in SetUp (before FreshScreen, whose video unit it
// would forget, and before what the fixture sets on purpose: its camera, its
// scene), and in TearDown where it leaves pointers to its own records.
void ResetEngineState();
