/*
 * Passes the command line to run_batch, whose result becomes the exit status.
 */
#include "app/batch_run.h"

int main(int argument_count, char** arguments) { return run_batch(argument_count, arguments); }
