// Solver events into the circuit's event log.
#include "loadservices/MatrixEventHandler.h"

#include "kernel/Circuit.h"
#include "loadservices/SimEventLog.h"

// Registers itself for the circuit's matrix when built and unregisters when destroyed, so the
// circuit and its solver must outlive it; null text is logged as empty.
MatrixEventHandler::MatrixEventHandler(Circuit* circuit) : circuit_(circuit) {
  circuit_->solver->setEventHandler(circuit_->matrix, this);
}

MatrixEventHandler::~MatrixEventHandler() { circuit_->solver->setEventHandler(circuit_->matrix, nullptr); }

void MatrixEventHandler::notify(const char* text) {
  logSimEvent(circuit_, EventMatrixEvent, false, YString(text ? text : ""));
}
