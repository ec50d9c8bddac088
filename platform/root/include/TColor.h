// Colours: the colour indices (kRed, kBlue, ...) of the standard palette, which
// line, fill and marker colours take. Header only.
#ifndef ROOT_TColor
#define ROOT_TColor

#include "Rtypes.h"

#endif
