// The one source of the library that carries the precompiled header of the
// refinement tests (the test framework and the program's common headers);
// the refinement test programs reuse it.
