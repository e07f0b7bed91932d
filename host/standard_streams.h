#pragma once

namespace hopgate {

// Where the program was started with its standard input, output or error closed, puts the
// null device in its place, so that no file or port the program opens later takes that
// place and receives what is meant for the screen (or is read as the keyboard). Call first
// in main, before anything is opened. Gives false when the null device cannot be opened; the
// streams are then as they were.
bool fill_closed_standard_streams();

}  // namespace hopgate
