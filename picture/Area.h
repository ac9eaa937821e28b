#ifndef SPROUT_PICTURE_AREA_H
#define SPROUT_PICTURE_AREA_H

// A picture's area and the bounds that fit one to its figure are the
// figure's own: the window places its view with the same bounds.
#include "figure/Figure.h"
#include "figure/SquareBounds.h"

#endif  // SPROUT_PICTURE_AREA_H
