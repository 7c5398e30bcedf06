#pragma once
// What can go wrong in one step of a routine. The failure handler only tells
// "file not found" apart from everything else; the other kinds are kept for
// tests and for the next engineer reading a trace.
#include <functional>

namespace kavorin {

enum class Failure {
    FileNotFound,    // an open for reading found no such file
    BadFileName,     // a name that cannot name a file here
    FileNotOpen,     // a read, write or close on a file that is not open
    EndOfFile,       // a read ran past the end of the file
    Io,              // any other error of the file system or a device
    Overflow,        // a number too large for the value it is stored into
    DivisionByZero,  // a division by zero in a computed step
    IllegalCall,     // an argument out of range for a console operation
    Device,          // the printer or another device failed
};

using FailureHandler = std::function<void(Failure)>;

}  // namespace kavorin
