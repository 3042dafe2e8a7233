/*
 * Runs lgrjoin's merger and returns 0 once merger returns.
 */
#include "merger.h"

int main() {
    merger();
    return 0;
}
