#pragma once

#include "core/Interfaces.h"

constexpr unsigned kEffectCount = 12;

// A new effect for `index` (0 to 11) with one reference owned by the caller, or null when the
// index names no effect.
IVideoEffect* CreateEffectAt(unsigned index);
