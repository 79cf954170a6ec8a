// Pieces shared by the runtime's own source files.
#pragma once

#include <string>
#include <vector>

#include "rsim/sim_record.h"

namespace rsim {

// Stores a runtime-made message in the record's error status; the text stays valid until
// the next call.
void set_error(SimRecord* S, const std::string& message);
// Ends the run as a model error does: "out of memory (at t = ...)". What the log set aside
// is given back first, so that the message and the results file find room.
void set_out_of_memory(SimRecord* S);
// Gives back the memory the log set aside for writing the results.
void release_log_reserve();

// The solver's stop time for the next major step (set by the timing update).
double solver_stop_time();

// Valid MATLAB variable name: a letter, then letters, digits or underscores, at most 63.
bool is_valid_variable_name(const std::string& name);

// Applies the variable-name modifier: "none" leaves the name; a modifier beginning with an
// underscore is appended, any other put in front; the result is cut to 63 characters.
std::string apply_name_modifier(const std::string& name, const std::string& modifier);

// Names replaced from a solver-options file live here (the logging part points to them).
struct NameStore {
  std::string timeSaveName;
  std::string stateSaveName;
  std::string finalStateName;
  std::string outputSaveName;
  std::string solverName;
};
NameStore& name_store();

// Output times replaced from a solver-options file.
std::vector<double>& output_times_store();

}  // namespace rsim
