// A Nelder-Mead simplex search driven one trial at a time: the caller asks
// for the next point, simulates it, writes its value into `trialValue` and
// asks again. The search never calls the function it minimises.
#pragma once

#include <vector>

class NelderMeadContext {
public:
  // `tolerance` is the relative spread of the simplex's values (and of its
  // points) at which the search has converged. The first simplex is the
  // start point and, for each parameter, the start point with that
  // parameter moved to its second start value.
  NelderMeadContext(int parameterCount, double tolerance, const double* startValues, const double* secondValues);

  // The next point to simulate: elements 1 to parameterCount are its values
  // (element 0 is no parameter). `trialValue` must then hold the value of the
  // point the previous call returned; when it is still NaN at the first
  // call, the first point returned is the start point itself, otherwise
  // `trialValue` is taken as the start point's value.
  double* getNextTrial();
  // The best point found so far, elements 0 to parameterCount - 1.
  double* getBestValues();
  // Calls of getNextTrial so far, and whether they reached trialLimit.
  int trialCount() const { return trials_; }
  bool limitReached() const { return trials_ >= trialLimit; }

  int parameterCount;
  double trialValue;
  bool converged = false;

  // Trials after which the search stops without converging: 200 per
  // parameter and at least 200.
  int trialLimit;

private:
  enum class Phase { Start, Vertices, Reflect, Expand, Contract, Shrink };

  void valueArrived(double value);
  void beginIteration();
  void acceptPoint(const std::vector<double>& point, double value);
  void orderSimplex();
  bool hasConverged() const;
  void setTrial(const std::vector<double>& point);
  void startShrink();

  int n_;
  double tolerance_;
  std::vector<std::vector<double>> points_; // n + 1 vertices
  std::vector<double> values_;
  std::vector<double> centroid_;
  std::vector<double> reflected_;
  double reflectedValue_ = 0;
  std::vector<double> pending_; // the point whose value is awaited
  std::vector<double> trial_;   // 1-based copy handed out
  std::vector<double> best_;
  Phase phase_ = Phase::Start;
  int vertex_ = 0; // the vertex being evaluated (start and shrink phases)
  bool insideContraction_ = false;
  int trials_ = 0;
};
