/*
 * Hands control to the shell; when run returns, the process exits with 0.
 */
#include "startup.h"

int main() { tidewell::shell::run(); }
