#include "effects/EffectTable.h"

#include "effects/Charcoal.h"
#include "effects/ColoredPencil.h"
#include "effects/Lumivane.h"
#include "effects/WaterColor.h"

namespace {

typedef IVideoEffect* (*EffectFactory)();

template <class Effect>
IVideoEffect* Make() {
    return new Effect;
}

// Row by row the effects the library offers, in their fixed index order. A null row is an effect
// this build does not have.
constexpr EffectFactory kEffects[kEffectCount] = {
    nullptr,  // 0 CCartoonPro "Inktoon Plus"
    Make<CCharcoal>,  // 1 CCharcoal "Charcoal"
    Make<CColoredPencil>,  // 2 CColoredPencil "Colored Pencil"
    Make<CLumivane>,  // 3 CLumivane "Lumivane Plus"
    nullptr,  // 4 CImpressionist "Impressionist"
    nullptr,  // 5 CStainedGlass "Mosaic"
    nullptr,  // 6 CSmoother "Mural"
    nullptr,  // 7 COilPaint "Oil"
    nullptr,  // 8 CEmbossedPaper "Paper Collage"
    nullptr,  // 9 CPencilRubbing "Pencil Rubbing"
    nullptr,  // 10 CPosterize "Posterize"
    Make<CWaterColor>,  // 11 CWaterColor "Water Color"
};

}  // namespace

IVideoEffect* CreateEffectAt(unsigned index) {
    if (index >= kEffectCount || !kEffects[index])
        return nullptr;
    return kEffects[index]();
}
