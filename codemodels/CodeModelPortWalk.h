// What the setup, binding and load share about ports: which ports carry a
// branch or drive a current, and the walks over the present analogue ports
// of an instance and over its output/input port pairs.
#pragma once

#include <cstddef>

#include "codemodels/CodeModelRecords.h"

// A port whose output is a voltage through a branch of its own.
inline bool isVoltageOutputOf(const MIFconnection& c, const MIFport& p) {
  return (c.isOutput && (p.type == MIF_VOLTAGE || p.type == MIF_DIFF_VOLTAGE)) || p.type == MIF_RESISTANCE ||
         p.type == MIF_DIFF_RESISTANCE;
}

// A port whose input is the current through a zero-volt branch of its own.
inline bool isCurrentInputOf(const MIFconnection& c, const MIFport& p) {
  return c.isInput && (p.type == MIF_CURRENT || p.type == MIF_DIFF_CURRENT);
}

// A port whose output is a current injected between its nodes.
inline bool isCurrentOutputOf(const MIFconnection& c, const MIFport& p) {
  return (c.isOutput && (p.type == MIF_CURRENT || p.type == MIF_DIFF_CURRENT)) || p.type == MIF_CONDUCTANCE ||
         p.type == MIF_DIFF_CONDUCTANCE;
}

// Calls f(connection index, connection, port index, port) for every present
// analogue port of every present connection.
template <class F> void forEachAnalogPort(MIFinstance& instance, F&& f) {
  for (std::size_t c = 0; c < instance.conn.size(); ++c) {
    MIFconnection& connection = *instance.conn[c];
    if (connection.isNull)
      continue;
    for (std::size_t j = 0; j < connection.port.size(); ++j) {
      MIFport* port = connection.port[j].get();
      if (port && !port->isNull && !mifIsEventType(port->type))
        f(c, connection, j, *port);
    }
  }
}

// Calls f(o, k, j, p) for every output port o and every input port p (port j
// of input connection k) whose control cells the setup sized.
template <class F> void forEachControl(MIFinstance& instance, F&& f) {
  forEachAnalogPort(instance, [&](std::size_t, MIFconnection& out, std::size_t, MIFport& o) {
    if (!out.isOutput)
      return;
    forEachAnalogPort(instance, [&](std::size_t k, MIFconnection& in, std::size_t j, MIFport& p) {
      // A setup that failed before this instance left its arrays unsized.
      if (in.isInput && k < o.controlElements.size() && j < o.controlElements[k].size())
        f(o, k, j, p);
    });
  });
}

int MIFcontrolSourceType(int inputType, int outputType);

// The cells of output o's stamp for input p by their controlled-source form;
// find(row, column) gives a cell.
template <class Cell, class Find> void bindControlCells(const MIFport& o, const MIFport& p, Cell** cell, Find&& find) {
  switch (MIFcontrolSourceType(p.type, o.type)) {
  case 0:
    cell[0] = find(o.branch, p.posNode);
    cell[1] = find(o.branch, p.negNode);
    break;
  case 1:
    cell[0] = find(o.posNode, p.posNode);
    cell[1] = find(o.posNode, p.negNode);
    cell[2] = find(o.negNode, p.posNode);
    cell[3] = find(o.negNode, p.negNode);
    break;
  case 2:
    cell[0] = find(o.branch, p.inputBranch);
    break;
  case 3:
    cell[0] = find(o.posNode, p.inputBranch);
    cell[1] = find(o.negNode, p.inputBranch);
    break;
  default:
    break;
  }
}
