/*
 * Starts lgrcut; main never returns, because cutter does not.
 */
#include "cutter.h"

int main() { cutter(); }
