// GMIN stepping: a conductance that starts large and is reduced step by step
// towards zero, either across the device junctions (junction GMIN) or on the
// matrix diagonal (diagonal GMIN).
#pragma once

class Circuit;
class Simulation;
struct LoadMode;
struct NewtonControl;

class GminStep {
public:
  explicit GminStep(Circuit* circuit) : circuit_(circuit) {}
  virtual ~GminStep() = default;

  virtual void applyGmin(double value, NewtonControl& control) = 0;
  virtual void begin() = 0;
  virtual bool isApplicable(const LoadMode&, const NewtonControl&, bool /*incrementalIteration*/) { return true; }
  virtual const char* name() const = 0;
  virtual void setIterationCount(int iterations) = 0;

protected:
  Circuit* circuit_;
};

// The conductance device models put across their junctions: the circuit's
// gmin and option "mosGmin", each raised from its own value.
class JuncGminStep : public GminStep {
public:
  using GminStep::GminStep;
  void applyGmin(double value, NewtonControl& control) override;
  void begin() override;
  const char* name() const override { return "JUNC GMIN Stepping"; }
  void setIterationCount(int iterations) override;

private:
  double savedGmin_ = 0.0;
  double savedMosGmin_ = 0.0;
};

// The conductance the solver adds to the matrix diagonal.
class DiagGminStep : public GminStep {
public:
  using GminStep::GminStep;
  void applyGmin(double value, NewtonControl& control) override;
  void begin() override {}
  const char* name() const override { return "DIAG GMIN Stepping"; }
  void setIterationCount(int iterations) override;
};

int runGminStepping(Circuit* circuit, Simulation* simulation, LoadMode* loadMode, int maxIterations, GminStep* step);
int runJuncGminStepping(Circuit* circuit, Simulation* simulation, LoadMode* loadMode, int maxIterations);
int runDiagGminStepping(Circuit* circuit, Simulation* simulation, LoadMode* loadMode, int maxIterations);
