// Entry point of glimrd.com, called by the start-up code.
#include "glimrd/glimrd.h"

int main() { GlimrdMain(); }
