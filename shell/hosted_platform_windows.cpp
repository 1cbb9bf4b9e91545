// Windows starts a saver through the screen-saver host's command lines only.
#include "shell/shell.h"

bool platformHasHostedMode()
{
    return false;
}
