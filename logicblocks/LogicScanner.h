// The scanner of the logic-block language: an input filter that folds white
// space, supplies the final ";", keeps the text and parenthesis balance of
// each statement and lower-cases everything, and a longest-match token
// automaton over the filtered characters. One scanner serves one
// compilation, so compilations on several threads never share one.
#pragma once

#include <cstdio>
#include <deque>
#include <string>

// Token codes of the grammar's named tokens; single characters are their
// own codes and 0 is the end of input.
enum LogicToken : int {
  LT_NAME = 258,
  LT_NUMBER,
  LT_OROR,
  LT_SHL,
  LT_SHR,
  LT_LE,
  LT_GE,
  LT_EQ,
  LT_NE,
  LT_ANDAND,
  LT_KIND,
  LT_ASYNC_ASSIGN,
  LT_PORT,
};

class LogicScanner {
public:
  // Reads `text` when it is given, else the open `file`.
  LogicScanner(const char* text, std::FILE* file);
  // The next token, its text (lower-cased) in `text` for names, numbers and
  // kind words; 0 at the end of input, and from then on.
  int next(std::string* text);
  // The text and parenthesis balance of the last statement whose ";" was read.
  const std::string& lastStatementText() const { return lastStatement_; }
  int lastStatementParenBalance() const { return lastBalance_; }
  // A token longer than kMaxToken ended the input.
  bool overflowed() const { return overflowed_; }

  static constexpr std::size_t kMaxToken = 99;

private:
  int rawChar();      // the source's next character, -1 at its end
  int fetch();        // the filter's next character, -1 after the final ";"
  int peek(std::size_t i); // the automaton's lookahead, -1 past the end
  void consume(std::size_t n);
  std::size_t matchLength(int* token);

  const char* text_;
  std::FILE* file_;
  int pushback_ = '\n';
  bool sourceEnded_ = false; // the final ";" has been delivered
  bool ended_ = false;       // end of input reported (sticky)
  bool overflowed_ = false;
  bool statementStart_ = true;
  std::string statement_, lastStatement_;
  int balance_ = 0, lastBalance_ = 0;
  int lastConsumed_ = 0;
  std::deque<int> lookahead_;
};
