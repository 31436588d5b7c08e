// The listing of a tree as the evaluator sees it: its main expression (or its
// shared sub-expressions and main expression) and its derivatives.
#pragma once

#include <cstdio>

class INPparseTree;

void printOptimisedForm(FILE* file, const INPparseTree* tree);
