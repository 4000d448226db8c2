// The program as one module: its procedures and resource tables in the record that the entry
// point (and each test program) registers with the host before anything runs.
#pragma once

#include "platform/resources.h"

// The whole module: what the entry point registers, and every test program.
SaverModule CosmoriaModule();
