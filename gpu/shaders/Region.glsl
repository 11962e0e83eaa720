// Included after Prelude.glsl by the stages that read neighbours: sampling held inside a unit's
// region. A neighbour past the region's edge reads the edge texel itself, so edges replicate, the
// far side never wraps round and a padded texture's margin is never read.

// How far one texel moves a sampling coordinate; 0 along an axis one texel long, whose inverse
// scale is not finite.
vec2 TexelStep(TexInf U)
{
    return vec2(U.vScale.x > 0.0 ? U.vScaleTEXi.x : 0.0, U.vScale.y > 0.0 ? U.vScaleTEXi.y : 0.0);
}

// The same in the unit's NORM (0 and 1 at the first and last texel).
vec2 NormStep(TexInf U)
{
    return vec2(U.vScale.x > 0.0 ? U.texelSize.x : 0.0, U.vScale.y > 0.0 ? U.texelSize.y : 0.0);
}

// A sampling coordinate held between the centres of the region's first and last texels.
vec2 InRegion(TexInf U, vec2 c)
{
    return clamp(c, U.vShift, U.vShift + U.vScale);
}

// Where texel `index` of the region (0 at the first) is sampled.
vec2 TexelAt(TexInf U, vec2 index)
{
    return InRegion(U, U.vShift + index * TexelStep(U));
}

// The render target's texel index of the fragment.
vec2 TargetTexel(vec2 rt)
{
    return floor(rt * vRTSize);
}

// Sampler s of unit U at coordinate c moved by d texels.
vec4 SampleNear(sampler2D s, TexInf U, vec2 c, vec2 d)
{
    return texture2D(s, InRegion(U, c + d * TexelStep(U)));
}

// The tent window of length 2 * reach + odd along `axis`: offsets -reach..reach weighed
// 1, 2, .., reach + 1, .., 1 when odd; -(reach - 1)..reach weighed 1, .., reach, reach, .., 1 when even
// (the extra texel on the positive side). A window of 0 or 1 texels is the texel itself.
vec4 Tent(sampler2D s, TexInf U, vec2 c, vec2 axis, int reach, int odd)
{
    int lo = 1 - odd - reach;
    // The step and the region's bounds once, not at every tap: the loop is the whole cost.
    vec2 step = axis * TexelStep(U);
    vec2 first = U.vShift, last = U.vShift + U.vScale;
    vec4 sum = vec4(0.0);
    float total = 0.0;
    for (int o = lo; o <= reach; ++o) {
        float w = float(min(o - lo + 1, reach - o + 1));
        sum += w * texture2D(s, clamp(c + step * float(o), first, last));
        total += w;
    }
    return total > 0.0 ? sum / total : SampleNear(s, U, c, vec2(0.0));
}
