// The HTML pages of statistical runs: for a sensitivity run, how far each
// variable moves each merit function; for a Monte Carlo run, each
// parameter's spread over the runs and the runs themselves; for a worst-case
// run, each step's direction and the merit functions' values.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <utility>

#include "platform/support/ReplacingFile.h"
#include "statistics/StatisticalReport.h"

namespace {

// Builds a report page as one HTML string in memory and writes it to disk at the end. The entry
// function picks a heading by report kind, lets one body function add sections and tables through
// Page, then has Page write the file. Text from the report is escaped as Page adds it, so the body
// functions pass plain text. Numbers are formatted to six significant digits before they reach a
// cell.
std::string escaped(std::string_view text) {
  std::string out;
  // Working one character at a time keeps the ampersands of the added entities from being escaped
  // again; input that already reads &lt; comes out as &amp;lt;.
  for (char c : text)
    switch (c) {
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '&': out += "&amp;"; break;
    case '"': out += "&quot;"; break;
    default: out += c;
    }
  return out;
}

// Six significant digits, with an exponent where %g chooses one: 1234567 becomes 1.23457e+06. The
// longest such text fits well within the 32 characters.
std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

// Calls must follow the page's order: each open is paired with a close, rows go between them, and
// write comes last and once because it appends the closing tags to the same string.
class Page {
public:
  Page(const char* heading, const YString& styleSheet, const StatisticalReport& report) {
    html_ = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n<title>" + escaped(heading) +
            "</title>\n<link rel=\"stylesheet\" href=\"" + escaped(styleSheet.view()) + "\">\n</head><body>\n<h1>" +
            escaped(heading) + "</h1>\n<table class=\"header\">\n";
    // Pointers avoid copying the strings; they refer to the caller's report and are used only
    // within the constructor. Empty fields get no row.
    const std::pair<const char*, const YString*> fields[] = {
        {"Title", &report.title}, {"Analysis", &report.analysis}, {"Group", &report.group}, {"Date", &report.date}};
    for (const auto& [label, value] : fields)
      if (!value->isEmpty())
        row({label, value->str()});
    html_ += "</table>\n";
  }
  void section(const std::string& title) { html_ += "<h2>" + escaped(title) + "</h2>\n"; }
  void open(std::initializer_list<std::string> columns) {
    html_ += "<table>\n<tr>";
    for (const std::string& c : columns)
      html_ += "<th>" + escaped(c) + "</th>";
    html_ += "</tr>\n";
  }
  void row(std::initializer_list<std::string> cells) {
    html_ += "<tr>";
    for (const std::string& c : cells)
      html_ += "<td>" + escaped(c) + "</td>";
    html_ += "</tr>\n";
  }
  void close() { html_ += "</table>\n"; }
  void text(const std::string& line) { html_ += "<p>" + escaped(line) + "</p>\n"; }
  // Empty when written, else the message saying why not.
  YString write(const YString& fileName) {
    html_ += "</body></html>\n";
    ReplacingFile file(fileName, "report file");
    if (file.file())
      std::fwrite(html_.data(), 1, html_.size(), file.file());
    // The message is asked for only after commit has reported failure.
    return file.commit() ? YString() : file.failure();
  }

private:
  std::string html_;
};

// The name of the step of each case number.
std::map<int, std::string> caseNames(const StatisticalReport& report) {
  std::map<int, std::string> names;
  // When two steps share a case number the later one wins. A step without a name is shown by its
  // description.
  for (const ReportStep& step : report.steps)
    names[step.caseNumber] = !step.name.isEmpty() ? step.name.str() : step.description.str();
  return names;
}

void sensitivityBody(Page& page, const StatisticalReport& report) {
  const std::map<int, std::string> names = caseNames(report);
  for (const MeritFunctionDef& merit : report.merits) {
    page.section("Merit function " + merit.expression.str() + " (" + merit.name.str() + ")");
    // Case 1 is the reference run. Without a result for it the nominal stays 0, so each change
    // equals the value itself and the percentage shows as a dash.
    double nominal = 0;
    for (const MeritResult& r : *merit.results)
      if (r.caseNumber == 1)
        nominal = r.value;
    page.open({"Case", "Variable", "Value", "Change", "Change %"});
    for (const MeritResult& r : *merit.results) {
      const auto found = names.find(r.caseNumber);
      const double change = r.value - nominal;
      // Dividing by the magnitude keeps the sign of the change: from a nominal of -2 to -1.5 the
      // change is 0.5 and the percentage 25, not -25. A nominal of 0 is tested first to avoid the
      // division.
      page.row({std::to_string(r.caseNumber), found == names.end() ? "" : found->second, number(r.value),
                number(change), nominal != 0 ? number(100 * change / std::fabs(nominal)) : "-"});
    }
    page.close();
  }
  page.section("Variables");
  page.open({"Case", "Variable", "Parameter", "Nominal", "Tolerance", "Used value"});
  for (const ReportStep& step : report.steps)
    for (const ReportParameter& p : step.parameters)
      page.row({std::to_string(step.caseNumber), step.name.str(), p.name.str(), number(p.nominal),
                p.hasTolerance ? number(p.tolerance) : "", number(p.used)});
  page.close();
}

// Gathers running totals per parameter in one pass over the steps, then prints the statistics,
// then lists the single values in a second pass.
void monteCarloBody(Page& page, const StatisticalReport& report) {
  struct Spread {
    // The infinite starting limits make the first used value both the minimum and the maximum.
    double nominal = 0, sum = 0, squares = 0, low = INFINITY, high = -INFINITY;
    int count = 0;
  };
  // Keyed by parameter name, so parameters of the same name are pooled across steps and the table
  // comes out in name order.
  std::map<std::string, Spread> spreads;
  for (const ReportStep& step : report.steps)
    for (const ReportParameter& p : step.parameters) {
      Spread& s = spreads[p.name.str()];
      // The nominal of the last step seen is the one printed.
      s.nominal = p.nominal;
      s.sum += p.used;
      s.squares += p.used * p.used;
      s.low = std::min(s.low, p.used);
      s.high = std::max(s.high, p.used);
      s.count += 1;
    }
  page.text(std::to_string(report.steps.size()) + " runs");
  page.section("Parameters");
  page.open({"Parameter", "Nominal", "Mean", "Standard deviation", "Minimum", "Maximum"});
  for (const auto& [name, s] : spreads) {
    // An entry exists only once a value has been added, so the count is at least 1 here.
    const double mean = s.sum / s.count;
    // Sample variance from the sums: values 1, 2, 3 give sum 6, squares 14, mean 2 and (14 - 12) /
    // 2 = 1. Rounding can push the difference slightly below zero for nearly equal values, which
    // max stops from reaching the square root. A single value has a deviation of 0.
    const double variance = s.count > 1 ? std::max(0.0, (s.squares - s.count * mean * mean) / (s.count - 1)) : 0.0;
    page.row({name, number(s.nominal), number(mean), number(std::sqrt(variance)), number(s.low), number(s.high)});
  }
  page.close();
  page.section("Runs");
  page.open({"Run", "Seed", "Parameter", "Value"});
  for (const ReportStep& step : report.steps)
    for (const ReportParameter& p : step.parameters)
      page.row({std::to_string(step.caseNumber), step.seed.str(), p.name.str(), number(p.used)});
  page.close();
}

void worstCaseBody(Page& page, const StatisticalReport& report) {
  page.section("Steps");
  page.open({"Case", "Direction", "Parameter", "Nominal", "Value"});
  for (const ReportStep& step : report.steps) {
    // A step that changes no parameter still gets a row, so its case number and direction stay
    // visible.
    if (step.parameters.empty())
      page.row({std::to_string(step.caseNumber), step.description.str(), "", "", ""});
    for (const ReportParameter& p : step.parameters)
      page.row({std::to_string(step.caseNumber), step.description.str(), p.name.str(), number(p.nominal),
                number(p.used)});
  }
  page.close();
  const std::map<int, std::string> names = caseNames(report);
  for (const MeritFunctionDef& merit : report.merits) {
    page.section("Merit function " + merit.expression.str() + " (" + merit.name.str() + ")");
    page.open({"Case", "Step", "Value"});
    for (const MeritResult& r : *merit.results) {
      const auto found = names.find(r.caseNumber);
      page.row({std::to_string(r.caseNumber), found == names.end() ? "" : found->second, number(r.value)});
    }
    page.close();
  }
}

} // namespace

YString writeStatisticalHtmlReport(ReportKind kind, const YString& htmlFile, const YString& styleSheet,
                                   const StatisticalReport& report) {
  // Indexed by the numeric value of ReportKind, so the headings must stay in step with the
  // enumerators.
  static const char* const headings[] = {"Sensitivity analysis", "Monte Carlo analysis", "Worst-case analysis"};
  Page page(headings[static_cast<int>(kind)], styleSheet, report);
  switch (kind) {
  case ReportKind::Sensitivity: sensitivityBody(page, report); break;
  case ReportKind::MonteCarlo: monteCarloBody(page, report); break;
  case ReportKind::WorstCase: worstCaseBody(page, report); break;
  }
  return page.write(htmlFile);
}
