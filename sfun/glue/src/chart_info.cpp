// The chart-level answers: check sum, autoinheritance information, resolved functions.
#include "sfun/chart_info.hpp"

#include <cstring>

#include "sf_runtime.h"

namespace sfun {
namespace {

constexpr double kDoubleTypeBase = 10;  // the base-type code of a real double port

// A port entry: size [1 1], type {base 10, fixpt []}, complexity 0.
void set_port_entry(mxArray* ports, mwIndex k) {
  // mxSetField hands each new array to the struct that receives it, so nothing created here is
  // destroyed here; destroying the outermost struct frees them all.
  mxArray* size = mxCreateDoubleMatrix(1, 2, mxREAL);
  double* p = mxGetPr(size);
  p[0] = 1.0;
  p[1] = 1.0;
  mxSetField(ports, k, "size", size);

  static const char* typeFields[] = {"base", "fixpt"};
  mxArray* type = mxCreateStructMatrix(1, 1, 2, typeFields);
  mxSetField(type, 0, "base", mxCreateDoubleScalar(kDoubleTypeBase));
  mxSetField(type, 0, "fixpt", mxCreateDoubleMatrix(0, 0, mxREAL));
  mxSetField(ports, k, "type", type);

  mxSetField(ports, k, "complexity", mxCreateDoubleScalar(0));
}

// Builds a 1-by-count struct array with one entry per port. A count of 0 gives a 1-by-0 array that
// still has the three fields.
mxArray* port_entries(int count) {
  static const char* portFields[] = {"size", "type", "complexity"};
  mxArray* ports = mxCreateStructMatrix(1, static_cast<mwSize>(count), 3, portFields);
  for (int k = 0; k < count; ++k) set_port_entry(ports, static_cast<mwIndex>(k));
  return ports;
}

// The length comes from strlen, so text must not be null and its terminator is not part of the
// row: "abc" gives a 1-by-3 char array.
mxArray* text_row(const char* text) {
  const mwSize dims[2] = {1, static_cast<mwSize>(std::strlen(text))};
  return sf_mx_from_c_data("nameCaptureInfo", text, SF_CHAR, 0, 0, 0, 2, dims);
}

mxArray* time_word(uint32_t word) { return sf_mx_from_c_data("nameCaptureInfo", &word, SF_UINT32, 0, 0, 0, 0, nullptr); }

}  // namespace

// Writes in place and allocates nothing, so *slot must already be a real double array of at least
// four elements. A double holds every 32-bit word exactly.
void write_checksum(const Checksum& words, mxArray** slot) {
  double* p = mxGetPr(*slot);
  for (int k = 0; k < 4; ++k) p[k] = static_cast<double>(words[k]);
}

// For a number that is not one of the plug-in's charts the slot stays untouched and the result is
// false, so the caller must supply its own answer.
bool write_plugin_chart_checksum(int number, mxArray** slot) {
  const ChartInfo* chart = find_chart(sfun_plugin_info.charts, sfun_plugin_info.chartCount, number);
  if (!chart) return false;
  chart->getCheckSum(slot);
  return true;
}

// The checksum field holds the same text that the get_autoinheritance_info command compares with
// its argument before asking for this struct. The caller owns the result.
mxArray* autoinheritance_info(const ChartInfo& chart) {
  static const char* fields[] = {"checksum", "inputs", "parameters", "outputs", "locals"};
  mxArray* info = mxCreateStructMatrix(1, 1, 5, fields);
  mxSetField(info, 0, "checksum", mxCreateString(chart.identity->autoinheritanceChecksum));
  mxSetField(info, 0, "inputs", port_entries(chart.inputs));
  mxSetField(info, 0, "parameters", mxCreateDoubleMatrix(0, 0, mxREAL));
  mxSetField(info, 0, "outputs", port_entries(chart.outputs));
  mxSetField(info, 0, "locals", mxCreateDoubleMatrix(0, 0, mxREAL));
  return info;
}

// Returns a new column struct array with one element per resolved function, owned by the caller;
// the command handler duplicates it for its answer and then destroys it.
mxArray* resolved_functions_info(const ChartInfo& chart) {
  static const char* fields[] = {"context",   "name",       "dominantType", "resolved",
                                 "fileTimeLo", "fileTimeHi", "mFileTimeLo",  "mFileTimeHi"};
  const ChartIdentity& id = *chart.identity;
  mxArray* info = mxCreateStructMatrix(static_cast<mwSize>(id.resolvedCount), 1, 8, fields);
  for (int i = 0; i < id.resolvedCount; ++i) {
    // Row numbers are one-based: 1 selects kResolvedFunctionRows[0], and a 0 in the list would
    // read before the table.
    const ResolvedFunction& f = kResolvedFunctionRows[id.resolvedRows[i] - 1];
    const auto e = static_cast<mwIndex>(i);
    mxSetField(info, e, "context", text_row(f.context));
    mxSetField(info, e, "name", text_row(f.name));
    mxSetField(info, e, "dominantType", text_row(f.dominantType));
    mxSetField(info, e, "resolved", text_row(f.file->path));
    mxSetField(info, e, "fileTimeLo", time_word(f.file->fileTimeLo));
    // The tables supply only the low words of the two file times, so both high words are written
    // as zero.
    mxSetField(info, e, "fileTimeHi", time_word(0));
    mxSetField(info, e, "mFileTimeLo", time_word(f.file->mFileTimeLo));
    mxSetField(info, e, "mFileTimeHi", time_word(0));
  }
  return info;
}

}  // namespace sfun
