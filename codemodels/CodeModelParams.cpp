// Setting and asking code-model parameters: model parameters in the model's
// records, instance variables ("$multiplier" among them) in the instance's,
// port outputs by identifier, and the defaults of parameters not given.
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <strings.h>

#include "codemodels/CodeModelDescriptor.h"
#include "codemodels/CodeModelOperations.h"
#include "kernel/Circuit.h"
#include "kernel/CktErrorList.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/DeviceDatabaseInterface.h"

namespace {

// Stores parameter values in the model and instance records and reads them back, with the
// identifier choosing the target. Model parameters count from 0, instance variables follow from
// numParam on, and port outputs start at this constant. The setters write the field that fits the
// kind of value and clear calledOnce, so the next load tells the model function that its
// parameters may have changed. The ask functions share one routine that answers by the table type.
// Model parameters still marked null are completed by the defaults step, which needs the instances
// with their connections already sized.
constexpr int kPortOutputIds = 100000;

const CML_SPICEdev& deviceOf(Circuit* circuit, int type) {
  return *codeModelOf(circuit->deviceDatabase->device(type));
}

// The copy comes from malloc and belongs to the value record that receives it, so it must be
// released with std::free. A null text becomes an empty string.
char* copyText(const char* text) { return strdup(text ? text : ""); }

// A string value as the model sees it: the double quotes a netlist may put
// around it (input_file="vec.txt", family="HC") are not part of it.
std::string unquoted(const char* text) {
  const std::string_view value = text ? text : "";
  // The length test keeps a lone quote character from counting as both ends. Just one pair is
  // removed, and a text with a quote on one side only stays as it is.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
    return std::string(value.substr(1, value.size() - 2));
  return std::string(value);
}

// The temporary string lives until the end of the full expression, long enough for copyText to
// duplicate it.
char* copyUnquoted(const char* text) { return copyText(unquoted(text).c_str()); }

// The element count a vector value gives; 0 for scalars.
int vectorLength(const IFparamValue& value) {
  switch (value.kind) {
  case IF_VALUE_REALVEC:
    return static_cast<int>(value.realVector.size());
  case IF_VALUE_COMPLEXVEC:
    return static_cast<int>(value.complexVector.size());
  case IF_VALUE_STRINGVEC:
    return static_cast<int>(value.stringVector.size());
  default:
    return 0;
  }
}

bool isVectorKind(int kind) {
  return kind == IF_VALUE_REALVEC || kind == IF_VALUE_COMPLEXVEC || kind == IF_VALUE_STRINGVEC;
}

// Answers elements of a value record by its table type; 7 for a type not answered.
int answer(const IFparamInfo& info, const std::vector<MIFvalue>& element, int size, IFparamValue* out,
           const double* multiplier) {
  if (info.isVector()) {
    if (!info.isRealVector())
      return E_BADPARM;
    // An empty vector is no error: the call succeeds and leaves the answer record as it was.
    if (size > 0 && !element.empty()) {
      RefArray<double> values(static_cast<std::size_t>(size));
      for (int i = 0; i < size; ++i)
        values[static_cast<std::size_t>(i)] = element[static_cast<std::size_t>(i)].realValue;
      out->setRealVector(values);
    }
    return OK;
  }
  const int type = info.valueType();
  if (element.empty() && !multiplier)
    return E_BADPARM;
  if (type == IF_FLAG || type == IF_INTEGER) {
    out->setInteger(element[0].intValue);
  } else if (info.isReal()) {
    // The multiplier is kept in a field of the instance and not in the element list, so its
    // pointer takes precedence over element[0].
    out->setReal(multiplier ? *multiplier : element[0].realValue);
  } else if (type == IF_STRING) {
    out->setString(element[0].stringValue ? element[0].stringValue : "");
  } else if (type == 8) {
    out->setComplex(element[0].complexValue.real, element[0].complexValue.imag);
  } else {
    return E_BADPARM;
  }
  return OK;
}

double outputAsDouble(const MIFport& port) {
  // cmSetOutput records in which precision the output was written, and only that member may be
  // read. A port whose code is none of the three answers 0.
  switch (port.outputPrecision) {
  case 1:
    return port.output.d;
  case 2:
    return static_cast<double>(port.output.e);
  case 3:
    return static_cast<double>(port.output.q);
  default:
    return 0.0;
  }
}

// A model parameter affects all instances of the model, so each of them must see its next call
// with paramsUnchanged false.
void clearCalledOnce(DEVmodel* model) {
  for (DEVinstance* instance = model->instances; instance; instance = instance->next)
    mifInstance(instance)->calledOnce = false;
}

} // namespace

int MIFparam(Circuit* circuit, int id, IFparamValue* value, DEVinstance* devInstance, IFparamValue*) {
  MIFinstance* instance = mifInstance(devInstance);
  const CML_SPICEdev& d = deviceOf(circuit, instance->model->type);
  // With five model parameters, identifier 7 is instance variable 2. An identifier below numParam
  // gives a negative index and is refused.
  const int index = id - d.numParam;
  if (index < 0 || index >= static_cast<int>(instance->instVar.size()))
    return E_BADPARM;
  instance->calledOnce = false;
  MIFinstVarData& var = *instance->instVar[static_cast<std::size_t>(index)];
  var.given = 1;
  if (isVectorKind(value->kind)) {
    const int n = vectorLength(*value);
    // The old elements are replaced as a whole, so a vector of two values set after one of three
    // leaves no third element behind.
    var.element.assign(static_cast<std::size_t>(n), MIFvalue{});
    var.size = n;
    if (value->kind == IF_VALUE_REALVEC)
      for (int i = 0; i < n; ++i)
        var.element[static_cast<std::size_t>(i)].realValue = value->realVector[static_cast<std::size_t>(i)];
    return OK;
  }
  // Array variables are created without elements, so a scalar given to one needs its first slot
  // made here.
  if (var.element.empty())
    var.element.resize(1, MIFvalue{});
  MIFvalue& e = var.element[0];
  switch (value->kind) {
  case IF_VALUE_INTEGER:
    e.intValue = value->payload.integer;
    return OK;
  case IF_VALUE_REAL:
    // This value goes to the instance field by which the load scales its stamps; the name is
    // compared without regard to case.
    if (strcasecmp(d.instVar[index].name, "$multiplier") == 0) {
      instance->multiplier = value->payload.real;
      instance->multiplierGiven = 1;
    } else {
      e.realValue = value->payload.real;
    }
    return OK;
  case IF_VALUE_STRING:
    // std::free ignores null, so a slot that holds no text yet needs no test.
    std::free(e.stringValue);
    e.stringValue = copyUnquoted(value->payload.text);
    return OK;
  case IF_VALUE_COMPLEX: {
    const std::complex<double> c = value->complexValue();
    e.complexValue = {c.real(), c.imag()};
    return OK;
  }
  default:
    return E_BADPARM;
  }
}

int MIFmParam(Circuit* circuit, int id, IFparamValue* value, DEVmodel* devModel, IFparamValue* select) {
  MIFmodel* model = mifModel(devModel);
  const CML_SPICEdev& d = deviceOf(circuit, model->type);
  if (id < 0 || id >= static_cast<int>(model->param.size()))
    return E_BADPARM;
  clearCalledOnce(model);
  MIFparamData& param = *model->param[static_cast<std::size_t>(id)];
  // Marks the parameter as given, which makes MIFfillDefaults pass over it.
  param.isNull = 0;
  // A selector that is an integer names one element of an array parameter; -1 stands for the whole
  // parameter.
  const int elementIndex = select && select->kind == IF_VALUE_INTEGER ? select->payload.integer : -1;
  const bool vector = isVectorKind(value->kind);
  if (vector && elementIndex >= 0) {
    // Only the first value of the vector is used, and the size does not change: index 2 of a
    // four-element parameter with the values {7, 8} stores 7 in element 2.
    if (value->kind == IF_VALUE_REALVEC && elementIndex < param.size && value->realVector.size() > 0) {
      param.element[static_cast<std::size_t>(elementIndex)].realValue = value->realVector[0];
      param.valueType = MIF_REAL;
    }
    return OK;
  }
  const int type = d.modelParms[id].type;
  // A text the model converts keeps no old string to free.
  if (!vector && (type & 0x200) == 0 && value->kind == IF_VALUE_STRING && param.valueType == MIF_STRING &&
      !param.element.empty() && param.size == 1) {
    // One text replaces another in the same slot, so the old copy is released before its pointer
    // is overwritten.
    std::free(param.element[0].stringValue);
    param.element[0].stringValue = copyUnquoted(value->payload.text);
    return OK;
  }
  // Text elements are dropped while valueType still says what they are; the code below writes a
  // new type, after which this test could no longer recognise them.
  if (param.valueType == MIF_STRING)
    param.resize(0);
  param.resize(vector ? vectorLength(*value) : 1);
  if (vector) {
    if (value->kind != IF_VALUE_REALVEC)
      return E_BADPARM;
    for (int i = 0; i < param.size; ++i)
      param.element[static_cast<std::size_t>(i)].realValue = value->realVector[static_cast<std::size_t>(i)];
    param.valueType = MIF_REAL;
    return OK;
  }
  MIFvalue& e = param.element[0];
  if (type & 0x200) {
    if (!d.cmParamConvert || value->kind != IF_VALUE_STRING)
      return E_BADPARM;
    void* converted = nullptr;
    // The unquoted text exists only during this call, so a converter has to copy whatever it wants
    // to keep. Its result code is handed on to the caller.
    const int result = d.cmParamConvert(circuit, model, id, unquoted(value->payload.text).c_str(), &converted);
    e.pointerValue = converted;
    param.valueType = MIF_POINTER;
    return result;
  }
  switch (value->kind) {
  case IF_VALUE_INTEGER:
    // Flags arrive as integers; only the type in the parameter table tells that the value belongs
    // in boolValue.
    if ((type & IF_VALUETYPE_MASK) == IF_FLAG) {
      e.boolValue = value->payload.integer;
      param.valueType = MIF_BOOLEAN;
    } else {
      e.intValue = value->payload.integer;
      param.valueType = MIF_INTEGER;
    }
    return OK;
  case IF_VALUE_REAL:
    e.realValue = value->payload.real;
    param.valueType = MIF_REAL;
    return OK;
  case IF_VALUE_STRING:
    e.stringValue = copyUnquoted(value->payload.text);
    param.valueType = MIF_STRING;
    return OK;
  case IF_VALUE_COMPLEX: {
    const std::complex<double> c = value->complexValue();
    e.complexValue = {c.real(), c.imag()};
    param.valueType = MIF_COMPLEX;
    return OK;
  }
  default:
    return E_BADPARM;
  }
}

int MIFask(Circuit* circuit, DEVinstance* devInstance, int id, IFparamValue* value, IFparamValue*) {
  MIFinstance* instance = mifInstance(devInstance);
  // Identifier 100002 asks for the output of connection 2, taken from that connection's first
  // port.
  if (id >= kPortOutputIds) {
    const std::size_t c = static_cast<std::size_t>(id - kPortOutputIds);
    if (c >= instance->conn.size() || instance->conn[c]->port.empty() || !instance->conn[c]->port[0])
      return E_BADPARM;
    value->setReal(outputAsDouble(*instance->conn[c]->port[0]));
    return OK;
  }
  const CML_SPICEdev& d = deviceOf(circuit, instance->model->type);
  const int index = id - d.numParam;
  if (index < 0 || index >= static_cast<int>(instance->instVar.size()))
    return E_BADPARM;
  const MIFinstVarData& var = *instance->instVar[static_cast<std::size_t>(index)];
  // The variable tables of the descriptor and of the instance run in the same order, so one index
  // serves both.
  const bool isMultiplier = strcasecmp(d.instVar[index].name, "$multiplier") == 0;
  return answer(d.instanceParms[index], var.element, var.size, value, isMultiplier ? &instance->multiplier : nullptr);
}

int MIFmAsk(Circuit* circuit, DEVmodel* devModel, int id, IFparamValue* value, IFparamValue*) {
  MIFmodel* model = mifModel(devModel);
  const CML_SPICEdev& d = deviceOf(circuit, model->type);
  if (id < 0 || id >= static_cast<int>(model->param.size()))
    return E_BADPARM;
  const MIFparamData& param = *model->param[static_cast<std::size_t>(id)];
  return answer(d.modelParms[id], param.element, param.size, value, nullptr);
}

int MIFfillDefaults(Circuit* circuit, const CML_SPICEdev& d, MIFmodel& model) {
  for (int p = 0; p < d.numParam; ++p) {
    MIFparamData& param = *model.param[static_cast<std::size_t>(p)];
    // The null mark is left set below, so a later call fills these parameters again and can follow
    // a changed array size.
    if (!param.isNull)
      continue;
    const MIFparamInfo& info = d.param[p];
    // A value the model cannot do without and has no default for.
    if (!info.hasDefault && !info.nullAllowed) {
      devif_Error(circuit, "Model '%s': parameter '%s' must be given", model.name, info.name);
      return E_BADPARM;
    }
    int size = 1;
    // A defaulted array becomes as long as the widest matching connection among the model's
    // instances: with connections of 3 and 5 ports it gets 5 elements. Without instances, or when
    // the connection index is out of range, it keeps one element.
    if (info.isArray) {
      for (DEVinstance* i = model.instances; i; i = i->next) {
        const MIFinstance* instance = mifInstance(i);
        const std::size_t c = static_cast<std::size_t>(info.arraySizeConnection);
        if (c < instance->conn.size())
          size = std::max(size, static_cast<int>(instance->conn[c]->size));
      }
    }
    // Relies on the value types being numbered without a break from MIF_BOOLEAN to MIF_POINTER.
    if (info.valueType < MIF_BOOLEAN || info.valueType > MIF_POINTER)
      return E_BADPARM;
    // A previous fill may have left text copies here; they are dropped before new ones are stored.
    if (param.valueType == MIF_STRING)
      param.resize(0);
    if (size != static_cast<int>(param.element.size()))
      param.resize(size);
    param.size = size;
    // There is no default for a pointer value, so the elements are only sized and valueType stays
    // unchanged.
    if (info.valueType == MIF_POINTER)
      continue;
    for (MIFvalue& e : param.element) {
      switch (info.valueType) {
      case MIF_BOOLEAN:
        e.boolValue = info.defaultBool;
        break;
      case MIF_INTEGER:
        e.intValue = info.defaultInt;
        break;
      case MIF_REAL:
        e.realValue = info.defaultReal;
        break;
      case MIF_COMPLEX:
        e.complexValue = info.defaultComplex;
        break;
      case MIF_STRING:
        // Each element receives its own copy, so that one can be freed or replaced without
        // touching the others.
        e.stringValue = copyText(info.defaultString);
        break;
      }
    }
    param.valueType = info.valueType;
  }
  return OK;
}
