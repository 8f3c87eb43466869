// Entry point of glimrd.com, called by the start-up code.
#include "dos/main/glimrd.h"

int main() { GlimrdMain(); }
