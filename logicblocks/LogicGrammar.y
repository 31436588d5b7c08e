/* The grammar of the logic-block language (LALR(1), bison), with the
   error-recovery rules and their messages. The actions call the compiler. */
%define api.pure full
%define api.prefix {alb}
%define api.token.prefix {TOK_}
%parse-param {LogicCompiler& c}
%lex-param {LogicCompiler& c}

%code requires {
#include "logicblocks/LogicCompiler.h"
}

%code {
namespace {
int alblex(ALBSTYPE* value, LogicCompiler& c) { return c.nextToken(&value->text); }
void alberror(LogicCompiler& c, const char*) { c.syntaxError(); }
} // namespace
}

%union {
  std::string* text;
  LogicNode* node;
  LogicPort* port;
  QualifierSpec* qualifier;
  QualifierList* qualifiers;
  PinRange range;
}

%token <text> NAME NUMBER
%token OROR SHL SHR LE GE EQ NE ANDAND
%token <text> KIND
%token ASYNC_ASSIGN PORT

%type <node> statements statement expr or_expr and_expr bitor_expr bitxor_expr bitand_expr equality_expr
%type <node> relational_expr shift_expr additive_expr multiplicative_expr unary_expr primary indexed_ref
%type <node> kind_spec register_head init_list
%type <text> kind_word
%type <qualifier> qualifier port_qualifier
%type <qualifiers> qualifier_list
%type <port> pin_spec
%type <range> pin_range

%start definition

%%

definition
  : declarations statements { c.makeDefinition($2); }
  | statements declarations { c.report("   Declarations must precede all assignments"); }
  | statements { c.makeDefinition($1); }
  | error { c.report("   Bad logic definition"); }
  ;

declarations
  : declaration
  | declarations declaration
  ;

statements
  : statement { $$ = $1; }
  | statements statement { $$ = c.append($1, $2); }
  ;

declaration
  : PORT port_qualifier NAME pin_spec ';' { c.declarePort(*$3, $2, $4); c.flush(true); }
  | PORT port_qualifier NAME error ';' {
      c.declarePort(*$3, $2, nullptr);
      c.report("   Bad pin description in port declaration");
      c.flush(true);
    }
  | PORT error ';' { c.report("   Bad port declaration"); c.flush(true); }
  | register_head ';' { c.flush(true); }
  | register_head '=' init_list ';' { c.flush(true); }
  | kind_word error ';' { c.report("   Bad register declaration. Possibly missing clock specification"); c.flush(true); }
  ;

statement
  : expr '=' expr ';' { $$ = c.assign($1, $3); c.flush(true); }
  | NAME '.' NAME '=' expr ';' { $$ = c.enableAssign(*$1, $5); c.flush(true); }
  | expr '=' error ';' {
      $$ = nullptr;
      c.report(c.lastStatementParenBalance() ? "   Mismatched parentheses in expression" : "   Bad syntax in expression");
      c.flush(true);
    }
  | error '=' expr ';' { $$ = nullptr; c.report("   Bad left hand side of assignment"); c.flush(true); }
  | expr ASYNC_ASSIGN or_expr '?' expr ';' { $$ = c.asyncAssign($1, $3, $5); c.flush(true); }
  | expr ASYNC_ASSIGN error ';' { $$ = nullptr; c.report("   Bad syntax on right side of async assignment"); c.flush(true); }
  | error ASYNC_ASSIGN or_expr '?' expr ';' {
      $$ = nullptr;
      c.report("   Bad syntax on left side of async assignment");
      c.flush(true);
    }
  | ';' { $$ = nullptr; }
  ;

port_qualifier
  : '(' qualifier ')' { $$ = $2; }
  | %empty { $$ = nullptr; }
  ;

pin_spec
  : NAME '[' pin_range ']' { $$ = c.pinPort(*$1, $3); }
  | NAME '[' error ']' { $$ = nullptr; c.report("   Incorrect syntax for pin numbers"); }
  ;

register_head
  : kind_spec NAME '[' NUMBER ']' { $$ = c.registerHead($1, *$2, $4); }
  | kind_spec NAME { $$ = c.registerHead($1, *$2, nullptr); }
  ;

init_list
  : NUMBER { $$ = c.firstInitValue(*$1); }
  | init_list NUMBER { $$ = c.initValue($1, *$2); }
  | init_list ',' NUMBER { $$ = c.initValue($1, *$3); }
  | NAME '[' NUMBER ']' { $$ = c.initFromParameter(*$1, *$3); }
  ;

kind_word
  : KIND { $$ = $1; }
  ;

expr
  : or_expr { $$ = $1; }
  | or_expr '?' expr ':' expr { $$ = c.conditional($1, $3, $5); }
  ;

or_expr
  : and_expr { $$ = $1; }
  | or_expr OROR and_expr { $$ = c.binary(TOK_OROR, $1, $3); }
  ;

and_expr
  : bitor_expr { $$ = $1; }
  | and_expr ANDAND bitor_expr { $$ = c.binary(TOK_ANDAND, $1, $3); }
  ;

bitor_expr
  : bitxor_expr { $$ = $1; }
  | bitor_expr '|' bitxor_expr { $$ = c.binary('|', $1, $3); }
  ;

qualifier
  : NAME '=' NAME '[' NUMBER ']' { $$ = c.qualifier(*$1, $3, *$5); }
  | NAME '=' NUMBER { $$ = c.qualifier(*$1, nullptr, *$3); }
  ;

kind_spec
  : kind_word '(' qualifier_list ')' { $$ = c.kindSpec(*$1, $3); }
  | kind_word { $$ = c.kindSpec(*$1, nullptr); }
  ;

bitxor_expr
  : bitand_expr { $$ = $1; }
  | bitxor_expr '^' bitand_expr { $$ = c.binary('^', $1, $3); }
  ;

bitand_expr
  : equality_expr { $$ = $1; }
  | bitand_expr '&' equality_expr { $$ = c.binary('&', $1, $3); }
  ;

equality_expr
  : relational_expr { $$ = $1; }
  | equality_expr EQ relational_expr { $$ = c.binary(TOK_EQ, $1, $3); }
  | equality_expr NE relational_expr { $$ = c.binary(TOK_NE, $1, $3); }
  ;

relational_expr
  : shift_expr { $$ = $1; }
  | relational_expr '<' shift_expr { $$ = c.binary('<', $1, $3); }
  | relational_expr '>' shift_expr { $$ = c.binary('>', $1, $3); }
  | relational_expr LE shift_expr { $$ = c.binary(TOK_LE, $1, $3); }
  | relational_expr GE shift_expr { $$ = c.binary(TOK_GE, $1, $3); }
  ;

shift_expr
  : additive_expr { $$ = $1; }
  | shift_expr SHL additive_expr { $$ = c.binary(TOK_SHL, $1, $3); }
  | shift_expr SHR additive_expr { $$ = c.binary(TOK_SHR, $1, $3); }
  ;

additive_expr
  : multiplicative_expr { $$ = $1; }
  | additive_expr '+' multiplicative_expr { $$ = c.binary('+', $1, $3); }
  | additive_expr '-' multiplicative_expr { $$ = c.binary('-', $1, $3); }
  ;

multiplicative_expr
  : unary_expr { $$ = $1; }
  | multiplicative_expr '*' unary_expr { $$ = c.binary('*', $1, $3); }
  | multiplicative_expr '/' unary_expr { $$ = c.binary('/', $1, $3); }
  | multiplicative_expr '%' unary_expr { $$ = c.binary('%', $1, $3); }
  ;

unary_expr
  : primary { $$ = $1; }
  | '+' primary { $$ = c.unary('+', $2); }
  | '-' primary { $$ = c.unary('-', $2); }
  | '!' primary { $$ = c.unary('!', $2); }
  | '~' primary { $$ = c.unary('~', $2); }
  ;

primary
  : NAME { $$ = c.nameReference(*$1); }
  | NUMBER { $$ = c.constant(*$1); }
  | indexed_ref { $$ = $1; }
  | '(' expr ')' { $$ = $2; }
  ;

qualifier_list
  : qualifier { $$ = c.qualifierList(nullptr, $1); }
  | qualifier_list ',' qualifier { $$ = c.qualifierList($1, $3); }
  | qualifier_list qualifier { $$ = c.qualifierList($1, $2); c.report("   Missing comma in array qualifier"); }
  ;

pin_range
  : NUMBER { $$ = PinRange{c.integer(*$1), c.integer(*$1)}; }
  | NUMBER ':' NUMBER { $$ = PinRange{c.integer(*$1), c.integer(*$3)}; }
  ;

indexed_ref
  : NAME '[' expr ']' { $$ = c.indexed(*$1, $3); }
  | NAME '[' error ']' { $$ = nullptr; c.report("   Bad index in array register"); }
  | NAME '[' NUMBER ':' NUMBER ']' { $$ = c.pinRangeReference(*$1, c.integer(*$3), c.integer(*$5)); }
  ;

%%

static_assert(int{TOK_NAME} == int{LT_NAME} && int{TOK_PORT} == int{LT_PORT} && int{TOK_KIND} == int{LT_KIND} &&
                  int{TOK_ASYNC_ASSIGN} == int{LT_ASYNC_ASSIGN},
              "the scanner's token codes are the grammar's");

bool LogicCompiler::parse() { return albparse(*this) == 0; }
