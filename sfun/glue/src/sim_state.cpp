// The parts of every chart's sim-state glue that do not depend on the chart's types.
#include "sfun/sim_state.hpp"

#include "sfun/chart_glue.hpp"

namespace sfun {

namespace {

// Builds the MATLAB arrays that make up a chart's sim state and passes them to MATLAB. The raw
// state is a cell column of output values ending in the activity flag, and the info struct pairs
// the chart's checksum with descriptions of those cells. Arrays in progress sit in Held owners,
// and release() hands each one to its next owner. Failures end in a fatal error.
const char* path_of(const SimRecord* S) { return S->path ? S->path : ""; }

// The holder's array after an assign-copy of a new one (the new array is released).
Held assigned(mxArray* made) {
  mxArray* var = nullptr;
  sf_mx_assign_copy(&var, made, 0);
  return Held(var);
}

}  // namespace

SfChartInfo& sim_state_chart_info(SimRecord* S) {
  auto* ci = static_cast<SfChartInfo*>(ssGetUserData(S));
  // Either the user data or the instance inside it may be absent. The return below dereferences
  // ci, so the error call must not come back.
  if (!ci || !ci->chartInstance)
    sf_raise_fatal_error("Stateflow Internal Error: \nSim state requested from block '%s', which has no chart instance.\n",
                         path_of(S));
  return *ci;
}

mxArray* duplicate(const mxArray* a) {
  mxArray* copy = a ? mxDuplicateArray(a) : nullptr;
  if (!copy) sf_raise_fatal_error("Stateflow Internal Error: \nOut of memory copying a sim state.\n");
  return copy;
}

mxArray* call_sim_context(SimRecord* S, const char* command, Held state, Held info) {
  mxArray* args[4] = {mxCreateString(command), mxCreateDoubleScalar(ssQueryBlockHandle(S)), state.release(),
                      info.release()};
  mxArray* result = nullptr;
  // If one of the four arguments is null the call is skipped and status 1 stands in for its
  // result, so both failures share one error path. The arguments are released either way.
  const bool made = args[0] && args[1] && args[2] && args[3];
  const int status = made ? sf_matlab_call_trapped(1, &result, 4, args, "sfprivate") : 1;
  for (mxArray*& a : args) sf_mx_release(&a);
  if (status != 0 || !result) {
    sf_mx_release(&result);
    sf_raise_fatal_error("Stateflow Internal Error: \nError calling '%s'.\n", command);
  }
  return result;
}

mxArray* raw_sim_state(SimRecord* S, const SimStateTable& t, int outputs, uint8_t isActive) {
  const int last = t.cellCount - 1;
  const Ports ports = fetch_ports(S, 0, outputs);
  Held raw = assigned(sf_mx_create_cell_column(static_cast<unsigned int>(t.cellCount)));
  for (int i = 0; i < last; ++i) {
    // The cell index and the port number differ: for cells listed as HP 1, Pcond 3, h3 2, cells 0,
    // 1 and 2 read ports 1, 3 and 2. The outputs argument must therefore cover the highest port
    // listed.
    const double value = *ports.out[t.outputs[i].port];
    Held cell = assigned(sf_mx_from_c_data("y", &value, SF_DOUBLE, 0, 0, 0, 0, nullptr));
    sf_mx_set_cell(raw.get(), static_cast<unsigned int>(i), cell.release());
  }
  Held flag = assigned(sf_mx_from_c_data("y", &isActive, SF_UINT8, 0, 0, 0, 0, nullptr));
  sf_mx_set_cell(raw.get(), static_cast<unsigned int>(last), flag.release());
  return raw.release();
}

mxArray* sim_state_info(const SimStateTable& t, void (*getCheckSum)(mxArray** slot)) {
  static const char* fields[] = {"chartChecksum", "varInfo"};
  Held info(mxCreateStructMatrix(1, 1, 2, fields));
  if (!info) sf_raise_fatal_error("Stateflow Internal Error: \nOut of memory creating sim_state_info.\n");
  const char* texts[1] = {t.encodedVarInfo};
  Held varInfo(sf_matlab_decode_struct_array(texts, static_cast<unsigned int>(t.cellCount), 10));
  mxArray* checksum = mxCreateDoubleMatrix(1, 4, mxREAL);
  if (!checksum) sf_raise_fatal_error("Stateflow Internal Error: \nOut of memory creating sim_state_info.\n");
  // Owns the matrix only while getCheckSum runs. Ownership is dropped before mxSetField, which
  // makes the struct the owner without copying; keeping both owners would free the matrix twice.
  Held held_checksum(checksum);
  getCheckSum(&checksum);
  held_checksum.release();
  mxSetField(info.get(), 0, "chartChecksum", checksum);
  mxSetField(info.get(), 0, "varInfo", varInfo.release());
  return info.release();
}

void import_value(mxArray* a, const sf_message_id& id, int type, void* dest) {
  sf_mx_to_c_data(&id, a, dest, 1, type, 0, 0, 0, 0, nullptr);
}

}  // namespace sfun
