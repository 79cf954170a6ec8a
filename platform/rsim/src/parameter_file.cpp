// Parameter MAT-files: a structure with the model's check sum and one element per
// parameter section (real, uint32, boolean, ...), each with its values.
#include <cstring>
#include <string>
#include <vector>

#include "mat_util.h"
#include "rsim/rsim.h"

namespace {

namespace m = rsim::mat;

// How a data type of the data map appears in a parameter file.
struct TypeForm {
  const char* name;  // dataTypeName
  matio_classes cls;
  bool logical;
};

const TypeForm* type_form(int32_t dataType) {
  static const TypeForm forms[] = {
      {"double", MAT_C_DOUBLE, false}, {"single", MAT_C_SINGLE, false}, {"int8", MAT_C_INT8, false},
      {"uint8", MAT_C_UINT8, false},   {"int16", MAT_C_INT16, false},   {"uint16", MAT_C_UINT16, false},
      {"int32", MAT_C_INT32, false},   {"uint32", MAT_C_UINT32, false}, {"boolean", MAT_C_UINT8, true},
  };
  if (dataType < 0 || dataType >= static_cast<int32_t>(sizeof forms / sizeof forms[0])) return nullptr;
  return &forms[dataType];
}

matio_types matio_type(matio_classes cls) {
  switch (cls) {
    case MAT_C_DOUBLE: return MAT_T_DOUBLE;
    case MAT_C_SINGLE: return MAT_T_SINGLE;
    case MAT_C_INT8: return MAT_T_INT8;
    case MAT_C_UINT8: return MAT_T_UINT8;
    case MAT_C_INT16: return MAT_T_INT16;
    case MAT_C_UINT16: return MAT_T_UINT16;
    case MAT_C_INT32: return MAT_T_INT32;
    case MAT_C_UINT32: return MAT_T_UINT32;
    default: return MAT_T_UNKNOWN;
  }
}

std::string describe(const matvar_t* v) { return std::string(m::class_name(v)) + " " + m::dims_text(v); }

// One section as staged from the file, applied only when the whole file checked out.
struct StagedSection {
  void* address;
  std::vector<unsigned char> bytes;
};

std::string read_section(const matvar_t* params, size_t k, const SimDataSection& sec, int32_t typeSize,
                         StagedSection& staged) {
  const std::string where = "parameters(" + std::to_string(k + 1) + ")";
  const TypeForm* form = type_form(sec.dataType);
  if (form == nullptr) return where + ": the model's section has a type that files cannot hold";
  auto field = [&](const char* name) { return Mat_VarGetStructFieldByName(const_cast<matvar_t*>(params), name, k); };

  const matvar_t* typeId = field("dataTypeId");
  double id = 0;
  if (typeId == nullptr) return where + " has no field 'dataTypeId'";
  if (!m::read_real_scalar(typeId, id)) return where + ".dataTypeId must be a real scalar, not " + describe(typeId);
  if (id != sec.dataType)
    return where + ".dataTypeId is " + std::to_string(id) + ", but section " + std::to_string(k + 1) +
           " of the model holds type " + std::to_string(sec.dataType) + " (" + form->name + ")";

  const matvar_t* typeName = field("dataTypeName");
  std::string name;
  if (typeName == nullptr) return where + " has no field 'dataTypeName'";
  if (!m::read_char(typeName, name)) return where + ".dataTypeName must be text, not " + describe(typeName);
  if (name != form->name) return where + ".dataTypeName is '" + name + "', expected '" + form->name + "'";

  const matvar_t* cplx = field("complex");
  double c = 0;
  if (cplx == nullptr) return where + " has no field 'complex'";
  if (!m::read_real_scalar(cplx, c)) return where + ".complex must be a real scalar, not " + describe(cplx);
  if ((c != 0) != (sec.complex != 0)) return where + ".complex does not match the model (" +
                                             std::string(sec.complex ? "complex" : "real") + " values)";

  const matvar_t* trans = field("dtTransIdx");
  double ti = 0;
  if (trans == nullptr) return where + " has no field 'dtTransIdx'";
  if (!m::read_real_scalar(trans, ti)) return where + ".dtTransIdx must be a real scalar, not " + describe(trans);
  if (ti != static_cast<double>(k))
    return where + ".dtTransIdx is " + std::to_string(ti) + ", expected " + std::to_string(k);

  const matvar_t* values = field("values");
  if (values == nullptr) return where + " has no field 'values'";
  // A boolean section also takes a uint8 row of 0 and 1 (what logical values become when a
  // file passes through readers that do not keep the logical flag).
  const bool classOk = form->logical ? values->class_type == MAT_C_UINT8
                                     : values->class_type == form->cls && values->isLogical == 0;
  if (!classOk || values->isComplex)
    return where + ".values must be of class " + (form->logical ? std::string("logical") : std::string(form->name)) +
           ", not " + describe(values);
  const size_t n = m::numel(values);
  if (!m::is_vector(values) || n != static_cast<size_t>(sec.count))
    return where + ".values must be a row of " + std::to_string(sec.count) + " values, not " + m::dims_text(values);
  const size_t bytes = n * static_cast<size_t>(typeSize);
  if (n > 0 && (values->data == nullptr || values->nbytes < bytes || values->data_type != matio_type(form->cls)))
    return where + ".values could not be read";
  staged.address = sec.address;
  staged.bytes.assign(bytes, 0);
  if (n > 0) std::memcpy(staged.bytes.data(), values->data, bytes);
  if (form->logical)
    for (unsigned char b : staged.bytes)
      if (b > 1) return where + ".values must hold 0 or 1 (false or true)";
  return {};
}

}  // namespace

std::string rsim_load_parameters(SimRecord* S, const std::string& file) {
  m::File mat(Mat_Open(file.c_str(), MAT_ACC_RDONLY));
  if (!mat) return "could not open '" + file + "' as a MAT-file";
  m::Var var(Mat_VarReadNext(mat.get()));
  if (!var) return "'" + file + "' holds no variable";
  const std::string vname = var->name != nullptr ? var->name : "";
  if (var->class_type != MAT_C_STRUCT || m::numel(var.get()) != 1)
    return "'" + vname + "' must be a 1x1 structure, not " + describe(var.get());

  const matvar_t* cs = Mat_VarGetStructFieldByName(var.get(), "modelChecksum", 0);
  if (cs == nullptr) return "'" + vname + "' has no field 'modelChecksum'";
  std::vector<double> words;
  if (!m::read_doubles(cs, words) || words.size() != 4 || !m::is_vector(cs))
    return "modelChecksum must be a 1x4 double row, not " + describe(cs);
  for (int i = 0; i < 4; ++i)
    if (words[i] != static_cast<double>(S->checksum[i]))
      return "model checksum mismatch - incorrect parameter data specified";

  const SimDataMap* map = S->mdlInfo->dataMap;
  const matvar_t* params = Mat_VarGetStructFieldByName(var.get(), "parameters", 0);
  if (params == nullptr) return "'" + vname + "' has no field 'parameters'";
  const size_t sections = static_cast<size_t>(map->numParamSections);
  if (params->class_type != MAT_C_STRUCT || !m::is_vector(params) || m::numel(params) != sections)
    return "'parameters' must be a 1x" + std::to_string(sections) +
           " structure array (one element per parameter section), not " + describe(params);

  std::vector<StagedSection> staged(sections);
  for (size_t k = 0; k < sections; ++k) {
    const SimDataSection& sec = map->paramSections[k];
    const std::string err = read_section(params, k, sec, map->dataTypeSizes[sec.dataType], staged[k]);
    if (!err.empty()) return err;
  }
  for (const StagedSection& s : staged)
    if (!s.bytes.empty()) std::memcpy(s.address, s.bytes.data(), s.bytes.size());
  return {};
}

std::string rsim_write_parameters(const SimRecord* S, const std::string& file) {
  const SimDataMap* map = S->mdlInfo->dataMap;
  const size_t sections = static_cast<size_t>(map->numParamSections);
  m::Var top = m::make_struct("rtP", 1, 1, {"modelChecksum", "parameters"});
  double words[4];
  for (int i = 0; i < 4; ++i) words[i] = S->checksum[i];
  m::set_field(top.get(), "modelChecksum", 0, m::make_double(nullptr, 1, 4, words));
  m::Var params =
      m::make_struct(nullptr, 1, sections, {"dataTypeName", "dataTypeId", "complex", "dtTransIdx", "values"});
  for (size_t k = 0; k < sections; ++k) {
    const SimDataSection& sec = map->paramSections[k];
    const TypeForm* form = type_form(sec.dataType);
    if (form == nullptr) return "parameter section " + std::to_string(k + 1) + " has a type that files cannot hold";
    const double id = sec.dataType, cplx = sec.complex != 0, trans = static_cast<double>(k);
    m::set_field(params.get(), "dataTypeName", k, m::make_char(nullptr, form->name));
    m::set_field(params.get(), "dataTypeId", k, m::make_double(nullptr, 1, 1, &id));
    m::set_field(params.get(), "complex", k, m::make_double(nullptr, 1, 1, &cplx));
    m::set_field(params.get(), "dtTransIdx", k, m::make_double(nullptr, 1, 1, &trans));
    size_t dims[2] = {1, static_cast<size_t>(sec.count)};
    m::Var values(Mat_VarCreate(nullptr, form->cls, matio_type(form->cls), 2, dims, sec.address,
                                form->logical ? MAT_F_LOGICAL : 0));
    if (!values) return "could not build parameter section " + std::to_string(k + 1);
    m::set_field(params.get(), "values", k, std::move(values));
  }
  m::set_field(top.get(), "parameters", 0, std::move(params));

  m::File mat(Mat_CreateVer(file.c_str(), nullptr, MAT_FT_MAT5));
  if (!mat) return "could not create '" + file + "'";
  if (Mat_VarWrite(mat.get(), top.get(), MAT_COMPRESSION_NONE) != 0) return "could not write '" + file + "'";
  if (Mat_Close(mat.release()) != 0) return "could not finish '" + file + "'";
  return {};
}
