// The linking of current-type behavioural sources that share a node pair.
#pragma once

class Circuit;

// Tells each current-type behavioural source the other such sources that
// share its node pair (groups of 2 to 19), through its "$linkinst" parameter.
void CKTlinkCurrentSources(Circuit* circuit);
