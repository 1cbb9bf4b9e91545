// The shell's one process-wide record.
#include "shell/shell_state.h"

ShellState shellState;
