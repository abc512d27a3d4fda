// The private X server the binary's main started for the run.
#pragma once

// Its display number.
int XvfbDisplay();
