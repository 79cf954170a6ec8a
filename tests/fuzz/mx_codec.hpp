// MATLAB arrays from fuzz bytes, and the bytes of a given array (for seeds).
//
// An array is a tag byte, then what the tag asks for:
//   tag % 16   0 double, 1 single, 2..9 int8 uint8 int16 uint16 int32 uint32 int64 uint64,
//              10 logical, 11 char, 12 cell, 13 struct, 14 a known word (char row; one byte
//              picks it), 15 a real double scalar (8 bytes)
//   tag & 0x10 complex (numeric classes)
//   tag & 0x20 dimensions follow: a count byte (2 + count % 3 dimensions), one byte each
//              (byte % 5; 0xFF: 64); without it a numeric or logical array is 1x1, a char
//              array 1 x (byte % 64), a cell or struct 1 x (byte % 4)
//   tag & 0x40 char data as two bytes per character (else one)
// then the elements, column-major, each as its bytes in memory order (a short input ends in
// zeros); the imaginary parts after the real parts. A cell holds its elements as arrays; a
// struct a field count byte (% 8), a name per field (a byte < 0xF0 picks a known name, else a
// length byte (% 64) and the characters), then its values, element by element, field by field.
// Arrays are nested at most four deep (deeper ones are 0x0 doubles); at most 4096 elements.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "simhost/plugin.h"

namespace hpfuzz {

class Bytes {
public:
    Bytes(const uint8_t* data, std::size_t size) : p_(data), end_(data + size) {}
    uint8_t byte() { return p_ < end_ ? *p_++ : 0; }
    void read(void* to, std::size_t n);
    bool empty() const { return p_ >= end_; }

private:
    const uint8_t* p_;
    const uint8_t* end_;
};

// The known words (command words, kinds, machine names, debugger commands, block paths)
// and field names.
const std::vector<std::string>& known_words();
const std::vector<std::string>& known_field_names();

// A new array (the caller's); null when the stand-in refuses to make it.
simhost::ArrayPtr decode_array(Bytes& in, int depth = 0);

// Appends the bytes that decode to an array equal to `a` (element for element).
void encode_array(const mxArray* a, std::vector<uint8_t>& out);

// An input of the command target: four header bytes (mode, model, chart, then results and
// arguments as (nlhs << 4) | nargs), for the prompt mode two more (the number of the step's
// event at which the call is made, low byte first), then the arguments (the sim-state modes
// read one).
enum class CallMode : uint8_t {
    command = 0,          // <Model>_sfun(args...) with nlhs results
    command_running = 1,  // the same while a started block of the chart runs (debugger on)
    set_state = 2,        // a started block of the chart restored from the array
    set_raw_state = 3,    // the same with the array as the raw state the host's conversion answers
    command_at_prompt = 4 // the call made in the middle of a traced step of the block, at one of
                          // its debugger events (as from the debugger's prompt)
};
inline constexpr int kModes = 5;
inline constexpr int kMaxArguments = 7;
inline constexpr int kMaxResults = 2;
inline constexpr int kMaxEvent = 1024;
std::vector<uint8_t> encode_call(CallMode mode, int model, int chart_index, int nlhs,
                                 const std::vector<const mxArray*>& args, int event = 0);

}  // namespace hpfuzz
