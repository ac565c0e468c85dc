#include "startup.h"

int main() { tidewell::run(); }
