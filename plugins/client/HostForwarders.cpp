// The forwarders of the host services that both device plug-ins use.
#include "plugins/client/HostForwarders.h"

namespace {

// The table is looked up anew on each call, so a later copy by the host takes effect at once.
// Apart from the two convergence reports, the forwarders here call their entry without a null
// test: the host must have called the export, with those entries filled, before model code runs.
const ExtdevDllInterface& host() { return pluginHostTable(); }

} // namespace

// Without the entry the report is dropped, and the caller is not told.
void devif_ReportConvFail(Circuit* circuit, DEVinstanceExt* ext, const double* values, int code) {
  if (host().devif_ReportConvFail)
    host().devif_ReportConvFail(circuit, ext, values, code);
}

// Gives 0 when the host left the entry null, which a caller cannot tell from a 0 returned by the
// host.
int devif_ReportConvDetail(Circuit* circuit, DEVinstanceExt* ext, YList<ConvTraceEntry>* list, const double* values,
                           int offset) {
  return host().devif_ReportConvDetail ? host().devif_ReportConvDetail(circuit, ext, list, values, offset) : 0;
}

const char* devif_InternString(Circuit* circuit, const char* text) { return host().devif_InternString(circuit, text); }

int devif_GetInstanceField(Circuit* circuit, int id, IFparamValue* value, DEVinstance* instance) {
  return host().devif_GetInstanceField(circuit, id, value, instance);
}

int devif_GetModelField(Circuit* circuit, int id, IFparamValue* value, DEVmodel* model) {
  return host().devif_GetModelField(circuit, id, value, model);
}

int devif_DefaultInstanceFields(Circuit* circuit, DEVinstance* instance) {
  return host().devif_DefaultInstanceFields(circuit, instance);
}

// `value` is not const here, unlike in devif_SetModelField, so the type lets the host write to it.
int devif_SetInstanceField(Circuit* circuit, int id, IFparamValue* value, DEVinstance* instance) {
  return host().devif_SetInstanceField(circuit, id, value, instance);
}

int devif_DefaultModelFields(Circuit* circuit, DEVmodel* model) { return host().devif_DefaultModelFields(circuit, model); }

int devif_SetModelField(Circuit* circuit, int id, const IFparamValue* value, DEVmodel* model) {
  return host().devif_SetModelField(circuit, id, value, model);
}

// The three truncation forwarders take the model list first and the circuit second, the reverse of
// the others.
int devif_Trunc(DEVmodel* models, Circuit* circuit, TruncData* data) { return host().devif_Trunc(models, circuit, data); }

int devif_TruncExt(DEVmodel* models, Circuit* circuit, TruncData* data) {
  return host().devif_TruncExt(models, circuit, data);
}

int devif_TruncQuad(DEVmodel* models, Circuit* circuit, TruncData* data) {
  return host().devif_TruncQuad(models, circuit, data);
}

// PluginVectors picks among the three integration forwarders by the number type of the load,
// passes a null `history` and does not look at the result.
int devif_Integrate(Circuit* circuit, int state, double* history) {
  return host().devif_Integrate(circuit, state, history);
}

int devif_IntegrateExt(Circuit* circuit, int state, Real80* history) {
  return host().devif_IntegrateExt(circuit, state, history);
}

int devif_IntegrateQuad(Circuit* circuit, int state, Quad* history) {
  return host().devif_IntegrateQuad(circuit, state, history);
}

int devif_MakeInternalNode(Circuit* circuit, const char* instanceName, const char* suffix, const char* discipline,
                           int kind, int* number, DEVinstance* instance) {
  return host().devif_MakeInternalNode(circuit, instanceName, suffix, discipline, kind, number, instance);
}

// bindPluginCells keeps the returned pointer in the instance for later loads, so the entries must
// be bound again when the matrix is new.
Real80* devif_MakeElementMP(Circuit* circuit, int row, int column, int core, int pass, const char* name, int flag) {
  return host().devif_MakeElementMP(circuit, row, column, core, pass, name, flag);
}

// `core` comes before `row`, unlike in the two element forwarders. Both are int, so the compiler
// does not notice a swap.
int devif_GetRhsIndexMP(Circuit* circuit, int core, int row, int pass) {
  return host().devif_GetRhsIndexMP(circuit, core, row, pass);
}

// PluginVectors<Quad> calls it at the first binary128 load after a binding and keeps the pointers
// until bindPluginCells clears quadElementsBound.
Quad* devif_FindElementMP(Circuit* circuit, int row, int column, int core) {
  return host().devif_FindElementMP(circuit, row, column, core);
}
