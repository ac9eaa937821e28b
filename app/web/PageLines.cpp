// The page has no Cairo: a lines document draws nothing there yet (it opens
// only from a command line, which the page has not).

#include <memory>

#include "app/LineFigure.h"

namespace sprout {

std::unique_ptr<LinePainter> makeLinePainter() { return nullptr; }

}  // namespace sprout
