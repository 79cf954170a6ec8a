// Parameter MAT-files: a structure with the model's check sum and one element per
// parameter section (real, uint32, boolean, ...), each with its values.
#include <cstring>
#include <string>
#include <vector>

#include "mat_util.h"
#include "matfile/matfile.h"
#include "rsim/rsim.h"

namespace {

namespace m = rsim::mat;
using matfile::Array;
using matfile::Class;

// How a data type of the data map appears in a parameter file.
struct TypeForm {
  const char* name;  // dataTypeName
  Class cls;
  bool logical;
};

// The data type number is the index into this table, so the order of the rows is part of the file
// format: 0 is double and 8 is boolean, which is stored as uint8 with the logical flag. A number
// outside 0 to 8 gives null, which both the loader and the writer turn into an error.
const TypeForm* type_form(int32_t dataType) {
  static const TypeForm forms[] = {
      {"double", Class::Double, false}, {"single", Class::Single, false}, {"int8", Class::Int8, false},
      {"uint8", Class::UInt8, false},   {"int16", Class::Int16, false},   {"uint16", Class::UInt16, false},
      {"int32", Class::Int32, false},   {"uint32", Class::UInt32, false}, {"boolean", Class::UInt8, true},
  };
  if (dataType < 0 || dataType >= static_cast<int32_t>(sizeof forms / sizeof forms[0])) return nullptr;
  return &forms[dataType];
}

// One section as staged from the file, applied only when the whole file checked out.
struct StagedSection {
  // Destination in the model's memory; nothing is written there while the sections are still being
  // checked.
  void* address;
  std::vector<unsigned char> bytes;
};

// Compares element k of the file with section k of the model, field by field, and returns the
// first mismatch as text, or an empty string. k counts from 0, while messages count from 1 as
// MATLAB does, so k = 0 is reported as parameters(1). On an error the contents of `staged` mean
// nothing, and the caller drops them.
std::string read_section(const Array& params, size_t k, const SimDataSection& sec, int32_t typeSize,
                         StagedSection& staged) {
  const std::string where = "parameters(" + std::to_string(k + 1) + ")";
  const TypeForm* form = type_form(sec.dataType);
  if (form == nullptr) return where + ": the model's section has a type that files cannot hold";
  auto field = [&](const char* name) { return params.field(name, k); };

  const Array* typeId = field("dataTypeId");
  double id = 0;
  if (typeId == nullptr) return where + " has no field 'dataTypeId'";
  if (!m::read_real_scalar(*typeId, id)) return where + ".dataTypeId must be a real scalar, not " + typeId->describe();
  // Compared as doubles without rounding, so an id of 3.5 does not pass for type 3.
  if (id != sec.dataType)
    return where + ".dataTypeId is " + std::to_string(id) + ", but section " + std::to_string(k + 1) +
           " of the model holds type " + std::to_string(sec.dataType) + " (" + form->name + ")";

  const Array* typeName = field("dataTypeName");
  std::string name;
  if (typeName == nullptr) return where + " has no field 'dataTypeName'";
  if (m::read_text(*typeName, name) != m::Text::ok)
    return where + ".dataTypeName must be ASCII text, not " + typeName->describe();
  // Name and id must agree: a section of type 0 needs the name 'double' as well as the id 0.
  if (name != form->name)
    return where + ".dataTypeName is '" + matfile::shown_name(name) + "', expected '" + form->name + "'";

  const Array* cplx = field("complex");
  double c = 0;
  if (cplx == nullptr) return where + " has no field 'complex'";
  if (!m::read_real_scalar(*cplx, c)) return where + ".complex must be a real scalar, not " + cplx->describe();
  // Both sides are reduced to zero or nonzero first, so a flag stored as 1 matches whatever
  // nonzero value the model uses.
  if ((c != 0) != (sec.complex != 0)) return where + ".complex does not match the model (" +
                                             std::string(sec.complex ? "complex" : "real") + " values)";

  const Array* trans = field("dtTransIdx");
  double ti = 0;
  if (trans == nullptr) return where + " has no field 'dtTransIdx'";
  if (!m::read_real_scalar(*trans, ti)) return where + ".dtTransIdx must be a real scalar, not " + trans->describe();
  // This index counts from 0, unlike the element number in the message: parameters(1) must hold 0.
  if (ti != static_cast<double>(k))
    return where + ".dtTransIdx is " + std::to_string(ti) + ", expected " + std::to_string(k);

  const Array* values = field("values");
  if (values == nullptr) return where + " has no field 'values'";
  // A boolean section also takes a uint8 row of 0 and 1 (what logical values become when a
  // file passes through readers that do not keep the logical flag).
  const bool classOk = form->logical ? values->cls == Class::UInt8 : values->cls == form->cls && !values->logical;
  if (!classOk || values->complex)
    return where + ".values must be of class " + (form->logical ? std::string("logical") : std::string(form->name)) +
           ", not " + values->describe();
  const size_t n = values->numel();
  if (!values->is_vector() || n != static_cast<size_t>(sec.count))
    return where + ".values must be a row of " + std::to_string(sec.count) + " values, not " + values->dims_text();
  // The later copy takes its length from the staged bytes, so this equality keeps it within the
  // section: 3 values of 8 bytes must come as exactly 24 bytes.
  const size_t bytes = n * static_cast<size_t>(typeSize);
  if (values->data.size() != bytes) return where + ".values could not be read";
  staged.address = sec.address;
  staged.bytes = values->data;
  // The bytes go into the model's boolean storage unchanged, so a 2 in a plain uint8 row has to be
  // refused here.
  if (form->logical)
    for (unsigned char b : staged.bytes)
      if (b > 1) return where + ".values must hold 0 or 1 (false or true)";
  return {};
}

}  // namespace

// Works in two passes: every section is checked and staged, then all are copied. An error in the
// last section therefore leaves the model's parameters as they were. Returns an empty string on
// success.
std::string rsim_load_parameters(SimRecord* S, const std::string& file) {
  Array var;
  const matfile::Status status = matfile::read_variable(file, "", var);
  if (!status.ok()) return m::file_error(file, status);
  // The file's first variable is the one read (of several of its name, the last).
  const std::string vname =
      "the file's first variable, '" + matfile::shown_name(var.name) + "', is read as the parameters and";
  if (var.cls != Class::Struct || var.numel() != 1) return vname + " must be a 1x1 structure, not " + var.describe();

  const Array* cs = var.field("modelChecksum");
  if (cs == nullptr) return vname + " has no field 'modelChecksum'";
  std::vector<double> words;
  // A double holds every 32-bit unsigned value exactly, so the checksum words can be compared with
  // plain inequality and no tolerance.
  if (!m::read_doubles(*cs, words) || words.size() != 4 || !cs->is_vector())
    return "modelChecksum must be a 1x4 double row, not " + cs->describe();
  for (int i = 0; i < 4; ++i)
    if (words[i] != static_cast<double>(S->checksum[i]))
      return "model checksum mismatch - incorrect parameter data specified";

  const SimDataMap* map = S->mdlInfo->dataMap;
  const Array* params = var.field("parameters");
  if (params == nullptr) return vname + " has no field 'parameters'";
  const size_t sections = static_cast<size_t>(map->numParamSections);
  // Sections are matched by position, so the number of elements has to agree before the loop may
  // index them.
  if (params->cls != Class::Struct || !params->is_vector() || params->numel() != sections)
    return "'parameters' must be a 1x" + std::to_string(sections) +
           " structure array (one element per parameter section), not " + params->describe();

  std::vector<StagedSection> staged(sections);
  for (size_t k = 0; k < sections; ++k) {
    const SimDataSection& sec = map->paramSections[k];
    const std::string err = read_section(*params, k, sec, map->dataTypeSizes[sec.dataType], staged[k]);
    if (!err.empty()) return err;
  }
  // No check can fail from here on. Empty sections are skipped because memcpy needs valid pointers
  // even for zero bytes.
  for (const StagedSection& s : staged)
    if (!s.bytes.empty()) std::memcpy(s.address, s.bytes.data(), s.bytes.size());
  return {};
}

// Builds the structure that rsim_load_parameters checks, so field names, number classes and index
// bases here must change together with read_section. `warning` may be null; it is set only once
// the file write was attempted, so an unsupported section type returns before touching it.
std::string rsim_write_parameters(const SimRecord* S, const std::string& file, std::string* warning) {
  const SimDataMap* map = S->mdlInfo->dataMap;
  const size_t sections = static_cast<size_t>(map->numParamSections);
  Array top = matfile::make_struct({1, 1}, {"modelChecksum", "parameters"});
  // The loader takes the first variable of the file whatever its name, so it does not depend on
  // this one.
  top.name = "rtP";
  double words[4];
  for (int i = 0; i < 4; ++i) words[i] = S->checksum[i];
  matfile::set_field(top, "modelChecksum", 0, matfile::make_double(1, 4, words));
  Array params =
      matfile::make_struct({1, sections}, {"dataTypeName", "dataTypeId", "complex", "dtTransIdx", "values"});
  for (size_t k = 0; k < sections; ++k) {
    const SimDataSection& sec = map->paramSections[k];
    const TypeForm* form = type_form(sec.dataType);
    if (form == nullptr) return "parameter section " + std::to_string(k + 1) + " has a type that files cannot hold";
    // Held in named variables because make_double takes the address of its values.
    const double id = sec.dataType, cplx = sec.complex != 0, trans = static_cast<double>(k);
    matfile::set_field(params, "dataTypeName", k, matfile::make_char(form->name));
    matfile::set_field(params, "dataTypeId", k, matfile::make_double(1, 1, &id));
    matfile::set_field(params, "complex", k, matfile::make_double(1, 1, &cplx));
    matfile::set_field(params, "dtTransIdx", k, matfile::make_double(1, 1, &trans));
    // Takes the values now in the model's memory, so anything loaded from a parameter file
    // beforehand is written out too.
    Array values = matfile::make_numeric(form->cls, {1, static_cast<size_t>(sec.count)}, sec.address);
    // The class alone cannot tell boolean from uint8, as both are UInt8; this flag makes the
    // difference.
    values.logical = form->logical;
    matfile::set_field(params, "values", k, std::move(values));
  }
  matfile::set_field(top, "parameters", 0, std::move(params));

  const Array* vars[] = {&top};
  const matfile::Written written = matfile::write_file(file, vars);
  // Both texts come from the same result: a warning belongs to a file that was written, an error
  // to one that was not.
  if (warning != nullptr) *warning = m::write_warning(file, written, "parameter file");
  return m::write_error(file, written, "the parameters are");
}
