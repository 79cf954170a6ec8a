// Command line of the program runtime.
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

#include "rsim/rsim.h"

namespace {

// A plain decimal number: [+-] digits [. digits] [e [+-] digits], nothing before or after.
bool is_decimal_number(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  // Counts digits on both sides of the point together, so "5." and ".5" pass while "." and "+"
  // fail.
  size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    // An exponent mark needs digits of its own: "1e-3" passes, "1e" and "1e+" do not.
    size_t expDigits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++expDigits;
    if (expDigits == 0) return false;
  }
  // Anything left over rejects the text: for "10s" the scan stops at i = 2 with size 3.
  return i == s.size();
}

// Reads a time value; "inf" (any case, with an optional +) only when allowInf.
bool parse_time(std::string_view s, bool allowInf, double& out) {
  std::string lower;
  // Lower-cases ASCII letters by hand, so the result does not depend on the locale.
  for (char c : s) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (allowInf && (lower == "inf" || lower == "+inf")) {
    out = INFINITY;
    return true;
  }
  // This check comes before strtod because strtod alone would also take leading blanks,
  // hexadecimal, "nan" and "infinity". It also turns away "-inf", and "inf" when allowInf is
  // false.
  if (!is_decimal_number(s)) return false;
  // strtod needs a terminating null, which a string_view does not promise.
  const std::string copy(s);
  char* end = nullptr;
  const double v = std::strtod(copy.c_str(), &end);
  // A value too large for a double, such as "1e999", comes back from strtod as infinity and is
  // refused here; out then keeps its old value.
  if (end != copy.c_str() + copy.size() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

}  // namespace

std::string sim_usage(const char* program) {
  std::string p = program != nullptr ? program : "Marovin";
  return "Usage: " + p +
         " [options]\n"
         "  -p FILE          read the parameter vector from the MAT-file FILE\n"
         "  -S FILE          read solver options (structure slvrOpts) from the MAT-file FILE\n"
         "  -o FILE          write the results to FILE (default Marovin.mat in the current folder)\n"
         "  -tf T            stop time in seconds (inf: run until stopped)\n"
         "  -s T             the same as -tf (obsolete spelling)\n"
         "  -L SECONDS       end the run with an error after SECONDS of wall-clock time\n"
         "  --get-checksum   print the model check sum and exit\n"
         "  --write-params FILE  write the parameter vector in force to FILE and exit\n"
         "  -h               print this help and exit\n";
}

std::string sim_parse_arguments(int argc, char** argv, RsimArguments& args) {
  // Clears results of an earlier call. After an error, args may still hold the options read before
  // the faulty one.
  args = RsimArguments{};
  if (argc >= 2 && std::string_view(argv[1]) == "--get-checksum") {
    if (argc > 2) return "--get-checksum takes no other arguments";
    args.getChecksum = true;
    return {};
  }
  // One flag per setting, not per spelling: -tf and -s share seenT, so "-tf 5 -s 6" is refused.
  bool seenP = false, seenS = false, seenO = false, seenT = false, seenL = false, seenW = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view opt(argv[i]);
    // Takes the next argument as it stands, even with a leading dash, so "-tf -5" reads as -5.
    // Advancing i keeps the loop from treating the value as an option.
    auto value = [&](std::string_view what, std::string& out) -> std::string {
      if (i + 1 >= argc) return "option " + std::string(opt) + " needs " + std::string(what);
      out = argv[++i];
      if (out.empty()) return "option " + std::string(opt) + " needs " + std::string(what);
      return {};
    };
    auto once = [&](bool& seen) -> std::string {
      if (seen) return "option " + std::string(opt) + " given more than once";
      seen = true;
      return {};
    };
    std::string err;
    std::string text;
    // Parsing goes on after help, so a bad option later on the line still gives an error.
    if (opt == "-h" || opt == "--help") {
      args.help = true;
    } else if (opt == "-p") {
      // The repeat test runs first and short-circuits, so a second -p leaves the first file name
      // untouched.
      if (!(err = once(seenP)).empty() || !(err = value("a file name", args.paramFile)).empty()) return err;
    } else if (opt == "-S") {
      if (!(err = once(seenS)).empty() || !(err = value("a file name", args.solverOptionsFile)).empty()) return err;
    } else if (opt == "-o") {
      if (!(err = once(seenO)).empty() || !(err = value("a file name", args.outputFile)).empty()) return err;
    } else if (opt == "--write-params") {
      if (!(err = once(seenW)).empty() || !(err = value("a file name", args.writeParamsFile)).empty()) return err;
    } else if (opt == "-tf" || opt == "-s") {
      if (!(err = once(seenT)).empty() || !(err = value("a stop time", text)).empty()) return err;
      if (!parse_time(text, true, args.stopTime))
        return "invalid stop time '" + text + "' for " + std::string(opt) + " (a number or inf)";
      // Tells an explicit "-tf 0" from the default stopTime of 0.
      args.haveStopTime = true;
    } else if (opt == "-L") {
      if (!(err = once(seenL)).empty() || !(err = value("a time limit", text)).empty()) return err;
      // Zero and negatives are refused because the engine applies a limit only when it is above 0.
      if (!parse_time(text, false, args.timeLimit) || !(args.timeLimit > 0.0))
        return "invalid time limit '" + text + "' for -L (a number of seconds above 0)";
    } else if (opt == "--get-checksum") {
      return "--get-checksum must be the only argument";
    } else if (!opt.empty() && opt[0] == '-') {
      // The emptiness test guards opt[0]; an empty argument ends up as an unexpected one.
      return "unknown option '" + std::string(opt) + "'";
    } else {
      return "unexpected argument '" + std::string(opt) + "'";
    }
  }
  return {};
}
