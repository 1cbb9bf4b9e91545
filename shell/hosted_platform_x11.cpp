// On X11, XScreenSaver and xsecurelock start the saver in a window of theirs.
#include "shell/shell.h"

bool platformHasHostedMode()
{
    return true;
}
