// When the read deck is still needed once a circuit has been entered from it.
#include "kernel/Circuit.h"
#include "runcontrol/Simulation.h"
#include "reader/circ/CircuitDescription.h"
#include "reader/deck/Deck.h"
#include "analysis/reports/SimulatorStatusConsole.h"

bool Simulation::deckReadAfterEntry() const {
  // Only a console run reporting to the console ends its session with the
  // run and takes no commands while it runs; any other leaves the simulation
  // current for listing, query and re-run commands, or hears a front end's
  // commands during the run.
  if (!request_.console || request_.shareCount != 1 ||
      !dynamic_cast<const SimulatorStatusConsole*>(getStatusInterface()))
    return true;
  // Each further analysis card enters the deck again, and post-run commands
  // may list or query it.
  if (analysisCards.size() != 1 || !deck_->postProcessLines.empty())
    return true;
  // An optimisation builds the circuit again for every trial.
  if (deck_->optimiserSpec->parameterCount() > 0)
    return true;
  // A run of steps (sweeps of steps, Monte Carlo, worst case, optimiser).
  return !circ_ || circ_->circuit()->sweepJob != nullptr;
}
