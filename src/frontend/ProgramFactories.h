#pragma once
// The shell's factories as the program wires them, for main() and for whatever runs the program
// with a front end of its own (the whole-program tests, the benchmarks).
#include "core/Application.h"

#include <functional>
#include <memory>

/// The program's services with the front end that frontEnd makes: fresh global resources, the
/// graphics service D3D, the check of the game data in the archive, and the links to the text table
/// and the tutorial overlay.
ShellFactories programFactories(std::function<std::unique_ptr<FrontEnd>()> frontEnd);
