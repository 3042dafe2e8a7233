#include "packer.h"

int main() { packer(); }
