// The shared shader-stage records the GPU operations build their programs from.
//
// Every gpu/shaders/<Name>.glsl stage (except the prelude) is one record CommonShaders::ss<Name>
// over the array CommonShaders::pData<Name>, declared in the generated header below and filled
// once at load. Adding a stage is adding its .glsl file.
#pragma once

#include "gpu/CommonShaderStages.h"
#include "gpu/GPUHelper.h"
