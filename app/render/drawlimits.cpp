#include "app/render/drawlimits.h"

namespace Kasumiba {

CardDetail lodForZoom(double zoom)
{
    if (zoom >= 0.85)
        return CardDetail::Full;
    if (zoom >= 0.5)
        return CardDetail::Medium;
    return CardDetail::Compact;
}

} // namespace Kasumiba
