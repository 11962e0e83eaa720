#include "effects/EffectTable.h"

#include "effects/Charcoal.h"
#include "effects/ColoredPencil.h"
#include "effects/EmbossedPaper.h"
#include "effects/Impressionist.h"
#include "effects/InktoonPro.h"
#include "effects/Lumivane.h"
#include "effects/Mosaic.h"
#include "effects/Mural.h"
#include "effects/Oil.h"
#include "effects/PencilRubbing.h"
#include "effects/Posterize.h"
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
    Make<CCartoonPro>,  // 0 CCartoonPro "Inktoon Plus"
    Make<CCharcoal>,  // 1 CCharcoal "Charcoal"
    Make<CColoredPencil>,  // 2 CColoredPencil "Colored Pencil"
    Make<CLumivane>,  // 3 CLumivane "Lumivane Plus"
    Make<CImpressionist>,  // 4 CImpressionist "Impressionist"
    Make<CStainedGlass>,  // 5 CStainedGlass "Mosaic"
    Make<CSmoother>,  // 6 CSmoother "Mural"
    Make<COilPaint>,  // 7 COilPaint "Oil"
    Make<CEmbossedPaper>,  // 8 CEmbossedPaper "Paper Collage"
    Make<CPencilRubbing>,  // 9 CPencilRubbing "Pencil Rubbing"
    Make<CPosterize>,  // 10 CPosterize "Posterize"
    Make<CWaterColor>,  // 11 CWaterColor "Water Color"
};

}  // namespace

IVideoEffect* CreateEffectAt(unsigned index) {
    if (index >= kEffectCount || !kEffects[index])
        return nullptr;
    return kEffects[index]();
}
