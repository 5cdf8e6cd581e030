// A request to stop the walk, made by SIGINT or SIGTERM: the chains look at
// it between blocks of iterations, write their checkpoints and end.
#pragma once

// Installs the handlers of SIGINT and SIGTERM (once, from main).
void install_stop_handlers();

// The signal that asked the run to stop, or 0 while none has.
int stop_signal();

// As if signal `signal` had arrived (for the handler, and for tests).
void request_stop(int signal);
