// When the read deck is still needed once a circuit has been entered from it.
#include "kernel/Circuit.h"
#include "runcontrol/Simulation.h"
#include "reader/circ/CircuitDescription.h"
#include "reader/deck/Deck.h"

bool Simulation::deckReadAfterEntry() const {
  // Only a console run ends its session with the run; any other leaves the
  // simulation current for listing, query and re-run commands.
  if (!request_.console || request_.shareCount != 1)
    return true;
  // Each further analysis card enters the deck again, and post-run commands
  // may list or query it.
  if (analysisCards.size() != 1 || !deck_->postProcessLines.empty())
    return true;
  // A run of steps (sweeps of steps, Monte Carlo, worst case, optimiser).
  return !circ_ || circ_->circuit()->sweepJob != nullptr;
}
