// SimBoard lives in its header; this file gives the firmware tests their helper library.
#include "simboard_helper.h"
